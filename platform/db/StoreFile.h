// The file of one of the app's SQLite stores (the hit store, the history), looked at before
// SQLite is let near it. SQLite takes whatever it finds for a database: it waits forever on a
// FIFO, and where a file is damaged it clears what it cannot use (a log whose header does not
// check, a journal or log beside a file that is no database) without a word, so that the waiting
// rows in them are gone before anyone could keep a copy. Each store goes through these functions
// so that all of them keep a damaged file whole, with the companions that hold its data, and so
// that two processes making or setting aside one store never see each other's half-done work.
//
// Any thread; nothing here is shared between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"

namespace platform {

// The files SQLite keeps beside a store, named by what they add to its name: the write-ahead log
// and the rollback journal hold rows not yet in the file itself; the log's index only serves the
// log, and goes with it so that it is never taken for a fresh log's.
inline constexpr std::string_view kStoreCompanions[] = {"-wal", "-journal", "-shm"};

// How a SQLite store's file is kept: no bound (the database grows with its rows, and SQLite reads
// it in pages), a link followed as SQLite follows it, and a damaged file kept under `mark` with
// every companion under the same number. keepDamagedStoredFile sets such a store aside.
constexpr StoredFileRules sqliteStoreRules(std::string_view what, std::string_view mark) {
  return {what, kNoStoredFileBound, LinkAtPath::kFollow,
          DamagedFileKeeping{.mark = mark, .companions = kStoreCompanions}};
}

// What stands at a store's path.
struct StoreFileState {
  enum class Kind {
    kAbsent,    // nothing there: the store is to be made
    kStore,     // a regular file that may be the store (SQLite checks the rest)
    kDamaged,   // a file, or a log beside it, that cannot be the store: to be kept and replaced
    kUnusable,  // no regular file, or one that cannot be read: left as it is, the store fails
  };
  Kind kind = Kind::kAbsent;
  // For kDamaged and kUnusable: why, naming the file ("/h/hits.sql is a FIFO, not a regular file",
  // "open /h/hits.sql: Permission denied", "/h/hits.sql is no SQLite database").
  std::string reason;
};

// Looks at the store file at `path` and its companions without waiting on anything (a FIFO is
// never opened for reading) and without changing them: what stands there is met as every stored
// file is (lookAtStoredFile), and a regular file is then checked as SQLite would meet it. A file
// is damaged when it holds bytes that are no SQLite database, or when its write-ahead log holds
// frames under a header that does not check: SQLite would drop that log, and the rows in it with
// it. A link at `path` is followed, as SQLite follows it. Says nothing: for any database.
StoreFileState inspectStoreFile(const std::filesystem::path& path);

// inspectStoreFile for one of the app's stores, kept under `rules`: a file that cannot be used is
// said and held as openStoredFile says and holds it (refuseStoredFile), so that the command that
// needed the store fails as it does for any stored file it could not use.
StoreFileState openStoreFile(const std::filesystem::path& path, const StoredFileRules& rules);

// Whether `header`, the first bytes of a write-ahead log, is a log header whose own checksum
// checks (with the magic number and version SQLite writes). A plain function of the bytes, so
// that tests reach the check directly.
bool logHeaderChecks(std::span<const uint8_t> header);

// An exclusive lock, between processes, on making the store at a path: held while a process
// looks at the file, sets a damaged one aside and makes the new one, so that no other process
// opens a store half made or sets aside one another is making. The lock is on the store's folder
// (nothing is made there for it), and is let go when the object goes. Moving hands it over.
class StoreCreationLock {
 public:
  // How long a process waits for another that makes its store; a holder that takes longer is
  // stuck (stopped, or on a disk that does not answer).
  static constexpr double kWaitSeconds = 30;

  // Takes the lock for the store at `path`, waiting at most kWaitSeconds. nullopt, with the
  // reason in `error`, when the folder cannot be opened or the wait ran out.
  static std::optional<StoreCreationLock> acquire(const std::filesystem::path& path,
                                                  std::string* error = nullptr);

  StoreCreationLock(StoreCreationLock&& other) noexcept;
  StoreCreationLock& operator=(StoreCreationLock&& other) noexcept;
  StoreCreationLock(const StoreCreationLock&) = delete;
  StoreCreationLock& operator=(const StoreCreationLock&) = delete;
  ~StoreCreationLock();

 private:
  explicit StoreCreationLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace platform
