/*
 * Takes an exclusive flock without waiting and ties it to a movable object. Once locked,
 * tryAcquire adds the file's path to a mutex-guarded list that isHeldInThisProcess searches;
 * release closes the descriptor and takes the path out again. The destructor and move assignment
 * go through release, so a held lock ends with its owner.
 */
#include "src/clean/SandboxLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Sandbox.h"

namespace tidora {
namespace {

std::string lockPath(std::string_view name) {
  return platform::Sandbox::tmpDirectory() + std::string(name);
}

// The paths of the locks this process's SandboxLocks hold, one entry per holder.
std::mutex g_heldMutex;
std::vector<std::string>& heldPaths() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

bool SandboxLock::isHeldInThisProcess(std::string_view name) {
  const std::string path = lockPath(name);
  std::lock_guard lock(g_heldMutex);
  const auto& held = heldPaths();
  return std::find(held.begin(), held.end(), path) != held.end();
}

SandboxLock SandboxLock::tryAcquire(std::string_view name) {
  SandboxLock lock;
  const std::string path = lockPath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    lock.error_ = path + ": " + std::strerror(errno);
    return lock;
  }
  // Each call opens the file anew and flock belongs to that open file, so a second try within this
  // process gets EWOULDBLOCK too. A signal (EINTR) only repeats the attempt.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      lock.state_ = State::kBusy;
    } else {
      // The text is built before close(), which may change errno.
      lock.error_ = path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = State::kHeld;
  lock.path_ = path;
  std::lock_guard held(g_heldMutex);
  heldPaths().push_back(path);
  return lock;
}

// The source is left with fd -1 and kUnavailable, so its destructor neither closes the descriptor
// nor drops the list entry.
SandboxLock::SandboxLock(SandboxLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      state_(std::exchange(other.state_, State::kUnavailable)),
      error_(std::move(other.error_)) {}

SandboxLock& SandboxLock::operator=(SandboxLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    state_ = std::exchange(other.state_, State::kUnavailable);
    error_ = std::move(other.error_);
  }
  return *this;
}

SandboxLock::~SandboxLock() { release(); }

void SandboxLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
  if (state_ == State::kHeld) {
    state_ = State::kUnavailable;
    std::lock_guard lock(g_heldMutex);
    auto& held = heldPaths();
    // Erases a single entry: the descriptor is already closed, so another thread may have locked
    // the file and listed the same path meanwhile.
    if (const auto it = std::find(held.begin(), held.end(), path_); it != held.end()) held.erase(it);
  }
  path_.clear();
}

}  // namespace tidora
