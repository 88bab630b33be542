// The kinds of reminder the plan editor offers, with their titles. The list is fixed the first
// time anyone asks, for the rest of the process: it holds the storage-clean and the
// memory-boost reminder when the storage-clean module was switched on remotely at that moment,
// and nothing when it was off, so the editor never offers a reminder for a hidden module.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tidora {

struct ZNChargePlanNotifyTypeEntity {
  int32_t type = 0;
  std::string title;
  // Shown wherever the list shows descriptions: the title.
  const std::string& description() const { return title; }

  // The offered kinds: storage clean (1) then memory boost (0), or none (see above). Any thread.
  static std::vector<ZNChargePlanNotifyTypeEntity> all();
  // The offered kind `type`, or nullopt when it is not offered. Any thread.
  static std::optional<ZNChargePlanNotifyTypeEntity> entityForType(int32_t type);

  // Forgets the fixed list; the next request builds it again asking `isShowClearModule` (empty:
  // the remote switch). For tests.
  static void resetForTesting(std::function<bool()> isShowClearModule);
};

}  // namespace tidora
