// The process-wide ad statistics, under the identifier "shared": a random session id, a sequence
// number the ad server uses to order what one process sends, the time since the process's first
// ad load ("ptime") and the request and buffering counters. Every ad request takes its
// parameters; the mediation pings take its session id and sequence number.
//
// Main thread only, but for the sequence number, which the mediation pings may advance too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZAStatistics.h"

namespace tidora {

class VZASharedStatistics : public VZAStatistics {
 public:
  // Loads the saved record of "shared", draws a new session id, and starts the counters:
  // "preqs" at -1 (so the first request reports 0), "oar", "bas_on" and "bas_off" at 0.
  VZASharedStatistics();
  // Saves both records (the base's members do).
  ~VZASharedStatistics() override = default;

  // The singleton, made on the first call.
  static VZASharedStatistics& sharedInstance();
  // Drops the singleton (saving it); the next sharedInstance() makes a new one with a new
  // session id. Nothing in the app calls it; tests do, to begin as a new process would.
  static void releaseSharedStatistics();

  static std::vector<std::string> allTimingNamesList() { return {"ptime"}; }
  static std::vector<std::string> allCounterNamesList() {
    return {"oar", "bas_on", "bas_off", "preqs"};
  }
  static std::vector<std::string> sessionTimingNames() { return {"ptime"}; }
  static std::vector<std::string> sessionStatsNames() { return {"preqs"}; }
  std::optional<std::vector<std::string>> allTimingNames() const override {
    return allTimingNamesList();
  }
  std::optional<std::vector<std::string>> allCounterNames() const override {
    return allCounterNamesList();
  }

  // What a request reports: "session_id" and the advanced "seq_num" as decimal text, "ptime"
  // in milliseconds as text when it runs (with its user data), every non-zero counter and
  // "preqs" always. Timings of the list other than "ptime" are removed on the way.
  std::optional<platform::Value::Dictionary> parameters() override;

  // Saves both records now.
  void synchronize();

  // "preqs".
  int adRequestCount();
  void setAdRequestCount(int count);
  // Adds 1 to "preqs" and answers the new count.
  int incrementAdRequestCount();

  uint64_t sessionId() const { return sessionId_; }
  std::string sessionIdAsString() const;
  uint64_t seqNum() const;
  void setSeqNum(uint64_t seqNum);
  // Adds 1 to the sequence number and answers the new value in decimal. Any thread.
  std::string incrementAndReturnSequenceNumberAsString();

  // Seeds the C library's random generator from a new UUID, once per process, so session ids
  // differ between processes started in the same second.
  static void seedRandomIfNecessary();

 private:
  uint64_t sessionId_ = 0;
  uint64_t seqNum_ = 0;
  mutable std::mutex seqNumMutex_;
};

}  // namespace tidora
