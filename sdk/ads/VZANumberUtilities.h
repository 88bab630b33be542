// Number texts and digests as the ads library sends them: screen figures in the request
// parameters and the MD5 names of device identifiers and cache entries. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

class VZANumberUtilities {
 public:
  VZANumberUtilities() = delete;

  // `value` with six decimals, then trailing zeros removed and the point too when nothing
  // follows it: 1.5 gives "1.5", 2 gives "2", 0.25 gives "0.25", 0 gives "0".
  static std::string stringWithFloat(float value);
  // The MD5 digest of the text's UTF-8 bytes as 32 lower-case hex digits.
  static std::string md5OfString(std::string_view text);
};

}  // namespace tidora
