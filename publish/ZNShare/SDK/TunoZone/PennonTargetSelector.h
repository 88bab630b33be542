// A target and the method to run on it, kept together, of the Tuno client's family of small
// helper objects. The target is not retained: once it is gone the pair runs nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tidora {

class PennonTargetSelector {
 public:
  // The method, with the target it was paired with (alive while it runs).
  using Selector = std::function<void(const std::shared_ptr<void>& target)>;

  // A pair of `target` (not retained) and `selector`.
  static std::shared_ptr<PennonTargetSelector> target(std::weak_ptr<void> target,
                                                      Selector selector);

  // The target, or null once it is gone.
  std::shared_ptr<void> target() const { return target_.lock(); }
  const Selector& selector() const { return selector_; }

  // Runs the selector on the target; false (and nothing run) when the target is gone or there
  // is no selector.
  bool perform() const;

 private:
  PennonTargetSelector(std::weak_ptr<void> target, Selector selector)
      : target_(std::move(target)), selector_(std::move(selector)) {}

  std::weak_ptr<void> target_;
  Selector selector_;
};

}  // namespace tidora
