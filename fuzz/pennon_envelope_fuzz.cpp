// What the Pennon service hands the client: the answer envelope {"ret", "errcode", "msg",
// "data"} of every call, the query pairs of its authorize redirect, and the links it posts. An
// envelope reads as one of the three outcomes, agreeing with its own fields, and the envelope
// the client would write from what it read reads the same; query values are valid UTF-8 and
// read back as written; a link is a web address or nothing.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSURL+PenAdditions.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkResponse.h"

using tidora::PenSdkResponse;
using tidora::fuzz::check;

namespace {

void checkEnvelope(std::string_view text) {
  PenSdkResponse response;
  const int outcome = response.parseData(text);
  switch (outcome) {
    case PenSdkResponse::kSuccessWithData:
      check(response.ret() == 0 && !response.responseDict().isNull());
      break;
    case PenSdkResponse::kSuccessWithoutData:
      check(response.ret() == 0 && response.responseDict().isNull());
      break;
    case PenSdkResponse::kFailure:
      check(response.responseDict().isNull());
      return;
    default:
      check(false);
  }
  platform::Value::Dictionary envelope{{"ret", int64_t{response.ret()}},
                                       {"errcode", int64_t{response.errcode()}}};
  if (response.msg()) envelope.emplace("msg", *response.msg());
  if (!response.responseDict().isNull()) envelope.emplace("data", response.responseDict());
  PenSdkResponse reread;
  check(reread.parseData(platform::toJson(platform::Value(envelope))) == outcome);
  check(reread.ret() == response.ret() && reread.errcode() == response.errcode() &&
        reread.msg() == response.msg());
  check(tidora::fuzz::sameValue(reread.responseDict(), response.responseDict()));
}

void checkQuery(std::string_view text) {
  const platform::Value::Dictionary pairs = tidora::PenAdditions::getQueryDict(text);
  std::string written;
  for (const auto& [name, value] : pairs) {
    const std::string* textValue = value.stringPtr();
    check(textValue != nullptr && platform::isValidUtf8(*textValue));
    check(name.find_first_of("&=") == std::string::npos);
    if (!written.empty()) written += '&';
    written += name + "=" + platform::percentEncode(*textValue, platform::AsciiSet::unreserved());
  }
  check(tidora::PenAdditions::getQueryDict(written) == pairs);
}

// A link the client posts is made a web address or refused.
void checkLink(std::string_view text) {
  const auto url = tidora::PenAdditions::generateUrlWithType(std::string(text));
  if (!url) return;
  const std::string lower = platform::toLower(*url);
  check(lower.starts_with("http://") || lower.starts_with("https://"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  checkEnvelope(text);
  checkQuery(text);
  checkLink(text);
  return 0;
}
