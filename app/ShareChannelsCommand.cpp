// tidora share: the shares a user makes from the memory-boost screen's result, end to end, with
// every service the channels reach played in process: the Lirra Microblog service, the Pennon
// and Tuno platforms (their roles of the host table pointed at them for the run) and the chat
// app. A stand-in for the screen shows the pop-up picker through the share object with the
// result's payload, as the screen's share button does, and each channel is picked by a tap on its
// button; or the milestone card is shown over the stand-in and its channel buttons are pressed,
// the stand-in passing each notification on to the presenter as the screen does. The pages are
// driven as a user drives them: the compose page's send, the login typed in on the connect
// screen or the Tuno dialog, the short-message composer answered "sent". Each share ends in a
// line "NAME: status N" with what the service or the chat app got, what the composer held or
// the address that opened.
#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "app/DeviceFront.h"
#include "app/ExitCodes.h"
#include "app/PeerCommandSupport.h"
#include "app/PlaceholderScreen.h"
#include "app/Preflight.h"
#include "app/ReadableError.h"
#include "app/ScreenSteps.h"
#include "app/SharePageDriver.h"
#include "app/ShownToasts.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceShareButton.h"
#include "publish/ZNShare/ForceShareButtonView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ForceShareView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/ZNShareItemButton.h"
#include "publish/ZNShare/ZNShareOperationManager.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/common/AppDelegate.h"
#include "src/common/ZNApp.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/NatterPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

using platform::RunLoop;
using platform::ui::Window;

// The pop-up slides in and out in 0.2 s; the compose page in 0.3 s.
constexpr double kSharePickerSlideSeconds = ZNSharePopSelectUI::kShowSeconds + 0.1;
constexpr double kSharePageSlideSeconds = 0.4;
// The card slides in in 0.5 s, then its last icon starts jumping 0.4 s later, for 0.4 s.
constexpr double kShareCardInSeconds =
    0.5 + 0.4 + ForceShareView::kJumpDuration + ForceShareView::kJumpReturnDuration + 0.2;
// The services and the chat app answer at once; a page's login starts the web engine.
constexpr double kShareStepLimitSeconds = 60;
// The picker's type on the result screens: the pop-up.
constexpr int kSharePopUpPicker = 2;
// The figures the result share speaks of on a home that has never boosted: a sample, said so.
constexpr int kSampleFreedMB = 512;
constexpr std::string_view kSampleSpeedUp = "30%";

constexpr int kShareStatusSent = 0;
constexpr int kShareStatusNoNetwork = 3;

// What each status means, for the line a failure ends with.
std::string_view shareStatusMeaning(int status) {
  switch (status) {
    case 0:
      return "handed over or sent";
    case 1:
      return "cancelled, or nothing to do";
    case 2:
      return "failed";
    case 3:
      return "no network";
    case 4:
      return "the picture is missing";
    case 5:
      return "the chat app is missing or does not take the client's messages";
  }
  return "a status no share gives";
}

bool isWebShareChannel(std::string_view name) {
  return name == "LirraMicroblog" || name == "PennonMicroblog" || name == "TunoSpace";
}

std::string shareFieldOf(const platform::FakeRequest::Params& fields, std::string_view key) {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return "";
}

// An operation of a milestone share's registry, watched: each status it calls back with is told
// `watch` with its name before the presenter hears it.
class WatchedShareOperation : public ZNShareOperation {
 public:
  using Watch = std::function<void(const std::string& name, int status)>;

  WatchedShareOperation(std::shared_ptr<ZNShareOperation> operation, Watch watch)
      : operation_(std::move(operation)), watch_(std::move(watch)) {}

  std::optional<std::string> getOperationName() const override {
    return operation_->getOperationName();
  }
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override {
    operation_->shareWithData(
        data, controller,
        [watch = watch_, name = getOperationName().value_or(""), callback](
            int status, const std::shared_ptr<void>& tag) {
          watch(name, status);
          if (callback) callback(status, tag);
        },
        std::move(tag));
  }
  bool isAccountBinded() override { return operation_->isAccountBinded(); }
  void bindAccount(bool bind) override { operation_->bindAccount(bind); }
  bool isNeedNetwork() const override { return operation_->isNeedNetwork(); }

 private:
  std::shared_ptr<ZNShareOperation> operation_;
  Watch watch_;
};

// The app: the URLs the chat app opens it with go to the chat app's client, as at any start.
class ChatAnsweringApp : public platform::ui::ApplicationDelegate {
 public:
  bool openURL(const std::string& url, const std::string&, const platform::Value&) override {
    return NTApi::handleOpenURL(url, nullptr);
  }
};

// One run of the command: the services, the screen, the pictures and the shares' lines.
class ShareRun {
 public:
  explicit ShareRun(const ShareRunArguments& arguments) : arguments_(arguments) {}
  ShareRun(const ShareRun&) = delete;
  ShareRun& operator=(const ShareRun&) = delete;
  ~ShareRun() {
    kAppToastView::setShownObserver(nullptr);
    ForceSharePresenter::sharedInstance().setRegistryFactory({});
    platform::Reachability::setOverride(std::nullopt);
    if (driver_) driver_->terminate();
  }

  int run() {
    if (!outputFolderUsable(arguments_.screenshotDir)) return kExitFailed;
    // The chat app's share is an exchange on the device's pasteboards: another run's on this
    // device folder ends before this one begins.
    front_ = takeTheDeviceFront();
    if (!front_) {
      RunLoop::main().runFor(0);  // a stop signal that ended the wait ends the run there
      return kExitFailed;
    }
    // The services are played on this machine, which may have no network interface at all.
    platform::Reachability::setOverride(arguments_.offline
                                            ? platform::NetworkStatus::NotReachable
                                            : platform::NetworkStatus::ReachableViaWiFi);
    if (!arguments_.offline && !playServices()) return kExitFailed;
    platform::print("{}\n", arguments_.offline ? "No network: no service is played" : playedText());
    showScreen();
    kAppToastView::setShownObserver([this](const std::string& text) {
      platform::print("{}\n", toastLine(text));
      toasts_.push_back(text);
    });
    const int code = arguments_.milestone ? runCard() : runPicker();
    if (code != kExitDone) return code;
    return judge();
  }

 private:
  struct Outcome {
    std::string name;
    int status = 0;
    // For status 3: whether the no-network toast came.
    bool toast = false;
    // Why a share that ended otherwise than sent failed, when it is known: its login or its post.
    std::string why{};
  };

  bool playServices() {
    const auto lirraRegistration = registrationFromBundle<LMRegistration>("Lirra Microblog");
    const auto pennonRegistration = registrationFromBundle<PenRegistration>("Pennon Microblog");
    const auto tunoRegistration = registrationFromBundle<TunoRegistration>("Tuno Zone");
    if (!lirraRegistration || !pennonRegistration || !tunoRegistration) return false;
    platform::LirraPeer::Options lirra;
    lirra.appKey = lirraRegistration->appKey;
    lirra.appSecret = lirraRegistration->appSecret;
    lirra.sourceKey = lirraRegistration->sourceKey;
    lirra_.emplace(lirra, "lirra");
    platform::PennonPeer::Options pennon;
    pennon.appKey = pennonRegistration->appKey;
    pennon_.emplace(pennon, "pennon");
    platform::TunoPeer::Options tuno;
    tuno.appId = tunoRegistration->appId;
    tuno_.emplace(tuno, "tuno");
    return true;
  }

  // What is played in process: the chat app, and each service the host table leaves to it.
  std::string playedText() const {
    const bool lirra = lirra_ && lirra_->played();
    const bool pennon = pennon_ && pennon_->played();
    const bool tuno = tuno_ && tuno_->played();
    if (lirra && pennon && tuno) {
      return "Played in process: the Lirra Microblog service, the Pennon and Tuno platforms and "
             "the chat app";
    }
    std::string text = "Played in process: ";
    if (lirra) text += "the Lirra Microblog service, ";
    if (pennon) text += "the Pennon platform, ";
    if (tuno) text += "the Tuno platform, ";
    return text + "the chat app (the peers TIDORA_HOSTS names are asked for the rest)";
  }

  // The app launched with a stand-in for the memory-boost screen in its navigation, as the
  // screen stands when its result is shared; the chat app is on the device.
  void showScreen() {
    // The app's identity (its store id, its version) goes into every payload.
    ZNApp::sharedInstance().initialize();
    auto& application = platform::ui::Application::shared();
    application.setDelegate(app_);
    driver_.emplace(application);
    natter_.emplace(*driver_, platform::NatterPeer::Options{});
    driver_->launch();
    NTApi::registerApp(std::string(AppDelegate::kChatAppId));
    const double height = platform::DeviceProfile::current().screenHeight;
    window_ = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
    screen_ = std::make_shared<PlaceholderScreen>(
        platform::Bundle::main().localizedString("newMemoeyCleaning_Titile"));
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    RunLoop::main().runFor(0);
    openedBefore_ = application.openedURLs().size();
  }

  bool draw(std::string_view step) {
    if (arguments_.screenshotDir.empty()) return true;
    std::shared_ptr<Window> shown = platform::ui::Application::shared().keyWindow();
    if (!shown) shown = window_;
    return drawWindowToPng(*shown, std::filesystem::path(arguments_.screenshotDir) /
                                       fmt::format("share-{:02}-{}.png", ++drawn_, step));
  }

  // ---- The picker ----

  // The item buttons of the pop-up on screen, one per item (its picture), in the items' order.
  static std::vector<std::shared_ptr<ZNShareItemButton>> pickerButtons() {
    std::vector<std::shared_ptr<ZNShareItemButton>> buttons;
    std::vector<std::string> seen;
    std::function<void(const std::shared_ptr<platform::ui::View>&)> walk =
        [&](const std::shared_ptr<platform::ui::View>& view) {
          if (auto button = std::dynamic_pointer_cast<ZNShareItemButton>(view)) {
            auto item = button->item();
            if (item && std::find(seen.begin(), seen.end(), item->opName()) == seen.end()) {
              seen.push_back(item->opName());
              buttons.push_back(button);
            }
          }
          for (const auto& subview : view->subviews()) walk(subview);
        };
    if (auto panel = ZNSharePopSelectUI::classPanelView()) walk(panel);
    return buttons;
  }

  // Shows the picker with the result's payload, as the screen's share button does; the result
  // comes to `done`.
  void showPicker(std::optional<Outcome>& done) {
    // The home's last boost, as its result showed it, is what a user shares. A boost kept
    // before boosts kept their speed-up has only its freed memory: the sample stands for the
    // speed-up then, and the line says so.
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const bool boosted = !defaults.object(AsyncReportResultHelper::kLastMemoryMBKey).isNull();
    const bool speedKept =
        boosted && !defaults.object(AsyncReportResultHelper::kLastMemorySpeedUpKey).isNull();
    const int64_t freedMB = boosted
                                ? defaults.integerForKey(AsyncReportResultHelper::kLastMemoryMBKey)
                                : kSampleFreedMB;
    const std::string speedUp = speedKept
                                    ? BeatUsers::getAccelerateStringWithPercentageBefore(
                                          1 + static_cast<float>(defaults.doubleForKey(
                                                  AsyncReportResultHelper::kLastMemorySpeedUpKey)),
                                          1)
                                    : std::string(kSampleSpeedUp);
    if (!boosted) {
      platform::print(
          "The figures are a sample ({} MB freed, {} faster): this home has never "
          "boosted\n",
          kSampleFreedMB, kSampleSpeedUp);
    } else if (speedKept) {
      // A speed-up of 100% or more reads as the result screen's own sentence ("4.8 times
      // faster"); a percentage needs the word after it.
      const bool percentage = !speedUp.empty() && speedUp.back() == '%';
      platform::print("Sharing this home's last boost: {} MB freed, {}{}\n", freedMB, speedUp,
                      percentage ? " faster" : "");
    } else {
      platform::print(
          "Sharing this home's last boost: {} MB freed (its speed-up was not kept: the "
          "sample {} stands for it)\n",
          freedMB, kSampleSpeedUp);
    }
    const std::string text =
        fillPlaceholders(platform::Bundle::main().localizedString("newMemoryCleaning_shareContent"),
                         {std::to_string(freedMB), speedUp});
    auto picture = platform::ui::Renderer::snapshot(*screen_->view(),
                                                    platform::ui::Renderer::kScreenScale, true);
    ZNShareData data = ForceSharePresenter::sharedInstance().getShareData(text, picture);
    ZNShare::exshowWithData(
        std::move(data), ZNShareShowArgs::argsWithSelectView(window_, screen_),
        [&done](const ZNShareResult& result) {
          done =
              Outcome{result.shareItem() ? result.shareItem()->opName() : "", result.statusCode()};
        },
        nullptr, kSharePopUpPicker);
    RunLoop::main().runFor(kSharePickerSlideSeconds);
  }

  int runPicker() {
    std::optional<Outcome> done;
    showPicker(done);
    auto buttons = pickerButtons();
    std::vector<std::string> names;
    std::string listed;
    for (const auto& button : buttons) {
      const auto item = button->item();
      names.push_back(item->opName());
      listed +=
          fmt::format("{}\"{}\" ({})", listed.empty() ? "" : ", ", item->title(), item->opName());
    }
    platform::print("The picker offers: {}\n", listed.empty() ? "nothing" : listed);
    if (!draw("picker")) return kExitFailed;
    if (!arguments_.to.empty()) {
      if (std::find(names.begin(), names.end(), arguments_.to) == names.end()) {
        platform::print(stderr, "tidora: the picker in this language offers no {} (it offers {})\n",
                        arguments_.to, listed.empty() ? "nothing" : listed);
        return kExitFailed;
      }
      names = {arguments_.to};
    }
    if (names.empty()) {
      platform::print(stderr, "tidora: the picker offers no channel\n");
      return kExitFailed;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      // Each share is a tap on the screen's share button again, after the last one ended.
      if (i > 0) {
        done.reset();
        showPicker(done);
        buttons = pickerButtons();
      }
      const auto button = std::find_if(buttons.begin(), buttons.end(), [&](const auto& b) {
        return b->item() && b->item()->opName() == names[i];
      });
      if (button == buttons.end()) {
        platform::print(stderr, "tidora: the picker no longer offers {}\n", names[i]);
        return kExitFailed;
      }
      platform::print("Picked \"{}\"\n", (*button)->item()->title());
      if (!tap(*window_, **button)) {
        platform::print(stderr, "tidora: the picker's {} button could not be tapped\n", names[i]);
        return kExitFailed;
      }
      RunLoop::main().runFor(kSharePickerSlideSeconds);
      if (!drive(names[i], [&] { return done.has_value(); })) return kExitFailed;
      if (!done) {
        platform::print(stderr, "tidora: the {} share ended without a status\n", names[i]);
        return kExitFailed;
      }
      if (done->name != names[i]) {
        platform::print(stderr, "tidora: the share picked {} but ended as {}\n", names[i],
                        done->name.empty() ? "nothing picked" : done->name);
        return kExitFailed;
      }
      report(*done);
    }
    return kExitDone;
  }

  // ---- The card ----

  int runCard() {
    const int type = arguments_.milestone;
    std::vector<Outcome> statuses;
    ForceSharePresenter& presenter = ForceSharePresenter::sharedInstance();
    presenter.setRegistryFactory([&statuses] {
      auto registry = ZNShareOperationManager::createDefault();
      for (const char* name : {"LirraMicroblog", "Natter", "TunoSpace", "PennonMicroblog",
                               "ShortMessage", "NatterFriend", "Facebook", "Twitter"}) {
        if (auto operation = registry->getOperationByName(std::string(name))) {
          registry->addOperation(std::make_shared<WatchedShareOperation>(
              operation, [&statuses](const std::string& op, int status) {
                statuses.push_back({op, status});
              }));
        }
      }
      return registry;
    });
    // The screen under the card hands each of the card's notifications to the presenter, with
    // a picture of the card, as the memory-boost and storage-clean screens do.
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto pass = [this](const platform::Notification& notification) {
      std::shared_ptr<platform::ui::Image> picture;
      if (auto card = navigation_->view()->viewWithTag(ForceSharePresenter::kCardTag)) {
        picture =
            platform::ui::Renderer::snapshot(*card, platform::ui::Renderer::kScreenScale, true);
      }
      platform::print("The card posted \"{}\": {}\n", notification.name,
                      platform::toJson(notification.userInfo));
      ForceSharePresenter::sharedInstance().presentOperationView(notification, picture, *screen_);
    };
    const platform::ObserverToken storage =
        center.addObserver(ForceShareView::kStorageCleanNotification, nullptr, pass);
    const platform::ObserverToken memory =
        center.addObserver(ForceShareView::kMemoryBoostNotification, nullptr, pass);

    presenter.showForceShareView(*navigation_, type);
    RunLoop::main().runFor(kShareCardInSeconds);
    auto card = std::dynamic_pointer_cast<ForceShareView>(
        navigation_->view()->viewWithTag(ForceSharePresenter::kCardTag));
    if (!card) {
      platform::print(stderr, "tidora: the card of milestone {} did not show\n", type);
      return kExitFailed;
    }
    std::vector<std::shared_ptr<ForceShareButton>> buttons;
    std::string listed;
    for (const auto& view : milestoneCardButtons(*card)) {
      if (!view->iconButton()) continue;
      buttons.push_back(view->iconButton());
      listed += fmt::format("{}\"{}\" ({})", listed.empty() ? "" : ", ", view->titleLabel()->text(),
                            view->iconButton()->operationName());
    }
    const int stars = milestoneCardStars(*card);
    platform::print("Card {}: \"{}\" \"{}\", {} star{}; \"{}\"; buttons {}\n", type,
                    card->descLine1Label()->text(), card->descLine2Label()->text(), stars,
                    stars == 1 ? "" : "s", card->wantToShareLabel()->text(),
                    listed.empty() ? "none" : listed);
    if (!draw(fmt::format("card-{}", type))) return kExitFailed;
    if (!arguments_.to.empty()) {
      std::erase_if(buttons, [&](const auto& b) { return b->operationName() != arguments_.to; });
      if (buttons.empty()) {
        platform::print(stderr, "tidora: the card in this language has no {} button (it has {})\n",
                        arguments_.to, listed.empty() ? "none" : listed);
        return kExitFailed;
      }
    }
    for (const auto& button : buttons) {
      const std::string name = button->operationName();
      const size_t before = statuses.size();
      platform::print("Pressed \"{}\"\n", name);
      if (!tap(*window_, *button)) {
        platform::print(stderr, "tidora: the card's {} button could not be tapped\n", name);
        return kExitFailed;
      }
      RunLoop::main().runFor(0);
      if (!drive(name, [&] { return statuses.size() > before; })) return kExitFailed;
      if (statuses.size() == before) {
        platform::print(stderr, "tidora: the {} share ended without a status\n", name);
        return kExitFailed;
      }
      report(statuses[before]);
      // The toasts of 5 and 3 come as the presenter hears the status.
      RunLoop::main().runFor(kAppToastView::kFadeDuration);
    }
    // The user closes the card with its back button.
    platform::print("Pressed back on the card\n");
    tap(*window_, *card->backButton());
    RunLoop::main().runFor(ForceShareView::kBackDuration + 0.1);
    platform::print("The card is {}\n", card->superview() ? "still shown" : "gone");
    return kExitDone;
  }

  // ---- The pages each share opens ----

  // Drives what the share `name` opened until `ended`: the compose page (logged in and sent),
  // the composer (answered "sent"); the chat app and the browser need nothing. False, with the
  // reason on the error output, when a page cannot be used or a PNG written.
  bool drive(const std::string& name, const std::function<bool()>& ended) {
    auto& loop = RunLoop::main();
    // Every report the client sends during the share, its post's too, which may come after the
    // page's steps are done.
    ShareReports reports([](const ShareReports::Report& report) {
      return fmt::format("class {} status {}{}", report.kind, report.status ? "YES" : "NO",
                         report.error ? " error: " + readableError(*report.error) : "");
    });
    if (isWebShareChannel(name)) {
      std::shared_ptr<kDailyAppSharePageViewController> page;
      loop.runUntil([&] { return ended() || (page = shownSharePage(*window_)) != nullptr; },
                    kShareStepLimitSeconds);
      if (page) {
        loop.runUntil([&] { return page->previewImageIsLoaded(); }, kShareStepLimitSeconds);
        loop.runFor(kSharePageSlideSeconds);
        platform::print("Page: \"{}\", {}, picture {}, send button {}\n",
                        page->titleLabel()->text(), page->remainPromptLabel()->text(),
                        page->previewImage() ? "shown" : "none",
                        page->confirmButton()->isEnabled() ? "enabled" : "disabled");
        if (!draw("page-" + name)) return false;
        std::string loginFailure;
        if (!sendFromSharePage(
                *page, arguments_.account, reports, arguments_.screenshotDir,
                [&](std::string_view step) { return draw(fmt::format("{}-{}", step, name)); },
                loginFailure)) {
          if (loginFailure.empty()) return false;
          // The share comes to nothing, but the next channels are still to be shared: the user
          // leaves the page, and the command says why in its last line.
          platform::print("The login came to nothing: {}\n", loginFailure);
          shareFailure_ = loginFailure;
          leaveSharePage(*page);
        }
      }
    } else if (name == "ShortMessage") {
      using Composer = platform::ui::MessageComposeViewController;
      loop.runUntil([&] { return ended() || !Composer::visibleComposers().empty(); },
                    kShareStepLimitSeconds);
      const auto composers = Composer::visibleComposers();
      if (!composers.empty()) {
        loop.runFor(kSharePageSlideSeconds);
        const auto& composer = composers.back();
        composerBody_ = composer->body();
        platform::print("The composer holds {}\n", platform::toJson(composer->body()));
        if (!draw("composer")) return false;
        platform::print("Tapped the composer's \"{}\"\n", Composer::kSendButtonTitle);
        composer->answer(Composer::kSendButtonTitle);
      }
    }
    loop.runUntil(ended, kShareStepLimitSeconds);
    loop.runFor(kSharePageSlideSeconds);
    if (shareFailure_.empty() && !reports.empty() && !reports.all().back().status) {
      shareFailure_ = reports.failureReason();
    }
    // The share's toasts are told before its line and the next pick, and have gone before the
    // next share: its toast may be the same text (two microblogs' "分享成功"), which the toast
    // drops while it still shows this one.
    waitForToastsToGo();
    return true;
  }

  // ---- The lines ----

  // What the share `name` reached: the service's record, the chat app's message, the composer's
  // text or the address opened.
  std::string reached(const std::string& name) const {
    // The host table's peer prints what it got itself.
    for (const auto& [share, tablePeer] :
         {std::pair{"LirraMicroblog", lirra_ ? lirra_->tablePeer() : std::string()},
          std::pair{"PennonMicroblog", pennon_ ? pennon_->tablePeer() : std::string()},
          std::pair{"TunoSpace", tuno_ ? tuno_->tablePeer() : std::string()}}) {
      if (name == share && !tablePeer.empty()) return "sent to the peer at " + tablePeer;
    }
    if (name == "LirraMicroblog" && lirra_) {
      const auto posts = lirra_->played()->posts();
      if (posts.empty()) return "the service got no post";
      return fmt::format("the service got the post {}{}", platform::toJson(posts.back().text),
                         posts.back().picture ? " with a picture" : "");
    }
    if (name == "PennonMicroblog" && pennon_) {
      const auto calls = pennon_->played()->calls();
      for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->method != "POST") continue;
        return fmt::format("the platform got {} {}{}", call->path,
                           platform::toJson(shareFieldOf(call->fields, "content")),
                           call->files.empty() ? "" : " with a picture");
      }
      return "the platform got no post";
    }
    if (name == "TunoSpace" && tuno_) {
      const auto calls = tuno_->played()->calls();
      for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->method != "POST") continue;
        return fmt::format("the platform got {} {}", call->path,
                           platform::toJson(shareFieldOf(call->fields, "comment")));
      }
      return "the platform got no share";
    }
    if (name == "Natter" || name == "NatterFriend") {
      if (!natter_ || natter_->messages().size() <= natterRead_) return "the chat app read nothing";
      const auto& message = natter_->messages().back().dictionary;
      const auto text = [&](const char* key) {
        const auto found = message.find(key);
        return found == message.end() ? std::string() : found->second.asString().value_or("");
      };
      const auto bytes = message.find("fileData");
      return fmt::format(
          "the chat app read {} for scene {}, {}", platform::toJson(text("title")), text("scene"),
          bytes != message.end() && bytes->second.dataPtr()
              ? "a picture of " + platform::formatExactByteCount(bytes->second.dataPtr()->size())
              : fmt::format("link {}", platform::toJson(text("mediaUrl"))));
    }
    if (name == "ShortMessage") {
      return composerBody_ ? fmt::format("the composer held {}", platform::toJson(*composerBody_))
                           : std::string("no composer came");
    }
    const auto& opened = platform::ui::Application::shared().openedURLs();
    if (opened.size() > openedBefore_) return "opened " + opened.back();
    return "nothing opened";
  }

  void report(Outcome outcome) {
    std::string what;
    if (outcome.status == kShareStatusNoNetwork) {
      outcome.toast = noNetworkToast();
      what = outcome.toast ? fmt::format("no network, the toast {}", platform::toJson(tip()))
                           : "no network, and no toast";
    } else if (outcome.status != kShareStatusSent && !shareFailure_.empty()) {
      outcome.why = std::move(shareFailure_);
      what = "not shared: " + outcome.why;
    } else {
      what = reached(outcome.name);
    }
    shareFailure_.clear();
    platform::print("{}: status {}, {}\n", outcome.name, outcome.status,
                    platform::maskSecrets(what));
    outcomes_.push_back(outcome);
    if (natter_) natterRead_ = natter_->messages().size();
    openedBefore_ = platform::ui::Application::shared().openedURLs().size();
    composerBody_.reset();
  }

  // The toast a share without network shows: it comes up on the toast's own pace; the next
  // share waits until it has gone, since the toast drops a text that repeats the one it shows.
  bool noNetworkToast() {
    auto& loop = RunLoop::main();
    const bool shown = loop.runUntil(
        [&] { return std::find(toasts_.begin(), toasts_.end(), tip()) != toasts_.end(); },
        kShareStepLimitSeconds);
    toasts_.clear();
    waitForToastsToGo();
    return shown;
  }
  static std::string tip() {
    return platform::Bundle::main().localizedString("share_net_work_tip");
  }

  // Without network the shares that need one end 3 and the others 0; else every share ends 0.
  // Every share that did not is named in the one line a failed run ends with, with its reason.
  int judge() const {
    const auto registry = ZNShareOperationManager::createDefault();
    std::string failed;
    for (const Outcome& outcome : outcomes_) {
      const auto operation = registry->getOperationByName(outcome.name);
      const bool needsNetwork = operation && operation->isNeedNetwork();
      const int expected = arguments_.offline && needsNetwork && !arguments_.milestone
                               ? kShareStatusNoNetwork
                               : kShareStatusSent;
      if (outcome.status == expected && (expected != kShareStatusNoNetwork || outcome.toast)) {
        continue;
      }
      failed += failed.empty() ? "" : "; ";
      if (outcome.status == expected) {
        failed += fmt::format("the {} share ended with status 3 but showed no toast", outcome.name);
        continue;
      }
      failed += fmt::format("the {} share ended with status {} ({}){}", outcome.name,
                            outcome.status, shareStatusMeaning(outcome.status),
                            outcome.why.empty() ? "" : ": " + outcome.why);
    }
    if (failed.empty()) return kExitDone;
    platform::print(stderr, "tidora: {}\n", failed);
    return kExitFailed;
  }

  const ShareRunArguments& arguments_;
  // Held until everything below is gone: the app's end puts back the user's items.
  std::optional<platform::LockedFile> front_;
  std::optional<PlayedPeer<platform::LirraPeer>> lirra_;
  std::optional<PlayedPeer<platform::PennonPeer>> pennon_;
  std::optional<PlayedPeer<platform::TunoPeer>> tuno_;
  std::shared_ptr<ChatAnsweringApp> app_ = std::make_shared<ChatAnsweringApp>();
  std::optional<platform::ui::AppDriver> driver_;
  // After the driver: it goes first.
  std::optional<platform::NatterPeer> natter_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<PlaceholderScreen> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::vector<Outcome> outcomes_;
  size_t natterRead_ = 0;
  size_t openedBefore_ = 0;
  std::optional<std::string> composerBody_;
  std::vector<std::string> toasts_;
  // Why the share under way came to nothing, for its line and the run's last one.
  std::string shareFailure_;
  int drawn_ = 0;
};

}  // namespace

int runShare(const ShareRunArguments& arguments) {
  ShareRun run(arguments);
  return run.run();
}

}  // namespace tidora::app
