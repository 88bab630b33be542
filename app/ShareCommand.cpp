// tidora share compose: the share compose page run as a web share operation runs it, against the
// network's service played in process. The page is opened with the user info the operation
// fills; without an account the user logs in on the page's connect screen (or the Tuno dialog)
// by typing into the played login form and tapping its button, then presses send again. Each
// toast, report and request the service answers is printed, and the status the page delivers
// ends the run.
#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/PeerCommandSupport.h"
#include "app/PlaceholderScreen.h"
#include "app/Preflight.h"
#include "app/ReadableError.h"
#include "app/SharePageDriver.h"
#include "app/ShownToasts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "src/common/ZNApp.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

using Page = kDailyAppSharePageViewController;
using platform::ui::Window;

// The services answer at once.
constexpr double kShareAnswerLimitSeconds = 30;
// The page slides in and out in 0.3 s.
constexpr double kShareSlideSeconds = 0.4;

// The app's store id, from the bundle's "znapp.info"; 0 without one.
uint64_t shareAppStoreId() {
  const auto path = platform::Bundle::main().pathForResource("znapp", "info");
  if (!path) return 0;
  const auto info = platform::readShippedPropertyList(*path);
  if (!info) return 0;
  return static_cast<uint64_t>((*info)["appid"].asInteger().value_or(0));
}

// The user info a web share operation fills for the page, from the app's share payload.
kDailyAppSharePageUserInfo operationUserInfo(int channel, const std::string& text,
                                             std::shared_ptr<platform::ui::Image> image) {
  using Info = kDailyAppSharePageUserInfo;
  static const char* const kTitles[] = {"", "丽拉微博分享", "鹏农微博分享", "Tuno空间分享"};
  const platform::Bundle& bundle = platform::Bundle::main();
  const std::string url = ZNApp::iTunesUrlForAppId(shareAppStoreId());
  Info info;
  info.values.set(std::string(Info::kTitle), kTitles[channel]);
  info.values.set(std::string(Info::kImageName), std::string(Info::kAppSelfDefaultImage));
  info.values.set(std::string(Info::kImageUrl), "");
  info.values.set(std::string(Info::kAppName), "Tidora" + ZNApp::sharedInstance().appVersion());
  info.values.set(std::string(Info::kMicroblogClass), channel);
  info.values.set(std::string(Info::kBodyText), text);
  info.values.set(std::string(Info::kSiteName), bundle.displayName());
  info.values.set(std::string(Info::kSiteFromUrl), url);
  info.values.set(std::string(Info::kUrl), url);
  info.image = std::move(image);
  return info;
}

// The number of a step's picture: the same whether or not a login came before it, so that a
// run with a kept account draws share-1-page.png and share-4-sent.png.
int shareStepNumber(std::string_view step) {
  constexpr std::string_view kSteps[] = {"page", "login", "logged-in", "sent"};
  const auto* found = std::find(std::begin(kSteps), std::end(kSteps), step);
  return static_cast<int>(found - std::begin(kSteps)) + 1;
}

}  // namespace

int runShareCompose(const ShareArguments& arguments) {
  // The page would post an empty share; the Microblog dialog asks for a text instead and sends
  // nothing, and so does this.
  if (arguments.text.empty()) {
    platform::print(stderr, "tidora: nothing was sent: the share needs a text\n");
    return kExitFailed;
  }
  const int channel = arguments.channel == "lirra"    ? Page::kChannelLirra
                      : arguments.channel == "pennon" ? Page::kChannelPennonMicroblog
                                                      : Page::kChannelTuno;
  std::shared_ptr<platform::ui::Image> image;
  if (!arguments.imagePath.empty()) {
    std::optional<CommandPicture> picture = readCommandPicture(arguments.imagePath, "shared");
    if (!picture) return kExitFailed;
    image = std::move(picture->image);
  }
  if (!outputFolderUsable(arguments.screenshotDir)) return kExitFailed;

  // The network's service, played for the run.
  std::optional<PlayedPeer<platform::LirraPeer>> lirra;
  std::optional<PlayedPeer<platform::PennonPeer>> pennon;
  std::optional<PlayedPeer<platform::TunoPeer>> tuno;
  if (channel == Page::kChannelLirra) {
    const auto registration = registrationFromBundle<LMRegistration>("Lirra Microblog");
    if (!registration) return kExitFailed;
    platform::LirraPeer::Options options;
    options.appKey = registration->appKey;
    options.appSecret = registration->appSecret;
    options.sourceKey = registration->sourceKey;
    lirra.emplace(options, "service");
  } else if (channel == Page::kChannelPennonMicroblog) {
    const auto registration = registrationFromBundle<PenRegistration>("Pennon Microblog");
    if (!registration) return kExitFailed;
    platform::PennonPeer::Options options;
    options.appKey = registration->appKey;
    pennon.emplace(options, "platform");
  } else {
    const auto registration = registrationFromBundle<TunoRegistration>("Tuno Zone");
    if (!registration) return kExitFailed;
    platform::TunoPeer::Options options;
    options.appId = registration->appId;
    tuno.emplace(options, "platform");
  }
  if (!arguments.fault.empty()) {
    // The host table's peer plays its faults as it was started.
    const std::string& tablePeer = lirra    ? lirra->tablePeer()
                                   : pennon ? pennon->tablePeer()
                                            : tuno->tablePeer();
    if (!tablePeer.empty()) {
      return faultOnlyInProcess(arguments.fault, tablePeer,
                                fmt::format("--{}-fault {}", arguments.channel, arguments.fault));
    }
    bool known = false;
    if (lirra) {
      if (auto fault = platform::lirraFaultNamed(arguments.fault)) {
        lirra->played()->setFault(*fault);
        known = true;
      }
    } else if (pennon) {
      if (auto fault = platform::pennonFaultNamed(arguments.fault)) {
        pennon->played()->setFault(*fault);
        known = true;
      }
    } else if (auto fault = platform::tunoFaultNamed(arguments.fault)) {
      tuno->played()->setFault(*fault);
      known = true;
    }
    if (!known) {
      platform::print(stderr, "tidora: the {} service plays no fault named {}\n", arguments.channel,
                      arguments.fault);
      return kExitFailed;
    }
    platform::print("The service answers the post with the fault {}\n", arguments.fault);
  }
  ShareReports reports([](const ShareReports::Report& report) {
    return fmt::format("class {} status {}{}", report.kind, report.status ? "YES" : "NO",
                       report.error ? " error: " + readableError(*report.error) : "");
  });

  platform::ui::Application& application = platform::ui::Application::shared();
  platform::ui::AppDriver driver(application);
  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  window->setRootViewController(std::make_shared<PlaceholderScreen>("Share"));
  window->makeKeyAndVisible();

  const auto shot = [&](std::string_view step) {
    if (arguments.screenshotDir.empty()) return true;
    std::shared_ptr<Window> shown = application.keyWindow();
    if (!shown) shown = window;
    return drawWindowToPng(*shown, std::filesystem::path(arguments.screenshotDir) /
                                       fmt::format("share-{}-{}.png", shareStepNumber(step), step));
  };

  std::optional<int> delivered;
  const auto page = Page::create(
      operationUserInfo(channel, arguments.text, image),
      [&](int status, const std::shared_ptr<void>&) {
        platform::print("Page reported {}\n", status);
        if (!delivered) delivered = status;
      },
      nullptr);
  page->setToastSink([](const std::string& text) { platform::print("{}\n", toastLine(text)); });
  window->addSubview(page->view());
  page->viewWillAppear(true);
  platform::RunLoop::main().runUntil([&] { return page->previewImageIsLoaded(); },
                                     kShareAnswerLimitSeconds);
  platform::RunLoop::main().runFor(kShareSlideSeconds);
  platform::print("Page: \"{}\", {}, picture {}, send button {}\n", page->titleLabel()->text(),
                  page->remainPromptLabel()->text(), page->previewImage() ? "shown" : "none",
                  page->confirmButton()->isEnabled() ? "enabled" : "disabled");
  if (!shot("page")) return kExitFailed;

  std::string loginFailure;
  if (!sendFromSharePage(*page, arguments.account, reports, arguments.screenshotDir, shot,
                         loginFailure)) {
    if (!loginFailure.empty()) platform::print(stderr, "tidora: {}\n", loginFailure);
    return kExitFailed;
  }

  platform::RunLoop::main().runUntil([&] { return delivered.has_value(); },
                                     kShareAnswerLimitSeconds);
  platform::RunLoop::main().runFor(kShareSlideSeconds);
  if (!shot("sent")) return kExitFailed;
  if (!delivered) {
    platform::print(stderr, "tidora: the page delivered no status\n");
    return kExitFailed;
  }
  platform::print("status {}\n", *delivered);
  if (*delivered == Page::kStatusSent) return kExitDone;
  platform::print(stderr, "tidora: the page delivered status {}: {}\n", *delivered,
                  *delivered == Page::kStatusBack ? "it was left without a post"
                  : *delivered == Page::kStatusFailed
                      ? "the post failed: " + reports.failureReason()
                      : "no post was sent");
  return kExitFailed;
}

}  // namespace tidora::app
