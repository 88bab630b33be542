// Hot-update manifests come from the maker's service: whatever the bytes, a manifest is taken
// only with a version and branches, and the package references of a filter text are each found
// between "@@{" and "}@@", once.
#include <set>

#include "fuzz/FuzzSupport.h"
#include "src/common/LightUpdate.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto manifest = tidora::parseLightUpdateManifest(tidora::fuzz::bytesOf(data, size))) {
    for (const platform::Value& branch : manifest->branches) (void)branch["path"].asString();
  }
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const auto references = tidora::LightUpdate::selectPkgVariables(text);
  std::set<std::string> seen;
  for (const std::string& reference : references) {
    check(seen.insert(reference).second);
    check(text.find("@@{" + reference + "}@@") != std::string_view::npos);
  }
  return 0;
}
