/*
 * Writes floats as short decimal texts and passes strings to the platform's MD5 digest.
 */
#include "sdk/ads/VZANumberUtilities.h"

#include <fmt/printf.h>

#include "platform/crypto/Digest.h"

namespace tidora {

std::string VZANumberUtilities::stringWithFloat(float value) {
  std::string text = fmt::sprintf("%f", value);
  if (text.find('.') == std::string::npos) return text;  // "inf", "nan"
  while (text.back() == '0') text.pop_back();
  // The zero loop stops at the point at the latest, so 100 goes from "100.000000" over "100." to
  // "100".
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string VZANumberUtilities::md5OfString(std::string_view text) {
  return platform::md5Hex(text);
}

}  // namespace tidora
