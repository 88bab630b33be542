// A set of objects owned for as long as something else lives: a screen keeps one, hands it the
// objects its work creates, and drains it when it closes, so they all go at once.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "publish/ZNCommon/Extensions/ZNAutoReleasePoolProtocol.h"

namespace tidora {

class ZNAutoReleasePool final : public ZNAutoReleasePoolProtocol {
 public:
  ZNAutoReleasePool() = default;
  ZNAutoReleasePool(const ZNAutoReleasePool&) = delete;
  ZNAutoReleasePool& operator=(const ZNAutoReleasePool&) = delete;
  // Lets go of whatever is still held.
  ~ZNAutoReleasePool() override = default;

  // Drops `replaceObj` when held, then holds `object` (nothing for null; an object already held
  // is held once). Any thread.
  void addObjectToPool(std::shared_ptr<void> object,
                       const std::shared_ptr<void>& replaceObj) override;
  // Lets go of everything. The objects are released after the pool's lock is given up, so an
  // object whose destruction adds to this pool does not deadlock. Any thread.
  void drain() override;

  // How many objects are held. Any thread.
  size_t count() const;
  // Whether `object` is held. Any thread.
  bool contains(const std::shared_ptr<void>& object) const;

 private:
  // Identity is the object's ownership, so the same object seen through pointers of different
  // types is one entry.
  using Set = std::set<std::shared_ptr<void>, std::owner_less<>>;

  mutable std::mutex mutex_;
  Set set_;
};

}  // namespace tidora
