// Reading, writing and locking files where others write too (the device folder that every app
// shares) or that a setting names: nothing found there is taken to be what it should be. A link
// is not followed unless asked, a FIFO or device is never waited on, a file is read only up to a
// bound, and a wait for a lock has a limit. Like FileUtil.h, these answer failures as values and
// may be called from any thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Value.h"

namespace platform {

// What a reader does with a symbolic link at the path it is given.
enum class LinkAtPath { kRefuse, kFollow };

// The whole content of the regular file at `path`: a FIFO or device is not waited on, a file
// larger than `maxBytes` is not read, and a symbolic link at `path` is not followed unless
// `links` says so. nullopt, with the reason in `error`, when `path` is anything but a regular file
// of at most `maxBytes`, or cannot be read; `missing` (when given) then tells whether nothing at
// all is at `path` (nor can be: a folder on the way is none). With `readAtMost` at most
// `maxBytes`, only the file's first `readAtMost` bytes are read (the bound still holds for its
// size): for a reader that looks at a header and leaves the rest to another.
std::optional<Data> readRegularFile(const std::filesystem::path& path, uint64_t maxBytes,
                                    std::string* error = nullptr, bool* missing = nullptr,
                                    LinkAtPath links = LinkAtPath::kRefuse,
                                    uint64_t readAtMost = UINT64_MAX);

// writeFileAtomically for a folder that others write in too: a symlink at `path` is not followed
// but replaced by the new file, as a regular file would be, so that a link planted there never
// leads the write out of the folder. Anything else that is no regular file is refused as
// writeFileAtomically refuses it.
bool writeFileAtomicallyNoFollow(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                 std::string* error = nullptr);

// LockedFile::open (which locks only a regular file: a FIFO, device or folder opened at `path`
// fails), waiting for another holder to let go at most `limitSeconds` (of real time), and no
// longer once `giveUp` (may be empty) answers true; it is asked between tries, a few milliseconds
// apart, on the calling thread. A holder that never lets go, or a stop of the process, then ends
// the wait: nullopt, with the reason in `error`.
std::optional<LockedFile> openLockedFileWaiting(const std::filesystem::path& path, int flags,
                                                double limitSeconds,
                                                const std::function<bool()>& giveUp,
                                                mode_t mode = 0644, std::string* error = nullptr);

// A folder opened once, without following a link at its own name, for work on the files in it:
// each is reached from the folder's descriptor (openat and its kin), so that the folder worked in
// is the one that was looked at, and a link put in its place afterwards is never followed. Owns
// the descriptor; moving hands it over. Any thread, one at a time for a given object.
class OpenFolder {
 public:
  // The folder at `path`, made first (with its parents) when missing and `create` says so. A
  // link at `path` is refused, even one that leads to a folder; links among the folders above it
  // are followed as usual. nullopt when nothing is there (`missing` is then set), or what is there
  // is a link or no folder, or it cannot be made or opened: `error` then says why, in words that
  // follow the folder's name ("is a symbolic link", "is a file", "cannot be made: ...").
  static std::optional<OpenFolder> open(const std::filesystem::path& path, bool create,
                                        std::string* error = nullptr, bool* missing = nullptr);
  // The folder `name` in this one, on the same terms (only it is made, when missing).
  std::optional<OpenFolder> openFolder(std::string_view name, bool create,
                                       std::string* error = nullptr, bool* missing = nullptr) const;

  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  int fd() const { return fd_; }
  // The path the folder was opened at, for lines that name it and the files in it: nothing is
  // reached through it.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path pathOf(std::string_view name) const { return path_ / name; }

 private:
  OpenFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  static std::optional<OpenFolder> openIn(int parent, const std::filesystem::path& name,
                                          const std::filesystem::path& shown, bool create,
                                          std::string* error, bool* missing);

  int fd_ = -1;
  std::filesystem::path path_;
};

// The functions above for the file `name` in `folder`, which is reached from the folder's
// descriptor and is never a link followed: readRegularFile (a link there is refused), the atomic
// write that replaces a link there rather than following it, and the wait for a lock. Lines and
// errors name the file by folder.pathOf(name).
std::optional<Data> readRegularFile(const OpenFolder& folder, std::string_view name,
                                    uint64_t maxBytes, std::string* error = nullptr,
                                    bool* missing = nullptr);
bool writeFileAtomicallyNoFollow(const OpenFolder& folder, std::string_view name,
                                 std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<LockedFile> openLockedFileWaiting(const OpenFolder& folder, std::string_view name,
                                                int flags, double limitSeconds,
                                                const std::function<bool()>& giveUp,
                                                mode_t mode = 0644, std::string* error = nullptr);
// setDamagedFileAside (FileUtil.h) for the file `name` in `folder`: the copy stays in the folder.
std::optional<std::filesystem::path> setDamagedFileAside(const OpenFolder& folder,
                                                         std::string_view name,
                                                         std::string_view what,
                                                         std::string* error = nullptr);
// Removes the file, link or empty folder `name` from `folder` (a link's target stays). True when
// nothing is there afterwards, a missing one included.
bool removeFile(const OpenFolder& folder, std::string_view name, std::string* error = nullptr);
// What is at `name` in `folder`, a link not followed (lstat); nullopt when nothing is there or it
// cannot be looked at.
std::optional<struct stat> fileStatus(const OpenFolder& folder, std::string_view name);

}  // namespace platform
