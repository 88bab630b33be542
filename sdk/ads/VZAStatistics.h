// What the process-wide and per-slot ad statistics share: one value store and one timing
// manager (the kinds make them and give them their identifiers), the named timing, counter and
// flag operations the rest of the library calls, and a random 64-bit number. The kinds say which
// timings and counters they report and build the request parameters from them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZAStatisticsCore.h"
#include "sdk/ads/VZATimingManager.h"

namespace tidora {

class VZAStatistics {
 public:
  virtual ~VZAStatistics() = default;
  VZAStatistics(const VZAStatistics&) = delete;
  VZAStatistics& operator=(const VZAStatistics&) = delete;

  // The timing and counter names a kind reports, and the request parameters it builds from
  // them; nullopt here.
  virtual std::optional<std::vector<std::string>> allTimingNames() const { return std::nullopt; }
  virtual std::optional<std::vector<std::string>> allCounterNames() const { return std::nullopt; }
  virtual std::optional<platform::Value::Dictionary> parameters() { return std::nullopt; }

  // Two values of the C library's random(): the first the low 32 bits, the second the high.
  static uint64_t randomUInt64();

  VZAStatisticsCore& statistics() { return statistics_; }
  VZATimingManager& timingMgr() { return timingMgr_; }

  // The timing of that name, or null.
  std::shared_ptr<VZATiming> timingNamed(const std::string& name) const;
  // Replaces any timing of that name with a new one, with the explicit-end flag given, started.
  void startTimingNamed(const std::string& name, bool explicitEnd);
  // Ends the timing of that name; nothing when there is none.
  void endTimingNamed(const std::string& name);
  void removeTimingNamed(const std::string& name);

  // Adds 1 to the number under `key` (0 when none).
  void incrementParameterCount(const std::string& key);
  // Stores 0 under `key`.
  void resetParameterCount(const std::string& key);
  // The number under `key` as an unsigned integer (a negative one wraps); 0 when there is none
  // or it is no number.
  uint64_t valueForParameter(const std::string& key) const;
  // Stores 1 under `key`.
  void setFlagWithParameterName(const std::string& key);
  // Removes `key`.
  void resetFlagWithParameterName(const std::string& key);

 protected:
  VZAStatistics() = default;

 private:
  VZAStatisticsCore statistics_;
  VZATimingManager timingMgr_;
};

}  // namespace tidora
