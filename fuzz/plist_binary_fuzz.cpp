// The binary property list reader on any bytes: its offsets, counts and references come from the
// file and must all be checked before use.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/BinaryPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto value =
      platform::internal::readBinaryPropertyList(tidora::fuzz::bytesOf(data, size), &error);
  tidora::fuzz::check(value.has_value() || !error.empty());
  return 0;
}
