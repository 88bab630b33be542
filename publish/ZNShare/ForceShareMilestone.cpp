/*
 * Maps a milestone number to its text key and stars, and looks up the text for such a key. Callers
 * take a row from forType, build the keys of both lines from it and pass them to
 * forceShareLocalized. An unknown number gives nullopt and an untranslated key gives an empty
 * string, so callers must expect both.
 */
#include "publish/ZNShare/ForceShareMilestone.h"

#include "platform/foundation/Bundle.h"

namespace tidora {

std::optional<ForceShareMilestone> ForceShareMilestone::forType(int type) {
  // Row order matters: type n must sit at index n - 1, since the lookup goes by position and does
  // not compare the type field. Type 6 reads index 5, the seven-day storage row with 4 stars.
  static constexpr ForceShareMilestone kMilestones[] = {
      {1, true, "forceShare_sc_firstInstalled", 0},
      {2, false, "forceShare_mb_firstInstalled", 0},
      {3, true, "forceShare_sc_twoContinuousDays", 1},
      {4, true, "forceShare_sc_threeContinuousDays", 2},
      {5, true, "forceShare_sc_fiveContinuousDays", 3},
      {6, true, "forceShare_sc_sevenContinuousDays", 4},
      {7, true, "forceShare_sc_tenContinuousDays", 5},
      {8, false, "forceShare_mb_twoContinuousDays", 1},
      {9, false, "forceShare_mb_threeContinuousDays", 2},
      {10, false, "forceShare_mb_fiveContinuousDays", 3},
      {11, false, "forceShare_mb_sevenContinuousDays", 4},
      {12, false, "forceShare_mb_tenContinuousDays", 5},
      {13, true, "forceShare_sc_totalOver100MB", 1},
      {14, true, "forceShare_sc_totalOver200MB", 2},
      {15, true, "forceShare_sc_totalOver300MB", 3},
      {16, true, "forceShare_sc_totalOver400MB", 4},
      {17, true, "forceShare_sc_totalOver500MB", 5},
      {18, false, "forceShare_mb_totalOver1GB", 1},
      {19, false, "forceShare_mb_totalOver2GB", 2},
      {20, false, "forceShare_mb_totalOver3GB", 3},
      {21, false, "forceShare_mb_totalOver4GB", 4},
      {22, false, "forceShare_mb_totalOver5GB", 5},
  };
  if (type < 1 || type > static_cast<int>(std::size(kMilestones))) return std::nullopt;
  return kMilestones[type - 1];
}

std::string forceShareLocalized(const std::string& key) {
  // The bundle answers the key itself for a text it does not have.
  std::string text = platform::Bundle::main().localizedString(key);
  // A translation identical to its key also counts as missing.
  return text == key ? std::string() : text;
}

}  // namespace tidora
