// Text forms of binary data: hex, as digests and device tokens were printed, and Base64 in its
// standard and web-safe alphabets, as request signatures and cached payloads were carried.
// Decoders answer nullopt on input they cannot read; they never throw. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// Lower-case hex, two digits per byte.
std::string hexEncode(std::span<const uint8_t> data);
std::string hexEncode(std::string_view bytes);
// Reads hex in either case. nullopt on an odd number of digits or any other character
// (no spaces, no "0x").
std::optional<Data> hexDecode(std::string_view hex);

enum class Base64Alphabet {
  Standard,  // A-Z a-z 0-9 + /
  WebSafe,   // A-Z a-z 0-9 - _   (URLs and file names)
};

struct Base64Options {
  Base64Alphabet alphabet = Base64Alphabet::Standard;
  // Pads the last group with '=' to a multiple of four characters.
  bool padding = true;
  // When non-zero, breaks the output with "\r\n" after every `lineLength` characters (64 and
  // 76 are the usual choices); no break after the last line.
  size_t lineLength = 0;
};

std::string base64Encode(std::span<const uint8_t> data, const Base64Options& options = {});
std::string base64Encode(std::string_view bytes, const Base64Options& options = {});
// Reads Base64 in the given alphabet, with or without '=' padding, skipping "\r" and "\n" so
// that wrapped text reads back. nullopt on any other character, on padding that is wrong for
// the length or followed by data, and on a length that cannot come from whole bytes (one
// character left over).
std::optional<Data> base64Decode(std::string_view text,
                                 Base64Alphabet alphabet = Base64Alphabet::Standard);

}  // namespace platform
