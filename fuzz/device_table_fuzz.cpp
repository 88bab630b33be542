// A downloaded device-model table on any bytes, and the service's version answer on the same
// bytes as text: a table let through must answer every lookup the device screen makes.
#include "fuzz/FuzzSupport.h"
#include "src/device/DeviceTableCheck.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)tidora::parseDeviceTableVersionReply(tidora::fuzz::textOf(data, size));
  std::string why;
  const auto table = tidora::parseDeviceTable(tidora::fuzz::bytesOf(data, size), &why);
  if (!table) {
    check(!why.empty());
    return 0;
  }
  // What the screen borrows for a model it does not know.
  const auto& reference = (*table)[tidora::kReferenceDeviceModel];
  check(reference["Name"].isString());
  const auto& facts = reference["DeviceInformation"]["default"];
  check(facts.isDictionary());
  for (const char* rows : {"CPU", "Hardware"}) {
    if (const auto* list = facts[rows].arrayPtr()) {
      for (const auto& row : *list) check(row[0].isString() && row[1].isString());
    }
  }
  return 0;
}
