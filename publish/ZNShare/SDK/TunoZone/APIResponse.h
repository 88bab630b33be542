// The answer to one Tuno API call as the client's delegate and the share framework receive it:
// success or failure, the call's sequence number, the parsed answer or the reason it failed,
// and the raw text. A plain value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace tidora {

struct APIResponse {
  // The text shown when an answer is no object with content.
  static constexpr const char* kBadContentMessage = "服务器返回内容不正确";
  // The detail of such a failure's error that says what the answer was instead: an empty body,
  // bytes that are text in neither encoding, a JSON array, an empty JSON object, or text that is
  // neither.
  static constexpr const char* kAnswerFormKey = "answerForm";
  static constexpr const char* kAnswerEmpty = "empty";
  static constexpr const char* kAnswerUnreadable = "unreadable";
  static constexpr const char* kAnswerArray = "array";
  static constexpr const char* kAnswerEmptyObject = "empty-object";
  static constexpr const char* kAnswerNotJson = "not-json";

  // 0 = success, 1 = failure; no other value is made.
  int32_t retCode = 0;
  // The seq of the APIBase that made the call.
  int32_t seq = 0;
  // On failure: the error's localized description, or kBadContentMessage.
  std::string errorMsg;
  // On success: the answer object (a dictionary with at least one key); null otherwise.
  platform::Value jsonResponse;
  // The raw answer as text (UTF-8, else GB 18030), set when an answer was read (retCode 0, or
  // the bad-content failure); nullopt on the other failures and for bytes readable in neither
  // encoding.
  std::optional<std::string> message;
  // On failure, the error's code: the answer's "error_code" value, 10000 for the service's other
  // error shapes, the transport's code (NSURLErrorDomain) when no answer came; 0 for an answer
  // that is no object with content, and on success. What tells a refused token from the rest.
  int64_t errorCode = 0;
  // The domain of that error ("pennonErrDomain" or the transport's); empty otherwise.
  std::string errorDomain;
  // On failure, the error whole, as the call met it, so that whoever tells a person of it can
  // say what the platform answered: the transport's, with the address it failed to reach, or
  // the platform's, with its answer ("error_msg", "error_reason", ...) as the details; for an
  // answer that is no object with content, one without domain or code described by errorMsg,
  // with the address the call went to ("NSErrorFailingURLStringKey") and what the answer was
  // (kAnswerFormKey). nullopt on success.
  std::optional<platform::Error> error;

  friend bool operator==(const APIResponse&, const APIResponse&) = default;
};

}  // namespace tidora
