// A lock file in the sandbox's temporary folder that lets one run of an engine at a time act on
// a sandbox, whichever process starts it. A storage clean or memory boost started while another
// runs would measure the other's fill or claim, and then its release, as its own gain, and keep
// that in the history and the totals. The lock is an advisory flock(2) on a file that is never
// removed, so every run locks the same file; the kernel drops it when the holder's process ends,
// however it ends.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

class SandboxLock {
 public:
  enum class State {
    kHeld,         // this object holds the lock until it is destroyed or released
    kBusy,         // another holder, in this process or another, has it
    kUnavailable,  // the lock file cannot be made or locked; nothing is held
  };

  // Tries, without waiting, to take the lock file `name` in the sandbox's tmp/ folder. Any
  // thread.
  static SandboxLock tryAcquire(std::string_view name);

  SandboxLock() = default;
  SandboxLock(SandboxLock&& other) noexcept;
  SandboxLock& operator=(SandboxLock&& other) noexcept;
  SandboxLock(const SandboxLock&) = delete;
  SandboxLock& operator=(const SandboxLock&) = delete;
  ~SandboxLock();

  State state() const { return state_; }
  bool isBusy() const { return state_ == State::kBusy; }
  // Why the lock is unavailable ("" otherwise).
  const std::string& error() const { return error_; }

  // Gives the lock up now; the state becomes kUnavailable. Safe to call more than once.
  void release();

  // Whether a SandboxLock of this process holds the lock file `name` of the current sandbox now
  // (a holder in another process is busy to tryAcquire but not held here). Any thread.
  static bool isHeldInThisProcess(std::string_view name);

 private:
  int fd_ = -1;
  // The lock file's path while held.
  std::string path_;
  State state_ = State::kUnavailable;
  std::string error_;
};

}  // namespace tidora
