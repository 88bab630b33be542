// Adding to a set only when the object is new, with an answer saying whether it was: the distinct
// operations of the array categories collect their keys this way. Safe on any thread for a set
// no other thread is using.
#pragma once

#include <set>

#include "publish/ZNCommon/Extensions/ZNBlockSupport.h"

namespace tidora {

// Adds `object` and answers true; answers false, leaving the set unchanged, for a nil object (an
// empty optional, a null pointer) and for one the set already holds (an equal one, for values).
template <typename T, typename Compare, typename Alloc>
bool tryAddObject(std::set<T, Compare, Alloc>& set, const T& object) {
  if (zn_detail::isNil(object)) return false;
  return set.insert(object).second;
}

}  // namespace tidora
