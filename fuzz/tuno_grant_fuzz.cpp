// What the Tuno login hands the client: the grant in the return address ("name=value" pairs of
// its fragment or query), the token the login page's address carries, and the JSONP answer of
// "me". Values are valid UTF-8; what the client would write back as a return address or a
// JSONP answer reads back the same; "me" is always an object, empty when it is no answer.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"

using tidora::PennonLoginView;
using tidora::PennonOAuth;
using tidora::fuzz::check;

namespace {

std::string encoded(std::string_view text) {
  return platform::percentEncode(text, platform::AsciiSet::unreserved());
}

void checkGrant(std::string_view text) {
  const auto params = PennonOAuth::parseURLParams(text);
  std::string written;
  for (const auto& [name, value] : params) {
    check(name.find_first_of("&=") == std::string::npos);
    check(platform::isValidUtf8(value));
    if (!written.empty()) written += '&';
    written += name + "=" + encoded(value);
  }
  check(PennonOAuth::parseURLParams(written) == params);
}

void checkToken(std::string_view text) {
  const auto token = PennonLoginView::readAccessToken(text);
  if (!token) return;
  check(platform::isValidUtf8(*token));
  const std::string written =
      "tuno://oauth/back#access_token=" + encoded(*token) + "&expires_in=7776000";
  check(PennonLoginView::readAccessToken(written) == token);
}

void checkMe(const uint8_t* data, size_t size) {
  const platform::Data body(data, data + size);
  const platform::Value me = PennonOAuth::readMeAnswer(body);
  check(me.isDictionary());
  const std::string written = "callback( " + platform::toJson(me) + " );";
  const platform::Value reread =
      PennonOAuth::readMeAnswer(platform::Data(written.begin(), written.end()));
  check(tidora::fuzz::sameValue(reread, me));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  checkGrant(text);
  checkToken(text);
  checkMe(data, size);
  return 0;
}
