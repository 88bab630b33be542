/*
 * Watches whether a host can be reached and tells a delegate when the status changes. The platform
 * is used only through a table of functions working on an opaque handle, so another table can take
 * its place. start creates the handle, installs the callback, schedules it and queues a first
 * reading on the main loop; stop undoes this. Callback and first reading both end in
 * reachabilityFlagsChanged, which reduces the flags to a status. A non-null handle_ means the
 * checker is running.
 */
#include "sdk/analytics/MAIReachabilityChecker.h"

#include <fmt/printf.h>

#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityWatcher.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

using Flags = platform::ReachabilityFlags;

// What the opaque handle points to in the platform table. createWatcher allocates it and
// releaseWatcher deletes it, so each handle must be released once.
struct WatcherHandle {
  std::shared_ptr<platform::ReachabilityWatcher> watcher;
  MAIReachabilityApi::Callback callback = nullptr;
  void* context = nullptr;
};

void* createWatcher(const char* hostName) {
  auto watcher = platform::ReachabilityWatcher::createWithHostName(hostName ? hostName : "");
  return watcher ? new WatcherHandle{std::move(watcher)} : nullptr;
}

bool setWatcherCallback(void* handle, MAIReachabilityApi::Callback callback, void* context) {
  auto* h = static_cast<WatcherHandle*>(handle);
  h->callback = callback;
  h->context = context;
  return true;
}

bool scheduleWatcher(void* handle) {
  auto* h = static_cast<WatcherHandle*>(handle);
  // The watcher's callbacks run on the main loop and are dropped once it stops, which the
  // checker does before it releases the handle.
  return h->watcher->start([h](uint32_t flags) {
    if (h->callback) h->callback(h, flags, h->context);
  });
}

bool unscheduleWatcher(void* handle) {
  static_cast<WatcherHandle*>(handle)->watcher->stop();
  return true;
}

void releaseWatcher(void* handle) {
  delete static_cast<WatcherHandle*>(handle);
}

bool currentWatcherFlags(void* handle, uint32_t* flags) {
  const std::optional<uint32_t> word = static_cast<WatcherHandle*>(handle)->watcher->flags();
  if (!word) return false;
  *flags = *word;
  return true;
}

// The context is the checker that start passed as a plain pointer; the destructor calls stop so
// that the watch ends before the checker does.
void flagsCallback(void*, uint32_t flags, void* context) {
  static_cast<MAIReachabilityChecker*>(context)->reachabilityFlagsChanged(flags);
}

}  // namespace

const MAIReachabilityApi& MAIReachabilityApi::platformDefault() {
  static const MAIReachabilityApi table{createWatcher,     setWatcherCallback, scheduleWatcher,
                                        unscheduleWatcher, releaseWatcher,     currentWatcherFlags};
  return table;
}

MAIReachabilityChecker::MAIReachabilityChecker(std::weak_ptr<MAIReachabilityDelegate> delegate,
                                               std::string host)
    : api_(&MAIReachabilityApi::platformDefault()),
      host_(std::move(host)),
      delegate_(std::move(delegate)) {}

std::shared_ptr<MAIReachabilityChecker> MAIReachabilityChecker::create(
    std::weak_ptr<MAIReachabilityDelegate> delegate, const std::string& host) {
  if (host.empty()) {
    MAILog::error("Invalid host specified.");
    return nullptr;
  }
  return std::shared_ptr<MAIReachabilityChecker>(
      new MAIReachabilityChecker(std::move(delegate), host));
}

MAIReachabilityChecker::~MAIReachabilityChecker() {
  stop();
}

bool MAIReachabilityChecker::start() {
  if (handle_) return true;
  void* handle = api_->create(host_.c_str());
  if (!handle) return false;
  // Members are set only once both steps succeed. On failure the handle is released below and the
  // checker remains stopped, so start can be tried again.
  if (api_->setCallback(handle, flagsCallback, this) && api_->schedule(handle)) {
    handle_ = handle;
    watchToken_ = std::make_shared<int>(0);
    if (api_->currentFlags) {
      // Reports the present status without waiting for a change. The task holds a plain pointer to
      // the checker, so it tests its own weak token first: stop drops the token, and a reading
      // still queued then returns without touching the checker. Each start makes a new token, so a
      // reading from an earlier run does not act in a later one.
      platform::runOnMain([this, token = std::weak_ptr<int>(watchToken_)] {
        if (token.expired()) return;
        uint32_t flags = 0;
        if (api_->currentFlags(handle_, &flags)) reachabilityFlagsChanged(flags);
      });
    }
    return true;
  }
  api_->release(handle);
  return false;
}

void MAIReachabilityChecker::stop() {
  if (!handle_) return;
  // Forgetting the status lets the first reading after a restart be reported even if it equals the
  // last one.
  status_ = kUnknown;
  watchToken_.reset();
  // Unscheduling comes before release because the scheduled callback uses the handle.
  api_->unschedule(handle_);
  api_->release(handle_);
  handle_ = nullptr;
}

int MAIReachabilityChecker::statusForFlags(uint32_t flags) {
  if (!(flags & Flags::kReachable)) return kNotReachable;
  // Reachable with a connection still required counts only if that connection comes up by itself:
  // with kConnectionOnDemand the result is kReachable, with neither automatic flag or with
  // kInterventionRequired added it is kNotReachable.
  if (flags & Flags::kConnectionRequired) {
    const bool automatic = flags & (Flags::kConnectionOnTraffic | Flags::kConnectionOnDemand);
    if (!automatic || (flags & Flags::kInterventionRequired)) return kNotReachable;
  }
  return (flags & Flags::kIsWWAN) ? kReachableViaWWAN : kReachable;
}

void MAIReachabilityChecker::reachabilityFlagsChanged(uint32_t flags) {
  MAILog::debug(fmt::sprintf("Reachability flags update: %#08X", flags));
  const int status = statusForFlags(flags);
  // Different flags can give the same status, and the delegate hears only of changes.
  if (status == status_) return;
  // Stored before the call, so a delegate that causes another update is compared with the new
  // status.
  status_ = status;
  if (auto delegate = delegate_.lock()) delegate->reachabilityStatusChanged(*this, status);
}

void MAIReachabilityChecker::setReachabilityApi(const MAIReachabilityApi* api) {
  // A handle must be unscheduled and released by the table that created it, so the table is fixed
  // while one exists.
  if (handle_) {
    MAILog::error("Cannot change reachability API while reachability running; call stop first.");
    return;
  }
  // Null keeps the present table. Only the pointer is stored, so the table must outlive its use
  // here.
  if (api) api_ = api;
}

}  // namespace tidora
