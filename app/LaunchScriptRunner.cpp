#include "app/LaunchScriptRunner.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;
using platform::ui::Application;
using platform::ui::ApplicationState;
using platform::ui::LocalNotification;

// How often the app is looked at between events, in real time.
constexpr double kLookInterval = 0.1;
// How long a background fetch may take before the system gives up on it.
constexpr double kFetchLimitSeconds = 30;

// The local time of `date`, to the tenth of a second.
std::string clockText(platform::Date date) {
  const double seconds = date.secondsSince1970;
  const auto whole = static_cast<time_t>(std::floor(seconds));
  std::tm local{};
  localtime_r(&whole, &local);
  const int tenth = std::min(9, static_cast<int>((seconds - std::floor(seconds)) * 10));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     tenth);
}

const char* stateName(ApplicationState state) {
  switch (state) {
    case ApplicationState::Active:
      return "active";
    case ApplicationState::Inactive:
      return "inactive";
    case ApplicationState::Background:
      return "in the background";
  }
  return "?";
}

std::string describe(const LocalNotification& notification) {
  std::string text = fmt::format("\"{}\"", notification.alertBody);
  if (const auto type = notification.userInfo["type"].asString()) {
    text += fmt::format(" ({})", *type);
  }
  return text;
}

const char* fetchResultName(platform::ui::BackgroundFetchResult result) {
  switch (result) {
    case platform::ui::BackgroundFetchResult::NewData:
      return "new data";
    case platform::ui::BackgroundFetchResult::NoData:
      return "no data";
    case platform::ui::BackgroundFetchResult::Failed:
      return "failed";
  }
  return "?";
}

}  // namespace

LaunchScriptRunner::LaunchScriptRunner(platform::ui::AppDriver& driver,
                                       platform::OffsetClock& clock,
                                       std::function<std::string()> shownScreen,
                                       std::filesystem::path screenshotDir)
    : driver_(driver),
      clock_(clock),
      shownScreen_(std::move(shownScreen)),
      screenshotDir_(std::move(screenshotDir)) {}

LaunchScriptRunner::~LaunchScriptRunner() {
  platform::HttpClient::setRequestObserver(nullptr);
  if (watchTimer_) watchTimer_->invalidate();
}

void LaunchScriptRunner::say(const std::string& what) {
  std::lock_guard lock(printMutex_);
  fmt::print("[{}] {}\n", clockText(platform::Clock::now()), what);
  std::fflush(stdout);
}

void LaunchScriptRunner::startWatching() {
  platform::HttpClient::setRequestObserver(
      [this](const std::string& method, const std::string& url,
             const platform::HttpResponse& response) {
        if (response.ok()) {
          say(fmt::format("request {} {} -> {}", method, url, response.statusCode));
        } else {
          say(fmt::format("request {} {} -> failed ({})", method, url, response.errorMessage));
        }
      });
  watchTimer_ = platform::Timer::scheduled(kLookInterval, true, [this] { look(); });
}

void LaunchScriptRunner::look() {
  Application& app = Application::shared();
  const std::string state = app.isRunning() ? stateName(app.applicationState()) : "not running";
  if (state != state_) {
    state_ = state;
    say("the app is " + state);
  }
  const std::string screen = app.isRunning() && shownScreen_ ? shownScreen_() : "";
  if (!screen.empty() && screen != screen_) say("the window shows the " + screen);
  screen_ = screen;

  const std::vector<LocalNotification> scheduled = app.scheduledLocalNotifications();
  for (const LocalNotification& n : scheduled) {
    if (std::find(scheduled_.begin(), scheduled_.end(), n) != scheduled_.end()) continue;
    say(fmt::format("local notification scheduled for {}: {}",
                    n.fireDate ? clockText(*n.fireDate) : "no date", describe(n)));
  }
  const std::vector<LocalNotification>& shown = app.shownLocalNotifications();
  for (const LocalNotification& n : shown) {
    if (std::find(shown_.begin(), shown_.end(), n) == shown_.end()) {
      say("local notification shown: " + describe(n));
    }
  }
  for (const LocalNotification& n : scheduled_) {
    const bool stays = std::find(scheduled.begin(), scheduled.end(), n) != scheduled.end();
    const bool cameDue = std::find(shown.begin(), shown.end(), n) != shown.end() ||
                         (n.fireDate && n.fireDate->secondsSince1970 <= clock_.seconds());
    if (!stays && !cameDue) say("local notification cancelled: " + describe(n));
  }
  scheduled_ = scheduled;
  shown_ = shown;

  if (app.applicationIconBadgeNumber() != badge_) {
    badge_ = app.applicationIconBadgeNumber();
    say(fmt::format("the icon's badge: {}", badge_));
  }
  const std::vector<std::string>& opened = app.openedURLs();
  for (size_t i = std::min(openedURLs_, opened.size()); i < opened.size(); ++i) {
    say("opened " + opened[i]);
  }
  openedURLs_ = opened.size();
}

bool LaunchScriptRunner::draw(const std::string& name) {
  if (screenshotDir_.empty()) {
    say("not drawn: no --screenshot folder");
    return true;
  }
  const auto window = platform::ui::Window::keyWindow();
  if (!window) {
    fmt::print(stderr, "tidora: no window to draw for {}\n", name);
    return false;
  }
  const auto path = screenshotDir_ / (name + ".png");
  std::string error;
  if (!platform::ui::Renderer::renderToPng(*window, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    fmt::print(stderr, "tidora: {} cannot be written: {}\n", path.string(), error);
    return false;
  }
  say("drawn to " + path.string());
  return true;
}

bool LaunchScriptRunner::playOne(const ScriptEvent& event) {
  const auto ignored = [this] {
    say(fmt::format("ignored: the app is {}", state_));
    return true;
  };
  switch (event.kind) {
    case Kind::TapTag:
    case Kind::TapText:
    case Kind::TapPoint:
    case Kind::Answer:
      fmt::print(stderr, "tidora: line {}: taps and answers are not played yet\n", event.line);
      return false;
    case Kind::OpenURL:
      if (!driver_.openURL(event.text)) say("the app did not take the URL");
      return true;
    case Kind::ResignActive:
      return driver_.resignActive() || ignored();
    case Kind::BecomeActive:
      return driver_.becomeActive() || ignored();
    case Kind::Background:
      return driver_.enterBackground() || ignored();
    case Kind::Foreground:
      return driver_.enterForeground() || ignored();
    case Kind::Fetch: {
      if (!Application::shared().isRunning() ||
          Application::shared().applicationState() != ApplicationState::Background) {
        return ignored();
      }
      const auto result = driver_.backgroundFetch(kFetchLimitSeconds);
      say(result ? fmt::format("the fetch ended: {}", fetchResultName(*result))
                 : "no fetch: the app asks for none, or it did not end in time");
      return true;
    }
    case Kind::ReceivePush:
      driver_.receiveRemoteNotification(event.payload);
      return true;
    case Kind::OpenPush:
      driver_.tapRemoteNotification(event.payload);
      return true;
    case Kind::OpenNotification: {
      const auto& shown = Application::shared().shownLocalNotifications();
      if (shown.empty()) {
        fmt::print(stderr, "tidora: line {}: no local notification is shown\n", event.line);
        return false;
      }
      driver_.tapLocalNotification(shown.back());
      return true;
    }
    case Kind::MemoryWarning:
      driver_.receiveMemoryWarning();
      return true;
    case Kind::Wait:
      platform::RunLoop::main().runFor(event.seconds);
      return true;
    case Kind::Advance:
      driver_.advanceClock(clock_, event.seconds);
      return true;
    case Kind::Screenshot:
      look();
      return draw(event.text);
    case Kind::Terminate:
      return driver_.terminate() || ignored();
  }
  return false;
}

int LaunchScriptRunner::play(const std::vector<ScriptEvent>& events) {
  for (const ScriptEvent& event : events) {
    look();
    say("> " + event.source);
    if (!playOne(event)) return 1;
    look();
  }
  return 0;
}

}  // namespace tidora::app
