// Test doubles for the controller tests: controllers and a navigation delegate that write every
// life-cycle callback into one shared log, and a fixture with a virtual clock, a window of the
// 4-inch screen and a fixed device profile. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui::testing {

using Log = std::vector<std::string>;

// Logs "<name> <callback>[ animated]".
template <typename Base>
class Recording : public Base {
 public:
  template <typename... Args>
  Recording(std::string name, Log* log, Args&&... args)
      : Base(std::forward<Args>(args)...), name_(std::move(name)), log_(log) {}

  void viewDidLoad() override { write("didLoad", false); }
  void viewWillAppear(bool animated) override { write("willAppear", animated); }
  void viewDidAppear(bool animated) override { write("didAppear", animated); }
  void viewWillDisappear(bool animated) override { write("willDisappear", animated); }
  void viewDidDisappear(bool animated) override { write("didDisappear", animated); }

  const std::string& name() const { return name_; }

 private:
  void write(const std::string& what, bool animated) {
    log_->push_back(name_ + " " + what + (animated ? " animated" : ""));
  }

  std::string name_;
  Log* log_;
};

using RecordingController = Recording<ViewController>;
using RecordingNavigation = Recording<NavigationController>;

class RecordingNavigationDelegate : public NavigationControllerDelegate {
 public:
  explicit RecordingNavigationDelegate(Log* log) : log_(log) {}
  void navigationControllerWillShowViewController(NavigationController&, ViewController& shown,
                                                  bool) override {
    log_->push_back("willShow " + nameOf(shown));
  }
  void navigationControllerDidShowViewController(NavigationController&, ViewController& shown,
                                                 bool) override {
    log_->push_back("didShow " + nameOf(shown));
  }

 private:
  static std::string nameOf(ViewController& c) {
    auto* recording = dynamic_cast<RecordingController*>(&c);
    return recording ? recording->name() : "?";
  }
  Log* log_;
};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() : savedProfile_(DeviceProfile::current()) {
    useSystemVersion("7.1.2");
    window->makeKeyAndVisible();
  }
  ~ControllerTest() override { DeviceProfile::setCurrent(savedProfile_); }

  static void useSystemVersion(const std::string& version) {
    DeviceProfile profile = DeviceProfile::current();
    profile.systemVersion = version;
    DeviceProfile::setCurrent(profile);
  }

  std::shared_ptr<RecordingController> controller(const std::string& name) {
    return std::make_shared<RecordingController>(name, &log);
  }

  // Runs the main loop for `seconds` of virtual time.
  static void runFor(double seconds) { RunLoop::main().runFor(seconds); }

  // Answers the log so far and clears it.
  Log take() { return std::exchange(log, {}); }

  Log log;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect::make(0, 0, 320, 568));

 private:
  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
  DeviceProfile savedProfile_;
};

}  // namespace platform::ui::testing
