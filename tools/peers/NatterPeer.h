// The chat app, played in this process over the device folder, for the chat-app client's tests
// and `tidora natter`. It claims the "natter" scheme (unless it plays a device without the chat
// app), reads the app's registration record as the chat app shows it, and on a URL ending in
// "sendreq/?" reads the message from the road of the device's system version (from 7 the
// general pasteboard, bytes inside; before, "natter_data" by app id and the bytes on
// "natter_file"), keeps what it read and empties it, each take one step under the pasteboard's
// lock that leaves the user's items where they are. It may then answer with a send-message
// answer (command 2020 and a result code) on the app's own scheme, through the driver, as the
// chat app sends the user back. The app's answers to the chat app's own requests ("sendresp/?")
// are read and kept the same way, and get no answer; and it may publish its version on
// "natter_sdk_infomation". Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"

namespace platform {

class NatterPeer {
 public:
  struct Options {
    // False plays a device without the chat app: no scheme is claimed.
    bool installed = true;
    // The result code of the send-message answer; nullopt sends none (the user stays in the
    // chat app).
    std::optional<int32_t> answer = 0;
    // Published as {"version": ...} on "natter_sdk_infomation" when set.
    std::optional<std::string> sdkVersion = std::nullopt;
  };

  // A message as the chat app read it.
  struct Message {
    std::string url;
    std::string appId;
    // True when it came on the general pasteboard (system version 7 and later).
    bool onGeneralPasteboard = false;
    // The app's wire dictionary as it was stored ("fileData" included from version 7).
    Value::Dictionary dictionary;
    // Before version 7: the bytes of "natter_file" (nullopt when it held none).
    std::optional<Data> fileBytes;
  };

  NatterPeer(ui::AppDriver& driver, Options options);
  NatterPeer(const NatterPeer&) = delete;
  NatterPeer& operator=(const NatterPeer&) = delete;

  // The app's entry in "natter_register", when the record holds one for `appId`.
  std::optional<Value::Dictionary> registration(const std::string& appId) const;
  // Every message read, oldest first, and the URLs that brought none.
  const std::vector<Message>& messages() const { return messages_; }
  const std::vector<std::string>& otherURLs() const { return otherURLs_; }
  // How many answers were sent.
  int answers() const { return answers_; }

  // The road the device's system version gives: true from 7.
  static bool generalPasteboardRoad();

 private:
  void take(const std::string& url);
  std::optional<Message> read(const std::string& url, const std::string& appId) const;
  void answer(const std::string& appId, bool general, int32_t code);

  ui::AppDriver& driver_;
  Options options_;
  ui::URLSchemeClaim claim_;
  std::vector<Message> messages_;
  std::vector<std::string> otherURLs_;
  int answers_ = 0;
};

}  // namespace platform
