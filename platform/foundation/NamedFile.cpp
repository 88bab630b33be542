#include "platform/foundation/NamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/FileUtil.h"

namespace platform {
namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string errnoText(int err) {
  return std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::optional<Data> readNamedFile(const std::filesystem::path& path, uint64_t maxBytes,
                                  std::string* error) {
  const std::string shown = path.string();
  const auto fail = [&](std::string_view what, int err) {
    setError(error, std::string(what) + " " + shown + ": " + errnoText(err));
    return std::nullopt;
  };
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot look at", errno);
  const bool pipe = S_ISFIFO(st.st_mode);
  std::string kind;
  if (!pipe && !mayReplaceItemOfMode(st.st_mode, &kind)) {
    setError(error, shown + " is " + kind + ", not a regular file or a pipe");
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    setError(error, shown + " holds more than " + formatExactByteCount(maxBytes));
    return std::nullopt;
  };
  if (!pipe && static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  Data data;
  data.reserve(static_cast<size_t>(pipe ? 0 : st.st_size));
  uint8_t chunk[64 * 1024];
  // One byte past the bound tells a file that grew, or a pipe that goes on, from one that fits.
  while (data.size() <= maxBytes) {
    const uint64_t room = maxBytes - data.size() + 1;
    const ssize_t n =
        ::read(fd, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, room)));
    if (n < 0 && errno == EINTR) continue;
    // The first read of a pipe is not waited on: it ends at once when nothing holds the pipe's
    // other end, which no writer will ever take up for the one who named it; a writer that is
    // there is waited for from then on.
    if (n < 0 && errno == EAGAIN && pipe) {
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return fail("cannot read", errno);
      }
      continue;
    }
    if (n < 0) return fail("cannot read", errno);
    if (n == 0 && pipe && data.empty() && (::fcntl(fd, F_GETFL) & O_NONBLOCK)) {
      setError(error, shown + " is a FIFO or pipe that nothing writes to");
      return std::nullopt;
    }
    if (n == 0) return data;
    data.insert(data.end(), chunk, chunk + n);
  }
  return tooLarge();
}

}  // namespace platform
