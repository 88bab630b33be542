/*
 * Passes named timings, counters and flags on to the two stores behind them, one for timings and
 * one for numbers. Setting a counter back leaves a 0 in its store, while resetting a flag removes
 * the entry.
 */
#include "sdk/ads/VZAStatistics.h"

#include <cstdlib>

namespace tidora {

uint64_t VZAStatistics::randomUInt64() {
  const auto low = static_cast<uint64_t>(static_cast<uint32_t>(::random()));
  const auto high = static_cast<uint64_t>(static_cast<uint32_t>(::random()));
  return low | (high << 32);
}

std::shared_ptr<VZATiming> VZAStatistics::timingNamed(const std::string& name) const {
  return timingMgr_.timingForCategory(name);
}

void VZAStatistics::startTimingNamed(const std::string& name, bool explicitEnd) {
  // Removing the old timing first makes a restart begin at zero with none of the earlier user
  // data.
  timingMgr_.removeTimingForCategory(name);
  auto timing = timingMgr_.addTimingWithCategory(name);
  timing->setExplicitEnd(explicitEnd);
  timing->start();
}

// The ended timing stays in its store, so it can still be read and reported; an unknown name does
// nothing.
void VZAStatistics::endTimingNamed(const std::string& name) {
  if (auto timing = timingMgr_.timingForCategory(name)) timing->end();
}

void VZAStatistics::removeTimingNamed(const std::string& name) {
  timingMgr_.removeTimingForCategory(name);
}

void VZAStatistics::incrementParameterCount(const std::string& key) {
  statistics_.addValue(1, key);
}

void VZAStatistics::resetParameterCount(const std::string& key) {
  statistics_.setNumber(0, key);
}

uint64_t VZAStatistics::valueForParameter(const std::string& key) const {
  const platform::Value number = statistics_.numberForKey(key);
  // A missing entry reads as 0.
  return number.isNumber() ? static_cast<uint64_t>(number.asInteger().value_or(0)) : 0;
}

void VZAStatistics::setFlagWithParameterName(const std::string& key) {
  statistics_.setNumber(1, key);
}

void VZAStatistics::resetFlagWithParameterName(const std::string& key) {
  statistics_.removeObjectForKey(key);
}

}  // namespace tidora
