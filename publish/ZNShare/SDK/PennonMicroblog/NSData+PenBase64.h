// Base64 for the Pennon Microblog client: the OAuth 1 signature travels in it. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// In a namespace of their own: the Lirra Microblog client has a base64EncodedString too, and one
// program links both.
namespace tidora::PenBase64 {

// `data` in standard Base64 (the RFC 4648 alphabet) with "=" padding to a multiple of four
// characters: one byte gives two "=", two bytes one, three bytes none.
std::string base64EncodedString(std::span<const uint8_t> data);
std::string base64EncodedString(std::string_view bytes);

}  // namespace tidora::PenBase64
