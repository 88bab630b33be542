// Base64 on byte data: the unpadded text the client-information record carries, a padded
// encoder for peers that decode strictly, and a decoder that accepts both and wrapped text.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The standard alphabet without "=" padding (Base64EncodeBytes): one last byte M gives "TQAA",
// two last bytes Ma give "TWEA". Never ends in "=". "" for empty data.
std::string stringByBase64Encode(std::span<const uint8_t> data);

// Standard Base64 with "=" padding: a last group of one byte gives two characters and "==", of
// two bytes three characters and "=". nullopt for empty data.
std::optional<std::string> encodeToBase64(std::span<const uint8_t> data);

// Decodes standard Base64. Tab, line feed, form feed, carriage return and space are skipped, and
// so is every "="; any other character outside the alphabet gives nullopt, and so does an "="
// that is not directly followed by a second "=" while the group being read holds exactly one
// character (there the pair "==" is read as one). Answers the complete bytes decoded: a last
// group of two or three characters gives one or two bytes, a lone last character gives none.
std::optional<platform::Data> decodeFromBase64(std::string_view text);

}  // namespace tidora
