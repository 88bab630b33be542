// Removing every element that meets a condition in one step, as the lists of rows and plans are
// pruned. Safe on any thread for an array no other thread is using.
#pragma once

#include <algorithm>
#include <vector>

#include "publish/ZNCommon/Extensions/ZNBlockSupport.h"

namespace tidora {

// Asks `condition` about every element once, in order, then removes together all those it
// answered true for, keeping the order of the rest; answers how many were removed. A nil
// condition removes nothing and answers 0.
template <typename T, typename Alloc, typename Condition>
int removeWhere(std::vector<T, Alloc>& array, const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return 0;
  // Every answer is collected before anything moves, so the condition sees the array whole.
  std::vector<bool> remove(array.size());
  for (size_t i = 0; i < array.size(); ++i) remove[i] = condition(std::as_const(array[i]));
  size_t kept = 0;
  for (size_t i = 0; i < array.size(); ++i) {
    if (remove[i]) continue;
    if (kept != i) array[kept] = std::move(array[i]);
    ++kept;
  }
  const int removed = static_cast<int>(array.size() - kept);
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(kept), array.end());
  return removed;
}

}  // namespace tidora
