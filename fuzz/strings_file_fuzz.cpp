// The ".strings" reader on any bytes: it never fails, so a translator's mistake costs only the
// broken entry; whatever it answers must be UTF-8, since every label draws it and the problem
// lines go to the log.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/StringsFile.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> problems;
  const platform::StringsTable table =
      platform::parseStringsFile(tidora::fuzz::bytesOf(data, size), &problems);
  for (const auto& [key, value] : table) {
    check(platform::isValidUtf8(key) && platform::isValidUtf8(value));
  }
  for (const std::string& problem : problems) check(platform::isValidUtf8(problem));
  return 0;
}
