// `tidora launch [--url URL | --push JSON | --local TYPE] [--script FILE] [--screenshot DIR]`:
// the whole app, headless. Like every launch it first removes a fill file left by an interrupted
// clean. With a script, each event is played and printed with what the app did, and the app ends
// as the system ends it. Opened by the quick-boost URL without a script, the framework object and
// the statistics start, the day's activity is recorded, the window is made and the URL delivered,
// so the quick-boost screen boosts this machine's memory for real; the main loop runs until the
// screen hands the window back, each step printed and, with a folder, drawn to a PNG there.
// Otherwise the app runs with its activity printed until SIGINT or SIGTERM, which end it as the
// system would.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LaunchScript.h"
#include "app/LaunchScriptRunner.h"
#include "app/Preflight.h"
#include "app/ScreenSteps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NamedFile.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageHelper.h"
#include "src/common/AppDelegate.h"
#include "src/common/kADView.h"

namespace tidora::app {
namespace {

using Stage = BoostNowViewController::Stage;

// How long the whole quick boost may take before the command gives up on it.
constexpr double kRunLimitSeconds = 120;
// How far into the flight the flying broom is drawn.
constexpr double kMidFlightSeconds = 2.0;
// What a stop keeps of an app run without a result of a boost or a clean.
const std::string kAppKept = "what the app saved stays";

// Prints each step of the quick boost and draws it when asked.
class StepPrinter : public Steps {
 public:
  using Steps::Steps;

  void stageChanged(BoostNowViewController& screen, Stage stage) {
    switch (stage) {
      case Stage::Loading:
        break;
      case Stage::FlyingBroom:
        say("broom resting, then taking off");
        draw("broom-resting");
        platform::performAfterDelay(this, kMidFlightSeconds, [this] {
          say("broom flying");
          draw("broom-flying");
        });
        break;
      case Stage::BringingResult:
        say("magic wand bringing the result");
        break;
      case Stage::ShowingResult: {
        const auto& text = *screen.memoryTextView();
        if (screen.freedMemoryMB() > 0) {
          say(fmt::format("freed {} ({} {})", platform::formatMegabyteCount(screen.freedMemoryMB()),
                          text.unitLabel()->text(), text.descLabel()->text()));
        } else {
          say(fmt::format("no boost needed: \"{}\"", text.noNeedLabel()->text()));
        }
        say(fmt::format("hint: \"{}\"; the app leaves in {:g} s", screen.countDownLabel()->text(),
                        BoostNowViewController::kExitDelay));
        draw("result");
        break;
      }
      case Stage::Leaving:
        say("black screen, the app sent to the background");
        draw("leaving");
        break;
      case Stage::HandedBack:
        handedBack_ = true;
        break;
    }
  }

  bool handedBack() const { return handedBack_; }

 private:
  bool handedBack_ = false;
};

const char* statusBarStyleName(platform::ui::StatusBarStyle style) {
  switch (style) {
    case platform::ui::StatusBarStyle::Default:
      return "default";
    case platform::ui::StatusBarStyle::LightContent:
      return "light content";
    case platform::ui::StatusBarStyle::BlackOpaque:
      return "black opaque";
  }
  return "?";
}

// The app's screens and services, the quick-boost screen telling `printer` of its steps.
AppDelegate::Screens makeScreens(StepPrinter& printer) {
  AppDelegate::Screens screens = appScreens();
  screens.quickBoost = [&printer] {
    auto screen = std::make_shared<BoostNowViewController>();
    std::weak_ptr<BoostNowViewController> weak = screen;
    screen->setStageObserver([&printer, weak](Stage stage) {
      if (auto shown = weak.lock()) printer.stageChanged(*shown, stage);
    });
    printer.say("quick-boost screen shown; the boost runs in the background");
    return screen;
  };
  return screens;
}

// The app under the runner's watch on an offset clock, which a script's "advance" moves:
// launched by `options`, then either playing `events` and ended as the system ends an app at a
// script's end, or, without events, left running until SIGINT or SIGTERM ends it the same way.
// What the run started is let finish before the answer.
int runWatched(const platform::ui::LaunchOptions& options, const std::vector<ScriptEvent>* events,
               const std::string& screenshotDir) {
  const auto clock = std::make_shared<platform::OffsetClock>();
  platform::Clock::install(clock);
  StepPrinter printer("");
  // The screens come before the runner, which reads what the delegate shows, and may outlive it.
  const auto watching = std::make_shared<LaunchScriptRunner*>(nullptr);
  AppDelegate::Screens screens = makeScreens(printer);
  sayScreenResults(screens, [watching](const std::string& what) {
    if (*watching) (*watching)->say(what);
  });
  auto delegate = makeAppDelegate(std::move(screens));
  platform::ui::Application& application = platform::ui::Application::shared();
  application.setDelegate(delegate);
  platform::ui::AppDriver driver(application);
  LaunchScriptRunner runner(
      driver, *clock,
      [delegate] {
        return delegate->window() ? windowScreenName(delegate->window()->rootViewController()) : "";
      },
      screenshotDir);
  *watching = &runner;
  // Each ad a strip shows, named by the screen that shows it.
  kADView::setShownObserver([watching](kADView& strip) {
    if (!*watching) return;
    const auto screen = std::dynamic_pointer_cast<platform::ui::ViewController>(strip.delegate());
    const std::string name = screen ? shownScreenName(screen) : "";
    (*watching)->say(fmt::format("{}: {} shown", name.empty() ? "a screen" : name,
                                 strip.bannerView() ? "banner ad" : "own ad"));
  });
  runner.startWatching();
  // Until the runner watches for the signal itself, a stop ends the app where it is.
  const StopEnding ending([&driver] { return endForStop(&driver); }, kAppKept);
  const KeptTotals before = KeptTotals::now();
  runner.say(describeLaunch(options));
  driver.launch(options);
  if (options.url) {
    runner.say(fmt::format("{} delivered through openURL; the status bar's style: {}", *options.url,
                           statusBarStyleName(application.statusBarStyle())));
  }
  int code = 0;
  if (events) {
    code = runner.play(*events);
    if (application.isRunning()) {
      runner.say("the system ends the app");
      driver.terminate();
    }
  } else {
    runner.runUntilSignal();
  }
  // The app is ended, and its process with it: a clean under way here ends too, so its fill
  // file goes now, which the app's end leaves to a clean that might be another process's.
  StorageHelper::removeFillFileAsTheProcessEnds();
  runner.look();
  platform::cancelPerformRequests(&printer);
  finishAppServices();
  runner.say("ended");
  kADView::setShownObserver({});
  *watching = nullptr;
  if (code == kExitStopped) {
    const std::string kept = keptSince(before);
    sayStopped("launch", runner.stopSignal(),
               "the app was ended as the system ends it and " + (kept.empty() ? kAppKept : kept),
               runner.stopPlace());
    return kExitStopped;
  }
  return code == 0 && printer.ok() ? kExitDone : kExitFailed;
}

// The script is read whole first, so that a bad line stops the run before the app starts.
int runScript(const platform::ui::LaunchOptions& options, const std::string& scriptPath,
              const std::string& screenshotDir) {
  std::string problem;
  const std::optional<platform::Data> bytes =
      platform::readNamedFile(scriptPath, platform::kLargestNamedScript, &problem);
  if (!bytes) {
    platform::print(stderr, "tidora: the script cannot be read: {}\n",
                    platform::printedText(problem));
    return kExitUsage;
  }
  auto parsed = parseScript(std::string(bytes->begin(), bytes->end()));
  if (const auto* errors = std::get_if<std::vector<ScriptError>>(&parsed)) {
    platform::print(stderr, "{}", badLinesReport(scriptPath, *errors));
    return kExitUsage;
  }
  const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
  // A walk written for one language taps texts the app shows only in that one.
  if (!events.empty() && events.front().kind == ScriptEvent::Kind::Language) {
    platform::Bundle::setLanguage(events.front().text);
  }
  // The drawings the script asks for are known now: one that could not be written at its step
  // would fail the run after the app had shown, sent and kept what came before it.
  std::set<std::string> drawn;
  for (const ScriptEvent& event : events) {
    if (event.kind == ScriptEvent::Kind::Screenshot) drawn.insert(event.text + ".png");
  }
  const auto writes = [&drawn](std::string_view name) { return drawn.contains(std::string(name)); };
  if (!outputFolderUsable(screenshotDir, writes)) return kExitFailed;
  return runWatched(options, &events, screenshotDir);
}

}  // namespace

int runLaunch(const LaunchArguments& launch) {
  const auto options = launchOptionsFor(launch.url, launch.pushPayload, launch.localType);
  if (const auto* problem = std::get_if<std::string>(&options)) {
    platform::print(stderr, "tidora: {}\n", *problem);
    return kExitUsage;
  }
  const auto& launchOptions = std::get<platform::ui::LaunchOptions>(options);
  if (!launch.scriptPath.empty()) {
    return runScript(launchOptions, launch.scriptPath, launch.screenshotDir);
  }
  // Any other URL launches the app as the home screen does; the app takes it only as a cue for
  // the status bar's style.
  if (launch.url != AppDelegate::kBoostNowURL) {
    if (!launch.screenshotDir.empty()) {
      platform::print(stderr,
                      "tidora: a launch without a script draws nothing: --screenshot needs "
                      "--script\n");
      return kExitUsage;
    }
    return runWatched(launchOptions, nullptr, "");
  }
  const std::string& url = launch.url;
  const std::string& screenshotDir = launch.screenshotDir;
  // Known before the boost: a folder that takes no PNG would fail the run halfway.
  if (!outputFolderUsable(screenshotDir)) return kExitFailed;

  // Nothing has boosted in this process yet, so these are the live figures.
  uint64_t used = 0, freeMem = 0;
  MemBooster::sharedInstance().getUsedMem(used, freeMem);
  platform::print("Memory now: {} used, {} free\n", platform::formatByteCount(used),
                  platform::formatByteCount(freeMem));

  StepPrinter printer(screenshotDir);
  printer.answerDialogs();
  auto delegate = makeAppDelegate(makeScreens(printer));

  platform::ui::Application& application = platform::ui::Application::shared();
  application.setDelegate(delegate);
  platform::ui::AppDriver driver(application);
  const StopEnding ending([&driver] { return endForStop(&driver); });
  driver.openURL(url);

  const bool done = platform::RunLoop::main().runUntil([&printer] { return printer.handedBack(); },
                                                       kRunLimitSeconds);
  platform::cancelPerformRequests(&printer);
  if (!done) {
    platform::print(stderr, "tidora: the quick boost did not end within {:g} s\n",
                    kRunLimitSeconds);
    return kExitFailed;
  }
  // A first start leaves the agreement over the screen the app returns to.
  const auto window = delegate->window();
  printer.passAgreement(*window);
  // The app is in the background: the screen waits unscanned (0%, no figures) until the app is
  // opened again, and is drawn so.
  printer.say(fmt::format("back to the {}, not scanned until the app is opened again",
                          shownScreenName(window->rootViewController())));
  printer.draw("back");
  finishAppServices();
  return printer.ok() ? kExitDone : kExitFailed;
}

}  // namespace tidora::app
