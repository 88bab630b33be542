// Watches whether one host can be reached and tells its delegate when the answer changes; the
// dispatcher makes one for the host of a hit that could not be sent for want of a network. The
// platform calls go through a table of five functions, so that tests can replace them; the
// default table drives the platform's reachability watcher on the main run loop.
//
// Main thread; the owner serialises its calls. Identities held by std::shared_ptr: make them
// with create().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tidora {

class MAIReachabilityChecker;

// The platform calls a checker needs, on an opaque handle. The run loop is always the main one.
struct MAIReachabilityApi {
  using Callback = void (*)(void* handle, uint32_t flags, void* context);
  // A handle watching `hostName` (UTF-8), or null.
  void* (*create)(const char* hostName);
  // Sets the function called with the new flag word, and what it is given back.
  bool (*setCallback)(void* handle, Callback callback, void* context);
  // Starts and stops the calls on the main run loop.
  bool (*schedule)(void* handle);
  bool (*unschedule)(void* handle);
  void (*release)(void* handle);
  // The word now, into *flags; false when it cannot be read. May be null in a table of one's
  // own: the first report then waits for the first change.
  bool (*currentFlags)(void* handle, uint32_t* flags) = nullptr;

  // The table over the platform's watcher, shared by every checker and never changed.
  static const MAIReachabilityApi& platformDefault();
};

class MAIReachabilityDelegate {
 public:
  virtual ~MAIReachabilityDelegate() = default;
  virtual void reachabilityStatusChanged(MAIReachabilityChecker& checker, int status) = 0;
};

class MAIReachabilityChecker {
 public:
  enum Status { kUnknown = 0, kNotReachable = 1, kReachable = 2, kReachableViaWWAN = 3 };

  // A checker of `host`, not started, with the default table; null after logging for an empty
  // host. The delegate is not owned and may be empty.
  static std::shared_ptr<MAIReachabilityChecker> create(
      std::weak_ptr<MAIReachabilityDelegate> delegate, const std::string& host);
  // Stops the watch.
  ~MAIReachabilityChecker();
  MAIReachabilityChecker(const MAIReachabilityChecker&) = delete;
  MAIReachabilityChecker& operator=(const MAIReachabilityChecker&) = delete;

  // Begins watching; true when watching (already, or now), false when a platform call failed,
  // leaving the checker stopped. The word as it is now is reported on a later turn of the main
  // loop (never inside this call), then each change: a host that is reachable all along must be
  // told too, or an owner waiting for a change would wait for good.
  bool start();
  // Ends watching and sets the status back to unknown; nothing when not started.
  void stop();
  bool isActive() const { return handle_ != nullptr; }

  // The status a flag word stands for.
  static int statusForFlags(uint32_t flags);
  // Called with each new word: logged while debugging, and the delegate told when the status it
  // gives differs from the last one.
  void reachabilityFlagsChanged(uint32_t flags);

  int reachabilityStatus() const { return status_; }
  void setReachabilityStatus(int status) { status_ = status; }
  const std::string& host() const { return host_; }
  void setHost(std::string host) { host_ = std::move(host); }
  void setDelegate(std::weak_ptr<MAIReachabilityDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const MAIReachabilityApi* reachabilityApi() const { return api_; }
  // Refused after logging while started: the handle belongs to the table that made it.
  void setReachabilityApi(const MAIReachabilityApi* api);

 private:
  MAIReachabilityChecker(std::weak_ptr<MAIReachabilityDelegate> delegate, std::string host);

  const MAIReachabilityApi* api_;
  void* handle_ = nullptr;
  int status_ = kUnknown;
  std::string host_;
  std::weak_ptr<MAIReachabilityDelegate> delegate_;
  // Dropped at every stop, so that a start's report still queued when its watch ended is not
  // told.
  std::shared_ptr<int> watchToken_;
};

}  // namespace tidora
