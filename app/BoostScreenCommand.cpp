// `tidora boost --screen [--screenshot DIR] [--module shown|hidden]`: a real boost of this
// machine's memory through the memory-boost screen, headless, tapped as a user does. The app
// launches as at any start ("i.s.c" as stored, else asked of the maker's service for at most
// 2.0 s; --module overrides it for the run without saving it), the memory tab is tapped when the
// window opens on the storage screen, the scan runs, the round button cleans (or the no-need
// panel opens), the result is shared, the device screen is opened and left, and the done button
// closes the result. The run stops at the scan-again button. Each step is printed (state,
// figures, texts, badge) and, with a folder, drawn there.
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
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/TDNavigationBar.h"
#include "publish/ZNShare/ZNShare.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/BoostNowGuidePages.h"
#include "src/clean/BoostNowGuideTroubleshooterView.h"
#include "src/clean/BoostNowGuideView.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/BottomTabPanel.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/NoTapBoostTipView.h"
#include "src/clean/ShareCompleteView.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageHelper.h"
#include "src/common/AppDelegate.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/device/DeviceInformationViewController.h"

namespace tidora::app {
namespace {

using platform::RunLoop;
using platform::ui::Color;
using platform::ui::Rect;
using Screen = NewMemoryCleaningViewController;

// The scan takes 6.3 s and the engine up to its time limit; the clear and the panel 3.3 s.
constexpr double kScanLimitSeconds = 60;
constexpr double kStepLimitSeconds = 15;
std::string buttonText(const Screen& screen) {
  return screen.actionButton()->textLabel()->text();
}

bool runUntilStep(const std::optional<std::string>& last, const std::string& step,
                  double limit) {
  return RunLoop::main().runUntil([&] { return last == step; }, limit);
}

// The quick-boost suggestion, when the result panel offers it.
std::shared_ptr<platform::ui::Button> quickBoostSuggestion(const ShareCompleteView& panel) {
  if (panel.quickBoostButton()) return panel.quickBoostButton()->button();
  if (panel.bigButton() && panel.bigButton()->type() == BigButtonView::kTypeQuickBoost) {
    return panel.bigButton()->button();
  }
  return nullptr;
}

std::shared_ptr<BoostNowGuideView> shownGuide(platform::ui::View& host) {
  for (const auto& subview : host.subviews()) {
    if (auto guide = std::dynamic_pointer_cast<BoostNowGuideView>(subview)) return guide;
  }
  return nullptr;
}

// The shortcut guide when the panel offers the quick boost: both pages, the question page and
// back, then the shortcut's button. False when the guide does not come or go.
bool runGuide(Steps& steps, platform::ui::Window& window, Screen& screen) {
  auto suggestion = quickBoostSuggestion(*screen.completeView());
  auto navigation = screen.navigationController();
  if (!suggestion || !navigation || screen.completeView()->isHidden()) {
    steps.say("the result offers no quick boost");
    return true;
  }
  steps.say("the quick-boost suggestion is tapped");
  steps.tap(window, *suggestion);
  RunLoop::main().runFor(BoostNowGuideView::kSlideSeconds + 0.2);
  auto guide = shownGuide(*navigation->view());
  if (!guide) {
    platform::print(stderr, "tidora: the shortcut guide did not come\n");
    return false;
  }
  steps.say("shortcut guide, page one");
  steps.draw("guide-1");
  const double width = guide->bounds().size.width;
  guide->scrollView()->setContentOffset({width, 0});
  RunLoop::main().runFor(0.3);
  steps.say("shortcut guide, page two");
  steps.draw("guide-2");

  steps.tap(window, *guide->rightView()->questionButton());
  RunLoop::main().runFor(BoostNowGuideView::kSlideSeconds + 0.3);
  if (auto question = guide->questionView()) {
    steps.say("the question link is tapped: the question page");
    steps.draw("guide-question");
    steps.tap(window, *question->backButton());
    RunLoop::main().runFor(BoostNowGuideView::kSlideSeconds + 0.3);
    steps.say(fmt::format("its back button is tapped: {}", question->superview()
                                                                ? "the question page stays"
                                                                : "page two again"));
  }

  auto& application = platform::ui::Application::shared();
  const size_t opened = application.openedURLs().size();
  steps.say("the shortcut's button is tapped");
  steps.tap(window, *guide->rightView()->actionButton());
  RunLoop::main().runFor(BoostNowGuideView::kRemoveAfterSetupSeconds + 0.3);
  if (application.openedURLs().size() > opened) {
    steps.say(fmt::format("opened the shortcut's profile: {}", application.openedURLs().back()));
  } else {
    steps.say("nothing opened (no network): the guide is pulled away");
    guide->scrollView()->setContentOffset({width + BoostNowGuideView::kDismissPull + 10, 0});
    guide->scrollViewDidEndDragging(*guide->scrollView(), false);
    RunLoop::main().runFor(BoostNowGuideView::kSlideSeconds + 0.3);
  }
  if (shownGuide(*navigation->view())) {
    platform::print(stderr, "tidora: the shortcut guide did not go\n");
    return false;
  }
  steps.say("the guide is gone");
  return true;
}

}  // namespace

int runBoostScreen(const std::string& screenshotDir, const std::string& module) {
  if (!outputFolderUsable(screenshotDir)) return kExitFailed;
  uint64_t usedNow = 0, freeNow = 0;
  MemBooster::sharedInstance().getRealUsedMem(usedNow, freeNow);
  if (usedNow == 0 && freeNow == 0) {
    platform::print(stderr, "tidora: the memory figures cannot be read\n");
    return kExitFailed;
  }
  startAppServices();
  Steps steps(screenshotDir);
  steps.answerDialogs();

  const bool shown = storageModuleForRun(steps, module);

  // What the screen says, as it says it.
  std::optional<std::string> last;
  std::shared_ptr<Screen> screen;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto showBadge = center.addObserver("memory_showBadge", nullptr, [&](const auto& n) {
    steps.say(fmt::format("badge on the memory tab: {}%",
                          n.userInfo["percentage"].asString().value_or("?")));
  });
  auto hideBadge = center.addObserver("memory_hideBadge", nullptr,
                                      [&](const auto&) { steps.say("badge hidden"); });

  AppDelegate::Screens screens;
  screens.memoryBoost = [&] {
    screen = Screen::create();
    screen->setStepObserver([&](const std::string& step) {
      last = step;
      if (step == "scanning") {
        steps.say("scanning: the engine measures and boosts in the background");
      } else if (step == "ready") {
        steps.say(fmt::format("ready to clean: {}", boostFiguresLine(*screen)));
        steps.say(fmt::format("round button: \"{}\"", buttonText(*screen)));
        steps.draw("ready");
      } else if (step == "no need") {
        steps.say(fmt::format("no need to clean: {}", boostFiguresLine(*screen)));
      } else if (step == "clearing") {
        steps.say(fmt::format("clearing: the ring runs down to {:.0f}%, {} released",
                              screen->clearingAfterPercentage() * 100.0,
                              platform::formatMegabyteCount(screen->canReleaseMB())));
      } else if (step == "panel open" && screen->completeView()->isHidden()) {
        // The panel is part of the storage-clean module: without it the ring says it all.
        steps.say(fmt::format(
            "{}; no panel shows (it stays hidden with the storage-clean module)",
            screen->canOptimal() ? "no boost needed" : "boosted: " + boostResultLine(*screen)));
        steps.say(fmt::format("round button: \"{}\"", buttonText(*screen)));
        steps.draw(screen->canOptimal() ? "no-need" : "result");
      } else if (step == "panel open" && screen->canOptimal()) {
        steps.say("no-need panel open");
        steps.say(fmt::format("round button: \"{}\"", buttonText(*screen)));
        steps.draw("no-need");
      } else if (step == "panel open") {
        steps.say(fmt::format("result panel open: {}", boostResultLine(*screen)));
        steps.say(fmt::format("round button: \"{}\"", buttonText(*screen)));
        steps.draw("result");
      } else if (step == "panel closed") {
        steps.say(fmt::format("result closed; round button: \"{}\"", buttonText(*screen)));
      }
    });
    return screen;
  };
  screens.storageClean = [] { return StorageCleanViewController::create(); };
  screens.quickBoost = [] { return std::make_shared<BoostNowViewController>(); };
  screens.noTapBoostTip = [](const Rect& frame) {
    return std::make_shared<NoTapBoostTipView>(frame);
  };
  screens.showsStorageModule = [shown] { return shown; };
  screens.removeFillFile = [] { StorageHelper::removeLeftoverFillFile(); };
  screens.resetBoostedState = [] { MemBooster::sharedInstance().resetBoostedState(); };
  auto delegate = std::make_shared<AppDelegate>(std::move(screens));
  // The tabs ask the application delegate to swap the window's root.
  std::weak_ptr<AppDelegate> weakDelegate = delegate;
  MainScreenHooks::shared().switchToMemBoost = [weakDelegate] {
    if (auto shell = weakDelegate.lock()) shell->switchToMemBoost();
  };
  MainScreenHooks::shared().switchToStorageClean = [weakDelegate] {
    if (auto shell = weakDelegate.lock()) shell->switchToStorageClean();
  };

  platform::ui::Application& application = platform::ui::Application::shared();
  application.setDelegate(delegate);
  platform::ui::AppDriver driver(application);
  const StopEnding ending([&driver] { return endForStop(&driver); });
  driver.launch();
  auto window = delegate->window();
  if (shown) {
    RunLoop::main().runFor(0.5);
    steps.say("the window opens on the storage-clean screen; the memory tab is tapped");
    steps.draw("storage-screen");
    std::shared_ptr<BottomTabPanel> tabs;
    if (auto storage = delegate->storageCleanNavigationController()) {
      for (const auto& subview : storage->topViewController()->view()->subviews()) {
        if (auto panel = std::dynamic_pointer_cast<BottomTabPanel>(subview)) tabs = panel;
      }
    }
    if (tabs && tabs->switchToMemTabButton()) {
      steps.tap(*window, *tabs->switchToMemTabButton());
    } else {
      delegate->switchToMemBoost();
    }
  }

  // With the module hidden, the agreement's overlay covers the screen until it is accepted.
  steps.passAgreement(*window);

  int result = kExitDone;
  auto finish = [&](int code) {
    MainScreenHooks::reset();
    finishAppServices();
    return code == kExitDone && !steps.ok() ? kExitFailed : code;
  };

  // Halfway through the scan, then its end.
  RunLoop::main().runUntil([&] { return last == "scanning"; }, kStepLimitSeconds);
  RunLoop::main().runFor(Screen::kScanSeconds / 2);
  if (screen && last == "scanning") {
    steps.say(fmt::format("scanning: {}", boostFiguresLine(*screen)));
    steps.draw("scanning");
  }
  if (!RunLoop::main().runUntil([&] { return last == "ready" || last == "panel open"; },
                                kScanLimitSeconds)) {
    platform::print(stderr, "tidora: the scan did not end within {:g} s\n", kScanLimitSeconds);
    return finish(kExitFailed);
  }
  if (last == "ready") {
    steps.say("the round button is tapped: clean");
    steps.tap(*window, *screen->actionButton());
    if (!runUntilStep(last, "panel open", kStepLimitSeconds)) {
      platform::print(stderr, "tidora: the result did not open within {:g} s\n", kStepLimitSeconds);
      return finish(kExitFailed);
    }

    // A first boost, a streak or a total meets the milestone card over the result.
    closeMilestoneCard(steps, *window);
    // Without the storage-clean module the panel, and its share button, stay hidden.
    if (!screen->completeView()->isHidden()) {
      steps.say("the share button is tapped");
      steps.tap(*window, *screen->completeView()->shareButton());
      RunLoop::main().runFor(Screen::kShareTouchPause + 0.1);
      if (!closeSharePicker(steps, *window)) steps.say("no share picker shows");
    }
  }
  // The no-need panel of a first boost meets it too.
  closeMilestoneCard(steps, *window);
  if (!runGuide(steps, *window, *screen)) return finish(kExitFailed);

  auto navigation = screen->navigationController();
  std::shared_ptr<platform::ui::Button> deviceButton;
  if (auto bar = NavigationBarConfig::barOf(*screen)) {
    for (const auto& subview : bar->subviews()) {
      auto content = std::dynamic_pointer_cast<TDNavigationBar>(subview);
      // Without an action the bar leaves its left button bare and out of use.
      if (content && content->leftButton()->imageForState(platform::ui::kControlStateNormal)) {
        deviceButton = content->leftButton();
      }
    }
  }
  if (!deviceButton || !navigation) {
    steps.say("the bar has no device button");
  } else {
    steps.say("the device button is tapped");
    steps.tap(*window, *deviceButton);
    // The screen slides in, then fills its storage bar and fades its disk figures in.
    RunLoop::main().runFor(DeviceInformationViewController::kDiskBarDelay + 2.5);
    steps.say(fmt::format("shown: {}", navigation->topViewController() == screen
                                           ? std::string("the memory screen still")
                                           : std::string("the device-information screen")));
    steps.draw("device");
    navigation->popViewControllerAnimated(true);
    RunLoop::main().runFor(1);
    steps.say(fmt::format("back on the memory screen: state {}, no new scan",
                          last.value_or("?")));
  }

  steps.say("the done button is tapped");
  steps.tap(*window, *screen->actionButton());
  if (!runUntilStep(last, "panel closed", kStepLimitSeconds)) {
    platform::print(stderr, "tidora: the result did not close within {:g} s\n", kStepLimitSeconds);
    return finish(kExitFailed);
  }
  RunLoop::main().runFor(0.5);
  steps.draw("scan-again");
  steps.say("done: the screen offers a new scan");
  return finish(result);
}

}  // namespace tidora::app
