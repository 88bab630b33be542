/*
 * Keeps the process-wide statistics that go out with ad requests: a session id, a sequence number,
 * counters and timings, gathered by parameters() into one dictionary. sharedInstance() makes the
 * object on first use; releaseSharedStatistics() destroys it, so the next use starts a new
 * session. The sequence number is guarded by a mutex of its own, while counters and timings live
 * behind statistics() and timingMgr().
 */
#include "sdk/ads/VZASharedStatistics.h"

#include <cstdlib>

#include "platform/foundation/Strings.h"

namespace tidora {

namespace {

// Kept to the end of the process and never destroyed there: static destruction would reach
// the user defaults and the notification centre after they are gone. Its records are saved
// when the application is about to terminate.
VZASharedStatistics*& sharedStatisticsSlot() {
  static VZASharedStatistics* shared = nullptr;
  return shared;
}

}  // namespace

VZASharedStatistics::VZASharedStatistics() {
  statistics().setTransientStats(sessionStatsNames());
  statistics().setIdentifier("shared");
  timingMgr().setTransientTimings(sessionTimingNames());
  timingMgr().setIdentifier("shared");

  seedRandomIfNecessary();
  sessionId_ = randomUInt64();
  seqNum_ = 0;

  // Starts at -1, so that adding the first 1 brings the count to 0.
  statistics().setNumber(-1, "preqs");
  statistics().setNumber(0, "oar");
  statistics().setNumber(0, "bas_off");
  statistics().setNumber(0, "bas_on");
}

VZASharedStatistics& VZASharedStatistics::sharedInstance() {
  VZASharedStatistics*& shared = sharedStatisticsSlot();
  if (!shared) shared = new VZASharedStatistics();
  return *shared;
}

// References handed out by sharedInstance() dangle after this. With no instance yet, deleting null
// does nothing.
void VZASharedStatistics::releaseSharedStatistics() {
  delete sharedStatisticsSlot();
  sharedStatisticsSlot() = nullptr;
}

void VZASharedStatistics::seedRandomIfNecessary() {
  // A function-local static is initialised once per process, so an instance made after a release
  // does not seed again.
  static const bool seeded = [] {
    ::srandom(platform::stableHash32(platform::uuidString()));
    return true;
  }();
  (void)seeded;
}

// Not a plain getter: a call uses up a sequence number and removes the timings it reports, "ptime"
// excepted.
std::optional<platform::Value::Dictionary> VZASharedStatistics::parameters() {
  platform::Value::Dictionary parameters;
  parameters["session_id"] = sessionIdAsString();
  parameters["seq_num"] = incrementAndReturnSequenceNumberAsString();

  for (const std::string& name : allTimingNamesList()) {
    const auto timing = timingNamed(name);
    if (!timing) continue;
    parameters[name] = timing->elapsedMillisecondsString();
    for (auto& [key, value] : timing->keysAndValues()) parameters[key] = value;
    // "ptime" runs for the whole process; any other timing is reported once.
    if (name != "ptime") removeTimingNamed(name);
  }

  for (const std::string& name : allCounterNamesList()) {
    const platform::Value number = statistics().numberForKey(name);
    if (number.isNull()) continue;
    const auto value = static_cast<int32_t>(number.asInteger().value_or(0));
    // Zero counters are left out, but "preqs" is sent even at 0: "oar" at 0 is dropped, at 2 it is
    // sent.
    if (name == "preqs" || value != 0) parameters[name] = number;
  }
  return parameters;
}

void VZASharedStatistics::synchronize() {
  statistics().synchronize();
  timingMgr().synchronize();
}

int VZASharedStatistics::adRequestCount() {
  return static_cast<int32_t>(statistics().numberForKey("preqs").asInteger().value_or(0));
}

void VZASharedStatistics::setAdRequestCount(int count) {
  statistics().setNumber(count, "preqs");
}

int VZASharedStatistics::incrementAdRequestCount() {
  return statistics().addValue(1, "preqs");
}

std::string VZASharedStatistics::sessionIdAsString() const {
  return std::to_string(sessionId_);
}

uint64_t VZASharedStatistics::seqNum() const {
  std::lock_guard lock(seqNumMutex_);
  return seqNum_;
}

void VZASharedStatistics::setSeqNum(uint64_t seqNum) {
  std::lock_guard lock(seqNumMutex_);
  seqNum_ = seqNum;
}

std::string VZASharedStatistics::incrementAndReturnSequenceNumberAsString() {
  std::lock_guard lock(seqNumMutex_);
  // Increments and reads under one lock, so two threads cannot get the same number. From 0 the
  // first result is "1".
  return std::to_string(++seqNum_);
}

}  // namespace tidora
