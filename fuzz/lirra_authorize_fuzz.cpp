// What the Lirra login hands the client: the page's redirect (the authorization code or why
// there is none) and the token reply. A code is whole, never empty, and agrees with every
// "code" the redirect carried; a failure's reason is one line; a redirect the client writes
// from the parameters it read reads back the same. A token reply that logs in has both
// credentials, and written back as a reply it reads the same.
#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMTokenReply.h"

using tidora::LMAuthorizeRedirect;
using tidora::fuzz::check;

namespace {

void checkRedirect(std::string_view url) {
  const LMAuthorizeRedirect redirect = tidora::readAuthorizeRedirect(url);
  switch (redirect.kind) {
    case LMAuthorizeRedirect::kCode:
      check(!redirect.code.empty() && platform::isValidUtf8(redirect.code));
      for (const auto& [name, value] : redirect.parameters) {
        if (name == "code") check(value == redirect.code);
      }
      break;
    case LMAuthorizeRedirect::kFailed:
      check(!redirect.reason.empty());
      check(redirect.reason.find_first_of("\r\n") == std::string::npos);
      break;
    case LMAuthorizeRedirect::kRefused:
    case LMAuthorizeRedirect::kNotAnAnswer:
      check(redirect.code.empty());
      break;
  }

  // The parameters written back as a query, every byte but the plain ones escaped.
  const bool allText = std::ranges::all_of(redirect.parameters, [](const auto& parameter) {
    return platform::isValidUtf8(parameter.first) && platform::isValidUtf8(parameter.second);
  });
  if (!allText || redirect.parameters.empty()) return;
  std::string written = "https://redirect.example/back?";
  for (const auto& [name, value] : redirect.parameters) {
    if (written.back() != '?') written += '&';
    written += platform::percentEncode(name, platform::AsciiSet::unreserved()) + "=" +
               platform::percentEncode(value, platform::AsciiSet::unreserved());
  }
  const LMAuthorizeRedirect reread = tidora::readAuthorizeRedirect(written);
  check(reread.parameters == redirect.parameters);
  // A code that did not decode was kept as it came, and written back it decodes.
  if (redirect.reason != "a code that does not decode") {
    check(reread.kind == redirect.kind && reread.code == redirect.code);
  }
}

void checkTokenReply(std::string_view text) {
  const auto reply = platform::parseJson(text);
  if (!reply) return;
  const tidora::LMTokenReply read = tidora::readLMTokenReply(*reply);
  if (read.error) {
    check(read.accessToken.empty() && read.userID.empty());
    return;
  }
  check(!read.accessToken.empty() && !read.userID.empty() && read.expiresIn >= 0);
  const platform::Value written(
      platform::Value::Dictionary{{"access_token", read.accessToken},
                                  {"uid", read.userID},
                                  {"expires_in", static_cast<int64_t>(read.expiresIn)}});
  const tidora::LMTokenReply reread = tidora::readLMTokenReply(written);
  check(!reread.error && reread.accessToken == read.accessToken && reread.userID == read.userID &&
        reread.expiresIn == read.expiresIn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  checkRedirect(text);
  checkTokenReply(text);
  return 0;
}
