/*
 * Runs the retries as a chain of one-shot timers: start() makes one attempt, then either finishes
 * or schedules the timer that calls it again. Between attempts the invoker lives through its
 * reference to itself, which finish() drops.
 */
#include "publish/ZNCommon/ZNAutoRetryInvoker.h"

#include <utility>

namespace tidora {

std::weak_ptr<ZNAutoRetryInvoker> ZNAutoRetryInvoker::startWithTimeInterval(
    double interval, Target target, int maxTryTimes, platform::Value userInfo) {
  auto invoker = std::make_shared<ZNAutoRetryInvoker>(Passkey{}, interval, std::move(target),
                                                      maxTryTimes, std::move(userInfo));
  invoker->self_ = invoker;
  std::weak_ptr<ZNAutoRetryInvoker> weak = invoker;
  invoker->start();
  return weak;
}

ZNAutoRetryInvoker::ZNAutoRetryInvoker(Passkey, double interval, Target target, int maxTryTimes,
                                       platform::Value userInfo)
    : target_(std::move(target)),
      maxTryTimes_(maxTryTimes),
      interval_(interval),
      userInfo_(std::move(userInfo)) {}

ZNAutoRetryInvoker::~ZNAutoRetryInvoker() {
  if (timer_) timer_->invalidate();
}

void ZNAutoRetryInvoker::start() {
  // finish() drops the invoker's hold on itself; keep it alive until this call returns.
  const std::shared_ptr<ZNAutoRetryInvoker> keep = shared_from_this();
  timer_.reset();
  const int taken = tryTimes_++;
  // True only for a limit of 0 or less, since a further call is scheduled only while tries remain.
  if (taken >= maxTryTimes_) {
    finish();
    return;
  }
  const bool succeeded = !target_ || target_(userInfo_);
  // tryTimes_ already includes this attempt: with a limit of 3, the third failure finishes here
  // and no timer follows.
  if (succeeded || tryTimes_ >= maxTryTimes_) {
    finish();
    return;
  }
  std::weak_ptr<ZNAutoRetryInvoker> weak = keep;
  timer_ = platform::Timer::scheduled(interval_, false, [weak] {
    if (auto invoker = weak.lock()) invoker->start();
  });
}

void ZNAutoRetryInvoker::finish() {
  self_.reset();
}

}  // namespace tidora
