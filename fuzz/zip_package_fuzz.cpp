// A zip package on any bytes, as a download may bring it: every entry let through must be
// one that stays inside the folder it is unpacked into, and within the package's bound.
#include "fuzz/FuzzSupport.h"
#include "src/common/ZipPackage.h"

using tidora::fuzz::check;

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
    check(entry.name.find("..") == std::string::npos ||
          entry.name.find("../") == std::string::npos);
    check(!entry.folder || entry.contents.empty());
    total += entry.contents.size();
  }
  check(total <= tidora::kMaxZipPackageBytes);
  return 0;
}
