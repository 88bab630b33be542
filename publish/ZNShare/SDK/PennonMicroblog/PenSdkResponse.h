// The answer envelope of the Pennon Microblog open API: {"ret", "errcode", "msg", "data"}.
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

class PenSdkResponse {
 public:
  // What parseData answers.
  static constexpr int kSuccessWithData = 0;
  static constexpr int kSuccessWithoutData = 1;
  static constexpr int kFailure = 2;

  // Reads `answer` into this envelope and answers 0 when "ret" is 0 and "data" holds a value
  // (responseDict() is it; logged "调用接口成功且有数据"), 1 when "ret" is 0 and "data" is null or
  // missing (logged "没有数据"), and 2 otherwise: "ret" not 0, or an answer that is no JSON
  // object or has no "ret" (logged "调用接口失败"). "ret" and "errcode" are read as integers
  // (numbers, or texts by their leading digits; 0 when missing; a "ret" of another kind is no
  // "ret"), "msg" as text. Never throws.
  int parseData(std::string_view answer);

  int32_t ret() const { return ret_; }
  int32_t errcode() const { return errcode_; }
  const std::optional<std::string>& msg() const { return msg_; }
  // The answer's "data" of the last parse that gave 0; null otherwise.
  const platform::Value& responseDict() const { return responseDict_; }

 private:
  int32_t ret_ = 0;
  int32_t errcode_ = 0;
  std::optional<std::string> msg_;
  platform::Value responseDict_;
};

}  // namespace tidora
