#include "platform/db/StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/foundation/FileUtil.h"

namespace platform {
namespace {

using StoreKind = StoreFileState::Kind;

constexpr std::string_view kDatabaseMagic{"SQLite format 3\0", 16};
// A database header is 100 bytes; a file shorter than that holds no page.
constexpr size_t kDatabaseHeaderBytes = 100;
constexpr size_t kLogHeaderBytes = 32;
// The log's magic number; the low bit tells the byte order of its checksums.
constexpr uint32_t kLogMagic = 0x377f0682;
constexpr uint32_t kLogVersion = 3007000;

std::filesystem::path storeSuffixed(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path named = path;
  named += std::string(suffix);
  return named;
}

StoreFileState storeState(StoreKind kind, std::string reason = {}) {
  return StoreFileState{kind, std::move(reason)};
}

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the first bytes of a regular file at `path`, never waiting on what is no regular file.
// Answers the file's state, with its size and first `header.size()` bytes (fewer for a short
// file: `got` says how many) when it is kStore. Reasons follow the file's name.
StoreFileState readHeader(const std::filesystem::path& path, std::span<uint8_t> header, size_t& got,
                          off_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      return storeState(StoreKind::kUnusable, "is a symbolic link that leads nowhere");
    }
    if (err == ENOENT) return storeState(StoreKind::kAbsent);
    return storeState(StoreKind::kUnusable, std::string("cannot be read: ") + std::strerror(err));
  }
  std::string kind;
  if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    return storeState(StoreKind::kUnusable, "is " + kind + ", not a regular file");
  }
  // O_NONBLOCK: should a FIFO be put there after the look above, the open does not wait for a
  // writer; the look below refuses it.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ENOENT) return storeState(StoreKind::kAbsent);
    return storeState(StoreKind::kUnusable, std::string("cannot be read: ") + std::strerror(err));
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return storeState(StoreKind::kUnusable, "is no regular file");
  }
  size = st.st_size;
  got = 0;
  while (got < header.size()) {
    const ssize_t n =
        ::pread(fd.get(), header.data() + got, header.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return storeState(StoreKind::kUnusable,
                        std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return storeState(StoreKind::kStore);
}

uint32_t bigEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

uint32_t littleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[3]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[0]);
}

}  // namespace

// The log header's own checksum, as the file format defines it: over its first 24 bytes, read
// as 32-bit words in the order its magic number names, and stored big-endian after them.
bool logHeaderChecks(std::span<const uint8_t> header) {
  if (header.size() < kLogHeaderBytes) return false;
  const uint32_t magic = bigEndian(header.data());
  if ((magic & ~1u) != kLogMagic || bigEndian(header.data() + 4) != kLogVersion) return false;
  const bool bigEndianWords = (magic & 1u) != 0;
  uint32_t s0 = 0;
  uint32_t s1 = 0;
  for (size_t i = 0; i < 24; i += 8) {
    const uint8_t* words = header.data() + i;
    s0 += (bigEndianWords ? bigEndian(words) : littleEndian(words)) + s1;
    s1 += (bigEndianWords ? bigEndian(words + 4) : littleEndian(words + 4)) + s0;
  }
  return s0 == bigEndian(header.data() + 24) && s1 == bigEndian(header.data() + 28);
}

StoreFileState inspectStoreFile(const std::filesystem::path& path) {
  std::array<uint8_t, kDatabaseHeaderBytes> header{};
  size_t got = 0;
  off_t size = 0;
  const StoreFileState file = readHeader(path, header, got, size);
  if (file.kind != StoreKind::kStore) return file;

  std::array<uint8_t, kLogHeaderBytes> logHeader{};
  size_t logGot = 0;
  off_t logSize = 0;
  const StoreFileState log = readHeader(storeSuffixed(path, "-wal"), logHeader, logGot, logSize);
  if (log.kind == StoreKind::kUnusable) {
    return storeState(StoreKind::kUnusable, "has a write-ahead log that " + log.reason);
  }
  // A log shorter than its header holds no frame; SQLite starts it anew and loses nothing.
  const bool logHoldsFrames = log.kind == StoreKind::kStore && logSize > 0 &&
                              static_cast<size_t>(logSize) >= kLogHeaderBytes;

  if (size == 0) {
    // An empty file is a store not made yet, unless a log beside it holds what it should have:
    // SQLite deletes a log it finds beside an empty file.
    if (logHoldsFrames) return storeState(StoreKind::kDamaged, "is empty beside a write-ahead log");
    return storeState(StoreKind::kStore);
  }
  if (got < kDatabaseHeaderBytes || std::string_view(reinterpret_cast<const char*>(header.data()),
                                                     kDatabaseMagic.size()) != kDatabaseMagic) {
    return storeState(StoreKind::kDamaged, "is no SQLite database");
  }
  if (logHoldsFrames && !logHeaderChecks(std::span(logHeader.data(), logGot))) {
    return storeState(StoreKind::kDamaged, "has a write-ahead log whose header is damaged");
  }
  return storeState(StoreKind::kStore);
}

std::optional<std::filesystem::path> setDamagedStoreAside(const std::filesystem::path& path,
                                                          std::string_view what,
                                                          std::string_view mark,
                                                          std::string* error) {
  return setDamagedFileAside(path, what, {.mark = mark, .companions = kStoreCompanions}, error);
}

std::optional<StoreCreationLock> StoreCreationLock::acquire(const std::filesystem::path& path,
                                                            std::string* error) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = folder.string() + " cannot be opened: " + std::strerror(errno);
    return std::nullopt;
  }
  StoreCreationLock lock(fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      if (error) *error = folder.string() + " cannot be locked: " + std::strerror(err);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (error) {
        *error = "another process kept making the store " + path.string() + " for " +
                 std::to_string(static_cast<int>(kWaitSeconds)) + " s";
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return lock;
}

StoreCreationLock::StoreCreationLock(StoreCreationLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

StoreCreationLock& StoreCreationLock::operator=(StoreCreationLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

StoreCreationLock::~StoreCreationLock() {
  // Closing the only descriptor of the open folder lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
