// The Lirra Microblog client app, played in this process, for the newer Lirra Microblog
// client's single sign-on (publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h). It claims the
// phone app's scheme "lirramicroblogsso" and the tablet app's "lirramicrobloghdsso" (unless it
// plays a device without the app), keeps every log-in request it is opened with, and answers as
// the user chose in the app: on the request's "callback_uri", through the driver, as the app
// sends the user back: a token (with or without "prompt_in"), a cancel
// ("lmx_error_user_cancelled"), invalid parameters ("lmx_error_invalid_params"), a refusal with
// an "error_code", or nothing at all (the user stays in the client app until the test or command
// brings them back with AppDriver::enterForeground).
//
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"

namespace platform {

class LirraClientAppPeer {
 public:
  static constexpr char kPhoneScheme[] = "lirramicroblogsso";
  static constexpr char kPadScheme[] = "lirramicrobloghdsso";
  // The app the answers come from, as the system tells the opened app.
  static constexpr char kSourceApplication[] = "com.lirra.microblog";

  enum class Answer {
    Token,          // "access_token", "uid", "refresh_token" and the lifetimes set below
    Cancel,         // "lmx_error_user_cancelled"
    InvalidParams,  // "lmx_error_invalid_params"
    Error,          // "error", "error_code", "error_uri", "error_description"
    None,           // nothing: the user stays in the client app
  };

  struct Options {
    // False plays a device without the client app: no scheme is claimed.
    bool installed = true;
    Answer answer = Answer::Token;
    std::string accessToken = "2.00lirraclienttoken";
    std::string uid = "1001";
    std::string refreshToken = "2.00lirraclientrefresh";
    // "prompt_in" and "expires_in" of a token answer, in seconds; nullopt leaves one out.
    std::optional<int64_t> promptIn = 86400;
    std::optional<int64_t> expiresIn = 86400;
    // The refusal of an Error answer; "31730" is the user's own.
    std::string errorCode = "21330";
    std::string errorDescription = "access denied";
  };

  // A log-in request as the app read it.
  struct Request {
    std::string scheme;  // the scheme it came on
    std::string url;
    std::string clientId;
    std::string redirectURI;
    std::string callbackURI;
  };

  LirraClientAppPeer(ui::AppDriver& driver, Options options);
  LirraClientAppPeer(const LirraClientAppPeer&) = delete;
  LirraClientAppPeer& operator=(const LirraClientAppPeer&) = delete;

  // Every request received, oldest first.
  const std::vector<Request>& requests() const { return requests_; }
  // The answers sent back, oldest first.
  const std::vector<std::string>& answers() const { return answers_; }

  // The answer URL for `request` under `options`; empty for Answer::None or a request without a
  // callback. Pure.
  static std::string answerURL(const Request& request, const Options& options);
  // The request in `url` (its query's "client_id", "redirect_uri", "callback_uri", decoded).
  // Pure.
  static Request read(const std::string& url);

 private:
  void take(const std::string& url);

  ui::AppDriver& driver_;
  Options options_;
  ui::URLSchemeClaim phoneClaim_;
  ui::URLSchemeClaim padClaim_;
  std::vector<Request> requests_;
  std::vector<std::string> answers_;
};

}  // namespace platform
