#include "platform/foundation/FileUtil.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/WriteSigns.h"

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

// Whether anything is at `name` in the folder descriptor `folder`, a link not followed.
bool existsNoFollowIn(int folder, const fs::path& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames `from` to `to`, both in the folder descriptor `folder` (AT_FDCWD: paths as they are),
// unless something is at `to`. Answers 0 or the errno (EEXIST when something is there).
int renameNoReplace(const fs::path& from, const fs::path& to, int folder = AT_FDCWD) {
  // RENAME_NOREPLACE makes "never overwrite" atomic; file systems without it get a check first.
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (existsNoFollowIn(folder, to)) return EEXIST;
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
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

namespace {

// readRegularFile for `name`, relative to the folder descriptor `folder` (AT_FDCWD: the working
// folder), named `shown` in what it says.
std::optional<Data> readRegularFileIn(int folder, const fs::path& name, const fs::path& shown,
                                      uint64_t maxBytes, std::string* error, bool* missing,
                                      LinkAtPath links, uint64_t readAtMost = UINT64_MAX) {
  if (missing) *missing = false;
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd =
      ::openat(folder, name.c_str(),
               O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == LinkAtPath::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int err = errno;
    // A folder on the way that is none leaves no room for anything at `path` either.
    if (missing) *missing = err == ENOENT || err == ENOTDIR;
    if (err == ELOOP && links == LinkAtPath::kRefuse) {
      if (error) *error = shown.string() + " is a symbolic link, not a regular file";
    } else {
      fail(error, "open", shown, err);
    }
    return std::nullopt;
  }
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail(error, "stat", shown, errno);
    return std::nullopt;
  }
  std::string kind;
  if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    if (error) *error = shown.string() + " is " + kind + ", not a regular file";
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    if (error)
      *error = fmt::format("{} holds more than {}", shown.string(), formatExactByteCount(maxBytes));
    return std::nullopt;
  };
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  Data data;
  // Only the head: the bound was held against the size, and the rest is not looked at.
  const bool head = readAtMost <= maxBytes;
  data.reserve(static_cast<size_t>(std::min<uint64_t>(st.st_size, readAtMost)));
  if (const int err = head ? (readAtMost == 0 ? 0 : readToEnd(fd, readAtMost - 1, data))
                           : readToEnd(fd, maxBytes, data);
      err != 0) {
    fail(error, "read", shown, err);
    return std::nullopt;
  }
  if (data.size() > maxBytes) return tooLarge();
  return data;
}

}  // namespace

std::optional<Data> readRegularFile(const fs::path& path, uint64_t maxBytes, std::string* error,
                                    bool* missing, LinkAtPath links, uint64_t readAtMost) {
  return readRegularFileIn(AT_FDCWD, path, path, maxBytes, error, missing, links, readAtMost);
}

std::optional<Data> readRegularFile(const OpenFolder& folder, std::string_view name,
                                    uint64_t maxBytes, std::string* error, bool* missing) {
  return readRegularFileIn(folder.fd(), fs::path(name), folder.pathOf(name), maxBytes, error,
                           missing, LinkAtPath::kRefuse);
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

// Whether the file or folder open as `fd` is immutable or append-only, so that nothing may
// replace it or take a name from it. A file system without these attributes keeps none.
bool attributesRefuseChange(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether this process may act as the owner `uid` of a file: it is the owner, or it holds the
// capability to act for any owner (CAP_FOWNER), which the sticky rule of a folder asks for.
bool mayActForOwner(uid_t uid) {
  if (uid == ::geteuid()) return true;
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Bits for a name no other run holds; the clock stands in when the kernel gives none.
uint64_t randomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == sizeof bits) return bits;
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         (static_cast<uint64_t>(::getpid()) << 40);
}

fs::path folderOf(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool writeAtomically(const fs::path& path, std::span<const uint8_t> bytes,
                     std::optional<mode_t> forcedMode, Links links, std::string* error) {
  // A stored file this process could not read holds what it held; a new one would lose it.
  if (isStoredFileHeld(path, error)) return false;
  noteChangeOf(path);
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
  if (isStoredFileHeld(path, error)) return false;
  noteChangeOf(path);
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

int tryMakingFileIn(int folderFd) {
  if (attributesRefuseChange(folderFd)) return EPERM;
  std::string name;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 8; ++tries) {
    name = fmt::format(".tidora-probe-{:016x}", randomBits());
    fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  const bool written = ::write(fd, "1", 1) == 1;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  const int closeError = errno;
  // A folder that lets a file be made but not removed (append-only, where its attributes could
  // not be read) takes none of ours either: every writer here renames its temporary file.
  const int removeError = ::unlinkat(folderFd, name.c_str(), 0) == 0 ? 0 : errno;
  if (!written) return writeError;
  if (!closed) return closeError;
  return removeError;
}

int tryMakingFileIn(const fs::path& folder) {
  // A folder the process may write in but not list is still reached, without its attributes.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const FdCloser closer(fd);
  return tryMakingFileIn(fd);
}

int tryReplacingFile(const fs::path& path) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0) return errno == ENOENT ? 0 : errno;
  const fs::path folder = folderOf(path);
  struct stat parent {};
  if (::stat(folder.c_str(), &parent) != 0) return errno;
  if (const int error = tryMakingFileIn(folder); error != 0) return error;
  // Only a regular file is opened to read its attributes: opening a device or FIFO may act.
  if (S_ISREG(file.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const FdCloser closer(fd);
      if (attributesRefuseChange(fd)) return EPERM;
    }
  }
  if ((parent.st_mode & S_ISVTX) != 0 && !mayActForOwner(file.st_uid) &&
      !mayActForOwner(parent.st_uid)) {
    return EPERM;
  }
  return 0;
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
  noteChangeOf(path);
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
  noteChangeOf(path);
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
  noteChangeOf(to);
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
  noteChangeOf(from);
  noteChangeOf(to);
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

// Moves the companions of `name` (in the folder descriptor `folder`) that are there to the same
// names beside `aside`, never over anything. 0, or the errno of the one that could not be moved,
// named in `failed`, with the ones moved before it moved back.
int moveCompanions(int folder, const fs::path& name, const fs::path& aside,
                   std::span<const std::string_view> companions, fs::path& failed) {
  for (size_t i = 0; i < companions.size(); ++i) {
    const fs::path from = withSuffix(name, companions[i]);
    if (!existsNoFollowIn(folder, from)) continue;
    const int err = renameNoReplace(from, withSuffix(aside, companions[i]), folder);
    if (err == 0) continue;
    failed = from;
    for (size_t j = 0; j < i; ++j) {
      renameNoReplace(withSuffix(aside, companions[j]), withSuffix(name, companions[j]), folder);
    }
    return err;
  }
  return 0;
}

// setDamagedFileAside for `name` in the folder descriptor `folder` (AT_FDCWD: the working
// folder), named `shown` in what it says and answers.
std::optional<fs::path> setDamagedFileAsideIn(int folder, const fs::path& name,
                                              const fs::path& shown, std::string_view what,
                                              const DamagedFileKeeping& keeping,
                                              std::string* error) {
  if (isStoredFileHeld(shown, error)) return std::nullopt;
  if (isOnlyReading()) {
    if (!existsNoFollowIn(folder, name)) return std::nullopt;
    reportDamagedFileLeft(shown, what);
    if (error) *error = "left as it is: this process only reads";
    return std::nullopt;
  }
  // Far more copies than anyone keeps; the bound only ends the search on a folder gone wrong.
  constexpr int kMaxCopies = 10000;
  int err = EEXIST;
  fs::path failed = name;
  for (int n = 0; n < kMaxCopies && err == EEXIST; ++n) {
    const std::string mark = std::string(keeping.mark) + (n == 0 ? "" : "." + std::to_string(n));
    const fs::path aside = withSuffix(name, mark);
    // A name whose companion is taken belongs to an earlier copy as much as the copy's own.
    const bool taken = std::any_of(keeping.companions.begin(), keeping.companions.end(),
                                   [&](std::string_view companion) {
                                     return existsNoFollowIn(folder, withSuffix(aside, companion));
                                   });
    if (taken) continue;
    err = renameNoReplace(name, aside, folder);
    if (err != 0) continue;
    err = moveCompanions(folder, name, aside, keeping.companions, failed);
    if (err == 0) {
      const fs::path shownAside = withSuffix(shown, mark);
      fmt::print(stderr,
                 "{}: the {} file {} cannot be read; it is kept as {} and a new one is started\n",
                 program_invocation_short_name, what, shown.string(), shownAside.string());
      return shownAside;
    }
    // Half a store set aside is worse than none: a fresh file would meet the old one's log.
    renameNoReplace(aside, name, folder);
    break;
  }
  std::string reason;
  const fs::path shownFailed = failed == name ? shown : shown.parent_path() / failed.filename();
  fail(&reason, "set aside", shownFailed, err);
  // A file gone meanwhile (another reader set it aside first) leaves nothing to keep or say.
  if (err != ENOENT || failed != name) {
    fmt::print(stderr, "{}: the {} file {} cannot be read, and cannot be kept: {}\n",
               program_invocation_short_name, what, shown.string(), reason);
  }
  if (error) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> setDamagedFileAside(const fs::path& path, std::string_view what,
                                            std::string* error) {
  return setDamagedFileAsideIn(AT_FDCWD, path, path, what, DamagedFileKeeping{}, error);
}

std::optional<fs::path> setDamagedFileAside(const fs::path& path, std::string_view what,
                                            const DamagedFileKeeping& keeping, std::string* error) {
  return setDamagedFileAsideIn(AT_FDCWD, path, path, what, keeping, error);
}

std::optional<fs::path> setDamagedFileAside(const OpenFolder& folder, std::string_view name,
                                            std::string_view what, std::string* error) {
  return setDamagedFileAsideIn(folder.fd(), fs::path(name), folder.pathOf(name), what,
                               DamagedFileKeeping{}, error);
}

namespace {

// Opens `name` in the folder descriptor `folder` (AT_FDCWD: the working folder) as
// LockedFile::open does, without taking the lock yet: the descriptor, or -1 with errno set
// (EINVAL for something that is no regular file). `shown` names it in what it says.
int openLockable(int folder, const fs::path& name, const fs::path& shown, int flags, mode_t mode,
                 std::string* error) {
  const int fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP && (flags & O_NOFOLLOW)) {
      if (error) *error = shown.string() + " is a symbolic link, not a regular file";
    } else {
      fail(error, "open", shown, err);
    }
    errno = err;
    return -1;
  }
  struct stat st {};
  std::string kind;
  int err = EINVAL;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    fail(error, "stat", shown, err);
  } else if (!mayReplaceItemOfMode(st.st_mode, &kind)) {
    if (error) *error = shown.string() + " is " + kind + ", not a regular file";
  } else {
    return fd;
  }
  ::close(fd);
  errno = err;
  return -1;
}

// openLockable, then the lock taken: the descriptor, or -1 with errno left as the failing call
// set it, for the waits.
int openLocked(int folder, const fs::path& name, const fs::path& shown, int flags,
               LockedFile::Wait wait, mode_t mode, std::string* error) {
  const int fd = openLockable(folder, name, shown, flags, mode, error);
  if (fd < 0) return -1;
  int operation = LOCK_EX | (wait == LockedFile::Wait::kNo ? LOCK_NB : 0);
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    fail(error, "lock", shown, err);
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Tries `tryOnce` until it has the lock, fails otherwise than on another holder, `giveUp`
// answers true or `limitSeconds` have passed (see openLockedFileWaiting). `shown` names the lock.
std::optional<LockedFile> waitForLock(const std::function<std::optional<LockedFile>()>& tryOnce,
                                      const fs::path& shown, double limitSeconds,
                                      const std::function<bool()>& giveUp, std::string* error) {
  using Steady = std::chrono::steady_clock;
  // Tries grow apart from 1 ms to 50 ms: a holder lets go within milliseconds as a rule, and a
  // long wait should not keep a core busy.
  constexpr auto kLongestPause = std::chrono::milliseconds(50);
  const auto deadline =
      Steady::now() + std::chrono::duration_cast<Steady::duration>(
                          std::chrono::duration<double>(std::max(limitSeconds, 0.0)));
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    std::optional<LockedFile> locked = tryOnce();
    if (locked || errno != EWOULDBLOCK) return locked;
    if (giveUp && giveUp()) {
      if (error) *error = "gave up waiting for the lock of " + shown.string();
      return std::nullopt;
    }
    if (Steady::now() >= deadline) {
      if (error) {
        *error = fmt::format("the lock {} stayed with another holder for {:g} s", shown.string(),
                             limitSeconds);
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

// On failure errno is left as the failing call set it, for openLockedFileWaiting.
std::optional<LockedFile> LockedFile::open(const fs::path& path, int flags, Wait wait, mode_t mode,
                                           std::string* error) {
  const int fd = openLocked(AT_FDCWD, path, path, flags, wait, mode, error);
  if (fd < 0) return std::nullopt;
  return LockedFile(fd);
}

std::optional<LockedFile> LockedFile::open(const OpenFolder& folder, std::string_view name,
                                           int flags, Wait wait, mode_t mode, std::string* error) {
  const int fd =
      openLocked(folder.fd(), fs::path(name), folder.pathOf(name), flags, wait, mode, error);
  if (fd < 0) return std::nullopt;
  return LockedFile(fd);
}

std::optional<LockedFile> openLockedFileWaiting(const fs::path& path, int flags,
                                                double limitSeconds,
                                                const std::function<bool()>& giveUp, mode_t mode,
                                                std::string* error) {
  return waitForLock(
      [&] { return LockedFile::open(path, flags, LockedFile::Wait::kNo, mode, error); }, path,
      limitSeconds, giveUp, error);
}

std::optional<LockedFile> openLockedFileWaiting(const OpenFolder& folder, std::string_view name,
                                                int flags, double limitSeconds,
                                                const std::function<bool()>& giveUp, mode_t mode,
                                                std::string* error) {
  return waitForLock(
      [&] { return LockedFile::open(folder, name, flags, LockedFile::Wait::kNo, mode, error); },
      folder.pathOf(name), limitSeconds, giveUp, error);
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

namespace {

// Why the folder `name` in the folder descriptor `parent` could not be opened (open failed with
// `err`), in words that follow its name; `missing` is set when nothing is there.
std::string whyNoFolder(int parent, const fs::path& name, int err, bool* missing) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      if (missing) *missing = true;
      return "does not exist";
    }
    return "cannot be opened: " + std::error_code(err, std::generic_category()).message();
  }
  if (S_ISREG(st.st_mode)) return "is a file";
  std::string kind;
  if (!S_ISDIR(st.st_mode) && !mayReplaceItemOfMode(st.st_mode, &kind)) return "is " + kind;
  return "cannot be opened: " + std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::optional<OpenFolder> OpenFolder::openIn(int parent, const fs::path& name,
                                             const fs::path& shown, bool create, std::string* error,
                                             bool* missing) {
  if (missing) *missing = false;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && create) {
    // Only the folder itself is made here: its parents, when asked, were made before.
    std::error_code ec;
    if (parent == AT_FDCWD && name.has_parent_path())
      fs::create_directories(name.parent_path(), ec);
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      if (error) {
        *error = "cannot be made: " + std::error_code(errno, std::generic_category()).message();
      }
      return std::nullopt;
    }
    fd = ::openat(parent, name.c_str(), kFlags);
  }
  if (fd < 0) {
    const std::string why = whyNoFolder(parent, name, errno, missing);
    if (error) *error = why;
    return std::nullopt;
  }
  return OpenFolder(fd, shown);
}

std::optional<OpenFolder> OpenFolder::open(const fs::path& path, bool create, std::string* error,
                                           bool* missing) {
  return openIn(AT_FDCWD, path, path, create, error, missing);
}

std::optional<OpenFolder> OpenFolder::openFolder(std::string_view name, bool create,
                                                 std::string* error, bool* missing) const {
  return openIn(fd_, fs::path(name), pathOf(name), create, error, missing);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool writeFileAtomicallyNoFollow(const OpenFolder& folder, std::string_view name,
                                 std::span<const uint8_t> bytes, std::string* error) {
  noteChangeOf(folder.pathOf(name));
  const fs::path shown = folder.pathOf(name);
  if (isStoredFileHeld(shown, error)) return false;
  const std::string file(name);
  // What stands there: a regular file hands on its bits, a link is replaced, nothing else is.
  mode_t mode = 0644;
  if (const std::optional<struct stat> old = fileStatus(folder, name)) {
    std::string kind;
    if (!mayReplace(old->st_mode, Links::kReplace, &kind)) {
      if (error)
        *error = "will not replace " + shown.string() + ": it is " + kind + ", not a regular file";
      return false;
    }
    if (S_ISREG(old->st_mode)) mode = old->st_mode & 07777;
  }
  // A name of its own for the new bytes, made here and nowhere else (O_EXCL, no link followed).
  std::string temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = fmt::format(
        "{}.tmp-{:x}-{:x}", file, static_cast<unsigned>(::getpid()),
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) + tries);
    fd = ::openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    fail(error, "create temporary file for", shown, errno);
    return false;
  }
  FdCloser closer(fd);
  auto abandon = [&](std::string_view what, int err) {
    fail(error, what, shown, err);
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    return false;
  };
  if (::fchmod(fd, mode) != 0) return abandon("chmod temporary file for", errno);
  if (!writeAll(fd, bytes.data(), bytes.size())) return abandon("write", errno);
  if (::fsync(fd) != 0) return abandon("fsync", errno);
  if (::close(closer.release()) != 0) return abandon("close", errno);
  // Checked again just before the rename: something may have been put there meanwhile.
  if (const std::optional<struct stat> now = fileStatus(folder, name)) {
    std::string kind;
    if (!mayReplace(now->st_mode, Links::kReplace, &kind)) {
      if (error) {
        *error = "will not replace " + shown.string() + ": it became " + kind +
                 " while its new content was written";
      }
      ::unlinkat(folder.fd(), temp.c_str(), 0);
      return false;
    }
  }
  if (::renameat(folder.fd(), temp.c_str(), folder.fd(), file.c_str()) != 0) {
    return abandon("rename onto", errno);
  }
  // Flushing the folder makes the rename durable; a file system that cannot is no failure.
  ::fsync(folder.fd());
  return true;
}

bool removeFile(const OpenFolder& folder, std::string_view name, std::string* error) {
  const std::string file(name);
  if (::unlinkat(folder.fd(), file.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno == EISDIR && ::unlinkat(folder.fd(), file.c_str(), AT_REMOVEDIR) == 0) return true;
  fail(error, "remove", folder.pathOf(name), errno);
  return false;
}

std::optional<struct stat> fileStatus(const OpenFolder& folder, std::string_view name) {
  struct stat st {};
  if (::fstatat(folder.fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return st;
}

}  // namespace platform
