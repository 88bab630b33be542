// How the played services' tests read a JSON answer: the object, and one member as text, so
// that a table of cases can name what it expects in a word.
#pragma once

#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"

namespace platform {

// The answer's JSON object; empty when the body is no object.
inline Value::Dictionary answerObject(const HttpResponse& response) {
  auto value = parseJson(response.bodyString());
  if (!value || !value->isDictionary()) return {};
  return *value->dictionaryPtr();
}

// The member `key` of `object`: a string as it is, anything else as JSON, "(none)" when absent.
inline std::string memberText(const Value::Dictionary& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end()) return "(none)";
  if (const auto* string = found->second.stringPtr()) return *string;
  return toJson(found->second);
}

}  // namespace platform
