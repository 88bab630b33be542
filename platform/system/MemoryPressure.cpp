#include "platform/system/MemoryPressure.h"

#include "platform/system/ProcText.h"

namespace platform {

std::optional<MemoryPressure> parseMemoryPressure(std::string_view text, std::string* error) {
  std::optional<uint64_t> some, full;
  proctext::forEachLine(text, [&](std::string_view line) {
    const auto fields = proctext::splitFields(line);
    if (fields.empty() || (fields[0] != "some" && fields[0] != "full")) return;
    std::optional<uint64_t> total;
    for (size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].starts_with("total=")) {
        total = proctext::parseUnsigned(fields[i].substr(6));
      }
    }
    (fields[0] == "some" ? some : full) = total;
  });
  if (!some || !full) {
    if (error) {
      *error = std::string("memory pressure: no readable ") + (some ? "full" : "some") + " total";
    }
    return std::nullopt;
  }
  return MemoryPressure{*some, *full};
}

}  // namespace platform
