/*
 * Numbers things per integer key from one map under one mutex, and empties that map on a reset.
 * Both methods hold the lock for their whole run, so a reset falls before or after a number is
 * given, not between reading a count and storing it.
 */
#include "sdk/wendle/WendleAutoIncrement.h"

#include <fmt/format.h>

#include "sdk/wendle/WendleUtil.h"

namespace tidora {

WendleAutoIncrement& WendleAutoIncrement::instance() {
  // A function-local static is made once even when two threads reach it together.
  static WendleAutoIncrement counters;
  return counters;
}

int32_t WendleAutoIncrement::nextCountFor(int32_t key) {
  std::lock_guard lock(mutex_);
  auto found = counters_.find(key);
  int32_t next = 1;
  if (found == counters_.end()) {
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("WendleAutoIncrement: nextCountFor creating a new count for "
                                "key[{}] value[{}]",
                                key, next));
    counters_.emplace(key, next);
  } else {
    // The map holds the last number given, not the next one: a key's first call stores and returns
    // 1, its second finds 1 and returns 2.
    next = found->second + 1;
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("WendleAutoIncrement: nextCountFor incrementing a new count for "
                                "key[{}] value[{}]",
                                key, next));
    found->second = next;
  }
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleAutoIncrement: nextCountFor key[{}] value[{}]", key, next));
  return next;
}

void WendleAutoIncrement::resetAll() {
  std::lock_guard lock(mutex_);
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleAutoIncrement: size[{}]", counters_.size()));
  // Erasing the entries sends a key's next call through the creating branch, which gives 1.
  counters_.clear();
}

}  // namespace tidora
