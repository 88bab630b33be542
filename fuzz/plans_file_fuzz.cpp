// The reminder plans file on any bytes: whatever plans it yields, the file the app writes for
// them must read back as the same plans, or each launch would drift the user's reminders.
#include "fuzz/FuzzSupport.h"
#include "src/device/ZNChargePlanManager.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = tidora::parseChargePlansFile(tidora::fuzz::bytesOf(data, size));
  if (!file) return 0;
  for (const auto& plan : file->plans) {
    check(plan != nullptr);
    (void)plan->description();
  }
  // The first write settles what the text form cannot keep (fractions of a second); from then
  // on a read and a write change nothing.
  const auto written = tidora::serializeChargePlansFile(*file);
  if (!written) return 0;
  const auto reread = tidora::parseChargePlansFile(*written);
  check(reread.has_value() && reread->plans.size() == file->plans.size() &&
        reread->enable == file->enable);
  const auto rewritten = tidora::serializeChargePlansFile(*reread);
  check(rewritten.has_value() && *rewritten == *written);
  return 0;
}
