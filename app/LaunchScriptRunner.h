// Plays a launch script against the running app, or runs the app until the process is told to
// stop, and prints, with the app's clock time, each event and what the app did meanwhile: the
// root screen it shows, alerts and sheets shown and answered, toasts, sounds, local
// notifications scheduled, cancelled and shown, the icon badge, URLs it opened, its state, and
// every request with its status. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/LaunchScript.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/LocalNotification.h"

namespace tidora::app {

class LaunchScriptRunner {
 public:
  // `shownScreen` names what the key window shows; `screenshotDir` takes the screenshots ("" to
  // draw none).
  LaunchScriptRunner(platform::ui::AppDriver& driver, platform::OffsetClock& clock,
                     std::function<std::string()> shownScreen, std::filesystem::path screenshotDir);
  ~LaunchScriptRunner();
  LaunchScriptRunner(const LaunchScriptRunner&) = delete;
  LaunchScriptRunner& operator=(const LaunchScriptRunner&) = delete;

  // One line with the clock's time (or `at`). Any thread.
  void say(const std::string& what);
  void say(platform::Date at, const std::string& what);

  // Starts watching the app: call once, before the launch.
  void startWatching();
  // Plays the events in order and answers the exit code: 0 when every event was played; 1 when
  // one could not be (its reason printed on the error output), the events after it unplayed.
  // Played through, it returns once the toasts the app queued have come up (each is printed).
  // A terminate event ends the app; otherwise the app is still running afterwards. SIGINT or
  // SIGTERM meanwhile (caught only meanwhile, and taken: see StopSignals) stops the script at
  // the event under way, which a wait ends at once, and ends the app as runUntilSignal does;
  // the answer is then kExitStopped, with the signal and the place in stopSignal and stopPlace
  // for the caller's line.
  int play(const std::vector<ScriptEvent>& events);
  // The signal that stopped the last play, 0 for none, and where: "at line 2 (wait 600)".
  int stopSignal() const { return stopSignal_; }
  const std::string& stopPlace() const { return stopPlace_; }
  // Says that the app runs until it is stopped and lets it run, printing what it does, until
  // the process gets SIGINT or SIGTERM (caught from before that line on), then ends the app as
  // the system would (willTerminate). Answers that signal's number. The two signals are handled
  // this way only meanwhile: a second one while the app ends acts as before.
  int runUntilSignal();
  // Prints what changed since the last look.
  void look();

 private:
  bool playOne(const ScriptEvent& event);
  // Ends the app as the system does when the process gets `signal`, and says so.
  void endForSignal(int signal);
  // Taps `point` of the key window, or the centre of the part of `view` that shows.
  bool tap(const ScriptEvent& event);
  // Runs the app until the view `event` names shows; false, saying so, when none does in time.
  bool waitFor(const ScriptEvent& event);
  bool answer(const ScriptEvent& event);
  // Answers the composer on top (a mail composer before a message one) by the title of its
  // button.
  bool answerComposer(const ScriptEvent& event);
  bool draw(const std::string& name);

  platform::ui::AppDriver& driver_;
  platform::OffsetClock& clock_;
  std::function<std::string()> shownScreen_;
  std::filesystem::path screenshotDir_;
  std::mutex printMutex_;
  std::shared_ptr<platform::Timer> watchTimer_;

  // What the last look saw.
  std::string screen_;
  std::string state_;
  int badge_ = 0;
  size_t openedURLs_ = 0;
  size_t sounds_ = 0;
  std::vector<platform::ui::LocalNotification> scheduled_;
  // The message and mail composers on screen, by identity.
  std::vector<const void*> composers_;
  std::vector<platform::ui::LocalNotification> shown_;
  int stopSignal_ = 0;
  std::string stopPlace_;
};

}  // namespace tidora::app
