// Whatever a property list reader accepts, both writers must write back so that it reads as the
// same value: user defaults and the caches are read, changed and written again for good.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"

using platform::PlistFormat;
using tidora::fuzz::check;

namespace {

// A value written in `format` and read again, when the writer accepts it.
std::optional<platform::Value> rewritten(const platform::Value& value, PlistFormat format) {
  const auto bytes = platform::serializePropertyList(value, format);
  if (!bytes) return std::nullopt;
  auto again = platform::parsePropertyList(std::span<const uint8_t>(*bytes));
  // What a writer wrote, the reader must read.
  check(again.has_value());
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = platform::parsePropertyList(tidora::fuzz::bytesOf(data, size));
  if (!value) return 0;
  // The binary form keeps everything a property list holds, so it always writes and reads back.
  const auto binary = rewritten(*value, PlistFormat::Binary);
  check(binary.has_value() && tidora::fuzz::sameValue(*value, *binary));
  // XML may refuse (a NUL in a string, a date it cannot write) but what it writes reads back
  // as written, and writing that again changes nothing.
  if (const auto xml = rewritten(*value, PlistFormat::Xml)) {
    const auto twice = rewritten(*xml, PlistFormat::Xml);
    check(twice.has_value() && tidora::fuzz::sameValue(*xml, *twice));
  }
  return 0;
}
