/*
 * Builds the pair through a private constructor, which make_shared could not reach, and locks the
 * weak target afresh for each run.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonTargetSelector.h"

namespace tidora {

std::shared_ptr<PennonTargetSelector> PennonTargetSelector::target(std::weak_ptr<void> target,
                                                                   Selector selector) {
  return std::shared_ptr<PennonTargetSelector>(
      new PennonTargetSelector(std::move(target), std::move(selector)));
}

bool PennonTargetSelector::perform() const {
  // This strong reference holds the target until the selector returns, even if its last owner lets
  // go meanwhile.
  const std::shared_ptr<void> target = target_.lock();
  if (!target || !selector_) return false;
  selector_(target);
  return true;
}

}  // namespace tidora
