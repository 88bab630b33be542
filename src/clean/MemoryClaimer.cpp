#include "src/clean/MemoryClaimer.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/foundation/Thread.h"

namespace tidora {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Backs every page of the mapping. MADV_POPULATE_WRITE (Linux 5.14) reports when the kernel
// could not back a page; older kernels only have the fault-by-hand route.
bool populate(void* block, size_t bytes) {
  if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0) return true;
  if (errno != EINVAL) return false;
  const size_t page = 4096;  // the smallest page size; touching more often is harmless
  auto* bytesPtr = static_cast<volatile unsigned char*>(block);
  for (size_t offset = 0; offset < bytes; offset += page) bytesPtr[offset] = 0;
  return true;
}

}  // namespace

bool MappedMemoryClaimer::claimAndHold(uint64_t bytes, double holdSeconds) {
  if (bytes == 0 || bytes > SIZE_MAX) return false;
  const size_t size = static_cast<size_t>(bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  bool claimed = populate(block, size);
  if (claimed && holdSeconds > 0) {
    platform::sleepFor(holdSeconds);
  }
  munmap(block, size);
  return claimed;
}

}  // namespace tidora
