// What the animation tests share: a virtual clock installed for one test, stepping of the main run
// loop to a moment counted from the test's start, and a delegate that writes down what it hears
// and when. Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/LayerAnimation.h"

namespace platform::ui::testing {

class AnimationClockTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1700000000.0;

  void TearDown() override {
    // Lets finite animations end so that nothing of this test fires during the next one.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 3600);
  }

  // Seconds since the test started.
  double elapsed() const { return clock_.elapsed(); }
  // Runs the main loop until `seconds` after the test's start (items due then included).
  void runTo(double seconds) { RunLoop::main().runFor(seconds - elapsed()); }
  // Runs what is due now, without moving the clock.
  void runDue() {
    RunLoop::main().runUntil([] { return false; }, 0);
  }

  platform::testing::ScopedVirtualClock clock_{kStart};
};

// Writes down each call with the test time it came at (seconds since the clock's start).
class RecordingLayerDelegate : public LayerAnimationDelegate {
 public:
  struct Event {
    std::string what;  // "start", "stop finished", "stop cut"
    double at;
  };

  explicit RecordingLayerDelegate(const platform::testing::ScopedVirtualClock& clock)
      : clock_(clock) {}

  void animationDidStart(LayerAnimation&) override { events.push_back({"start", now()}); }
  void animationDidStop(LayerAnimation&, bool finished) override {
    events.push_back({finished ? "stop finished" : "stop cut", now()});
  }

  std::vector<Event> events;

 private:
  double now() const { return clock_.elapsed(); }
  const platform::testing::ScopedVirtualClock& clock_;
};

}  // namespace platform::ui::testing
