// The machine's own files that describe it: os-release, a DMI field, a display's mode line and
// its EDID block. Whatever they hold, a name is one line of text and a size is positive.
#include "fuzz/FuzzSupport.h"
#include "platform/system/MachineInfo.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const std::string name = platform::parseOsReleaseName(text);
  check(name.size() <= text.size() + 1);
  const std::string dmi = platform::dmiName(text);
  check(dmi.size() <= text.size());
  if (const auto mode = platform::parseDisplayMode(text)) {
    check(mode->first > 0 && mode->second > 0);
  }
  if (const auto millimetres = platform::parseEdidSize(tidora::fuzz::bytesOf(data, size))) {
    check(millimetres->first > 0 && millimetres->second > 0);
  }
  return 0;
}
