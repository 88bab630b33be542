#include "app/LaunchScriptRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"

namespace tidora::app {
namespace {

using platform::ui::Application;
using platform::ui::LocalNotification;

// An app that schedules a reminder two days ahead at launch and pings its host when it leaves.
class ReminderApp : public platform::ui::ApplicationDelegate {
 public:
  explicit ReminderApp(std::string pingUrl) : pingUrl_(std::move(pingUrl)) {}
  bool didFinishLaunchingWithOptions(const platform::ui::LaunchOptions&) override {
    LocalNotification reminder;
    reminder.alertBody = "keep it open";
    reminder.userInfo = platform::Value::Dictionary{{"type", "notify.keep_open_when_charging5Days"}};
    reminder.fireDate = platform::Date{platform::Clock::now().secondsSince1970 + 2 * 86400};
    Application::shared().scheduleLocalNotification(reminder);
    return true;
  }
  void didEnterBackground() override {
    platform::HttpClient::shared().start(platform::HttpRequest::get(pingUrl_),
                                         [this](platform::HttpResponse) { ++pings; });
  }
  int pings = 0;

 private:
  std::string pingUrl_;
};

class LaunchScriptRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/ping", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", 204);
    });
    Application::shared().reset();
    Application::shared().setDelegate(app_);
    platform::Clock::install(clock_);
  }
  void TearDown() override {
    Application::shared().reset();
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    platform::Clock::install(nullptr);
  }

  // Plays `script` on a launched app and answers the exit code, with the printed lines,
  // without their times, in `lines`.
  int play(const std::string& script, std::vector<std::string>& lines) {
    auto parsed = parseScript(script);
    const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
    ::testing::internal::CaptureStdout();
    int code = 0;
    {
      LaunchScriptRunner runner(driver_, *clock_, [] { return std::string("test screen"); }, "");
      runner.startWatching();
      driver_.launch();
      code = runner.play(events);
      runner.look();
    }
    std::istringstream out(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(out, line);) {
      // "[2026-12-12 20:47:39.7] " before each line.
      EXPECT_EQ(line.substr(0, 1), "[");
      lines.push_back(line.size() > 24 ? line.substr(24) : line);
    }
    return code;
  }

  platform::FakeServer server_;
  std::shared_ptr<ReminderApp> app_ = std::make_shared<ReminderApp>(server_.url("/ping"));
  std::shared_ptr<platform::OffsetClock> clock_ = std::make_shared<platform::OffsetClock>();
  platform::ui::AppDriver driver_;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(LaunchScriptRunnerTest, EachEventIsPrintedWithWhatTheAppDidAfterIt) {
  std::vector<std::string> lines;
  const int code = play(
      "background\nwait 0.5\nadvance 1d\nadvance 2d\nnotification open\nterminate\n", lines);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(app_->pings, 1);
  EXPECT_TRUE(contains(lines, "request GET " + server_.url("/ping") + " -> 204"));

  // The order of what the app did around the events (the request's line comes whenever the
  // network thread ends it, so it is left out).
  std::vector<std::string> story;
  for (const auto& line : lines) {
    if (!line.starts_with("request ")) story.push_back(line);
  }
  ASSERT_GE(story.size(), 3u);
  const std::vector<std::string> expected = {
      "the app is active",
      "the window shows the test screen",
      "local notification scheduled for " + story[2].substr(33),
      "> background",
      "the app is in the background",
      "> wait 0.5",
      "> advance 1d",
      "> advance 2d",
      "local notification shown: \"keep it open\" (notify.keep_open_when_charging5Days)",
      "> notification open",
      "the app is active",
      "> terminate",
      "the app is not running",
  };
  EXPECT_EQ(story, expected);
  EXPECT_TRUE(story[2].ends_with(": \"keep it open\" (notify.keep_open_when_charging5Days)"));
}

TEST_F(LaunchScriptRunnerTest, AnEventThatCannotBePlayedStopsTheScriptThere) {
  for (const char* script : {"notification open\nbackground\n", "tap tag 3\nbackground\n"}) {
    SCOPED_TRACE(script);
    SetUp();
    std::vector<std::string> lines;
    EXPECT_EQ(play(script, lines), 1);
    EXPECT_FALSE(contains(lines, "> background"));
    EXPECT_EQ(Application::shared().applicationState(), platform::ui::ApplicationState::Active);
    TearDown();
  }
}

}  // namespace
}  // namespace tidora::app
