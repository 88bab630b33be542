// File helpers for the app's own files: whole-file reads, crash-safe writes, folder queries,
// copy, move and removal, and an exclusively locked file. They answer failures as values (an
// empty optional or false, with the reason in `error` when one is given) and never throw.
// All functions may be called from any thread; they share no state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class OpenFolder;

// The whole content of the file at `path`; nullopt when it cannot be opened or read (missing,
// a folder, no permission).
std::optional<Data> readFile(const std::filesystem::path& path, std::string* error = nullptr);
std::optional<std::string> readFileString(const std::filesystem::path& path,
                                          std::string* error = nullptr);

// Replaces the file at `path` with `bytes` so that a reader, or the file after a crash, shows
// either the old content or the new one, never a mix: the bytes go to a temporary file in the
// same folder, which is flushed to disk and renamed over `path`, and then the folder itself is
// flushed so that the rename survives a power cut. The folder must exist. A file that is
// replaced keeps its permission bits; a new one gets 0644. On failure the temporary file is
// removed, the old file is untouched, and the answer is false.
//
// Only a regular file is ever replaced. A symlink at `path` is followed (through a chain of
// them) and the file it leads to is replaced, or created when it does not exist yet; the link
// stays. A device, FIFO, socket or folder at `path` (or at the end of its links) is refused
// before anything is written, with `error` naming what is there: a rename would otherwise put a
// plain file in its place.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// The same write with `mode` as the permission bits of the file afterwards, whether it replaces
// one or is new (the keychain's owner-only file).
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         mode_t mode, std::string* error = nullptr);

// Puts the finished file `from` (a regular file the caller wrote, best in the same folder) in
// place of `path`, under the rules of writeFileAtomically: `from` is flushed to disk and
// renamed over `path`, or, when the two lie on different file systems, its bytes are written
// with writeFileAtomically and `from` is removed. True when `path` holds the new content and
// `from` is gone; false, with `path` untouched and `from` left to the caller, otherwise.
bool replaceFileWith(const std::filesystem::path& path, const std::filesystem::path& from,
                     std::string* error = nullptr);

// Whether the folder `folder` (a link to one is followed), or the folder open as `folderFd`,
// takes a new file as the writers here make one: a probe file is made there under a name that
// no other run holds (a random part, drawn again when the name is taken), one byte is written to
// it, and it is removed. Nothing that stands in the folder already is touched, and a probe left
// by a run that was killed keeps no later run from probing. 0 when all of it worked; else the
// errno that refused it: EACCES or EROFS for a folder the process may not write in, EPERM for an
// immutable or append-only folder (found from its attributes before anything is made, where the
// file system keeps them), ENOSPC for a full disk, ENOTDIR or ENOENT for no folder.
int tryMakingFileIn(const std::filesystem::path& folder);
int tryMakingFileIn(int folderFd);

// Whether writeFileAtomically may replace the existing file `path` (links already followed: the
// file itself), found by checks that change nothing in the file: its folder takes a new file
// (tryMakingFileIn), the file and its folder are neither immutable nor append-only, and in a
// sticky folder the file is the process's own or the folder's, or the process may act for any
// owner (CAP_FOWNER). 0 when it may be replaced, or nothing is at `path`; else the errno that
// refuses it: EPERM for an immutable or append-only file or folder, or another user's file in a
// sticky folder; what tryMakingFileIn answers for a folder that takes no new file.
int tryReplacingFile(const std::filesystem::path& path);

// Whether an atomic write may replace an item of file type `mode` (an st_mode): only a regular
// file may be. Otherwise false, with what stands there ("a character device", "a folder", ...)
// in `kind`. A symlink answers false: writers follow it first.
bool mayReplaceItemOfMode(mode_t mode, std::string* kind = nullptr);

// True when anything (file, folder, or the target of a symlink) exists at `path`.
bool fileExists(const std::filesystem::path& path);
// True when `path` is a folder, or a symlink to one.
bool isDirectory(const std::filesystem::path& path);

// Creates `path` and any missing parents. True when the folder exists afterwards, including when
// it already did; false when something that is not a folder is in the way.
bool createDirectories(const std::filesystem::path& path, std::string* error = nullptr);

// Creates a new, empty folder with a unique name "<prefix>XXXXXX" inside `parent` (mode 0700).
// The caller owns the folder and removes it.
std::optional<std::filesystem::path> createTemporaryDirectory(const std::filesystem::path& parent,
                                                              std::string_view prefix,
                                                              std::string* error = nullptr);

// Removes the file, symlink (not its target) or whole folder tree at `path`. A missing path is
// not an error. True when nothing is left at `path` afterwards; false when some of it could not
// be removed (what could be removed is gone).
bool removeItem(const std::filesystem::path& path, std::string* error = nullptr);

// The names (not paths) of the entries in folder `path`, sorted by byte order, without "." and
// "..". Empty when the folder is empty or cannot be read; `error` tells the two apart.
std::vector<std::string> listDirectory(const std::filesystem::path& path,
                                       std::string* error = nullptr);

// The size in bytes of the regular file at `path` (following symlinks); nullopt when it is
// missing or not a regular file.
std::optional<uint64_t> fileSize(const std::filesystem::path& path);

// The sum of the sizes of the regular files under `path`, recursively, without following
// symlinks; a regular file answers its own size. Unreadable subfolders are skipped and a missing
// path answers 0. These are logical sizes, the figure the user sees beside a file name.
uint64_t folderSize(const std::filesystem::path& path);

// Copies the file, symlink or folder tree at `from` to `to`. Fails when `from` is missing or
// something already exists at `to`; the parent of `to` must exist. On a failure part-way the
// partial copy is removed.
bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to,
              std::string* error = nullptr);

// Moves the item at `from` to `to` by renaming it, or by copying and removing it when the two
// are on different file systems. Fails, changing nothing, when `from` is missing or something
// already exists at `to`.
bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to,
              std::string* error = nullptr);

// What the name of a damaged file's copy adds to the file's: "<path>.corrupt", ".corrupt.1", ...
inline constexpr std::string_view kDamagedFileMark = ".corrupt";

// How a store keeps its damaged file: what the name of the copy adds to the file's (users and
// their scripts know each store's mark), and the files that belong to the file and go with it,
// named by what they add to its name (a database's "-wal" and "-shm": "<path>-wal" is kept as
// "<copy>-wal").
struct DamagedFileKeeping {
  std::string_view mark = kDamagedFileMark;
  std::span<const std::string_view> companions = {};
};

// Moves a file that cannot be read (torn, damaged, foreign) out of the way of a fresh one, and
// keeps it for someone to look at: to "<path><mark>", or to "<path><mark>.1", "<path><mark>.2",
// ... when an earlier copy (or one of its companions) holds that name, so no file set aside ever
// replaces another. The companions that are there go with it; when one cannot be moved, the
// ones moved go back, the file too, and the answer is a failure. Then says so in one line on
// standard error, naming `what` the file holds ("settings", "history"), the file and where the
// copy is. Answers the copy's path; nullopt, with the reason in `error` and in the line, when
// the file cannot be moved (it is left where it is), and nullopt without a line when there is
// no file at `path` (another reader may have set it aside first).
//
// In a process that only reads (setOnlyReading) nothing is moved: the file is left where it is,
// one line says it cannot be read and is left as it is, it is counted in damagedFilesLeft(), and
// the answer is nullopt.
std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path,
                                                         std::string_view what,
                                                         const DamagedFileKeeping& keeping,
                                                         std::string* error = nullptr);
// The same with the ".corrupt" mark and no companions, as most stores keep their files.
std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path,
                                                         std::string_view what,
                                                         std::string* error = nullptr);

// A process that only looks (a command that changes nothing) says so at its start: from then on
// damaged files are left where they are, for setDamagedFileAside and for every reader that would
// otherwise remove or replace one. Turning it on forgets the damaged files left before. Any
// thread.
void setOnlyReading(bool onlyReading);
bool isOnlyReading();
// For such a reader: says in one line on standard error that the `what` file at `path` cannot
// be read and is left as it is, and counts it (once per path).
void reportDamagedFileLeft(const std::filesystem::path& path, std::string_view what);
// The damaged files left since only reading was turned on, in the order found.
std::vector<std::filesystem::path> damagedFilesLeft();

// An open file that holds an exclusive advisory lock (flock) on it for as long as it is open or
// until unlock(). Every other open of the same file that asks for the lock is refused (or waits,
// when it asked to wait), whether it comes from this process or another one. Copies are not
// allowed; moving hands the descriptor and the lock over. The object is not thread-safe: one
// thread at a time uses a given LockedFile.
class LockedFile {
 public:
  enum class Wait { kNo, kYes };

  // Opens `path` with open(2) `flags` (O_CLOEXEC is added; `mode` applies when O_CREAT creates
  // the file) and takes the exclusive lock. With Wait::kNo it fails at once when another holder
  // has the lock; with Wait::kYes it blocks until the lock is free. nullopt on any failure, with
  // nothing left open.
  static std::optional<LockedFile> open(const std::filesystem::path& path, int flags,
                                        Wait wait = Wait::kNo, mode_t mode = 0644,
                                        std::string* error = nullptr);
  // The same for the file `name` in `folder`, reached from the folder's descriptor (see
  // OpenFolder in UntrustedFiles.h).
  static std::optional<LockedFile> open(const OpenFolder& folder, std::string_view name, int flags,
                                        Wait wait = Wait::kNo, mode_t mode = 0644,
                                        std::string* error = nullptr);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  // Releases the lock and closes the file.
  ~LockedFile();

  // The descriptor, for reading and writing; -1 after close(). Still owned by this object.
  int fd() const { return fd_; }
  bool isLocked() const { return locked_; }
  bool isOpen() const { return fd_ >= 0; }

  // Releases the lock and keeps the file open. True when the lock is no longer held.
  bool unlock();
  // Releases the lock and closes the descriptor. Safe to call more than once.
  void close();

 private:
  explicit LockedFile(int fd) : fd_(fd), locked_(true) {}

  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace platform
