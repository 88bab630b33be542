// The local history of shown results: the SQLite file "cleanData.dat" in the app's Documents
// folder, with one table of memory boosts ("memoryTable") and one of storage cleans
// ("storageTable"), each row the time of the insert (whole seconds since 1970, "cleanInterval")
// and the MB shown ("cleanMB"). The first use copies the empty database that ships in the
// bundle as "cleanData.dat". A CleanBD holds one connection for one short job (an insert, a
// listing) and closes it when it goes.
//
// Threads: one CleanBD is used from one thread at a time. Several may be open on the same file
// in this or other processes: each connection waits up to kBusyTimeout for another's write
// lock rather than failing with "database is locked".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/StoreFile.h"

namespace tidora {

// One row of a history table.
struct CleanHistoryRow {
  int64_t cleanInterval = 0;  // seconds since 1970
  int64_t cleanMB = 0;

  friend bool operator==(const CleanHistoryRow&, const CleanHistoryRow&) = default;
};

class CleanBD {
 public:
  static constexpr std::string_view kFileName = "cleanData.dat";
  static constexpr std::chrono::milliseconds kBusyTimeout{10000};

  // No database yet: inserts answer -1 until loadBD() succeeds.
  CleanBD() = default;
  // Closes the database.
  ~CleanBD();
  CleanBD(const CleanBD&) = delete;
  CleanBD& operator=(const CleanBD&) = delete;

  // How the history's file is kept: a damaged one goes aside with every companion under one
  // number, as "cleanData.dat.corrupt".
  static constexpr platform::StoredFileRules kFileRules = {
      "history",
      platform::kNoStoredFileBound,
      platform::LinkAtPath::kFollow,
      {platform::kDamagedFileMark, platform::kStoreCompanions}};

  // Documents/"cleanData.dat" of the current sandbox; a path only, so that looking for the
  // history creates nothing (opening it with loadBD() makes the folder).
  static std::filesystem::path databasePath();

  // Opens the history at databasePath(), first copying the bundle's template there when no file
  // is there yet. A file there that is not an SQLite database (a torn copy, a foreign file) is
  // moved aside to "cleanData.dat.corrupt" (or ".corrupt.1", ... when earlier copies are kept)
  // with its "-wal", "-journal" and "-shm" files (platform::keepDamagedStoredFile), with a line on
  // standard error, and replaced by a fresh copy; processes doing this at once take turns
  // (platform::StoreCreationLock). What is no regular file, or may not be read, is left as it
  // is, said once as any stored file that cannot be used, and the answer is false. True when
  // the database is open and has both tables; false, with nothing open, when the template is
  // missing or cannot be copied, or the file cannot be opened.
  bool loadBD();
  // The same with the template at `templatePath`.
  bool loadBD(const std::filesystem::path& templatePath);
  // Opens an existing history read-only, copying nothing: false when there is none yet, it
  // cannot be read, or it is damaged as platform::inspectStoreFile tells. For listing.
  bool loadExistingBD();

  // Inserts a row (now, `displayMB`) into `tableName`, which must be "memoryTable" or
  // "storageTable". Answers the new row's id; -1 when no database is open, `displayMB` is 0 or
  // less, the table is not one of the two, or SQLite fails (logged to stderr with its code,
  // message and the statement).
  int64_t insertTableRecord(int32_t displayMB, std::string_view tableName);

  // Every row of `tableName` ("memoryTable" or "storageTable") oldest first; nullopt when no
  // database is open, the table is not one of the two, or the read fails.
  std::optional<std::vector<CleanHistoryRow>> rows(std::string_view tableName);

  // Closes the database (harmless when closed). Always true.
  bool close();

  // The open connection, or null while closed.
  platform::Database* db() { return db_.isOpen() ? &db_ : nullptr; }
  // Takes over `db` (an open one, or a closed one to drop the current connection).
  void setDb(platform::Database db);

 private:
  static bool isHistoryTable(std::string_view tableName);
  bool open(const std::filesystem::path& path, platform::Database::OpenMode mode);

  platform::Database db_;
};

}  // namespace tidora
