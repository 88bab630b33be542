// The XML property list reader on any bytes: user defaults, bundle configuration and downloaded
// tables all arrive through it.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/XmlPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto value =
      platform::internal::readXmlPropertyList(tidora::fuzz::bytesOf(data, size), &error);
  // A refusal must say why, so that a damaged file is reported rather than silently empty.
  tidora::fuzz::check(value.has_value() || !error.empty());
  return 0;
}
