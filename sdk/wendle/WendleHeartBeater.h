// A repeating timer on the main run loop that posts "WendleHeartBeatNotification" (no object)
// on the default notification centre at every beat. The SDK starts one beating every second at
// its start and keeps it for the life of the process.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"

namespace tidora {

class WendleHeartBeater {
 public:
  static constexpr const char* kHeartBeatNotification = "WendleHeartBeatNotification";

  // The beater, made and started with `intervalSeconds` by the first call; later calls answer
  // it unchanged, its interval too. Any thread (the beats come on the main loop).
  static WendleHeartBeater& createAndStartInstance(double intervalSeconds);
  // The beater once made; null before. Any thread.
  static WendleHeartBeater* instance();

  WendleHeartBeater(const WendleHeartBeater&) = delete;
  WendleHeartBeater& operator=(const WendleHeartBeater&) = delete;
  ~WendleHeartBeater();

  // Schedules the repeating timer.
  void start(double intervalSeconds);
  // Posts the notification.
  void heartBeat();
  double interval() const { return interval_; }

 private:
  WendleHeartBeater() = default;

  std::shared_ptr<platform::Timer> timer_;
  double interval_ = 0;
};

}  // namespace tidora
