#include "src/clean/CleanBD.h"

#include <fmt/core.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <system_error>

#include "platform/db/StoreFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"

namespace tidora {
namespace {

constexpr std::string_view kMemoryTable = "memoryTable";
constexpr std::string_view kStorageTable = "storageTable";

// What an open told us about the file itself.
enum class OpenOutcome { kOpen, kDamaged, kFailed };

int64_t integerAt(const platform::Value::Dictionary& row, std::string_view key) {
  const auto it = row.find(key);
  return it == row.end() ? 0 : it->second.asInteger().value_or(0);
}

bool isDamageCode(int code) {
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Copies the template to `path` so that no reader ever sees half a copy: the bytes go to a
// private name first and are then linked in place, which fails when another connection (in
// this or another process) put a history there meanwhile. Theirs is kept then.
bool installTemplate(const std::filesystem::path& templatePath, const std::filesystem::path& path) {
  if (!platform::fileExists(templatePath)) return false;
  if (!platform::createDirectories(path.parent_path())) return false;
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path staging = path;
  staging += fmt::format(".{}-{}.tmp", ::getpid(), counter.fetch_add(1));
  platform::removeItem(staging);
  if (!platform::copyItem(templatePath, staging)) return false;
  std::error_code ec;
  std::filesystem::create_hard_link(staging, path, ec);
  const bool placed = !ec || platform::fileExists(path);
  platform::removeItem(staging);
  return placed;
}

}  // namespace

CleanBD::~CleanBD() {
  close();
}

std::filesystem::path CleanBD::databasePath() {
  return platform::Sandbox::pathOf(platform::Sandbox::Folder::kDocuments) / kFileName;
}

bool CleanBD::isHistoryTable(std::string_view tableName) {
  return tableName == kMemoryTable || tableName == kStorageTable;
}

bool CleanBD::loadBD() {
  const auto templatePath = platform::Bundle::main().pathForResource("cleanData", "dat");
  if (!templatePath) return false;
  return loadBD(*templatePath);
}

bool CleanBD::open(const std::filesystem::path& path, platform::Database::OpenMode mode) {
  close();
  platform::Database db;
  if (!db.open(path, mode)) return false;
  db.setBusyTimeout(kBusyTimeout);
  if (!db.tableExists(kMemoryTable) || !db.tableExists(kStorageTable)) return false;
  db_ = std::move(db);
  return true;
}

bool CleanBD::loadBD(const std::filesystem::path& templatePath) {
  close();
  const std::filesystem::path path = databasePath();
  // Tells a file that is no history (not a database, damaged, or without our tables) from one
  // that is only unreadable for now (locked, no permission), which must be left alone.
  auto tryOpen = [&]() {
    platform::Database probe;
    if (!probe.open(path, platform::Database::OpenMode::ReadWrite)) {
      return isDamageCode(probe.lastError().code) ? OpenOutcome::kDamaged : OpenOutcome::kFailed;
    }
    probe.setBusyTimeout(kBusyTimeout);
    for (std::string_view table : {kMemoryTable, kStorageTable}) {
      if (probe.tableExists(table)) continue;
      if (!probe.lastError().ok() && !isDamageCode(probe.lastError().code)) {
        return OpenOutcome::kFailed;
      }
      return OpenOutcome::kDamaged;
    }
    db_ = std::move(probe);
    return OpenOutcome::kOpen;
  };

  if (!platform::createDirectories(path.parent_path())) return false;
  // Another process may be making the history or setting a damaged one aside right now: each
  // waits for the other's step to end, so none takes a copy half made for a damaged file.
  const std::optional<platform::StoreCreationLock> lock =
      platform::StoreCreationLock::acquire(path);
  if (!lock) return false;
  // A file SQLite would not even open is kept before SQLite meets it: it would remove a journal
  // or log it finds beside such a file, and the rows in them with it.
  const platform::StoreFileState found = platform::openStoreFile(path, kFileRules);
  if (found.kind == platform::StoreFileState::Kind::kUnusable) return false;
  if (found.kind != platform::StoreFileState::Kind::kAbsent) {
    const OpenOutcome outcome =
        found.kind == platform::StoreFileState::Kind::kDamaged ? OpenOutcome::kDamaged : tryOpen();
    if (outcome == OpenOutcome::kOpen) return true;
    if (outcome == OpenOutcome::kFailed) return false;
    if (!platform::keepDamagedStoredFile(path, kFileRules) && platform::fileExists(path)) {
      return false;
    }
  }
  if (!installTemplate(templatePath, path)) return false;
  if (tryOpen() == OpenOutcome::kOpen) return true;
  // The template itself is no history: keeping its copy would only hide a fixed one later.
  platform::removeItem(path);
  return false;
}

bool CleanBD::loadExistingBD() {
  const std::filesystem::path path = databasePath();
  // A log beside it whose header does not check would be read as empty: rows would be missing.
  if (platform::inspectStoreFile(path).kind != platform::StoreFileState::Kind::kStore) return false;
  return open(path, platform::Database::OpenMode::ReadOnly);
}

int64_t CleanBD::insertTableRecord(int32_t displayMB, std::string_view tableName) {
  if (!db_.isOpen() || displayMB <= 0 || !isHistoryTable(tableName)) return -1;
  // The table name cannot be a parameter; it is one of our two names, checked above.
  const std::string sql =
      fmt::format("INSERT INTO {}(cleanInterval, cleanMB) VALUES(?, ?)", tableName);
  const auto seconds = static_cast<int64_t>(std::trunc(platform::Clock::now().secondsSince1970));
  const platform::Value params(platform::Value::Array{seconds, int64_t{displayMB}});
  if (!db_.execute(sql, params)) {
    const platform::DbError& error = db_.lastError();
    fmt::print(stderr, "<ChargingHistory>SqlError {}: {}\n{}\n", error.code, error.message, sql);
    return -1;
  }
  return db_.lastInsertRowId();
}

std::optional<std::vector<CleanHistoryRow>> CleanBD::rows(std::string_view tableName) {
  if (!db_.isOpen() || !isHistoryTable(tableName)) return std::nullopt;
  const auto found = db_.query(fmt::format(
      "SELECT cleanInterval, cleanMB FROM {} ORDER BY cleanInterval, rowid", tableName));
  if (!found) return std::nullopt;
  std::vector<CleanHistoryRow> result;
  result.reserve(found->size());
  for (const platform::Value::Dictionary& row : *found) {
    result.push_back({integerAt(row, "cleanInterval"), integerAt(row, "cleanMB")});
  }
  return result;
}

bool CleanBD::close() {
  db_.close();
  return true;
}

void CleanBD::setDb(platform::Database db) {
  db_ = std::move(db);
}

}  // namespace tidora
