// A file of the caches folder that mirrors one URL: the ads library keeps the ad server's core
// script in one, and every click or tracking ping runs through one. The first download fetches
// the URL whole; each later one asks the server with "If-Modified-Since" whether the copy is
// still current, and a file written from an answer carrying "Last-Modified" takes that date as
// its own times, so the question repeats the server's own date back to it.
//
// The file lives at <caches>/<host>/<16 lower-case hex digits of the MD5 of the URL's text>:
// only this library reads these files, and the name needs nothing but to stay the same for the
// same URL. A URL whose host is empty or no plain host name never names a folder (a host such
// as ".." would lead out of the caches folder), so its download fails before anything is sent.
//
// Main thread only: connections report on the main run loop, and the delegate hears everything
// there.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAMConnectionFactory.h"

namespace platform::ui {
class Image;
}

namespace tidora {

class VZACachedFile;

// Told how a cached file's download went. Held weakly by the file.
class VZACachedFileDelegate {
 public:
  virtual ~VZACachedFileDelegate() = default;

  // The download is redirected to `url`. nullopt follows the redirect; an error refuses it,
  // which stops the download and reports that error as its failure.
  virtual std::optional<platform::Error> cachedFileShouldRedirectToURL(VZACachedFile& file,
                                                                       const platform::Url& url) = 0;
  // The file is current: the server said it had not changed (304), or it was written anew.
  virtual void cachedFileDownloadDidEnd(VZACachedFile& file) = 0;
  // The download failed: `error` says why when the transfer or the write broke; nullopt when
  // the server answered with another status than 200 or 304, or no request could be made.
  virtual void cachedFileDownloadDidFail(VZACachedFile& file,
                                         const std::optional<platform::Error>& error) = 0;
};

// The dates of "If-Modified-Since" and "Last-Modified" as the library writes and reads them:
// "EEE, dd MMM yyyy HH:mm:ss" in English, in GMT, without a zone suffix. Pure; any thread.
class VZAHTTPDateFormatter {
 public:
  // "Sun, 06 Dec 2026 12:00:00" for that moment, in whole seconds.
  std::string stringFromDate(platform::Date date) const;
  // The moment such a text names, blanks around it allowed (a "Last-Modified" value cut before
  // its "GMT" keeps the blank in front of it); nullopt for any other text or a day that does
  // not exist.
  std::optional<platform::Date> dateFromString(std::string_view text) const;
};

class VZACachedFile : public std::enable_shared_from_this<VZACachedFile>,
                      private VZAMConnectionDelegate {
 public:
  // A file for `url` that reports to `delegate`; nothing is fetched until validate().
  static std::shared_ptr<VZACachedFile> create(std::weak_ptr<VZACachedFileDelegate> delegate,
                                               platform::Url url);
  ~VZACachedFile() override;
  VZACachedFile(const VZACachedFile&) = delete;
  VZACachedFile& operator=(const VZACachedFile&) = delete;

  // Deletes the file and forgets everything (invalidate, then clear), then validates `url`
  // for `delegate`.
  void validateWithDelegate(std::weak_ptr<VZACachedFileDelegate> delegate, platform::Url url);
  // Starts a download of the source URL, conditional when the file exists. Does nothing while
  // a download runs or without a source URL. When no request can be made (no connection, or a
  // host that names no folder) the delegate hears the failure with no error before this
  // returns.
  void validate();
  // validate() with the query pair "unique" = the current absolute time in whole seconds
  // appended, so no cache on the way answers for the server.
  void validateWithCacheBuster();
  // Stops the download; the delegate hears nothing more of it.
  void cancel();
  // Stops the download and deletes the file.
  void invalidate();
  // Deletes the file because its content failed its use (a script that does not run), so that
  // the next validate() fetches the URL whole: asked whether such a copy is current, the server
  // would answer that it is, and the copy would serve for ever. A download under way goes on.
  void discardContent();
  // Whether discardContent() deleted the file since the last download began.
  bool contentDiscarded() const { return contentDiscarded_; }
  // Stops the download and forgets the source URL, the file's path and the last answer's
  // headers; the file stays on disk.
  void clear();

  // "<VZACachedFile: 0x...> HTTP code: 200\n\turl: ...\n\tfile: ..." ("(null)" for what is
  // missing).
  std::string description() const;

  // How the file is read: a core script or a picture is a few hundred KB, so anything past the
  // bound is not what the download wrote; a link at its name is not followed. Nothing needs a
  // damaged copy kept: content that fails its use is dropped and fetched again whole.
  static constexpr platform::StoredFileRules kFileRules = {"cached ad file", 16 << 20,
                                                           platform::LinkAtPath::kRefuse};

  // The file's bytes (platform::openStoredFile under kFileRules); nullopt when it is absent or
  // cannot be used (said once, and left as it is).
  std::optional<platform::Data> contentAsData() const;
  // The file as UTF-8 text; nullopt when it cannot be read or is not UTF-8.
  std::optional<std::string> contentAsString() const;
  // The file as a PNG or JPEG image, at scale 2 when the source URL's last path component
  // holds "@2x"; null when it is no such image.
  std::shared_ptr<platform::ui::Image> contentAsImage() const;
  bool fileExists() const;
  // The file's modification time in whole seconds; nullopt when there is no file.
  std::optional<platform::Date> fileModificationDate() const;
  // <caches>/<host>/<name>, worked out on first use; nullopt without a source URL or when its
  // host names no folder.
  std::optional<std::filesystem::path> filePath() const;

  static const VZAHTTPDateFormatter& formatterForHTTPDate();
  // The header fields of a response that arrived; nullopt for a transfer that got none.
  static std::optional<platform::HttpHeaders> headersForResponse(
      const platform::HttpResponse& response);
  // Whether `host` may name a folder: letters, digits, '-', '_' and '.', with at least one
  // letter or digit and no leading '.', and no longer than a host name may be.
  static bool isPlainHostName(std::string_view host);

  std::shared_ptr<VZACachedFileDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VZACachedFileDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::optional<platform::Url>& sourceURL() const { return sourceURL_; }
  // The "Last-Modified" value of the last 200 answer up to, not including, "GMT".
  const std::optional<std::string>& receivedModificationDate() const {
    return receivedModificationDate_;
  }
  // The URL of the latest request, after redirects.
  const std::optional<platform::Url>& httpDestinationURL() const { return httpDestinationURL_; }
  // The status of the last HTTP answer; 0 before any.
  int httpStatusCode() const { return httpStatusCode_; }
  // The header fields of the last HTTP answer or redirect.
  const platform::HttpHeaders& httpHeaders() const { return httpHeaders_; }
  // The error the last download failed with, as its delegate heard it; nullopt when it did not
  // fail or failed without one (another status than 200 or 304, which httpStatusCode() keeps, or
  // no request could be made). A new download forgets it.
  const std::optional<platform::Error>& downloadError() const { return downloadError_; }
  // Free for the owner.
  const platform::Value& userInfo() const { return userInfo_; }
  void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }
  // Whether a download runs.
  bool isDownloading() const { return connection_ != nullptr; }

 private:
  VZACachedFile(std::weak_ptr<VZACachedFileDelegate> delegate, platform::Url url);

  void beginFetchWithCacheBuster(bool cacheBuster);
  // Ends the running download (if any) and tells the delegate of the failure.
  void failDownload(const std::optional<platform::Error>& error);
  void writeReceivedData();

  bool connectionWillRedirect(VZAMConnection& connection, const platform::HttpResponse& redirect,
                              const std::string& newURL) override;
  void connectionDidReceiveResponse(VZAMConnection& connection,
                                    const platform::HttpResponse& response) override;
  void connectionDidReceiveData(VZAMConnection& connection, const platform::Data& data) override;
  void connectionDidFinishLoading(VZAMConnection& connection) override;
  void connectionDidFail(VZAMConnection& connection,
                         const platform::HttpResponse& failure) override;

  std::weak_ptr<VZACachedFileDelegate> delegate_;
  std::optional<platform::Url> sourceURL_;
  mutable std::optional<std::optional<std::filesystem::path>> filePath_;
  std::unique_ptr<VZAMConnection> connection_;
  platform::Data receivedData_;
  std::optional<std::string> receivedModificationDate_;
  std::optional<platform::Url> httpDestinationURL_;
  int httpStatusCode_ = 0;
  platform::HttpHeaders httpHeaders_;
  std::optional<platform::Error> downloadError_;
  bool contentDiscarded_ = false;
  platform::Value userInfo_;
};

}  // namespace tidora
