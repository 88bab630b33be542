/*
 * Runs a stored block at once or after a delay through the main loop.
 */
#include "publish/QVStat/QVStatPerformBlockObject.h"

#include "platform/foundation/RunLoop.h"

namespace tidora {

std::shared_ptr<QVStatPerformBlockObject> QVStatPerformBlockObject::create(
    std::function<void()> block, double delay) {
  return std::shared_ptr<QVStatPerformBlockObject>(
      new QVStatPerformBlockObject(std::move(block), delay));
}

void QVStatPerformBlockObject::executingFunc() {
  if (delay_ <= 0) {
    executeFunction();
    return;
  }
  // The captured shared_ptr, not the raw `this`, keeps the object alive until the call.
  platform::performAfterDelay(this, delay_,
                              [self = shared_from_this()] { self->executeFunction(); });
}

void QVStatPerformBlockObject::executeFunction() {
  // Calling an empty std::function would throw.
  if (block_) block_();
}

}  // namespace tidora
