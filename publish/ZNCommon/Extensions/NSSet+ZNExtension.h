// A set's members as an array, for the callers that index or sort them afterwards.
#pragma once

#include <set>
#include <vector>

namespace tidora {

// A new array of every member in the set's order.
template <typename T, typename Compare, typename Alloc>
std::vector<T> toArray(const std::set<T, Compare, Alloc>& set) {
  return std::vector<T>(set.begin(), set.end());
}

}  // namespace tidora
