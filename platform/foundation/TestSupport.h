// What every folder's tests share to keep a test from leaking state into the next one or into
// the machine: a private temporary folder, a sandbox home in such a folder, a virtual clock and
// a local time zone.
// Each is set up when constructed and put back when destroyed, so a failed assertion that ends a
// test early still cleans up. Header-only and included by tests only: it stays out of the
// libraries.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace platform::testing {

// The checkout's folder `relative` (say "app/gallery/testdata"). CTest gives every test the
// checkout in TIDORA_SOURCE_DIR; compiled paths cannot be used, since the compiler cache makes
// them relative to the build folder.
inline std::filesystem::path sourcePath(std::string_view relative) {
  const char* root = std::getenv("TIDORA_SOURCE_DIR");
  if (root == nullptr || *root == '\0') {
    throw std::runtime_error("TIDORA_SOURCE_DIR is not set; run the tests through ctest");
  }
  return std::filesystem::path(root) / relative;
}

// A fresh folder <system temp>/tidora-test-XXXXXX (mkdtemp, mode 0700), removed with everything
// in it on destruction. A test must never run without its folder, since it would write somewhere
// else: when the folder cannot be made, the constructor throws std::runtime_error, which
// GoogleTest reports as a failure of the test before its body runs. One test owns it.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string error;
    auto made =
        createTemporaryDirectory(std::filesystem::temp_directory_path(), "tidora-test-", &error);
    if (!made) throw std::runtime_error(error);
    path_ = std::move(*made);
  }
  ~ScopedTempDir() { removeItem(path_); }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

  // Writes `bytes` to path()/`relative`, creating the folders on the way, and answers the full
  // path. An absolute `relative` or a failed write fails the test (and writes nothing outside).
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path path = inside(relative);
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) ADD_FAILURE() << "cannot write " << path;
    return path;
  }

  // Creates the folder path()/`relative` and its parents and answers its full path.
  std::filesystem::path makeFolder(const std::filesystem::path& relative) const {
    const std::filesystem::path path = inside(relative);
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) ADD_FAILURE() << "cannot create " << path << ": " << ec.message();
    return path;
  }

 private:
  std::filesystem::path inside(const std::filesystem::path& relative) const {
    if (relative.is_relative()) return path_ / relative;
    ADD_FAILURE() << relative << " is not inside the temporary folder";
    return {};
  }

  std::filesystem::path path_;
};

// The file or folder at `path` made immutable (the attribute "i") for the object's lifetime: no
// process, root included, may then write, replace, rename or remove it, nor add to a folder. It
// takes the capability to set it (root) and a file system that keeps it; made() tells, and a
// test skips what needs it otherwise. Make it after the folder that holds the path, so that it
// is undone before the folder is removed. Given FS_APPEND_FL, it makes the path append-only
// instead: a file may then only grow, and a folder only take new names.
class ScopedImmutable {
 public:
  explicit ScopedImmutable(std::filesystem::path path, int attribute = FS_IMMUTABLE_FL)
      : path_(std::move(path)), attribute_(attribute) {
    made_ = setImmutable(true);
  }
  ~ScopedImmutable() {
    if (made_) setImmutable(false);
  }
  ScopedImmutable(const ScopedImmutable&) = delete;
  ScopedImmutable& operator=(const ScopedImmutable&) = delete;

  bool made() const { return made_; }

 private:
  bool setImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | attribute_) : (flags & ~attribute_);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  int attribute_;
  bool made_ = false;
};

// A fresh temporary folder that is the app's sandbox home for the object's lifetime, with
// UserDefaults::standard() forgotten on both ends so that it reads and writes only this home,
// and another one that is the device folder. On destruction the sandbox and the device folder go
// back to their defaults and the folders are removed.
class ScopedSandbox {
 public:
  ScopedSandbox()
      : outerHome_(Sandbox::setHome(dir_.path())),
        outerDevice_(Sandbox::setDeviceFolder(device_.path())) {
    UserDefaults::resetStandardForTesting();
  }
  ~ScopedSandbox() {
    // Drops unsaved changes while the home is still ours: nothing reaches the outer home. A
    // sandbox made inside another gives the outer one back, not the default home.
    UserDefaults::resetStandardForTesting();
    Sandbox::setHome(outerHome_);
    Sandbox::setDeviceFolder(outerDevice_);
  }
  ScopedSandbox(const ScopedSandbox&) = delete;
  ScopedSandbox& operator=(const ScopedSandbox&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return dir_ / relative;
  }

 private:
  ScopedTempDir dir_;
  ScopedTempDir device_;
  std::filesystem::path outerHome_;
  std::filesystem::path outerDevice_;
};

// A VirtualClock at `start` installed for the object's lifetime; the system clock comes back on
// destruction. Install it before starting threads that read the time, and let it go only after
// they have stopped reading it.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(double start)
      : start_(start), clock_(std::make_shared<VirtualClock>(start)) {
    Clock::install(clock_);
  }
  ~ScopedVirtualClock() { Clock::install(nullptr); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

  VirtualClock* operator->() const { return clock_.get(); }
  // Seconds the clock has moved since `start`.
  double elapsed() const { return clock_->seconds() - start_; }

 private:
  const double start_;
  const std::shared_ptr<VirtualClock> clock_;
};

// Points the process's local zone at `zone` (a TZ value such as "Europe/Berlin" or "CST-8") for
// the object's lifetime, and on destruction puts back the TZ there was before, or none. TZ is
// process-wide: tests that hold one must not run threads that read the local time meanwhile.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    set(zone);
  }
  ~ScopedTimeZone() { set(saved_ ? saved_->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void set(const char* zone) {
    if (zone) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  std::optional<std::string> saved_;
};

// Collects the lines written to the system log for the object's lifetime instead of letting them
// reach stderr; the sink there was before comes back on destruction. The log is process-wide:
// lines that other threads write meanwhile are collected too.
class CapturedSystemLog {
 public:
  CapturedSystemLog() {
    previous_ = SystemLog::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedSystemLog() { SystemLog::setSink(std::move(previous_)); }
  CapturedSystemLog(const CapturedSystemLog&) = delete;
  CapturedSystemLog& operator=(const CapturedSystemLog&) = delete;

  // The lines logged so far, oldest first.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  SystemLog::Sink previous_;
};

// Every entry below `root`, by its path relative to `root`, with its size in bytes (-1 for a
// folder): compare two to see what a piece of code created, removed or resized there. Empty when
// `root` does not exist.
inline std::map<std::string, std::intmax_t> folderTree(const std::filesystem::path& root) {
  std::map<std::string, std::intmax_t> tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const bool folder = it->is_directory(ec);
    const auto size = folder ? -1 : static_cast<std::intmax_t>(it->file_size(ec));
    tree[std::filesystem::relative(it->path(), root, ec).string()] = size;
  }
  return tree;
}

// Turns the debug log on or off for the object's lifetime, whatever TIDORA_DEBUG says, then puts
// back what was in force.
class ScopedDebugLogging {
 public:
  explicit ScopedDebugLogging(bool enabled) : previous_(isDebugLogging()) {
    setDebugLogging(enabled);
  }
  ~ScopedDebugLogging() { setDebugLogging(previous_); }
  ScopedDebugLogging(const ScopedDebugLogging&) = delete;
  ScopedDebugLogging& operator=(const ScopedDebugLogging&) = delete;

 private:
  const bool previous_;
};

// The environment for a program a test starts: this process's, with `variables` ("NAME=value")
// each replacing the variable of that name, and the variables named in `dropped` taken out.
// envp() stays valid as long as this object does.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(std::vector<std::string> variables,
                            const std::vector<std::string>& dropped = {})
      : entries_(std::move(variables)) {
    std::vector<std::string> names;
    for (const std::string& entry : entries_) names.push_back(entry.substr(0, entry.find('=') + 1));
    for (const std::string& name : dropped) names.push_back(name + "=");
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      bool named = false;
      for (const std::string& name : names) named = named || text.starts_with(name);
      if (!named) entries_.emplace_back(text);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace platform::testing
