// Version comparison on any two texts (the newest version comes from the maker's service): it
// must be an order, whatever the texts hold.
#include "fuzz/FuzzSupport.h"
#include "publish/ZNCommon/DottedVersion.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  // The two versions are the text's halves around its first line break.
  const size_t cut = text.find('\n');
  const std::string_view first = text.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? "" : text.substr(cut + 1);
  tidora::DottedVersionNumbers numbers{-1, -1, -1, -1, -1};
  tidora::SplitDottedVersion(first, numbers);
  for (const int number : numbers) check(number >= -1 && number <= 99999999);
  const int forward = tidora::CompareDottedVersions(first, second);
  check(forward >= -1 && forward <= 1);
  check(tidora::CompareDottedVersions(second, first) == -forward);
  check(tidora::CompareDottedVersions(first, first) == 0);
  return 0;
}
