#include "src/clean/MemoryClaimer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace tidora {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

constexpr size_t kPage = 4096;  // the smallest page size; touching more often is harmless
// Below this a second thread costs more than it saves.
constexpr size_t kMinSlice = 64 * 1024 * 1024;

// Backs every page of [begin, begin + length). MADV_POPULATE_WRITE (Linux 5.14) reports when the
// kernel could not back a page; older kernels only have the fault-by-hand route.
bool backPages(char* begin, size_t length) {
  if (madvise(begin, length, MADV_POPULATE_WRITE) == 0) return true;
  if (errno != EINVAL) return false;
  auto* bytes = reinterpret_cast<volatile char*>(begin);
  for (size_t offset = 0; offset < length; offset += kPage) bytes[offset] = 0;
  return true;
}

// What the threads of one claim share.
struct ClaimProgress {
  const MemoryClaimer::KeepClaiming& keepClaiming;
  const size_t step;
  std::atomic<bool> stopped{false};
  std::atomic<bool> refused{false};
  std::atomic<uint64_t> backed{0};

  // Asks the caller; once any thread hears "stop", every thread stops.
  bool keepGoing() {
    if (stopped || refused) return false;
    if (keepClaiming && !keepClaiming()) stopped = true;
    return !stopped;
  }
};

// Backs [block, block + bytes) a step at a time. One populate call holds the process's
// memory-map lock for its whole run, and a thread that maps memory (any allocation of the
// screens on the main thread) waits for it: in whole-slice calls the screen froze for as long
// as the claim took. The steps are also where a claim that hurts the machine is stopped.
void populate(char* block, size_t bytes, ClaimProgress& progress) {
  for (size_t done = 0; done < bytes;) {
    const size_t length = std::min(progress.step, bytes - done);
    if (!backPages(block + done, length)) {
      progress.refused = true;
      return;
    }
    done += length;
    progress.backed += length;
    if (!progress.keepGoing()) return;
  }
}

// Runs `work(begin, length)` over [block, block + bytes) in slices, one per thread up to the
// number of cores: the kernel zeroes every page it hands out and frees them one by one, and
// slices on several threads do either in parallel.
void forEachSlice(char* block, size_t bytes, const std::function<void(char*, size_t)>& work) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t slices = std::clamp<size_t>(bytes / kMinSlice, 1, std::min<size_t>(cores, 16));
  if (slices == 1) return work(block, bytes);
  const size_t slice = (bytes / slices + kPage - 1) / kPage * kPage;
  std::vector<std::thread> threads;
  threads.reserve(slices - 1);
  for (size_t i = 1; i < slices; ++i) {
    const size_t begin = std::min(bytes, i * slice);
    const size_t length = std::min(bytes, begin + slice) - begin;
    if (length == 0) break;
    try {
      threads.emplace_back([&work, block, begin, length] { work(block + begin, length); });
    } catch (const std::system_error&) {
      // No thread to spare: this thread does the slice itself.
      work(block + begin, length);
    }
  }
  work(block, std::min(bytes, slice));
  for (std::thread& thread : threads) thread.join();
}

void populateInSlices(char* block, size_t bytes, ClaimProgress& progress) {
  forEachSlice(block, bytes,
               [&progress](char* begin, size_t length) { populate(begin, length, progress); });
}

// Gives the pages back in parallel slices before the mapping goes: a program that needs the
// memory gets it as soon as possible, not at the pace of one thread freeing page after page.
void releaseInSlices(char* block, size_t bytes) {
  forEachSlice(block, bytes,
               [](char* begin, size_t length) { madvise(begin, length, MADV_DONTNEED); });
}

constexpr char kOomScoreAdjPath[] = "/proc/self/oom_score_adj";

// Writes a /proc setting in place: such files take one write and cannot be replaced.
bool writeProcSetting(const char* path, const std::string& value) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  ::close(fd);
  return ok;
}

}  // namespace

void RaisedFlag::raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
  // A waiter in virtual time checks its flag after each item the main loop runs, before the
  // clock moves on: without one it could see the clock at the end of its wait first.
  if (platform::Clock::current().isVirtual()) platform::runOnMain([] {});
}

bool RaisedFlag::waitFor(double seconds) {
  if (!(seconds > 0) || raised()) return raised();
  if (platform::Clock::current().isVirtual()) {
    return platform::RunLoop::main().runUntil([this] { return raised(); }, seconds);
  }
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return raised(); });
}

void MemoryClaimer::KeepClaiming::holdFor(double seconds) const {
  if (watch_) {
    watch_->waitFor(seconds);
  } else {
    platform::sleepFor(seconds);
  }
}

OomVictimScope::OomVictimScope() {
  auto current = platform::readFileString(kOomScoreAdjPath);
  if (!current) return;
  previous_ = *current;
  while (!previous_.empty() && (previous_.back() == '\n' || previous_.back() == ' ')) {
    previous_.pop_back();
  }
  if (previous_.empty() || !writeProcSetting(kOomScoreAdjPath, "1000")) previous_.clear();
}

OomVictimScope::~OomVictimScope() {
  if (!previous_.empty()) writeProcSetting(kOomScoreAdjPath, previous_);
}

MappedMemoryClaimer::MappedMemoryClaimer(uint64_t stepBytes, double holdStepSeconds)
    : stepBytes_(std::max<uint64_t>(kPage, stepBytes / kPage * kPage)),
      holdStepSeconds_(holdStepSeconds > 0 ? holdStepSeconds : kDefaultHoldStepSeconds) {}

ClaimResult MappedMemoryClaimer::claimAndHold(uint64_t bytes, double holdSeconds,
                                              const KeepClaiming& keepClaiming) {
  if (bytes == 0 || bytes > SIZE_MAX) return {};
  const OomVictimScope victim;
  const size_t size = static_cast<size_t>(bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return {};
  ClaimProgress progress{keepClaiming, static_cast<size_t>(stepBytes_)};
  populateInSlices(static_cast<char*>(block), size, progress);
  // The hold is when other programs feel the claim most: it asks as often as the claim did, and
  // a stop from the watch ends its wait at once.
  if (!progress.refused && !progress.stopped) keepClaiming.holdBegins();
  for (double held = 0; !progress.refused && !progress.stopped && held < holdSeconds;) {
    const double step = std::min(holdStepSeconds_, holdSeconds - held);
    keepClaiming.holdFor(step);
    held += step;
    progress.keepGoing();
  }
  releaseInSlices(static_cast<char*>(block), size);
  munmap(block, size);
  const ClaimEnd end = progress.refused   ? ClaimEnd::Refused
                       : progress.stopped ? ClaimEnd::Stopped
                                          : ClaimEnd::Held;
  return {end, progress.backed};
}

}  // namespace tidora
