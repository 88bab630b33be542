/*
 * Finds the first RssAnon line of a status text and turns its kB figure into bytes, telling a
 * missing line from a damaged one.
 */
#include "platform/system/ProcessMemory.h"

#include "platform/system/ProcText.h"

namespace platform {

std::optional<uint64_t> parseStatusAnonymousBytes(std::string_view text, std::string* error) {
  std::optional<uint64_t> kb;
  bool seen = false;
  proctext::forEachLine(text, [&](std::string_view line) {
    if (seen || !line.starts_with("RssAnon:")) return;
    seen = true;
    const auto fields = proctext::splitFields(line.substr(8));
    if (fields.size() == 2 && fields[1] == "kB") kb = proctext::parseUnsigned(fields[0]);
  });
  // Above UINT64_MAX / 1024 the product would wrap, so such a figure counts as damaged.
  if (!kb || *kb > UINT64_MAX / 1024) {
    if (error) *error = seen ? "status: damaged RssAnon line" : "status: no RssAnon line";
    return std::nullopt;
  }
  return *kb * 1024;
}

}  // namespace platform
