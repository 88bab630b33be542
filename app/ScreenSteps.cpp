#include "app/ScreenSteps.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/ViewTaps.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNShare/ForceShareButton.h"
#include "publish/ZNShare/ForceShareButtonView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ForceShareView.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareItemButton.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "sdk/ads/VZABrowserController.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageHelper.h"
#include "src/common/IntroductionEulaView.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/device/ChargePlanEditIntervalViewController.h"
#include "src/device/ChargePlanEditViewController.h"
#include "src/device/DeviceInformationViewController.h"
#include "src/device/SettingViewController.h"
#include "src/device/ShareSettingViewController.h"

namespace tidora::app {

namespace {

constexpr double kSwitchWaitSeconds = 2.0;
constexpr double kSwitchSliceSeconds = 0.1;

const char* pageName(StorageCleanViewController::ResultPage page) {
  using Page = StorageCleanViewController::ResultPage;
  switch (page) {
    case Page::kGoodState:
      return "no gain, the disk is in good shape";
    case Page::kSuggestion:
      return "no gain, less than a fifth of the disk is free: the suggestion";
    case Page::kSpaceInMB:
      return "space cleaned in MB";
    case Page::kSpaceInGB:
      return "space cleaned in GB";
    case Page::kNone:
      break;
  }
  return "none";
}

}  // namespace

Steps::~Steps() {
  if (!answering_) return;
  platform::ui::PresentedDialog::setObserver(nullptr);
  platform::cancelPerformRequests(&answerToken_);
}

void Steps::say(const std::string& what) {
  platform::print("[{:5.1f} s] {}\n", platform::Clock::now().timeIntervalSince(start_),
                  platform::maskSecrets(what));
  std::fflush(stdout);
}

bool Steps::draw(const std::string& name) {
  answerShownDialogs();
  return drawWindow(name);
}

bool Steps::drawWindow(const std::string& name) {
  if (dir_.empty()) return true;
  auto window = platform::ui::Window::keyWindow();
  if (!window) return false;
  const auto path = dir_ / fmt::format("{}-{}.png", ++drawn_, name);
  std::string error;
  if (!platform::ui::Renderer::renderToPng(*window, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    return fail(path, error);
  }
  platform::print("          drawn to {}\n", path.string());
  return true;
}

bool Steps::saveImage(const platform::ui::Image& image, const std::string& name) {
  if (dir_.empty()) return true;
  const auto path = dir_ / fmt::format("{}-{}.png", ++drawn_, name);
  std::string error;
  if (!image.writePng(path, &error)) return fail(path, error);
  platform::print("          saved {}\n", path.string());
  return true;
}

void Steps::answerDialogs() {
  answering_ = true;
  platform::ui::PresentedDialog::setObserver(
      [this](const platform::ui::PresentedDialog&, platform::ui::DialogEvent event, int) {
        // Not while the dialog is being shown: its owner hears of that first.
        if (event == platform::ui::DialogEvent::Shown) {
          platform::performAfterDelay(&answerToken_, 0, [this] { answerShownDialogs(); });
        }
      });
}

void Steps::answerShownDialogs() {
  if (!answering_) return;
  platform::cancelPerformRequests(&answerToken_);
  // Each answer may bring the next of a queue; one that cannot be put away ends the round.
  for (auto shown = platform::ui::PresentedDialog::visible(); !shown.empty();
       shown = platform::ui::PresentedDialog::visible()) {
    const std::shared_ptr<platform::ui::PresentedDialog> dialog = shown.back();
    const auto window = platform::ui::Window::keyWindow();
    const std::string screen = window ? shownScreenName(window->rootViewController()) : "";
    say(fmt::format("{} shown{}", describeDialog(*dialog),
                    screen.empty() ? "" : " over the " + screen));
    drawWindow(dialogName(*dialog));
    const int button = dismissingButton(*dialog);
    const std::string title = dialog->buttonTitleAtIndex(button).value_or("");
    if (dialog->answer(button)) {
      say(fmt::format("\"{}\" is tapped, as a user puts a notice away", title));
    } else {
      dialog->cancel();
      say("it takes no tap; the system cancels it");
    }
    if (dialog->isVisible()) break;
  }
}

bool Steps::tap(platform::ui::Window& window, platform::ui::View& view) {
  answerShownDialogs();
  return app::tap(window, view);
}

bool Steps::passAgreement(platform::ui::Window& window) {
  answerShownDialogs();
  std::shared_ptr<IntroductionEulaView> overlay;
  std::function<void(platform::ui::View&)> find = [&](platform::ui::View& view) {
    for (const auto& subview : view.subviews()) {
      auto found = std::dynamic_pointer_cast<IntroductionEulaView>(subview);
      if (found && !found->isHidden()) overlay = found;
      find(*subview);
    }
  };
  find(window);
  if (!overlay) return false;
  const std::string under = shownScreenName(window.rootViewController());
  const auto& start = *overlay->startButton();
  say(fmt::format("the user agreement's overlay covers the {}; \"{}\" is tapped",
                  under.empty() ? "screen" : under,
                  start.titleForState(platform::ui::kControlStateNormal).value_or("start")));
  drawWindow("agreement");
  tap(window, *overlay->startButton());
  say(fmt::format("agreement accepted: {}",
                  IntroductionEulaView::isUserAcceptedEula() ? "yes" : "no"));
  return true;
}

bool Steps::fail(const std::filesystem::path& path, const std::string& error) {
  platform::print(stderr, "tidora: {} cannot be written: {}\n", path.string(), error);
  ok_ = false;
  return false;
}

bool storageModuleAtLaunch(Steps& steps) {
  RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
  std::string source = "stored";
  if (switches.config().isEmpty()) {
    switches.checkUpdateRemoteSwitchConfig(true);
    const platform::Date start = platform::Clock::now();
    while (switches.isConfigEmptyAndLoading() &&
           platform::Clock::now().timeIntervalSince(start) < kSwitchWaitSeconds) {
      platform::RunLoop::main().runFor(kSwitchSliceSeconds);
    }
    source = switches.config().isEmpty() ? "none stored, and the maker's service gave none"
                                         : "from the maker's service";
  }
  const bool on = switches.config().isShowClearModule();
  steps.say(fmt::format("storage-clean module (\"i.s.c\"): {} ({})", on ? "on" : "off", source));
  return on;
}

bool storageModuleForRun(Steps& steps, const std::string& module) {
  bool shown = storageModuleAtLaunch(steps);
  if (!module.empty()) {
    shown = module == "shown";
    RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
    platform::Value::Dictionary entries;
    if (const auto* held = switches.config().config().dictionaryPtr()) entries = *held;
    entries["i.s.c"] = platform::Value(shown);
    switches.holdForThisRun(RemoteSwitchConfig(platform::Value(std::move(entries))));
    steps.say(fmt::format("--module {}: the storage-clean module is {} for this run (not saved)",
                          module, shown ? "shown" : "hidden"));
  }
  MainScreenHooks::shared().isShowClearModule = [shown] { return shown; };
  return shown;
}

std::string shownScreenName(const std::shared_ptr<platform::ui::ViewController>& root) {
  // A bind opens the account-connect screen straight on the window, over every screen; its back
  // button slides it away and fades it out but leaves it there.
  if (const auto connect = SDKUtility::openPlatformScreen();
      root && connect && connect->isViewLoaded()) {
    if (const auto window = connect->view()->window();
        window && shownRect(*connect->view(), *window)) {
      return "account-connect screen";
    }
  }
  const auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(root);
  const auto shown = navigation ? navigation->topViewController() : root;
  if (!shown) return "";
  // The main screens have no title of their own: their bars show their names.
  if (std::dynamic_pointer_cast<NewMemoryCleaningViewController>(shown)) {
    return "memory-boost screen";
  }
  if (std::dynamic_pointer_cast<StorageCleanViewController>(shown)) return "storage-clean screen";
  if (std::dynamic_pointer_cast<BoostNowViewController>(shown)) return "quick-boost screen";
  if (std::dynamic_pointer_cast<DeviceInformationViewController>(shown)) {
    return "device-information screen";
  }
  if (std::dynamic_pointer_cast<SettingViewController>(shown)) return "settings screen";
  if (std::dynamic_pointer_cast<ShareSettingViewController>(shown)) {
    return "share-account settings screen";
  }
  if (std::dynamic_pointer_cast<ChargePlanEditViewController>(shown)) return "plan editor";
  if (std::dynamic_pointer_cast<ChargePlanEditIntervalViewController>(shown)) {
    return "weekday picker";
  }
  return shown->title();
}

std::string windowScreenName(const std::shared_ptr<platform::ui::ViewController>& root) {
  const std::string name = shownScreenName(root);
  for (auto shown = root ? root->presentedViewController() : nullptr; shown;
       shown = shown->presentedViewController()) {
    if (std::dynamic_pointer_cast<VZABrowserController>(shown)) {
      return name.empty() ? std::string("in-app browser") : "in-app browser over the " + name;
    }
  }
  return name;
}

std::string boostFiguresLine(const NewMemoryCleaningViewController& screen) {
  const uint64_t used = screen.usedMemoryBefore();
  const uint64_t freeMem = screen.freeMemoryBefore();
  return fmt::format(
      "used {} ({:.0f}% of the machine), free {}; the ring shows {}%, free figure "
      "{} MB",
      platform::formatByteCount(used), screen.scanPercentage() * 100.0,
      platform::formatByteCount(freeMem), screen.usedMemoryTextLabel()->text(),
      screen.memoryView()->labelMemory()->toInt());
}

std::string boostResultLine(const NewMemoryCleaningViewController& screen) {
  std::string line;
  for (const platform::Value& entry : screen.dataArrayWithCanReleaseMB(screen.canReleaseMB())) {
    if (!line.empty()) line += "; ";
    // A share is written as the panel and the rest of the app write it: "23%", not "23 %".
    const std::string unit = entry["key_unit"].asString().value_or("");
    line += fmt::format("{} {}{}{}", entry["key_title"].asString().value_or(""),
                        entry["key_number"].asString().value_or(""), unit == "%" ? "" : " ", unit);
  }
  return line;
}

std::string boostOutcomeLine(const NewMemoryCleaningViewController& screen) {
  if (screen.canOptimal()) return "no boost needed: " + boostFiguresLine(screen);
  return fmt::format("freed {}: {}", platform::formatMegabyteCount(screen.canReleaseMB()),
                     boostResultLine(screen));
}

std::string cleanResultLine(const StorageCleanViewController& screen) {
  return fmt::format("{}; gain {} ({} shown, {} measured)", pageName(screen.resultPage()),
                     platform::formatByteCount(screen.spaceCleaned()),
                     platform::formatMegabyteCount(screen.displayMB()),
                     platform::formatMegabyteCount(screen.realMB()));
}

void sayScreenResults(AppDelegate::Screens& screens, std::function<void(const std::string&)> say) {
  auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(say));
  screens.memoryBoost = [made = std::move(screens.memoryBoost), shared] {
    auto screen = made();
    if (auto memory = std::dynamic_pointer_cast<NewMemoryCleaningViewController>(screen)) {
      std::weak_ptr<NewMemoryCleaningViewController> weak = memory;
      memory->setStepObserver([weak, shared](const std::string& step) {
        auto shown = weak.lock();
        if (shown && step == "panel open")
          (*shared)("memory-boost result: " + boostOutcomeLine(*shown));
      });
    }
    return screen;
  };
  screens.storageClean = [made = std::move(screens.storageClean), shared] {
    auto screen = made();
    if (auto storage = std::dynamic_pointer_cast<StorageCleanViewController>(screen)) {
      std::weak_ptr<StorageCleanViewController> weak = storage;
      storage->setStepObserver([weak, shared](const std::string& step) {
        auto shown = weak.lock();
        if (!shown || step != "result") return;
        (*shared)(fmt::format("storage-clean result: {}; free {} of {}", cleanResultLine(*shown),
                              platform::formatByteCount(StorageHelper::getFreeSpace()),
                              platform::formatByteCount(StorageHelper::getTotalSpace())));
      });
    }
    return screen;
  };
}

bool closeSharePicker(Steps& steps, platform::ui::Window& window) {
  auto panel = ZNSharePopSelectUI::classPanelView();
  auto cancel = ZNSharePopSelectUI::classCancelButton();
  if (!panel || !cancel || panel->window().get() != &window) return false;
  if (!panel->superview() || panel->superview()->isHidden()) return false;
  // A finger meets the pop-up once it has slid in.
  platform::RunLoop::main().runFor(ZNSharePopSelectUI::kShowSeconds + 0.1);
  std::vector<std::string> titles;
  std::function<void(const platform::ui::View&)> collect = [&](const platform::ui::View& view) {
    for (const auto& child : view.subviews()) {
      auto button = std::dynamic_pointer_cast<ZNShareItemButton>(child);
      auto item = button ? button->item() : nullptr;
      if (item && std::find(titles.begin(), titles.end(), item->title()) == titles.end()) {
        titles.push_back(item->title());
      }
      collect(*child);
    }
  };
  collect(*panel);
  std::string offered;
  for (const auto& title : titles) offered += (offered.empty() ? "\"" : ", \"") + title + "\"";
  steps.say(fmt::format("the share picker offers {}", offered.empty() ? "nothing" : offered));
  steps.draw("share-picker");
  steps.say("the share picker's cancel button is tapped");
  if (!steps.tap(window, *cancel)) steps.say("the tap met nothing");
  platform::RunLoop::main().runFor(ZNSharePopSelectUI::kHideSeconds + 0.1);
  return true;
}

int milestoneCardStars(const ForceShareView& card) {
  int stars = 0;
  for (int k = 1; k <= 5; ++k) {
    if (auto star = card.topStarView(k); star && !star->isHidden()) ++stars;
  }
  return stars;
}

std::vector<std::shared_ptr<ForceShareButtonView>> milestoneCardButtons(
    const ForceShareView& card) {
  std::vector<std::shared_ptr<ForceShareButtonView>> shown;
  for (const auto& button : {card.microblogButton(), card.nattertimelineButton(),
                             card.natterButton(), card.facebookButton(), card.twitterButton()}) {
    if (button && !button->isHidden()) shown.push_back(button);
  }
  return shown;
}

bool closeMilestoneCard(Steps& steps, platform::ui::Window& window) {
  // Found wherever it stands: it may still be sliding in from the right.
  auto card =
      std::dynamic_pointer_cast<ForceShareView>(window.viewWithTag(ForceSharePresenter::kCardTag));
  if (!card || card->isHidden()) return false;
  // It slides in in 0.5 s, then its icons jump one after the other, the last 0.4 s later.
  platform::RunLoop::main().runFor(0.5 + 0.4 + ForceShareView::kJumpDuration +
                                   ForceShareView::kJumpReturnDuration + 0.2);
  const int stars = milestoneCardStars(*card);
  std::string buttons;
  for (const auto& button : milestoneCardButtons(*card)) {
    buttons += (buttons.empty() ? "\"" : ", \"") + button->titleLabel()->text() + "\"";
  }
  steps.say(fmt::format("the milestone card {} shows: \"{}\" \"{}\", {} star{}, buttons {}",
                        card->shareType(), card->descLine1Label()->text(),
                        card->descLine2Label()->text(), stars, stars == 1 ? "" : "s",
                        buttons.empty() ? "none" : buttons));
  steps.draw("milestone-card");
  steps.say("the card's back button is tapped");
  steps.tap(window, *card->backButton());
  platform::RunLoop::main().runFor(ForceShareView::kBackDuration + 0.1);
  steps.say(card->superview() ? "the card stays" : "the card is gone");
  return true;
}

}  // namespace tidora::app
