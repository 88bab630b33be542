// What the tests of the main screens' shared widgets share: a sandbox in a temporary folder, a
// virtual clock, a fresh application (for trips to the background), default hooks, and the
// checks of which bundle image a view shows. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora::testing {

class MainWidgetTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1700000000.0;

  void SetUp() override {
    platform::ui::Application::shared().reset();
    MainScreenHooks::reset();
  }

  void TearDown() override {
    // Lets the animations of the test end, so that nothing of it fires during the next one.
    platform::RunLoop::main().runUntil([] { return platform::RunLoop::main().pendingCount() == 0; },
                                       60);
    MainScreenHooks::reset();
    platform::ui::Application::shared().reset();
  }

  // Seconds since the test started.
  double elapsed() const { return clock_.elapsed(); }
  // Runs the main loop until `seconds` after the test's start.
  void runTo(double seconds) { platform::RunLoop::main().runFor(seconds - elapsed()); }

  platform::testing::ScopedSandbox home_;
  platform::testing::ScopedVirtualClock clock_{kStart};
};

// Whether `image` is the bundle image `name` (or its placeholder when the bundle has none).
inline bool isImage(const std::shared_ptr<platform::ui::Image>& image, const std::string& name) {
  if (!image) return false;
  if (image->isMissing()) return image->missingName() == name;
  return image == platform::ui::Image::named(name);
}

}  // namespace tidora::testing
