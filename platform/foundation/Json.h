// JSON text to and from Value: server replies, remote configuration, statistics payloads.
//
// Reading: objects become dictionaries (a repeated key keeps its last value), arrays arrays,
// strings strings, true/false bools, whole numbers integers (int64) and the rest reals; a whole
// number above INT64_MAX becomes a real. Any JSON value may stand at the top, not only an
// object or array.
//
// Writing: JSON has no data or date, so data is written as a standard Base64 string (with
// padding) and a date as its seconds since 1970 (an integer when whole, else a real). Reals
// that JSON cannot hold (NaN, infinities) become null, and ill-formed UTF-8 in strings becomes
// U+FFFD. Dictionary keys come out in their sorted order.
//
// Both directions are pure functions, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// Arrays and objects may nest this deep; deeper text is refused rather than risking the stack.
inline constexpr size_t kMaxJsonDepth = 512;

// The value the text holds, or nullopt with a description (and the byte offset) in *error when
// the text is not well-formed JSON: syntax errors, trailing garbage, invalid UTF-8, numbers out
// of double's range, nesting deeper than kMaxJsonDepth.
std::optional<Value> parseJson(std::string_view text, std::string* error = nullptr);

// The JSON text of `value`: compact, or indented by two spaces per level when `pretty`.
std::string toJson(const Value& value, bool pretty = false);

}  // namespace platform
