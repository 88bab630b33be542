/*
 * Keeps shared ownership of objects in one mutex-guarded set, moving entries that leave it into a
 * local declared ahead of the lock, so that their destructors run after unlocking.
 */
#include "publish/ZNCommon/ZNAutoReleasePool.h"

#include <utility>

namespace tidora {

void ZNAutoReleasePool::addObjectToPool(std::shared_ptr<void> object,
                                        const std::shared_ptr<void>& replaceObj) {
  std::shared_ptr<void> released;  // destroyed after the lock is given up
  std::lock_guard lock(mutex_);
  if (replaceObj) {
    if (auto it = set_.find(replaceObj); it != set_.end()) {
      // Set elements are const in place; taking the node out is what allows the pointer to be
      // moved.
      released = std::move(set_.extract(it).value());
    }
  }
  if (object) set_.insert(std::move(object));
}

void ZNAutoReleasePool::drain() {
  Set released;
  std::lock_guard lock(mutex_);
  released.swap(set_);
}

size_t ZNAutoReleasePool::count() const {
  std::lock_guard lock(mutex_);
  return set_.size();
}

bool ZNAutoReleasePool::contains(const std::shared_ptr<void>& object) const {
  std::lock_guard lock(mutex_);
  return object && set_.count(object) > 0;
}

}  // namespace tidora
