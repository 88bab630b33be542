// Loaded into a peer program by its tests (LD_PRELOAD): once the program has flushed its first
// output to stdout, the base URLs that say it is ready, the thread that flushed it writes one byte
// to the socket TIDORA_PEER_HOLD_FD names and waits there until it can read one back. A request
// sent meanwhile is served while the program does nothing more of its own, as when a loaded
// machine leaves its main thread unscheduled right after the sign: whatever it had not set up by
// then misses the request.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int fflush(FILE* stream) {
  using Flush = int (*)(FILE*);
  static const Flush flush = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fflush"));
  static std::atomic<bool> held{false};
  // Only a flush that puts something out is the sign.
  const bool sign =
      stream == stdout && stream->_IO_write_ptr > stream->_IO_write_base && !held.exchange(true);
  const int result = flush(stream);
  if (sign) {
    if (const char* named = std::getenv("TIDORA_PEER_HOLD_FD")) {
      const int fd = std::atoi(named);
      char byte = 'h';
      while (write(fd, &byte, 1) < 0 && errno == EINTR) {
      }
      while (read(fd, &byte, 1) < 0 && errno == EINTR) {
      }
    }
  }
  return result;
}
