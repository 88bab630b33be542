// A named timing on the monotonic clock: how long an ad took to load, how long a landing page
// stayed open. Timings are saved with the statistics and read back in a later process, so a
// reloaded timing may carry clock values from before the device restarted; measuring then
// never goes negative. Main thread only, like the statistics that hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

class VZATiming {
 public:
  // A timing named `category` that has not started.
  static std::shared_ptr<VZATiming> create(std::string category);
  // The timing that the dictionary form `representation` describes: "category", "start", "end"
  // and, when present, "userData"; missing clock values read as 0 and the explicit-end flag is
  // off. Null when the form is of the wrong kind: not a dictionary, no string category, clock
  // values that are not numbers or user data that is not a dictionary (a saved record that
  // another program or version wrote).
  static std::shared_ptr<VZATiming> createWithDictionaryRepresentation(
      const platform::Value& representation);

  VZATiming(const VZATiming&) = delete;
  VZATiming& operator=(const VZATiming&) = delete;

  // Seconds on the process's monotonic clock (platform::Clock::monotonicNow).
  static double counter();

  const std::string& category() const { return category_; }
  double startSeconds() const { return startSeconds_; }
  double endSeconds() const { return endSeconds_; }
  void setEndSeconds(double seconds) { endSeconds_ = seconds; }
  bool explicitEnd() const { return explicitEnd_; }
  // When set, a timing started and not ended measures 0 instead of running on.
  void setExplicitEnd(bool explicitEnd) { explicitEnd_ = explicitEnd; }

  // Milliseconds between start and end (or now, for a running timing without explicit end),
  // truncated: 0 for a timing never started, ended before it started, or whose start lies
  // ahead of the clock; UINT32_MAX when past the range.
  uint32_t elapsedMilliseconds() const;
  // elapsedMilliseconds() as "%d" text (so past INT32_MAX it reads negative, as the ad server
  // has always been sent).
  std::string elapsedMillisecondsString() const;
  // A copy of the user data; an empty dictionary when there is none.
  platform::Value::Dictionary keysAndValues() const;
  // Started and not ended.
  bool isActive() const;

  // "VZATiming (0x...): " followed by the dictionary form.
  std::string description() const;
  // A new timing made from the dictionary form (so with the explicit-end flag off).
  std::shared_ptr<VZATiming> copy() const;
  // {"category", "start", "end"} and, when user data exists, "userData".
  platform::Value dictionaryRepresentation() const;

  // start = now, end = 0.
  void start();
  // end = now, only when started.
  void end();
  // start = end = 0.
  void reset();

  // The user data. A null value is ignored; a missing key reads as null.
  void setValue(const platform::Value& value, const std::string& key);
  platform::Value valueForKey(const std::string& key) const;
  void removeValueForKey(const std::string& key);

 protected:
  explicit VZATiming(std::string category) : category_(std::move(category)) {}

 private:
  const std::string category_;
  double startSeconds_ = 0;
  double endSeconds_ = 0;
  bool explicitEnd_ = false;
  std::optional<platform::Value::Dictionary> userData_;  // made on first use
};

}  // namespace tidora
