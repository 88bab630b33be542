// `tidora clean --screen [--screenshot DIR] [--module shown|hidden]`: a real clean of the home's
// volume through the storage-clean screen, headless, tapped as a user does. The app launches as
// at any start ("i.s.c" as stored, else asked of the maker's service for at most 2.0 s; --module
// overrides it for the run without saving it) and opens on the storage screen, which checks the
// blacklist (the warning panel when a listed app's scheme is installed; its first icon is tapped
// to show its danger text), offers the clean, and is tapped: the clean runs with the percentage
// midway, the gain (if any) is counted down, the result is shown and shared, and the done button
// brings the screen back to ready. Each phase is printed with its figures and, with a folder,
// drawn there. With the module hidden the app has no storage screen, so nothing is cleaned.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppServices.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "app/ScreenSteps.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "publish/ZNShare/ZNShare.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/NoTapBoostTipView.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/clean/StorageHelper.h"
#include "src/common/AppDelegate.h"

namespace tidora::app {
namespace {

using platform::formatByteCount;
using platform::formatMegabyteCount;
using platform::RunLoop;
using Screen = StorageCleanViewController;

constexpr double kCheckLimitSeconds = 15;
// The roll-up, the longest fill with its pause, the count-down and the roll-down.
constexpr double kCleanLimitSeconds = 60;

const char* tintName(Screen::Tint tint) {
  switch (tint) {
    case Screen::Tint::kOrange:
      return "orange";
    case Screen::Tint::kRed:
      return "red";
    case Screen::Tint::kNone:
      break;
  }
  return "blue";
}

}  // namespace

int runCleanScreen(const std::string& screenshotDir, const std::string& module) {
  if (!outputFolderUsable(screenshotDir)) return kExitFailed;
  const uint64_t total = StorageHelper::getTotalSpace();
  if (total == 0) {
    platform::print(stderr, "tidora: the disk figures cannot be read\n");
    return kExitFailed;
  }
  // The screen's fill file goes even if we are interrupted.
  StorageHelper::installFillFileCleanup();
  startAppServices();
  Steps steps(screenshotDir);
  steps.answerDialogs();

  const bool shown = storageModuleForRun(steps, module);
  if (!shown) {
    // The app then opens on the memory-boost screen alone, which would start a real boost.
    platform::print(stderr,
                    "tidora: the storage-clean module is hidden, so the app offers no storage "
                    "clean; nothing was cleaned\n");
    finishAppServices();
    return kExitFailed;
  }

  std::optional<std::string> last;
  std::shared_ptr<Screen> screen;
  auto figures = [&] {
    return fmt::format("free {} of {}", formatByteCount(StorageHelper::getFreeSpace()),
                       formatByteCount(StorageHelper::getTotalSpace()));
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  auto hideBadge = center.addObserver("storage_hideBadge", nullptr, [&](const auto&) {
    steps.say("the storage tab's badge is cleared");
  });

  AppDelegate::Screens screens;
  screens.storageClean = [&] {
    screen = Screen::create();
    steps.say(
        fmt::format("checking the installed apps against the blacklist: \"{}\"; round "
                    "button \"{}\", locked",
                    screen->detectingBarView()->textLabel()->text(),
                    screen->actionButton()->textLabel()->text()));
    screen->setStepObserver([&](const std::string& step) {
      last = step;
      if (step == "ready") {
        const auto& bar = *screen->detectingBarView();
        steps.say(fmt::format(
            "ready: {}; status line {}; round button \"{}\"", figures(),
            bar.isHidden() ? std::string("hidden") : "\"" + bar.textLabel()->text() + "\"",
            screen->actionButton()->textLabel()->text()));
      } else if (step == "cleaning") {
        steps.say("cleaning: the background rolls up, the engine fills the free space");
      } else if (step == "counting down") {
        steps.say(fmt::format(
            "counting down the gain of {} ({} shown, {} measured) in {} from "
            "{:g} {}",
            formatByteCount(screen->spaceCleaned()), formatMegabyteCount(screen->displayMB()),
            formatMegabyteCount(screen->realMB()), tintName(screen->tint()),
            screen->countDownFrom(),
            screen->resultPage() == Screen::ResultPage::kSpaceInGB ? "GB" : "MB"));
      } else if (step == "result") {
        steps.say(fmt::format("result: {}; {}", cleanResultLine(*screen), figures()));
      }
    });
    return screen;
  };
  screens.memoryBoost = [] { return NewMemoryCleaningViewController::create(); };
  screens.quickBoost = [] { return std::make_shared<BoostNowViewController>(); };
  screens.noTapBoostTip = [](const platform::ui::Rect& frame) {
    return std::make_shared<NoTapBoostTipView>(frame);
  };
  screens.showsStorageModule = [shown] { return shown; };
  screens.removeFillFile = [] { StorageHelper::removeLeftoverFillFile(); };
  screens.resetBoostedState = [] { MemBooster::sharedInstance().resetBoostedState(); };
  auto delegate = std::make_shared<AppDelegate>(std::move(screens));

  platform::ui::Application& application = platform::ui::Application::shared();
  application.setDelegate(delegate);
  platform::ui::AppDriver driver(application);
  const StopEnding ending([&driver] { return endForStop(&driver); });
  driver.launch();
  auto window = delegate->window();

  auto finish = [&](int code) {
    MainScreenHooks::reset();
    finishAppServices();
    return code == kExitDone && !steps.ok() ? kExitFailed : code;
  };

  if (!screen) {
    platform::print(stderr,
                    "tidora: the app opened no storage-clean screen; nothing was cleaned\n");
    return finish(kExitFailed);
  }

  if (!RunLoop::main().runUntil([&] { return last == "ready"; }, kCheckLimitSeconds)) {
    platform::print(stderr, "tidora: the blacklist check did not end within {:g} s\n",
                    kCheckLimitSeconds);
    return finish(kExitFailed);
  }
  if (auto panel = screen->blacklistedAppsView()) {
    std::string names;
    for (const auto& app : panel->iconPathArray()) {
      names += (names.empty() ? "" : ", ") + app.appName;
    }
    steps.say(fmt::format("warning: the clean may delete files of {}", names));
    steps.draw("ready-warning");
    if (auto icon = panel->iconButton(0)) {
      steps.tap(*window, *icon);
      RunLoop::main().runFor(BlacklistedAppsView::kSlideSeconds +
                             BlacklistedAppsView::kFadeSeconds + 0.1);
      steps.say(fmt::format("the first icon is tapped: \"{}\": \"{}\"", panel->detalLabel()->text(),
                            panel->iconDangerousInfoLabel()->text()));
      steps.draw("danger-text");
      // A touch in the panel's band, away from the icons, collapses it.
      steps.answerShownDialogs();
      window->tap(panel->convertPoint({200, 20}, nullptr));
      RunLoop::main().runFor(BlacklistedAppsView::kCollapseSeconds + 0.1);
    }
  }
  steps.draw("ready");

  steps.say("the round button is tapped: clean");
  steps.tap(*window, *screen->actionButton());
  if (last == "tip") {
    std::shared_ptr<StorageFullAlertView> tip;
    for (const auto& subview : window->subviews()) {
      if (auto found = std::dynamic_pointer_cast<StorageFullAlertView>(subview)) tip = found;
    }
    if (tip) {
      steps.say("the storage-full tip is due (none shown in the last 7 days): the clean waits");
      steps.draw("tip");
      steps.say(fmt::format(
          "\"{}\" is tapped",
          tip->knowButton()->titleForState(platform::ui::kControlStateNormal).value_or("I know")));
      steps.tap(*window, *tip->knowButton());
    }
  }
  if (last != "cleaning") {
    platform::print(stderr, "tidora: the clean did not start (the screen stays {})\n",
                    last.value_or("unready"));
    return finish(kExitFailed);
  }
  const double limit = screen->cleaner().getRunningLimit();
  RunLoop::main().runUntil([&] { return screen->percentage() >= 50 || last != "cleaning"; },
                           kCleanLimitSeconds);
  if (last == "cleaning") {
    steps.say(fmt::format("cleaning: {}% over {:g} s; filled so far {}; {}", screen->percentage(),
                          limit, formatByteCount(screen->cleaner().filledBytes()), figures()));
    steps.draw("cleaning");
  }
  bool drewCountDown = false;
  if (!RunLoop::main().runUntil(
          [&] {
            if (last == "counting down" && !drewCountDown) {
              drewCountDown = true;
              RunLoop::main().runFor(Screen::kSlideSeconds + 1.5);
              steps.draw("count-down");
            }
            return last == "result";
          },
          kCleanLimitSeconds)) {
    platform::print(stderr, "tidora: the clean did not end within {:g} s\n", kCleanLimitSeconds);
    return finish(kExitFailed);
  }
  RunLoop::main().runFor(0.5);
  steps.draw("result");
  // A first clean, a streak or a total meets the milestone card over the result.
  closeMilestoneCard(steps, *window);

  if (screen->spaceCleaned() > 0 && screen->displayMB() > 0) {
    steps.say("the share button is tapped");
    center.post("knotification_share_storageClean", nullptr,
                platform::Value::Dictionary{
                    {"alreadyClean", platform::Value(fmt::format("{} MB", screen->displayMB()))}});
    RunLoop::main().runFor(Screen::kShareTouchPause + 0.1);
    if (!closeSharePicker(steps, *window)) steps.say("no share picker shows");
  }

  steps.say("the done button is tapped");
  steps.tap(*window, *screen->actionButton());
  if (last != "ready") {
    platform::print(stderr, "tidora: the done button did not bring the screen back\n");
    return finish(kExitFailed);
  }
  RunLoop::main().runFor(0.5);
  steps.say(fmt::format("done: the screen offers a new clean; {}", figures()));
  steps.draw("ready-again");
  return finish(kExitDone);
}

}  // namespace tidora::app
