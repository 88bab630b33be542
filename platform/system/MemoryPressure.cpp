/*
 * Offers two views of memory stalls: a snapshot of the cumulative totals, parsed from text the
 * caller has read, and a blocking watch. makePressureTrigger writes the trigger text to the
 * pressure file, tries once more with a wider window if the kernel rejects the first, and hands
 * the open descriptor and a new eventfd to a FilePressureTrigger, which closes both when
 * destroyed. Its wait polls the two descriptors together, so interrupt can end it from another
 * thread.
 */
#include "platform/system/MemoryPressure.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

constexpr uint64_t kUnprivilegedWindowStep = 2'000'000;
constexpr uint64_t kLongestWindow = 10'000'000;

// The kernel's watch on an open pressure file: it reports a firing as POLLPRI on the descriptor,
// and the watch ends when the descriptor is closed. An event descriptor beside it ends a wait.
class FilePressureTrigger final : public PressureTrigger {
 public:
  FilePressureTrigger(int fd, int wake) : fd_(fd), wake_(wake) {}
  ~FilePressureTrigger() override {
    ::close(fd_);
    ::close(wake_);
  }

  bool wait(double seconds) override {
    // Rounds up to whole milliseconds, so 0.0004 s waits 1 ms instead of not at all; a negative
    // time counts as 0.
    const int timeout = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
    // poll ignores a negative descriptor, so a broken watch sleeps out its timeout instead of
    // returning at once with the same error each time.
    pollfd watched[2] = {{.fd = broken_ ? -1 : fd_, .events = POLLPRI, .revents = 0},
                         {.fd = wake_, .events = POLLIN, .revents = 0}};
    const int ready = ::poll(watched, 2, timeout);
    // An interrupt wins over a firing seen in the same poll. Nothing reads the eventfd, so it
    // stays readable and ends later waits too.
    if (ready <= 0 || watched[1].revents != 0) return false;
    if (watched[0].revents & POLLPRI) return true;
    // The watched group went away (POLLERR): from now on the wait is only a wait.
    if (watched[0].revents != 0) broken_ = true;
    return false;
  }

  void interrupt() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  }

 private:
  const int fd_;
  const int wake_;
  bool broken_ = false;
};

int openTrigger(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // The kernel reads the trigger up to its terminating zero.
  if (::write(fd, text.c_str(), text.size() + 1) < 0) {
    // close may change errno, which makePressureTrigger reads to decide on its second attempt.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::string pressureTriggerText(uint64_t stallMicros, uint64_t windowMicros) {
  return "some " + std::to_string(stallMicros) + " " + std::to_string(windowMicros);
}

uint64_t unprivilegedTriggerWindow(uint64_t windowMicros) {
  // Rounds up: 2'000'001 gives 2 steps, so 4'000'000. A window of 0 still gets one step, and
  // 30'000'000 is cut to the limit.
  const uint64_t steps =
      std::max<uint64_t>(1, (windowMicros + kUnprivilegedWindowStep - 1) / kUnprivilegedWindowStep);
  return std::min(kLongestWindow, steps * kUnprivilegedWindowStep);
}

std::unique_ptr<PressureTrigger> makePressureTrigger(const std::filesystem::path& path,
                                                     uint64_t stallMicros, uint64_t windowMicros) {
  if (stallMicros == 0 || windowMicros == 0) return nullptr;
  int fd = openTrigger(path, pressureTriggerText(stallMicros, windowMicros));
  const uint64_t widened = unprivilegedTriggerWindow(windowMicros);
  if (fd < 0 && errno == EINVAL && widened != windowMicros) {
    // Keeps the stall's share of the window: 50'000 in 500'000 becomes 200'000 in 2'000'000.
    const auto stall =
        static_cast<uint64_t>(static_cast<double>(stallMicros) * static_cast<double>(widened) /
                              static_cast<double>(windowMicros));
    fd = openTrigger(path, pressureTriggerText(std::min(stall, widened), widened));
  }
  if (fd < 0) return nullptr;
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FilePressureTrigger>(fd, wake);
}

std::optional<MemoryPressure> parseMemoryPressure(std::string_view text, std::string* error) {
  std::optional<uint64_t> some, full;
  proctext::forEachLine(text, [&](std::string_view line) {
    const auto fields = proctext::splitFields(line);
    if (fields.empty() || (fields[0] != "some" && fields[0] != "full")) return;
    std::optional<uint64_t> total;
    for (size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].starts_with("total=")) {
        total = proctext::parseUnsigned(fields[i].substr(6));
      }
    }
    (fields[0] == "some" ? some : full) = total;
  });
  if (!some || !full) {
    if (error) {
      *error = std::string("memory pressure: no readable ") + (some ? "full" : "some") + " total";
    }
    return std::nullopt;
  }
  return MemoryPressure{*some, *full};
}

}  // namespace platform
