#include "src/clean/MemoryClaimer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Thread.h"

namespace tidora {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

constexpr size_t kPage = 4096;  // the smallest page size; touching more often is harmless
// Below this a second thread costs more than it saves.
constexpr size_t kMinSlice = 64 * 1024 * 1024;

// One populate call backs at most this much. The call holds the process's memory-map lock for
// its whole run, and a thread that maps memory (any allocation of the screens on the main
// thread) waits for it: in whole-slice calls the screen froze for as long as the claim took.
constexpr size_t kPopulateChunk = 4 * 1024 * 1024;

// Backs every page of [block, block + bytes). MADV_POPULATE_WRITE (Linux 5.14) reports when the
// kernel could not back a page; older kernels only have the fault-by-hand route.
bool populate(char* block, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    const size_t length = std::min(kPopulateChunk, bytes - done);
    if (madvise(block + done, length, MADV_POPULATE_WRITE) != 0) break;
    done += length;
  }
  if (done == bytes) return true;
  if (errno != EINVAL) return false;
  auto* bytesPtr = reinterpret_cast<volatile char*>(block);
  for (size_t offset = 0; offset < bytes; offset += kPage) bytesPtr[offset] = 0;
  return true;
}

// The kernel zeroes every page it hands out, and that zeroing is most of a claim's cost; slices
// populated on several threads zero in parallel.
bool populateInSlices(char* block, size_t bytes) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t slices = std::clamp<size_t>(bytes / kMinSlice, 1, std::min<size_t>(cores, 16));
  if (slices == 1) return populate(block, bytes);
  const size_t slice = (bytes / slices + kPage - 1) / kPage * kPage;
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  threads.reserve(slices - 1);
  for (size_t i = 1; i < slices; ++i) {
    const size_t begin = std::min(bytes, i * slice);
    const size_t length = std::min(bytes, begin + slice) - begin;
    if (length == 0) break;
    try {
      threads.emplace_back([&ok, block, begin, length] {
        if (!populate(block + begin, length)) ok = false;
      });
    } catch (const std::system_error&) {
      // No thread to spare: this thread populates the slice itself.
      if (!populate(block + begin, length)) ok = false;
    }
  }
  if (!populate(block, std::min(bytes, slice))) ok = false;
  for (std::thread& thread : threads) thread.join();
  return ok;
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

bool MappedMemoryClaimer::claimAndHold(uint64_t bytes, double holdSeconds) {
  if (bytes == 0 || bytes > SIZE_MAX) return false;
  const OomVictimScope victim;
  const size_t size = static_cast<size_t>(bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  bool claimed = populateInSlices(static_cast<char*>(block), size);
  if (claimed && holdSeconds > 0) platform::sleepFor(holdSeconds);
  munmap(block, size);
  return claimed;
}

}  // namespace tidora
