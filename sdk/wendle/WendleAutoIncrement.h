// The id counters of a session: each key (1 numbers errors, 2 numbers logged events) counts
// from 1, and a new session after a long pause starts every count again.
//
// Every method may be called from any thread: events and errors are numbered on the SDK's
// queue while the main thread resets the counts for a new session.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace tidora {

class WendleAutoIncrement {
 public:
  static constexpr int32_t kErrorKey = 1;
  static constexpr int32_t kEventKey = 2;

  // The process's counters. Made exactly once, however many threads ask first: a second
  // instance would hand out ids the first one also gives, and its resets would be lost.
  static WendleAutoIncrement& instance();

  WendleAutoIncrement() = default;
  WendleAutoIncrement(const WendleAutoIncrement&) = delete;
  WendleAutoIncrement& operator=(const WendleAutoIncrement&) = delete;

  // The key's count plus 1, or 1 for a key not counted yet; the new count is kept.
  int32_t nextCountFor(int32_t key);
  // Forgets every count, so each key starts again at 1.
  void resetAll();

 private:
  std::mutex mutex_;
  std::map<int32_t, int32_t> counters_;
};

}  // namespace tidora
