// What the milestone share card and its presenter know of each milestone type: the function it
// belongs to, the keys of its two localized lines and the stars the card shows for it.
//
// Any thread.
#pragma once

#include <optional>
#include <string>

namespace tidora {

struct ForceShareMilestone {
  int type = 0;
  bool isStorageClean = false;
  // The localized lines are this key followed by "1" and by "2".
  const char* lineKey = "";
  int stars = 0;

  std::string line1Key() const { return std::string(lineKey) + "1"; }
  std::string line2Key() const { return std::string(lineKey) + "2"; }

  // The milestone of `type`, or nullopt outside 1..22.
  static std::optional<ForceShareMilestone> forType(int type);
};

// The translation of `key` in the main bundle's default table, or the empty string when the
// table has none, so a missing text leaves its place empty instead of showing the key.
std::string forceShareLocalized(const std::string& key);

}  // namespace tidora
