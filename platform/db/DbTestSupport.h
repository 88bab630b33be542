// Helpers shared by the database tests: a private temporary folder per test and a database
// opened in it. Header-only so that it stays out of the library.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/db/Database.h"

namespace platform::dbtest {

// A fresh folder under the system temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidora-db-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens `path` (read-write, created when missing), failing the test on error.
inline Database openOrFail(const std::filesystem::path& path) {
  Database db;
  EXPECT_TRUE(db.open(path)) << db.lastError().toString();
  return db;
}

// The single integer a query answers, or -1 when it failed.
inline int64_t scalar(Database& db, std::string_view sql) {
  auto rows = db.query(sql);
  if (!rows || rows->empty() || rows->front().empty()) return -1;
  return Value(rows->front().begin()->second).asInteger().value_or(-1);
}

}  // namespace platform::dbtest
