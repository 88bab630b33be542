#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkResponse.h"

#include <limits>

#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"

namespace tidora {
namespace {

// A member read as the phone's intValue read it: a number's value, a text's leading integer, 0
// for anything else.
int32_t penIntValue(const platform::Value& value) {
  if (value.isNumber()) {
    const int64_t number = value.asInteger().value_or(0);
    if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
  }
  if (const std::string* text = value.stringPtr()) return platform::intValue(*text);
  return 0;
}

}  // namespace

int PenSdkResponse::parseData(std::string_view answer) {
  const std::optional<platform::Value> parsed = platform::parseJson(answer);
  const platform::Value envelope = parsed && parsed->isDictionary() ? *parsed : platform::Value();
  ret_ = penIntValue(envelope["ret"]);
  errcode_ = penIntValue(envelope["errcode"]);
  const std::string* msg = envelope["msg"].stringPtr();
  msg_ = msg ? std::optional<std::string>(*msg) : std::nullopt;
  responseDict_ = platform::Value();
  // Only an envelope that says "ret" 0 is a success: an answer without one proves nothing.
  const platform::Value& ret = envelope["ret"];
  if (!(ret.isNumber() || ret.stringPtr() != nullptr) || ret_ != 0) {
    PenSdkBase::log("调用接口失败");
    return kFailure;
  }
  const platform::Value& data = envelope["data"];
  if (data.isNull()) {
    PenSdkBase::log("没有数据");
    return kSuccessWithoutData;
  }
  responseDict_ = data;
  PenSdkBase::log("调用接口成功且有数据");
  return kSuccessWithData;
}

}  // namespace tidora
