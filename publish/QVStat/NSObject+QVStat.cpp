/*
 * Both calls wrap the block in a QVStatPerformBlockObject and differ in who waits: on the main
 * loop the object carries the delay, in the background the thread sleeps.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "publish/QVStat/NSObject+QVStat.h"
#include "publish/QVStat/QVStatPerformBlockObject.h"

namespace tidora {

void qvStat_performBlockOnMainThread(std::function<void()> block, double delay) {
  if (!block) return;
  auto perform = QVStatPerformBlockObject::create(std::move(block), delay);
  platform::runOnMain([perform] { perform->executingFunc(); });
}

void qvStat_performBlockInBackground(std::function<void()> block, double delay) {
  if (!block) return;
  // The object gets 0 because the thread sleeps the delay itself; passing it on would count it
  // twice.
  auto perform = QVStatPerformBlockObject::create(std::move(block), 0);
  platform::runInBackground([perform, delay] {
    if (delay > 0) platform::sleepFor(delay);
    perform->executingFunc();
  });
}

}  // namespace tidora
