// The ad server's side of the ads library's signals: a signal text undone (web-safe Base64, the
// click key's cipher, the fixed transform, the digest check) and its message read into numbered
// fields. The ad server's peer reads the "ms" of requests and clicks with it; `tidora ads signal
// --decode` prints what it finds. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct AdSignalField {
  int number = 0;
  std::string name;  // the library's name for the number; "" for one it never writes
  std::variant<int64_t, std::string> value;

  // The value as text: the integer in decimal, the string as it is.
  std::string valueText() const;
  friend bool operator==(const AdSignalField&, const AdSignalField&) = default;
};

// The fields of a signal text (342 characters, without "ms="), enciphered with `key` when that is
// not empty (only its first 32 bytes count), in message order. nullopt with `*error` set when the
// text is not 256 bytes of web-safe Base64, the digest does not match the block (a wrong key, a
// damaged text), or the message cannot be read.
std::optional<std::vector<AdSignalField>> decodeAdSignal(std::string_view text,
                                                         std::string_view key,
                                                         std::string* error = nullptr);

// The fields of a message in the wire format the library writes (tag varints; integer fields as
// sign-extended 32-bit values, length-prefixed strings). nullopt with `*error` set on a wire type
// the library never writes, a truncated field or an integer that is not a 32-bit value.
std::optional<std::vector<AdSignalField>> readAdSignalMessage(std::span<const uint8_t> message,
                                                              std::string* error = nullptr);

}  // namespace platform
