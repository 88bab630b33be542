/*
 * Answers log-in URLs in place of the client app: a claimed scheme hands the opened URL to take(),
 * which parses it with read(), keeps the request, builds the reply with answerURL() and opens that
 * reply through the driver. read() and answerURL() are static and work from their arguments alone,
 * so an answer can be checked without claiming a scheme. The claims' callbacks capture `this`, so
 * the peer has to stay at one address while they are in force.
 */
#include "tools/peers/LirraClientAppPeer.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/foundation/Strings.h"
#include "platform/net/FormEncoding.h"

namespace platform {
namespace {

// The decoded value of `name` in the query of `url`; empty when it is not there.
std::string queryValue(std::string_view url, std::string_view name) {
  const size_t question = url.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = url.substr(question + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // A pair without "=" is compared whole, because substr(0, npos) is the full pair; a bare name
    // that matches then gives an empty value.
    if (pair.substr(0, eq) == name) {
      if (eq == std::string_view::npos) return {};
      // A value that cannot be decoded ends up the same as a missing one: empty.
      return percentDecode(pair.substr(eq + 1)).value_or("");
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

LirraClientAppPeer::LirraClientAppPeer(ui::AppDriver& driver, Options options)
    : driver_(driver), options_(std::move(options)) {
  if (!options_.installed) return;
  ui::Application& application = ui::Application::shared();
  phoneClaim_ =
      application.claimURLScheme(kPhoneScheme, [this](const std::string& url) { take(url); });
  padClaim_ = application.claimURLScheme(kPadScheme, [this](const std::string& url) { take(url); });
}

LirraClientAppPeer::Request LirraClientAppPeer::read(const std::string& url) {
  Request request;
  request.url = url;
  request.scheme = toLower(std::string_view(url).substr(0, url.find(':')));
  request.clientId = queryValue(url, "client_id");
  request.redirectURI = queryValue(url, "redirect_uri");
  request.callbackURI = queryValue(url, "callback_uri");
  return request;
}

std::string LirraClientAppPeer::answerURL(const Request& request, const Options& options) {
  if (request.callbackURI.empty()) return {};
  FormFields fields;
  switch (options.answer) {
    case Answer::None:
      return {};
    case Answer::Cancel:
      fields = {{"lmx_error_user_cancelled", "1"}};
      break;
    case Answer::InvalidParams:
      fields = {{"lmx_error_invalid_params", "1"}};
      break;
    case Answer::Error:
      fields = {{"error", "access_denied"},
                {"error_code", options.errorCode},
                {"error_uri", "/oauth2/authorize"},
                {"error_description", options.errorDescription}};
      break;
    case Answer::Token:
      fields = {{"access_token", options.accessToken}, {"uid", options.uid}};
      if (options.expiresIn)
        fields.emplace_back("expires_in", fmt::format("{}", *options.expiresIn));
      if (options.promptIn) fields.emplace_back("prompt_in", fmt::format("{}", *options.promptIn));
      // The fields keep this order in the URL, and the tests compare whole URLs.
      fields.emplace_back("refresh_token", options.refreshToken);
      break;
  }
  return request.callbackURI + "?" + encodeForm(fields);
}

void LirraClientAppPeer::take(const std::string& url) {
  // Kept before the answer is built, so a request that gets no answer still shows in requests().
  requests_.push_back(read(url));
  const std::string answer = answerURL(requests_.back(), options_);
  if (answer.empty()) return;
  answers_.push_back(answer);
  // The user is sent back to the app, which reads the answer from its own URL.
  driver_.openURL(answer, kSourceApplication);
}

}  // namespace platform
