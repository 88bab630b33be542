// Calls a function until it succeeds, at most a given number of times, an interval apart: for
// work that may fail for a while (no network yet) and should simply be tried again later. The
// invoker keeps itself alive until it has finished; nobody needs to hold it.
//
// The first attempt runs at once inside startWithTimeInterval, on the caller's thread; the retries
// run on the main run loop.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"

namespace tidora {

class ZNAutoRetryInvoker : public std::enable_shared_from_this<ZNAutoRetryInvoker> {
  struct Passkey {};

 public:
  // The work: receives the userInfo given at the start and answers true on success. An empty
  // function counts as success.
  using Target = std::function<bool(const platform::Value& userInfo)>;

  // In effect no limit.
  static constexpr int kUnlimitedTries = 0x7FFFFFFF;

  // Makes an invoker and starts it: `target` is called now and, while it fails, again every
  // `interval` seconds until it has been called `maxTryTimes` times (0 or less: never called).
  // The invoker releases itself, with the target and userInfo, once the target succeeded or the
  // tries are used up. Answers a weak reference for watching it; the invoker does not need it.
  static std::weak_ptr<ZNAutoRetryInvoker> startWithTimeInterval(double interval, Target target,
                                                                 int maxTryTimes = kUnlimitedTries,
                                                                 platform::Value userInfo = {});

  ZNAutoRetryInvoker(Passkey, double interval, Target target, int maxTryTimes,
                     platform::Value userInfo);
  ZNAutoRetryInvoker(const ZNAutoRetryInvoker&) = delete;
  ZNAutoRetryInvoker& operator=(const ZNAutoRetryInvoker&) = delete;
  ~ZNAutoRetryInvoker();

  // How many attempts have been made (or skipped at the limit) so far.
  int tryTimes() const { return tryTimes_; }

 private:
  void start();
  void finish();

  int tryTimes_ = 0;
  const Target target_;
  const int maxTryTimes_;
  const double interval_;
  const platform::Value userInfo_;
  std::shared_ptr<ZNAutoRetryInvoker> self_;  // the invoker owns itself until it finishes
  std::shared_ptr<platform::Timer> timer_;
};

}  // namespace tidora
