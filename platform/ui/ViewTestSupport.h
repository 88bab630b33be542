// What the view, control and gesture tests share: a fixture that gives each test a virtual clock
// and a fresh application object (so touch ignoring and the key window do not leak between
// tests), a window to put views in, and a view that logs the touches and tree changes it hears.
// Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui::testing {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::shared().reset();
    window_ = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    window_.reset();
    // Work a test left on the loop (layout passes, timers) must not run in the next test.
    RunLoop::main().runFor(60);
    Application::shared().reset();
  }

  // Runs the main loop for `seconds` of virtual time.
  void runFor(double seconds) { RunLoop::main().runFor(seconds); }

  VirtualClock& clock() const { return *clock_.operator->(); }

  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
  std::shared_ptr<Window> window_;
};

// Logs "began"/"moved"/"ended"/"cancelled" for its touches and the tree hooks it hears.
class RecordingView : public View {
 public:
  using View::View;

  void touchesBegan(const TouchSet& touches, const Event& event) override {
    log.push_back("began");
  }
  void touchesMoved(const TouchSet& touches, const Event& event) override {
    log.push_back("moved");
  }
  void touchesEnded(const TouchSet& touches, const Event& event) override {
    log.push_back("ended");
  }
  void touchesCancelled(const TouchSet& touches, const Event& event) override {
    log.push_back("cancelled");
  }
  void willMoveToSuperview(View* newSuperview) override {
    log.push_back(newSuperview ? "willMoveToSuperview" : "willMoveToSuperview(null)");
  }
  void didMoveToSuperview() override { log.push_back("didMoveToSuperview"); }
  void willMoveToWindow(Window* newWindow) override {
    log.push_back(newWindow ? "willMoveToWindow" : "willMoveToWindow(null)");
  }
  void didMoveToWindow() override { log.push_back("didMoveToWindow"); }
  void layoutSubviews() override { log.push_back("layoutSubviews"); }

  std::vector<std::string> log;
};

}  // namespace platform::ui::testing
