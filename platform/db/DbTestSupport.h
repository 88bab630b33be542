// Helpers shared by the database tests: a database opened or failing the test, and the single
// value a query answers. Header-only so that it stays out of the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/db/Database.h"

namespace platform::dbtest {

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
