// What the application tests share: a fixture that gives each test a fresh application object
// under a virtual clock, and a delegate that writes every call, with the state it saw, into one
// log together with the application notifications posted on the default centre, so that a test
// can read their interleaving. Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"

namespace platform::ui::testing {

inline const char* stateName(ApplicationState state) {
  switch (state) {
    case ApplicationState::Active:
      return "active";
    case ApplicationState::Inactive:
      return "inactive";
    case ApplicationState::Background:
      return "background";
  }
  return "?";
}

class RecordingDelegate : public ApplicationDelegate {
 public:
  explicit RecordingDelegate(std::vector<std::string>& log) : log_(log) {}

  bool didFinishLaunchingWithOptions(const LaunchOptions& options) override {
    std::string entry = "didFinishLaunching";
    if (options.url) entry += " url=" + *options.url;
    if (options.localNotification) entry += " local=" + options.localNotification->alertBody;
    if (options.remoteNotification) entry += " remote";
    record(entry);
    return acceptLaunch;
  }
  bool openURL(const std::string& url, const std::string& sourceApplication,
               const Value& annotation) override {
    record("openURL " + url + (sourceApplication.empty() ? "" : " from " + sourceApplication));
    return acceptURL;
  }
  void didBecomeActive() override { record("didBecomeActive"); }
  void willResignActive() override { record("willResignActive"); }
  void didEnterBackground() override { record("didEnterBackground"); }
  void willEnterForeground() override { record("willEnterForeground"); }
  void willTerminate() override { record("willTerminate"); }
  void didReceiveMemoryWarning() override { record("didReceiveMemoryWarning"); }
  void performFetch(std::function<void(BackgroundFetchResult)> completion) override {
    record("performFetch");
    if (fetch) fetch(std::move(completion));
  }
  void didReceiveLocalNotification(const LocalNotification& notification) override {
    record("didReceiveLocalNotification " + notification.alertBody);
  }
  void didReceiveRemoteNotification(const Value& payload) override {
    record("didReceiveRemoteNotification " + payload["i"].asString().value_or(""));
  }
  void didRegisterForRemoteNotifications(const Data& deviceToken) override {
    record("didRegister " + std::to_string(deviceToken.size()) + " bytes");
  }
  void didFailToRegisterForRemoteNotifications(const std::string& error) override {
    record("didFailToRegister " + error);
  }

  bool acceptLaunch = true;
  bool acceptURL = true;
  // What performFetch does with its completion; empty: never completes.
  std::function<void(std::function<void(BackgroundFetchResult)>)> fetch;

 private:
  void record(const std::string& entry) {
    log_.push_back(entry + "@" + stateName(Application::shared().applicationState()));
  }

  std::vector<std::string>& log_;
};

// "UIApplicationDidBecomeActiveNotification" -> "N:DidBecomeActive@active" (with the state the
// observer sees).
inline std::string shortName(const std::string& name) {
  std::string core = name;
  const std::string prefix = "UIApplication";
  const std::string suffix = "Notification";
  if (core.rfind(prefix, 0) == 0) core.erase(0, prefix.size());
  if (core.size() > suffix.size() && core.ends_with(suffix))
    core.resize(core.size() - suffix.size());
  return "N:" + core + "@" + stateName(Application::shared().applicationState());
}

// A fresh application object with a recording delegate, a virtual clock at a fixed date, and
// observers that log the application notifications into the same log.
class ApplicationTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1717236000.0;  // 2024-06-01 10:00:00 UTC

  void SetUp() override {
    Application::shared().reset();
    Application::shared().setDelegate(delegate_);
    for (const char* name :
         {kApplicationDidFinishLaunchingNotification, kApplicationWillResignActiveNotification,
          kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
          kApplicationDidBecomeActiveNotification, kApplicationWillTerminateNotification,
          kApplicationDidReceiveMemoryWarningNotification}) {
      observers_.push_back(NotificationCenter::defaultCenter().addObserver(
          name, &Application::shared(),
          [this](const Notification& n) { log_.push_back(shortName(n.name)); }));
    }
  }

  void TearDown() override {
    observers_.clear();
    Application::shared().reset();
    // Runs what the test left due, so that nothing of it reaches the next test's clock.
    RunLoop::main().runUntil([] { return false; }, 0);
  }

  Application& app() { return Application::shared(); }
  double now() const { return clock_->seconds(); }
  // The log since the last call.
  std::vector<std::string> takeLog() { return std::exchange(log_, {}); }

  const platform::testing::ScopedVirtualClock clock_{kStart};
  std::vector<std::string> log_;
  const std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>(log_);
  std::vector<ObserverToken> observers_;
};

}  // namespace platform::ui::testing
