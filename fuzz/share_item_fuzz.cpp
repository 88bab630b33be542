// The share pickers' item entries ("name=..., title=..., image=..., showInShareSetting=1,
// shareSettingImage=..."), each piece of a "share_items" text between its ";". An entry read
// never leaves its title or picture name unset, and an entry written back in the same form
// reads the same.
#include "fuzz/FuzzSupport.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "publish/ZNShare/ZNShareItem.h"

using tidora::ZNShareItemEntry;
using tidora::fuzz::check;

namespace {

// A value the entry form can carry as it is: no "," (the pairs' separator) and nothing the
// reading trims.
bool writable(const std::string& value) {
  return value.find(',') == std::string::npos && tidora::trimWhiteSpace(value) == value;
}

void checkEntry(std::string_view text) {
  const auto entry = tidora::parseShareItemEntry(text);
  if (!entry) return;
  if (!writable(entry->opName) || !writable(entry->title) || !writable(entry->imageName)) return;
  std::string written = "name=" + entry->opName + ", title=" + entry->title +
                        ", image=" + entry->imageName +
                        ", showInShareSetting=" + (entry->showInShareSetting ? "1" : "0");
  if (entry->shareSettingImageName) {
    if (!writable(*entry->shareSettingImageName)) return;
    written += ", shareSettingImage=" + *entry->shareSettingImageName;
  }
  const auto reread = tidora::parseShareItemEntry(written);
  check(reread.has_value() && *reread == *entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  check(!tidora::parseShareItemEntry(std::nullopt).has_value());
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    checkEntry(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}
