#include "platform/foundation/FileUtil.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/UntrustedFiles.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

void fail(std::string* error, std::string_view what, const fs::path& path, int err) {
  if (!error) return;
  *error = std::string(what) + " " + path.string() + ": " +
           std::error_code(err, std::generic_category()).message();
}

void fail(std::string* error, std::string_view what, const fs::path& path,
          const std::error_code& ec) {
  if (!error) return;
  *error = std::string(what) + " " + path.string() + ": " + ec.message();
}

// Closes a descriptor on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool existsNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Renames `from` to `to` unless something is at `to`. Answers 0 or the errno (EEXIST when
// something is there).
int renameNoReplace(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE makes "never overwrite" atomic; file systems without it get a check first.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (existsNoFollow(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Reads `fd` to its end into `data`, at most `limit` bytes and then one more, so that the
// caller can tell a file that grew past its bound. 0, or the errno of the read that failed.
int readToEnd(int fd, uint64_t limit, Data& data) {
  uint8_t chunk[64 * 1024];
  while (data.size() <= limit) {
    const uint64_t room = limit - data.size() + 1;
    ssize_t n = ::read(fd, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, room)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  return 0;
}

}  // namespace

std::optional<Data> readFile(const fs::path& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(error, "open", path, errno);
    return std::nullopt;
  }
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail(error, "stat", path, errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    fail(error, "read", path, EISDIR);
    return std::nullopt;
  }
  // The size is a hint only: files under /proc report 0 and a file may grow while we read.
  Data data;
  data.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  if (const int err = readToEnd(fd, UINT64_MAX - 1, data); err != 0) {
    fail(error, "read", path, err);
    return std::nullopt;
  }
  return data;
}

std::optional<Data> readRegularFile(const fs::path& path, uint64_t maxBytes, std::string* error,
                                    bool* missing, LinkAtPath links) {
  if (missing) *missing = false;
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC |
                                          (links == LinkAtPath::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int err = errno;
    // A folder on the way that is none leaves no room for anything at `path` either.
    if (missing) *missing = err == ENOENT || err == ENOTDIR;
    if (err == ELOOP && links == LinkAtPath::kRefuse) {
      if (error) *error = path.string() + " is a symbolic link, not a regular file";
    } else {
      fail(error, "open", path, err);
    }
    return std::nullopt;
  }
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail(error, "stat", path, errno);
    return std::nullopt;
  }
  std::string kind;
  if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    if (error) *error = path.string() + " is " + kind + ", not a regular file";
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    if (error) *error = fmt::format("{} holds more than {} bytes", path.string(), maxBytes);
    return std::nullopt;
  };
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  Data data;
  data.reserve(static_cast<size_t>(st.st_size));
  if (const int err = readToEnd(fd, maxBytes, data); err != 0) {
    fail(error, "read", path, err);
    return std::nullopt;
  }
  if (data.size() > maxBytes) return tooLarge();
  return data;
}

std::optional<std::string> readFileString(const fs::path& path, std::string* error) {
  auto data = readFile(path, error);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

bool mayReplaceItemOfMode(mode_t mode, std::string* kind) {
  const char* what = nullptr;
  switch (mode & S_IFMT) {
    case S_IFREG:
      return true;
    case S_IFCHR:
      what = "a character device";
      break;
    case S_IFBLK:
      what = "a block device";
      break;
    case S_IFIFO:
      what = "a FIFO";
      break;
    case S_IFSOCK:
      what = "a socket";
      break;
    case S_IFDIR:
      what = "a folder";
      break;
    case S_IFLNK:
      what = "a symbolic link";
      break;
    default:
      what = "not a regular file";
      break;
  }
  if (kind) *kind = what;
  return false;
}

namespace {

// More links than the kernel itself follows in one lookup means a loop.
constexpr int kMaxSymlinkHops = 40;

// What a replacement does with a symlink at the name it replaces: writes where it leads, or
// replaces the link itself.
enum class Links { kFollow, kReplace };

// Whether an item of file type `mode` may be replaced: a regular file, or a link when links are
// replaced rather than followed.
bool mayReplace(mode_t mode, Links links, std::string* kind) {
  return (links == Links::kReplace && S_ISLNK(mode)) || mayReplaceItemOfMode(mode, kind);
}

// The name a replacement of `path` must rename onto: `path`, or where its symlinks lead when
// they are followed. nullopt when what is there must not be replaced, or the links cannot be
// followed.
std::optional<fs::path> replacementTarget(const fs::path& path, Links links, std::string* error) {
  fs::path current = path;
  for (int hops = 0; hops <= kMaxSymlinkHops; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a new file; a missing folder fails later
      fail(error, "inspect", current, errno);
      return std::nullopt;
    }
    if (S_ISLNK(st.st_mode) && links == Links::kFollow) {
      std::error_code ec;
      const fs::path link = fs::read_symlink(current, ec);
      if (ec) {
        fail(error, "follow the link", current, ec);
        return std::nullopt;
      }
      current = link.is_absolute() ? link : current.parent_path() / link;
      continue;
    }
    std::string kind;
    if (mayReplace(st.st_mode, links, &kind)) return current;
    if (error) {
      *error = "will not replace " + current.string() + ": it is " + kind + ", not a regular file";
      if (current != path) *error += " (the target of " + path.string() + ")";
    }
    return std::nullopt;
  }
  fail(error, "follow the links of", path, ELOOP);
  return std::nullopt;
}

// Checked again just before the rename: something may have been put at the name while the
// bytes were written.
bool stillReplaceable(const fs::path& target, const fs::path& path, Links links,
                      std::string* error) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    fail(error, "inspect", target, errno);
    return false;
  }
  std::string kind;
  if (mayReplace(st.st_mode, links, &kind)) return true;
  if (error) {
    *error = "will not replace " + target.string() + ": it became " + kind +
             " while the new content of " + path.string() + " was written";
  }
  return false;
}

void syncFolder(const fs::path& folder) {
  // Flushing the folder makes a rename durable. Some file systems cannot fsync a folder, which
  // does not undo the replacement, so that is not a failure.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

fs::path folderOf(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool writeAtomically(const fs::path& path, std::span<const uint8_t> bytes,
                     std::optional<mode_t> forcedMode, Links links, std::string* error) {
  const std::optional<fs::path> target = replacementTarget(path, links, error);
  if (!target) return false;
  const fs::path folder = folderOf(*target);
  std::string temp = (folder / (target->filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fail(error, "create temporary file for", path, errno);
    return false;
  }
  FdCloser closer(fd);
  auto abandon = [&](std::string_view what, int err) {
    fail(error, what, path, err);
    ::unlink(temp.c_str());
    return false;
  };

  // Only a regular file hands its bits on: a replaced link's target is none of ours.
  struct stat old {};
  mode_t mode =
      ::lstat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
  if (forcedMode) mode = *forcedMode;
  if (::fchmod(fd, mode) != 0) return abandon("chmod temporary file for", errno);
  if (!writeAll(fd, bytes.data(), bytes.size())) return abandon("write", errno);
  if (::fsync(fd) != 0) return abandon("fsync", errno);
  if (::close(closer.release()) != 0) return abandon("close", errno);
  if (!stillReplaceable(*target, path, links, error)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) return abandon("rename onto", errno);
  syncFolder(folder);
  return true;
}

}  // namespace

bool writeFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  return writeAtomically(path, bytes, std::nullopt, Links::kFollow, error);
}

bool writeFileAtomicallyNoFollow(const fs::path& path, std::span<const uint8_t> bytes,
                                 std::string* error) {
  return writeAtomically(path, bytes, std::nullopt, Links::kReplace, error);
}

bool writeFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, mode_t mode,
                         std::string* error) {
  return writeAtomically(path, bytes, mode & 07777, Links::kFollow, error);
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
  return writeFileAtomically(
      path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
}

bool replaceFileWith(const fs::path& path, const fs::path& from, std::string* error) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    fail(error, "replace " + path.string() + " with", from, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(error, "replace " + path.string() + " with", from, EINVAL);
    return false;
  }
  const std::optional<fs::path> target = replacementTarget(path, Links::kFollow, error);
  if (!target) return false;
  {
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      fail(error, "flush", from, err);
      return false;
    }
    ::close(fd);
  }
  if (!stillReplaceable(*target, path, Links::kFollow, error)) return false;
  if (::rename(from.c_str(), target->c_str()) == 0) {
    syncFolder(folderOf(*target));
    return true;
  }
  if (errno != EXDEV) {
    fail(error, "rename onto", path, errno);
    return false;
  }
  const std::optional<Data> bytes = readFile(from, error);
  if (!bytes || !writeFileAtomically(path, *bytes, error)) return false;
  ::unlink(from.c_str());
  return true;
}

int tryReplacingFile(const fs::path& path) {
  std::string probe = (folderOf(path) / (path.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  const auto trade = [&] {
    return ::renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
  };
  // Between the two trades the file goes by the probe's name: no stop signal may end the
  // process there.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int err = trade();
  if (err == 0 && trade() != 0) {
    // The probe holds nothing: putting the file back by name over it undoes the first trade.
    err = ::rename(probe.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::unlink(probe.c_str());
  // Nothing there to replace, or a file system that cannot trade places: the write will tell.
  return err == ENOENT || err == EINVAL ? 0 : err;
}

bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool createDirectories(const fs::path& path, std::string* error) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (fs::is_directory(path)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  fail(error, "create folder", path, ec);
  return false;
}

std::optional<fs::path> createTemporaryDirectory(const fs::path& parent, std::string_view prefix,
                                                 std::string* error) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail(error, "create temporary folder in", parent, errno);
    return std::nullopt;
  }
  return fs::path(pattern);
}

bool removeItem(const fs::path& path, std::string* error) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (!existsNoFollow(path)) return true;
  if (!ec) ec = std::make_error_code(std::errc::directory_not_empty);
  fail(error, "remove", path, ec);
  return false;
}

std::vector<std::string> listDirectory(const fs::path& path, std::string* error) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    fail(error, "list", path, ec);
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) fail(error, "list", path, ec);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<uint64_t> fileSize(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  uint64_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

uint64_t folderSize(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_regular_file(status)) return fileSize(path).value_or(0);
  if (!fs::is_directory(status)) return 0;

  uint64_t total = 0;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
    uint64_t size = it->file_size(entryError);
    if (!entryError) total += size;
  }
  return total;
}

bool copyItem(const fs::path& from, const fs::path& to, std::string* error) {
  if (!existsNoFollow(from)) {
    fail(error, "copy", from, ENOENT);
    return false;
  }
  if (existsNoFollow(to)) {
    fail(error, "copy onto", to, EEXIST);
    return false;
  }
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) return true;
  fail(error, "copy", from, ec);
  std::error_code ignored;
  fs::remove_all(to, ignored);
  return false;
}

bool moveItem(const fs::path& from, const fs::path& to, std::string* error) {
  const int err = renameNoReplace(from, to);
  if (err == 0) return true;
  if (err == EEXIST) {
    fail(error, "move onto", to, EEXIST);
    return false;
  }
  if (err != EXDEV) {
    fail(error, "move", from, err);
    return false;
  }
  if (!copyItem(from, to, error)) return false;
  if (removeItem(from, error)) return true;
  // Leave one copy rather than two half-moved ones.
  std::error_code ignored;
  fs::remove_all(to, ignored);
  return false;
}

namespace {

struct OnlyReading {
  std::mutex mutex;
  bool on = false;
  std::vector<fs::path> damaged;
};

OnlyReading& onlyReading() {
  static auto* state = new OnlyReading;  // readers may run while statics are destroyed at exit
  return *state;
}

}  // namespace

void setOnlyReading(bool on) {
  OnlyReading& state = onlyReading();
  std::lock_guard lock(state.mutex);
  if (on && !state.on) state.damaged.clear();
  state.on = on;
}

bool isOnlyReading() {
  OnlyReading& state = onlyReading();
  std::lock_guard lock(state.mutex);
  return state.on;
}

void reportDamagedFileLeft(const fs::path& path, std::string_view what) {
  OnlyReading& state = onlyReading();
  {
    std::lock_guard lock(state.mutex);
    if (std::find(state.damaged.begin(), state.damaged.end(), path) != state.damaged.end()) return;
    state.damaged.push_back(path);
  }
  fmt::print(stderr, "{}: the {} file {} cannot be read; it is left as it is\n",
             program_invocation_short_name, what, path.string());
}

std::vector<fs::path> damagedFilesLeft() {
  OnlyReading& state = onlyReading();
  std::lock_guard lock(state.mutex);
  return state.damaged;
}

namespace {

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  fs::path named = path;
  named += std::string(suffix);
  return named;
}

// Moves the companions of `path` that are there to the same names beside `aside`, never over
// anything. 0, or the errno of the one that could not be moved, with the ones moved before it
// moved back.
int moveCompanions(const fs::path& path, const fs::path& aside,
                   std::span<const std::string_view> companions, fs::path& failed) {
  for (size_t i = 0; i < companions.size(); ++i) {
    const fs::path from = withSuffix(path, companions[i]);
    if (!existsNoFollow(from)) continue;
    const int err = renameNoReplace(from, withSuffix(aside, companions[i]));
    if (err == 0) continue;
    failed = from;
    for (size_t j = 0; j < i; ++j) {
      renameNoReplace(withSuffix(aside, companions[j]), withSuffix(path, companions[j]));
    }
    return err;
  }
  return 0;
}

}  // namespace

std::optional<fs::path> setDamagedFileAside(const fs::path& path, std::string_view what,
                                            std::string* error) {
  return setDamagedFileAside(path, what, DamagedFileKeeping{}, error);
}

std::optional<fs::path> setDamagedFileAside(const fs::path& path, std::string_view what,
                                            const DamagedFileKeeping& keeping, std::string* error) {
  if (isOnlyReading()) {
    if (!existsNoFollow(path)) return std::nullopt;
    reportDamagedFileLeft(path, what);
    if (error) *error = "left as it is: this process only reads";
    return std::nullopt;
  }
  // Far more copies than anyone keeps; the bound only ends the search on a folder gone wrong.
  constexpr int kMaxCopies = 10000;
  int err = EEXIST;
  fs::path failed = path;
  for (int n = 0; n < kMaxCopies && err == EEXIST; ++n) {
    const fs::path aside =
        withSuffix(path, std::string(keeping.mark) + (n == 0 ? "" : "." + std::to_string(n)));
    // A name whose companion is taken belongs to an earlier copy as much as the copy's own.
    const bool taken = std::any_of(
        keeping.companions.begin(), keeping.companions.end(),
        [&](std::string_view companion) { return existsNoFollow(withSuffix(aside, companion)); });
    if (taken) continue;
    err = renameNoReplace(path, aside);
    if (err != 0) continue;
    err = moveCompanions(path, aside, keeping.companions, failed);
    if (err == 0) {
      fmt::print(stderr,
                 "{}: the {} file {} cannot be read; it is kept as {} and a new one is started\n",
                 program_invocation_short_name, what, path.string(), aside.string());
      return aside;
    }
    // Half a store set aside is worse than none: a fresh file would meet the old one's log.
    renameNoReplace(aside, path);
    break;
  }
  std::string reason;
  fail(&reason, "set aside", failed, err);
  // A file gone meanwhile (another reader set it aside first) leaves nothing to keep or say.
  if (err != ENOENT || failed != path) {
    fmt::print(stderr, "{}: the {} file {} cannot be read, and cannot be kept: {}\n",
               program_invocation_short_name, what, path.string(), reason);
  }
  if (error) *error = std::move(reason);
  return std::nullopt;
}

namespace {

// Opens `path` as LockedFile::open does, without taking the lock yet: the descriptor, or -1 with
// errno set (EINVAL for something that is no regular file).
int openLockable(const fs::path& path, int flags, mode_t mode, std::string* error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP && (flags & O_NOFOLLOW)) {
      if (error) *error = path.string() + " is a symbolic link, not a regular file";
    } else {
      fail(error, "open", path, err);
    }
    errno = err;
    return -1;
  }
  struct stat st {};
  std::string kind;
  int err = EINVAL;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    fail(error, "stat", path, err);
  } else if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    if (error) *error = path.string() + " is " + kind + ", not a regular file";
  } else {
    return fd;
  }
  ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

// On failure errno is left as the failing call set it, for openLockedFileWaiting.
std::optional<LockedFile> LockedFile::open(const fs::path& path, int flags, Wait wait, mode_t mode,
                                           std::string* error) {
  const int fd = openLockable(path, flags, mode, error);
  if (fd < 0) return std::nullopt;
  int operation = LOCK_EX | (wait == Wait::kNo ? LOCK_NB : 0);
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    fail(error, "lock", path, err);
    ::close(fd);
    errno = err;
    return std::nullopt;
  }
  return LockedFile(fd);
}

std::optional<LockedFile> openLockedFileWaiting(const fs::path& path, int flags,
                                                double limitSeconds,
                                                const std::function<bool()>& giveUp, mode_t mode,
                                                std::string* error) {
  using Steady = std::chrono::steady_clock;
  // Tries grow apart from 1 ms to 50 ms: a holder lets go within milliseconds as a rule, and a
  // long wait should not keep a core busy.
  constexpr auto kLongestPause = std::chrono::milliseconds(50);
  const auto deadline =
      Steady::now() + std::chrono::duration_cast<Steady::duration>(
                          std::chrono::duration<double>(std::max(limitSeconds, 0.0)));
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    std::optional<LockedFile> locked =
        LockedFile::open(path, flags, LockedFile::Wait::kNo, mode, error);
    if (locked || errno != EWOULDBLOCK) return locked;
    if (giveUp && giveUp()) {
      if (error) *error = "gave up waiting for the lock of " + path.string();
      return std::nullopt;
    }
    if (Steady::now() >= deadline) {
      if (error) {
        *error = fmt::format("the lock {} stayed with another holder for {:g} s", path.string(),
                             limitSeconds);
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), locked_(std::exchange(other.locked_, false)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

LockedFile::~LockedFile() {
  close();
}

bool LockedFile::unlock() {
  if (!locked_) return true;
  if (::flock(fd_, LOCK_UN) != 0) return false;
  locked_ = false;
  return true;
}

void LockedFile::close() {
  if (fd_ < 0) return;
  unlock();
  ::close(fd_);  // closing drops the lock even if the explicit unlock failed
  fd_ = -1;
  locked_ = false;
}

}  // namespace platform
