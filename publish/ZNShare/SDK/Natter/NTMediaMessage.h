// A media message for the chat app and the seven media objects it can carry (an image, music, a
// video, a web page, a file, an app-extend object with a link and extra information, an
// emoticon). They are plain holders: setters store what they are given and check nothing; the
// limits are tested when a message is turned into the wire dictionary, and a message that breaks
// one is not sent.
//
// A message and its object are shared by the request that carries them (not copied). Main
// thread, like every caller of the chat-app client.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::ui {
class Image;
}  // namespace platform::ui

namespace tidora {

// What every media object is. A message accepts any media object, but only the seven kinds below
// (and their subclasses) can be sent: another kind is refused when the wire dictionary is built.
class NTMediaObject {
 public:
  virtual ~NTMediaObject() = default;
};

// Type code 2: image bytes and/or the image's address.
class NTImageObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTImageObject> object() { return std::make_shared<NTImageObject>(); }

  const std::optional<platform::Data>& imageData() const { return imageData_; }
  void setImageData(std::optional<platform::Data> data) { imageData_ = std::move(data); }
  const std::optional<std::string>& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::optional<std::string> url) { imageUrl_ = std::move(url); }

 private:
  std::optional<platform::Data> imageData_;
  std::optional<std::string> imageUrl_;
};

// Type code 3: a piece of music by its page and stream addresses, each in a low-band variant.
class NTMusicObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTMusicObject> object() { return std::make_shared<NTMusicObject>(); }

  const std::optional<std::string>& musicUrl() const { return musicUrl_; }
  void setMusicUrl(std::optional<std::string> url) { musicUrl_ = std::move(url); }
  const std::optional<std::string>& musicLowBandUrl() const { return musicLowBandUrl_; }
  void setMusicLowBandUrl(std::optional<std::string> url) { musicLowBandUrl_ = std::move(url); }
  const std::optional<std::string>& musicDataUrl() const { return musicDataUrl_; }
  void setMusicDataUrl(std::optional<std::string> url) { musicDataUrl_ = std::move(url); }
  const std::optional<std::string>& musicLowBandDataUrl() const { return musicLowBandDataUrl_; }
  void setMusicLowBandDataUrl(std::optional<std::string> url) {
    musicLowBandDataUrl_ = std::move(url);
  }

 private:
  std::optional<std::string> musicUrl_;
  std::optional<std::string> musicLowBandUrl_;
  std::optional<std::string> musicDataUrl_;
  std::optional<std::string> musicLowBandDataUrl_;
};

// Type code 4: a video by its address and its low-band address.
class NTVideoObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTVideoObject> object() { return std::make_shared<NTVideoObject>(); }

  const std::optional<std::string>& videoUrl() const { return videoUrl_; }
  void setVideoUrl(std::optional<std::string> url) { videoUrl_ = std::move(url); }
  const std::optional<std::string>& videoLowBandUrl() const { return videoLowBandUrl_; }
  void setVideoLowBandUrl(std::optional<std::string> url) { videoLowBandUrl_ = std::move(url); }

 private:
  std::optional<std::string> videoUrl_;
  std::optional<std::string> videoLowBandUrl_;
};

// Type code 5: a web page by its address.
class NTWebpageObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTWebpageObject> object() { return std::make_shared<NTWebpageObject>(); }

  const std::optional<std::string>& webpageUrl() const { return webpageUrl_; }
  void setWebpageUrl(std::optional<std::string> url) { webpageUrl_ = std::move(url); }

 private:
  std::optional<std::string> webpageUrl_;
};

// Type code 6: a file's bytes with its extension.
class NTFileObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTFileObject> object() { return std::make_shared<NTFileObject>(); }

  const std::optional<std::string>& fileExtension() const { return fileExtension_; }
  void setFileExtension(std::optional<std::string> extension) {
    fileExtension_ = std::move(extension);
  }
  const std::optional<platform::Data>& fileData() const { return fileData_; }
  void setFileData(std::optional<platform::Data> data) { fileData_ = std::move(data); }

 private:
  std::optional<std::string> fileExtension_;
  std::optional<platform::Data> fileData_;
};

// Type code 7: something only the sending app understands: bytes, extra information and a link
// back, any of which may be missing (but not all).
class NTAppExtendObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTAppExtendObject> object() {
    return std::make_shared<NTAppExtendObject>();
  }

  const std::optional<std::string>& extInfo() const { return extInfo_; }
  void setExtInfo(std::optional<std::string> info) { extInfo_ = std::move(info); }
  const std::optional<platform::Data>& fileData() const { return fileData_; }
  void setFileData(std::optional<platform::Data> data) { fileData_ = std::move(data); }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> url) { url_ = std::move(url); }

 private:
  std::optional<platform::Data> fileData_;
  std::optional<std::string> extInfo_;
  std::optional<std::string> url_;
};

// Type code 8: an emoticon's bytes.
class NTEmoticonObject : public NTMediaObject {
 public:
  static std::shared_ptr<NTEmoticonObject> object() { return std::make_shared<NTEmoticonObject>(); }

  const std::optional<platform::Data>& emoticonData() const { return emoticonData_; }
  void setEmoticonData(std::optional<platform::Data> data) { emoticonData_ = std::move(data); }

 private:
  std::optional<platform::Data> emoticonData_;
};

// A titled message with a thumbnail and one media object.
class NTMediaMessage {
 public:
  static std::shared_ptr<NTMediaMessage> message() { return std::make_shared<NTMediaMessage>(); }

  // The thumbnail becomes `image` as JPEG at quality 0.6, or nothing when the image cannot be
  // encoded (a placeholder). A null image leaves the thumbnail as it was.
  void setThumbImage(const std::shared_ptr<platform::ui::Image>& image);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::optional<std::string>& description() const { return description_; }
  void setDescription(std::optional<std::string> description) {
    description_ = std::move(description);
  }
  const std::optional<platform::Data>& thumbData() const { return thumbData_; }
  void setThumbData(std::optional<platform::Data> data) { thumbData_ = std::move(data); }
  const std::optional<std::string>& mediaTagName() const { return mediaTagName_; }
  void setMediaTagName(std::optional<std::string> name) { mediaTagName_ = std::move(name); }
  const std::shared_ptr<NTMediaObject>& mediaObject() const { return mediaObject_; }
  void setMediaObject(std::shared_ptr<NTMediaObject> object) { mediaObject_ = std::move(object); }

 private:
  std::optional<std::string> title_;
  std::optional<std::string> description_;
  std::optional<platform::Data> thumbData_;
  std::optional<std::string> mediaTagName_;
  std::shared_ptr<NTMediaObject> mediaObject_;
};

// What a message to send or a message given carries: the text when bText() is true, else the
// media message. Part of a request and of a response alike.
class NTMessageContent {
 public:
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  const std::shared_ptr<NTMediaMessage>& message() const { return message_; }
  void setMessage(std::shared_ptr<NTMediaMessage> message) { message_ = std::move(message); }
  bool bText() const { return bText_; }
  void setBText(bool bText) { bText_ = bText; }

 protected:
  ~NTMessageContent() = default;

 private:
  std::optional<std::string> text_;
  std::shared_ptr<NTMediaMessage> message_;
  bool bText_ = false;
};

}  // namespace tidora
