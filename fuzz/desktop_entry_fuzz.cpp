// Desktop entries on any text: the installed-app check reads every entry of the machine's
// applications folders, so whatever the text, each scheme it answers is one that a URL's
// scheme could be compared with: not empty, in lower case, within one line and one type.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "platform/system/DesktopEntries.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto text = tidora::fuzz::textOf(data, size);
  const auto schemes = platform::urlSchemesOfDesktopEntry(text);
  for (const std::string& scheme : schemes) {
    check(!scheme.empty());
    check(scheme.find_first_of(";\n") == std::string::npos);
    check(platform::toLower(scheme) == scheme);
  }
  // Without the group's header no scheme is read.
  if (text.find("[Desktop Entry]") == std::string_view::npos) check(schemes.empty());
  return 0;
}
