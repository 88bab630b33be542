// A zip package on any bytes, as a download may bring it: every entry let through must be
// one that stays inside the folder it is unpacked into, and within the package's bound.
#include <algorithm>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "src/common/ZipPackage.h"

using tidora::fuzz::check;

namespace {

// A ".." step between slashes; dots inside a name ("notes.../") are an ordinary name.
bool hasParentStep(std::string_view name) {
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto entries = tidora::readZipPackage(tidora::fuzz::bytesOf(data, size), &error);
  if (!entries) {
    check(!error.empty());
    return 0;
  }
  uint64_t total = 0;
  for (const auto& entry : *entries) {
    check(!entry.name.empty() && entry.name.front() != '/');
    check(!hasParentStep(entry.name) && entry.name.find('\\') == std::string::npos);
    check(entry.name.size() < 2 || entry.name[1] != ':');
    check(!entry.folder || entry.contents.empty());
    total += entry.contents.size();
  }
  check(total <= tidora::kMaxZipPackageBytes);
  return 0;
}
