#include "src/clean/MemoryClaimer.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/foundation/Thread.h"

namespace tidora {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

constexpr size_t kPage = 4096;  // the smallest page size; touching more often is harmless
// Below this a second thread costs more than it saves.
constexpr size_t kMinSlice = 64 * 1024 * 1024;

// Backs every page of [block, block + bytes). MADV_POPULATE_WRITE (Linux 5.14) reports when the
// kernel could not back a page; older kernels only have the fault-by-hand route.
bool populate(char* block, size_t bytes) {
  if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0) return true;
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

}  // namespace

bool MappedMemoryClaimer::claimAndHold(uint64_t bytes, double holdSeconds) {
  if (bytes == 0 || bytes > SIZE_MAX) return false;
  const size_t size = static_cast<size_t>(bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  bool claimed = populateInSlices(static_cast<char*>(block), size);
  if (claimed && holdSeconds > 0) platform::sleepFor(holdSeconds);
  munmap(block, size);
  return claimed;
}

}  // namespace tidora
