/*
 * Plays parsed events in order against the running app and prints a timed line for each thing the
 * app is seen to do. There are two sources of lines: observers set by startWatching tell of
 * requests, dialogs and toasts as they happen, while look compares the app with what it saw last
 * time and tells the difference. play looks before and after each event, and a timer looks in
 * between while the run loop turns. Both sources end in say, which masks secrets and keeps lines
 * whole. A step that cannot be done prints its reason to stderr and returns false, which ends play
 * as failed; a stop signal instead ends the app through endForSignal.
 */
#include "app/LaunchScriptRunner.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/ExitCodes.h"
#include "app/ShownToasts.h"
#include "app/StopSignals.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/kAppToastView.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;
using platform::ui::Application;
using platform::ui::ApplicationState;
using platform::ui::LocalNotification;
using platform::ui::PresentedDialog;

// How often the app is looked at between events, in real time.
constexpr double kLookInterval = 0.1;
// How long a background fetch may take before the system gives up on it.
constexpr double kFetchLimitSeconds = 30;

// The local time of `date`, to the tenth of a second.
std::string clockText(platform::Date date) {
  const double seconds = date.secondsSince1970;
  // Rounded down, not towards zero, so that a time before 1970 still has a tenth from 0 to 9: -0.5
  // becomes second -1 and tenth 5.
  const auto whole = static_cast<time_t>(std::floor(seconds));
  std::tm local{};
  localtime_r(&whole, &local);
  // The tenth is cut, not rounded: 12.97 shows as 12.9, so a line is never stamped later than its
  // time. The upper bound keeps it to one digit.
  const int tenth = std::min(9, static_cast<int>((seconds - std::floor(seconds)) * 10));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     tenth);
}

// The words complete "the app is ...", both in look and in the message for an ignored event. The
// "?" is reached only by a value outside the enum.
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
  // The type is added only when the user info has it as a string, as in "Hello" (chat).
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

std::string quoted(const std::string& text) {
  return fmt::format("\"{}\"", text);
}

// An index without a title is shown as the number itself, so the line still tells which button was
// meant.
std::string buttonTitle(const PresentedDialog& dialog, int buttonIndex) {
  return quoted(dialog.buttonTitleAtIndex(buttonIndex).value_or(std::to_string(buttonIndex)));
}

void sayDialog(LaunchScriptRunner& runner, const PresentedDialog& dialog,
               platform::ui::DialogEvent event, int buttonIndex) {
  using platform::ui::DialogEvent;
  // Starts with the kind of dialog and adds its title only if it has one, so that an untitled
  // sheet does not show empty quotes. Shown uses the fuller description instead, and the button
  // index matters only for Answered and Dismissed.
  std::string title = dialogName(dialog);
  if (!dialog.title().empty()) title += " " + quoted(dialog.title());
  switch (event) {
    case DialogEvent::Shown:
      runner.say(describeDialog(dialog) + " shown");
      return;
    case DialogEvent::Answered:
      runner.say(fmt::format("{} answered {}", title, buttonTitle(dialog, buttonIndex)));
      return;
    case DialogEvent::Cancelled:
      runner.say(title + " cancelled by the system");
      return;
    case DialogEvent::Dismissed:
      runner.say(
          fmt::format("{} taken away by the app ({})", title, buttonTitle(dialog, buttonIndex)));
      return;
  }
}

std::string describe(const platform::ui::SoundEvent& sound) {
  using Kind = platform::ui::SoundEvent::Kind;
  switch (sound.kind) {
    case Kind::SystemSound:
      // A system sound without a file can be named only by its id.
      return sound.file.empty() ? fmt::format("system sound {} played", sound.soundId)
                                : fmt::format("sound {} played", sound.file);
    case Kind::Vibration:
      return "the phone vibrates";
    case Kind::PlayerStarted:
      return fmt::format("audio {} starts playing", sound.file);
    case Kind::PlayerPaused:
      return fmt::format("audio {} paused", sound.file);
    case Kind::PlayerStopped:
      return fmt::format("audio {} stopped", sound.file);
    case Kind::PlayerFinished:
      return fmt::format("audio {} played to its end", sound.file);
  }
  return "?";
}

}  // namespace

// Both of the last two arguments may be empty: without shownScreen, look tells no screen names,
// and without a folder, draw says so and draws nothing.
LaunchScriptRunner::LaunchScriptRunner(platform::ui::AppDriver& driver,
                                       platform::OffsetClock& clock,
                                       std::function<std::string()> shownScreen,
                                       std::filesystem::path screenshotDir)
    : driver_(driver),
      clock_(clock),
      shownScreen_(std::move(shownScreen)),
      screenshotDir_(std::move(screenshotDir)) {}

// The observers and the timer's callback hold `this`, so they must be gone before the object is;
// otherwise the next request, dialog, toast or tick would call into a destroyed runner. The timer
// is null if startWatching never ran.
LaunchScriptRunner::~LaunchScriptRunner() {
  platform::HttpClient::setRequestObserver(nullptr);
  PresentedDialog::setObserver(nullptr);
  kAppToastView::setShownObserver(nullptr);
  if (watchTimer_) watchTimer_->invalidate();
}

void LaunchScriptRunner::say(const std::string& what) {
  say(platform::Clock::now(), what);
}

// Takes the time from the caller, for things that happened before they are told, such as the
// sounds in look.
void LaunchScriptRunner::say(platform::Date at, const std::string& what) {
  // Keeps a line and its flush together when say is called from more than one thread.
  std::lock_guard lock(printMutex_);
  platform::print("[{}] {}\n", clockText(at), platform::maskSecrets(what));
  // When stdout is a pipe or a file it is buffered in blocks; the flush lets a reader see each
  // line as it happens.
  std::fflush(stdout);
}

// Comes before play if the run is to tell of requests, dialogs and toasts: without it only what
// look compares is told, and only around each event.
void LaunchScriptRunner::startWatching() {
  platform::HttpClient::setRequestObserver([this](const std::string& method, const std::string& url,
                                                  const platform::HttpResponse& response) {
    // A service's address carries its token and open id in the query.
    if (response.ok()) {
      say(platform::maskSecrets(
          fmt::format("request {} {} -> {}", method, url, response.statusCode)));
    } else {
      say(platform::maskSecrets(
          fmt::format("request {} {} -> failed ({})", method, url, response.errorMessage)));
    }
  });
  PresentedDialog::setObserver(
      [this](const PresentedDialog& dialog, platform::ui::DialogEvent event, int buttonIndex) {
        sayDialog(*this, dialog, event, buttonIndex);
      });
  kAppToastView::setShownObserver([this](const std::string& text) { say(toastLine(text)); });
  // Only the sounds of this run.
  sounds_ = platform::ui::SoundSink::shared().log().size();
  // A repeating timer, so that changes during a long wait are told when they come and not only
  // after the event.
  watchTimer_ = platform::Timer::scheduled(kLookInterval, true, [this] { look(); });
}

// Each part follows one pattern: read the app's present value, tell what differs from the member
// kept from the last look, then store the present value. A change that comes and goes between two
// looks is not told.
void LaunchScriptRunner::look() {
  Application& app = Application::shared();
  const std::string state = app.isRunning() ? stateName(app.applicationState()) : "not running";
  if (state != state_) {
    state_ = state;
    say("the app is " + state);
  }
  // The screen is asked for only while the app runs.
  const std::string screen = app.isRunning() && shownScreen_ ? shownScreen_() : "";
  if (!screen.empty() && screen != screen_) say("the window shows the " + screen);
  // Stored even when empty, so that a screen that went away and came back is told again.
  screen_ = screen;

  // Addresses of both kinds of composer, kept only to be compared and never followed. The list is
  // replaced by those visible now, so a closed composer drops out of it.
  std::vector<const void*> composers;
  for (const auto& composer : platform::ui::MessageComposeViewController::visibleComposers()) {
    composers.push_back(composer.get());
    if (std::find(composers_.begin(), composers_.end(), composer.get()) == composers_.end()) {
      say("message composer shown: " + quoted(composer->body()));
    }
  }
  for (const auto& composer : platform::ui::MailComposeViewController::visibleComposers()) {
    composers.push_back(composer.get());
    if (std::find(composers_.begin(), composers_.end(), composer.get()) == composers_.end()) {
      say("mail composer shown: " + quoted(composer->subject()));
    }
  }
  composers_ = std::move(composers);

  const std::vector<LocalNotification> scheduled = app.scheduledLocalNotifications();
  for (const LocalNotification& n : scheduled) {
    // Notifications are compared by value, so one that was already scheduled at the last look is
    // not told twice.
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
  // Goes through the old list for those no longer scheduled. One that is now shown, or whose time
  // has come, left by itself; any other was cancelled. With a fire date of 1000, one that is gone
  // at clock 990 is told as cancelled, at 1000 it is not.
  for (const LocalNotification& n : scheduled_) {
    const bool stays = std::find(scheduled.begin(), scheduled.end(), n) != scheduled.end();
    const bool cameDue = std::find(shown.begin(), shown.end(), n) != shown.end() ||
                         (n.fireDate && n.fireDate->secondsSince1970 <= clock_.seconds());
    if (!stays && !cameDue) say("local notification cancelled: " + describe(n));
  }
  // Stored only after all three loops, since they need the old lists beside the new ones.
  scheduled_ = scheduled;
  shown_ = shown;

  if (app.applicationIconBadgeNumber() != badge_) {
    badge_ = app.applicationIconBadgeNumber();
    say(fmt::format("the icon's badge: {}", badge_));
  }
  const std::vector<std::string>& opened = app.openedURLs();
  // Starts at the count already told: after 3 told and with 5 in the list, entries 3 and 4 are
  // new. If the list has become shorter, min puts the start at its end and nothing is told.
  for (size_t i = std::min(openedURLs_, opened.size()); i < opened.size(); ++i) {
    say("opened " + opened[i]);
  }
  openedURLs_ = opened.size();

  const std::vector<platform::ui::SoundEvent> sounds = platform::ui::SoundSink::shared().log();
  for (size_t i = std::min(sounds_, sounds.size()); i < sounds.size(); ++i) {
    // A sound keeps the time at which it was played, which may be up to a look earlier than now.
    say(sounds[i].at, describe(sounds[i]));
  }
  sounds_ = sounds.size();
}

bool LaunchScriptRunner::draw(const std::string& name) {
  // A missing folder is no failure, so a script with screenshots can also run without one. A
  // missing window or a file that cannot be written returns false and ends the script.
  if (screenshotDir_.empty()) {
    say("not drawn: no --screenshot folder");
    return true;
  }
  const auto window = platform::ui::Window::keyWindow();
  if (!window) {
    platform::print(stderr, "tidora: no window to draw for {}\n", name);
    return false;
  }
  const auto path = screenshotDir_ / (name + ".png");
  std::string error;
  if (!platform::ui::Renderer::renderToPng(*window, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    platform::print(stderr, "tidora: {} cannot be written: {}\n", path.string(), error);
    return false;
  }
  say("drawn to " + path.string());
  return true;
}

// True lets the script go on, false ends it as failed. An event that the app's state does not
// allow is told as ignored and still answers true, so only steps that name something not there, or
// a drawing that fails, stop the run.
bool LaunchScriptRunner::playOne(const ScriptEvent& event) {
  // Always returns true, so "driver call || ignored()" is true either way and prints only when the
  // driver refused. state_ is fresh, because play looks just before each event.
  const auto ignored = [this] {
    say(fmt::format("ignored: the app is {}", state_));
    return true;
  };
  switch (event.kind) {
    case Kind::TapTag:
    case Kind::TapText:
    case Kind::TapPoint:
      return tap(event);
    case Kind::Answer:
      return answer(event);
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
      // Checked here because a fetch belongs to an app in the background; in any other state it is
      // told as ignored and the driver is not asked.
      if (!Application::shared().isRunning() ||
          Application::shared().applicationState() != ApplicationState::Background) {
        return ignored();
      }
      const auto result = driver_.backgroundFetch(kFetchLimitSeconds);
      // An empty result covers two cases that cannot be told apart here, hence the double wording.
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
      // back() needs an element, and a script that opens a notification which never came has gone
      // wrong, so this fails instead of being ignored.
      if (shown.empty()) {
        platform::print(stderr, "tidora: line {}: no local notification is shown\n", event.line);
        return false;
      }
      driver_.tapLocalNotification(shown.back());
      return true;
    }
    case Kind::MemoryWarning:
      driver_.receiveMemoryWarning();
      return true;
    case Kind::Wait:
      // The condition cuts the wait short on a stop signal. The answer is true all the same, since
      // play checks for the signal itself.
      platform::RunLoop::main().runUntil([] { return StopSignals::caught() != 0; }, event.seconds);
      return true;
    case Kind::WaitForTag:
    case Kind::WaitForText:
      return waitFor(event);
    case Kind::Advance:
      // Moves the same clock that look reads, so notifications that come due in the jump are not
      // taken for cancelled.
      driver_.advanceClock(clock_, event.seconds);
      return true;
    case Kind::Screenshot:
      // Tells what has changed before the line about the drawing, so that the output explains the
      // picture.
      look();
      return draw(event.text);
    case Kind::Terminate:
      return driver_.terminate() || ignored();
    case Kind::Language:
      // Set before the app started (runScript); the line says which texts the run shows.
      say(fmt::format("the texts are in {}", platform::Bundle::language()));
      return true;
  }
  return false;
}

// Every tap ends as a point: a tag or a text is first looked up among the shown views and replaced
// by the centre of its rectangle. From there the touch takes the same path as "tap at".
bool LaunchScriptRunner::tap(const ScriptEvent& event) {
  const auto fail = [&event](const std::string& why) {
    platform::print(stderr, "tidora: line {}: {}\n", event.line, why);
    return false;
  };
  const auto window = platform::ui::Window::keyWindow();
  if (!window || window->isHidden()) return fail("no window is shown to tap");
  // Layout that is still pending would leave old frames, and both the centre and the hit test
  // below depend on them.
  window->layoutIfNeeded();

  platform::ui::Point point{event.x, event.y};
  if (event.kind != Kind::TapPoint) {
    const auto view = event.kind == Kind::TapTag ? shownViewWithTag(*window, event.tag)
                                                 : shownViewWithText(*window, event.text);
    if (!view) {
      return fail(event.kind == Kind::TapTag
                      ? fmt::format("no view with tag {} shows", event.tag)
                      : fmt::format("no shown view has the text \"{}\"", event.text));
    }
    point = shownRect(*view, *window)->center();
  }
  // The view hit may be another than the one named, for instance one lying over its centre; the
  // line tells the one that gets the touch.
  const auto hit = window->hitTest(point);
  if (!hit) return fail(fmt::format("no view shows at ({:g}, {:g})", point.x, point.y));
  // Put into words before the tap, since the tap may change or remove the view.
  const std::string touched =
      fmt::format("the {} at ({:g}, {:g})", describeView(*hit), point.x, point.y);
  // The app has chosen to take no touches, so the tap is told and the script goes on. Use "wait
  // for" first when the touch must count.
  if (Application::shared().isIgnoringInteractionEvents()) {
    say("the touch on " + touched + " is ignored: the app takes no touches now");
    return true;
  }
  say("touched " + touched);
  if (!tapAt(*window, point)) {
    // A view that stops the app taking touches as the finger comes down (a row that acts a
    // moment later) has the lift cancelled, as a phone would: the touch still did its work.
    if (!Application::shared().isIgnoringInteractionEvents()) {
      return fail("the window took no touch at " + touched);
    }
    say("the app takes no touches until it has acted; the lift is cancelled");
  }
  driver_.settle();
  return true;
}

bool LaunchScriptRunner::waitFor(const ScriptEvent& event) {
  const bool byTag = event.kind == Kind::WaitForTag;
  // Shown where a finger reaches it: a page or card over it still hides it, though it is drawn
  // under them, until they have gone, even while they only slide or fade away, and the app takes
  // no touches while a screen slides in.
  const auto shown = [&] {
    // Asked for anew at each check, because the key window can change while the wait goes on.
    const auto window = platform::ui::Window::keyWindow();
    if (!window || window->isHidden() || Application::shared().isIgnoringInteractionEvents()) {
      return false;
    }
    window->layoutIfNeeded();
    const auto view =
        byTag ? shownViewWithTag(*window, event.tag) : shownViewWithText(*window, event.text);
    return view && reachable(*window, *view);
  };
  const std::string what = byTag ? fmt::format("view with tag {}", event.tag)
                                 : fmt::format("view with the text \"{}\"", event.text);
  // The run loop keeps the app working between checks; a frozen wait would never see the view
  // arrive. The wait ends at the view, at a stop signal or after event.seconds, whichever is
  // first.
  platform::RunLoop::main().runUntil([&] { return shown() || StopSignals::caught() != 0; },
                                     event.seconds);
  // Comes before the check of the view, so that a wait cut short by a signal ends the run as
  // stopped and not as failed.
  if (StopSignals::caught() != 0) return true;
  // runUntil's answer is not used; the view is looked for once more, so the line below is told
  // only if it shows now.
  if (!shown()) {
    platform::print(stderr, "tidora: line {}: no {} showed within {:g} s\n", event.line, what,
                    event.seconds);
    return false;
  }
  say("a " + what + " shows");
  return true;
}

bool LaunchScriptRunner::answer(const ScriptEvent& event) {
  const auto fail = [&event](const std::string& why) {
    platform::print(stderr, "tidora: line {}: {}\n", event.line, why);
    return false;
  };
  const auto shown = PresentedDialog::visible();
  // Alerts and sheets stand above every screen, a composer too; a composer takes the answer only
  // when none is up.
  if (shown.empty()) return answerComposer(event);
  // Only the one on top can be touched.
  const std::shared_ptr<PresentedDialog> dialog = shown.back();
  const std::vector<std::string> buttons = dialog->content().buttons;
  // The title must match exactly, and of two buttons with the same title the first is taken. Its
  // place in the list is the index given to the dialog: "OK" in {"Cancel", "OK"} is 1.
  const auto it = std::find(buttons.begin(), buttons.end(), event.text);
  if (it == buttons.end()) {
    return fail(fmt::format("the {} has no button \"{}\"", describeDialog(*dialog), event.text));
  }
  // A button that exists may still refuse the answer, which is told apart from a title that is not
  // there.
  if (!dialog->answer(static_cast<int>(it - buttons.begin()))) {
    return fail(fmt::format("the {}'s button \"{}\" cannot be tapped now", dialogName(*dialog),
                            event.text));
  }
  driver_.settle();
  return true;
}

bool LaunchScriptRunner::answerComposer(const ScriptEvent& event) {
  const auto fail = [&event](const std::string& why) {
    platform::print(stderr, "tidora: line {}: {}\n", event.line, why);
    return false;
  };
  using platform::ui::MailComposeViewController;
  using platform::ui::MessageComposeViewController;
  // A mail composer stands above a message one: the app opens the mail from a screen of its own,
  // never from under a message it has not finished.
  if (const auto mails = MailComposeViewController::visibleComposers(); !mails.empty()) {
    // The topmost composer gets the answer by title, and a false result is told as a title it does
    // not have, with the titles it takes.
    if (!mails.back()->answer(event.text)) {
      return fail(fmt::format("the mail composer has no button {} (only \"{}\", \"{}\" and \"{}\")",
                              quoted(event.text), MailComposeViewController::kCancelButtonTitle,
                              MailComposeViewController::kSaveButtonTitle,
                              MailComposeViewController::kSendButtonTitle));
    }
    say("mail composer answered " + quoted(event.text));
    driver_.settle();
    return true;
  }
  // Reached only when no mail composer is visible, and answer() has already found no alert or
  // sheet, so an empty list means there is nothing at all to answer.
  const auto composers = MessageComposeViewController::visibleComposers();
  if (composers.empty()) return fail("no alert, sheet, message or mail composer is shown");
  if (!composers.back()->answer(event.text)) {
    return fail(fmt::format("the message composer has no button {} (only \"{}\" and \"{}\")",
                            quoted(event.text), MessageComposeViewController::kCancelButtonTitle,
                            MessageComposeViewController::kSendButtonTitle));
  }
  say("message composer answered " + quoted(event.text));
  driver_.settle();
  return true;
}

// For a run with no script to end it: blocks until a stop signal, ends the app and returns that
// signal to the caller.
int LaunchScriptRunner::runUntilSignal() {
  int signal = 0;
  {
    const StopSignals catching;
    // Only now: whoever waits for this line may stop the app at once.
    say("the app runs until Ctrl-C (SIGINT) or SIGTERM");
    // runUntil gives up after an hour and answers false; the loop then simply starts another hour.
    while (!platform::RunLoop::main().runUntil([] { return StopSignals::caught() != 0; }, 3600)) {
    }
    // Taken while `catching` is still alive; the app is ended only after the block has closed.
    signal = StopSignals::take();
  }
  endForSignal(signal);
  return signal;
}

// Shared by runUntilSignal and play, so that both end the app alike. The first look tells what
// happened before the signal's line, the second what the end of the app changed.
void LaunchScriptRunner::endForSignal(int signal) {
  look();
  say(fmt::format("{}: the system ends the app", stopSignalName(signal)));
  driver_.terminate();
  look();
}

int LaunchScriptRunner::play(const std::vector<ScriptEvent>& events) {
  // Cleared so that a second call does not report the stop of the first.
  stopSignal_ = 0;
  stopPlace_.clear();
  {
    // A signal ends the app as at the end of a plain run; the event under way ends first (a
    // wait at once; the main loop looks at its condition at least four times a second).
    const StopSignals catching;
    for (const ScriptEvent& event : events) {
      look();
      say("> " + event.source);
      // Returns at once, without ending the app or waiting for toasts. It is checked before the
      // signal, so an event that fails counts as failed even if a signal came during it.
      if (!playOne(event)) return kExitFailed;
      if (StopSignals::caught() != 0) {
        stopSignal_ = StopSignals::take();
        stopPlace_ = fmt::format("at line {} ({})", event.line, event.source);
        break;
      }
      look();
    }
  }
  if (stopSignal_ == 0) {
    // The toasts the last steps queued come up before the script's end ends the app, so that
    // each is told.
    waitForQueuedToasts();
    return kExitDone;
  }
  // Runs after the block above, so `catching` is gone by the time the app is ended.
  endForSignal(stopSignal_);
  return kExitStopped;
}

}  // namespace tidora::app
