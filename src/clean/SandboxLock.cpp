#include "src/clean/SandboxLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/Sandbox.h"

namespace tidora {

SandboxLock SandboxLock::tryAcquire(std::string_view name) {
  SandboxLock lock;
  const std::string path = platform::Sandbox::tmpDirectory() + std::string(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    lock.error_ = path + ": " + std::strerror(errno);
    return lock;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      lock.state_ = State::kBusy;
    } else {
      lock.error_ = path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = State::kHeld;
  return lock;
}

SandboxLock::SandboxLock(SandboxLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::kUnavailable)),
      error_(std::move(other.error_)) {}

SandboxLock& SandboxLock::operator=(SandboxLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::kUnavailable);
    error_ = std::move(other.error_);
  }
  return *this;
}

SandboxLock::~SandboxLock() { release(); }

void SandboxLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
  if (state_ == State::kHeld) state_ = State::kUnavailable;
}

}  // namespace tidora
