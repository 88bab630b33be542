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
#include "platform/foundation/StoredFile.h"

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

namespace {

// What stands at `path` for a store kept under `rules`, with its first `headBytes` bytes in
// `head`. kStore for a regular file; the store's own reason otherwise.
StoreFileState lookAt(const std::filesystem::path& path, const StoredFileRules& rules,
                      size_t headBytes, Data& head) {
  StoredFile file = lookAtStoredFile(path, rules, headBytes);
  if (file.refused()) return storeState(StoreKind::kUnusable, std::move(file.reason));
  if (file.absent()) {
    // SQLite would make the file where the link leads: a store is never made out of the home.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      return storeState(StoreKind::kUnusable,
                        path.string() + " is a symbolic link that leads nowhere");
    }
    return storeState(StoreKind::kAbsent);
  }
  head = std::move(file.bytes);
  return storeState(StoreKind::kStore);
}

StoreFileState inspect(const std::filesystem::path& path, const StoredFileRules& rules) {
  Data header;
  const StoreFileState file = lookAt(path, rules, kDatabaseHeaderBytes, header);
  if (file.kind != StoreKind::kStore) return file;

  Data logHeader;
  const std::filesystem::path logPath = storeSuffixed(path, "-wal");
  const StoreFileState log = lookAt(logPath, rules, kLogHeaderBytes, logHeader);
  if (log.kind == StoreKind::kUnusable) {
    return storeState(StoreKind::kUnusable,
                      path.string() + " has a write-ahead log that cannot be used: " + log.reason);
  }
  // A log shorter than its header holds no frame; SQLite starts it anew and loses nothing.
  const bool logHoldsFrames = log.kind == StoreKind::kStore && logHeader.size() >= kLogHeaderBytes;

  if (header.empty()) {
    // An empty file is a store not made yet, unless a log beside it holds what it should have:
    // SQLite deletes a log it finds beside an empty file.
    if (logHoldsFrames) {
      return storeState(StoreKind::kDamaged, path.string() + " is empty beside a write-ahead log");
    }
    return storeState(StoreKind::kStore);
  }
  if (header.size() < kDatabaseHeaderBytes ||
      std::string_view(reinterpret_cast<const char*>(header.data()), kDatabaseMagic.size()) !=
          kDatabaseMagic) {
    return storeState(StoreKind::kDamaged, path.string() + " is no SQLite database");
  }
  if (logHoldsFrames && !logHeaderChecks(logHeader)) {
    return storeState(StoreKind::kDamaged,
                      path.string() + " has a write-ahead log whose header is damaged");
  }
  return storeState(StoreKind::kStore);
}

}  // namespace

StoreFileState inspectStoreFile(const std::filesystem::path& path) {
  // Any database, not one of the app's stores: what it is called is never said.
  return inspect(path, sqliteStoreRules("database", kDamagedFileMark));
}

StoreFileState openStoreFile(const std::filesystem::path& path, const StoredFileRules& rules) {
  StoreFileState found = inspect(path, rules);
  if (found.kind == StoreKind::kUnusable) refuseStoredFile(path, rules, found.reason);
  return found;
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
