// How a peer's printed lines show a field it received (a form value, a hit's parameter, a name
// in an upload): whole when it is short, else its start and its size, so that a body of
// megabytes that a client sent prints as a line that a person can read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/ByteCount.h"

namespace platform {

// The most characters of a field a line shows.
inline constexpr size_t kShownFieldCharacters = 200;

// `field` whole when it holds at most kShownFieldCharacters characters (UTF-8 sequences; any
// other byte counts as one), else its first kShownFieldCharacters characters and
// "… (<its size> bytes)".
inline std::string shownField(std::string_view field) {
  size_t characters = 0;
  for (size_t at = 0; at < field.size(); ++at) {
    if ((static_cast<unsigned char>(field[at]) & 0xC0) == 0x80) continue;
    if (++characters > kShownFieldCharacters) {
      return std::string(field.substr(0, at)) + "… (" + formatExactByteCount(field.size()) + ")";
    }
  }
  return std::string(field);
}

}  // namespace platform
