// A FIFO that never ends, for tests of readers of a file the user names: `<(yes 'wait 1')` made
// in the test's temporary folder. Test programs only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace platform::testing {

// Makes a FIFO at `path` and writes `line` into it over and over from a thread of its own until
// destroyed: a reader finds a writer at once and never comes to the end. The FIFO is held open
// for reading and writing here, so that the writer never waits for a reader to come or to stay.
class EndlessFifo {
 public:
  EndlessFifo(const std::filesystem::path& path, const std::string& line) {
    // The line over and over in writes of a pipe's size, so that a reader reaches its bound soon.
    while (!line.empty() && chunk_.size() < 64 * 1024) chunk_ += line;
    if (::mkfifo(path.c_str(), 0600) != 0) {
      ADD_FAILURE() << "cannot make the FIFO " << path;
      return;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      ADD_FAILURE() << "cannot open the FIFO " << path;
      return;
    }
    writer_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd ready{fd_, POLLOUT, 0};
        // The wait is bounded only so that the end of the test is seen.
        if (::poll(&ready, 1, 50) > 0) (void)!::write(fd_, chunk_.data(), chunk_.size());
      }
    });
  }
  ~EndlessFifo() {
    stop_.store(true);
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  EndlessFifo(const EndlessFifo&) = delete;
  EndlessFifo& operator=(const EndlessFifo&) = delete;

 private:
  std::string chunk_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace platform::testing
