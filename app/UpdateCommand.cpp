// `tidora update`: the framework object's running side against the configured hosts. It starts
// the framework object as the app does, finishes its launch (which starts the hot update), waits
// for the pass, runs one heart beat and says what came of it: each manifest and branch, the
// packages' versions, the user defaults the remote configuration set or removed, the live
// message (its alert drawn with --screenshot) and a newer version of the app.
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>

#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/LightUpdate.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

using platform::Value;

// The pass downloads a manifest and a package per entry, each within its 60-second time-out.
constexpr double kPassLimitSeconds = 300;
constexpr double kNewVersionLimitSeconds = 65;

bool runUntil(const std::function<bool()>& done, double seconds) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "none" : text;
}

// A plain screen under the app's navigation bar, for the alert to stand over.
struct Screen {
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

Screen makeScreen() {
  const double height = platform::DeviceProfile::current().screenHeight;
  Screen screen;
  screen.window =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, height));
  auto root = std::make_shared<platform::ui::ViewController>();
  screen.navigation = std::make_shared<platform::ui::NavigationController>(root);
  screen.window->setRootViewController(screen.navigation);
  screen.window->makeKeyAndVisible();
  NavigationBarConfig::configNavigationBar(*root, nullptr, nullptr, "Tidora");
  root->view()->setBackgroundColor(platform::ui::Color::rgb(239, 239, 244));
  screen.window->layoutIfNeeded();
  return screen;
}

// Prints what the pass did with each entry of the check list; answers the reason to fail, if
// every entry checked came without a manifest.
std::optional<std::string> printPass(const LightUpdate& update) {
  const LightUpdatePassReport report = update.lastPassReport();
  const Value state = update.state();
  platform::print("Hot update: {} check-list entries\n", update.checkList().size());
  std::optional<std::string> failure;
  bool manifestSeen = false;
  for (const LightUpdate::CheckListEntry& listed : update.checkList()) {
    const LightUpdatePassReport::Entry* checked = nullptr;
    for (const auto& entry : report.entries) {
      if (entry.name == listed.name) checked = &entry;
    }
    platform::print("  {}  {}\n", listed.name, platform::maskSecrets(listed.url));
    const std::string last = state[listed.name]["lastVersion"].asString().value_or("0.0.0.0");
    if (!checked) {
      // The check within the interval may have had no manifest: then none was processed.
      platform::print("    not checked: checked less than {} s ago; {}\n", listed.minInterval,
                      last == "0.0.0.0" ? std::string("no manifest processed yet")
                                        : "manifest version " + last + " processed");
      manifestSeen = true;
      continue;
    }
    if (checked->outcome == "no manifest") {
      platform::print("    no manifest: {}\n", checked->failure);
      if (!failure) {
        failure = "the hot update got no manifest from " + platform::maskSecrets(listed.url) +
                  ": " + checked->failure;
      }
      continue;
    }
    manifestSeen = true;
    platform::print("    manifest {}: {}\n", checked->manifestVersion, checked->outcome);
    for (const auto& branch : checked->branches) {
      platform::print("    branch {}\n", branch.path.empty() ? "(no path)" : branch.path);
      if (!branch.filter.empty()) platform::print("      filter: {}\n", branch.filter);
      platform::print("      {}\n", branch.outcome);
      if (!branch.path.empty()) {
        platform::print("      package version: {}\n", LightUpdate::getLocalVersion(branch.path));
      }
    }
  }
  if (manifestSeen) return std::nullopt;
  return failure;
}

void printUserDefaults(const ZNApp& app) {
  const auto& done = app.lastUserDefaultsOverride();
  if (!done) {
    platform::print("User defaults: untouched (no remote configuration is installed)\n");
    return;
  }
  platform::print("User defaults: removed {}; set {}\n", joined(done->removed), joined(done->set));
  platform::print("Statistics upload interval: {} s\n", app.statisticsUploadMinInterval());
}

// The live message's alert, when one is up.
std::shared_ptr<UIAlertView2> liveMessageAlert() {
  for (const auto& visible : platform::ui::AlertView::visibleAlerts()) {
    auto alert = std::dynamic_pointer_cast<UIAlertView2>(visible);
    if (alert && alert->selectorPrefix() == ZNApp::kLiveMessageAlertPrefix) return alert;
  }
  return nullptr;
}

void printLiveMessage(ZNApp& app, const std::shared_ptr<UIAlertView2>& alert) {
  if (!alert) {
    const auto folder = app.documentsPath() / ZNApp::kLiveMessageFolder;
    const bool shown = std::filesystem::exists(folder / ZNApp::kLiveMessageShownFile);
    platform::print("Live message: none{}\n",
                    shown ? " (the delivered one was already shown)" : " delivered");
    return;
  }
  const Value& context = alert->userContext();
  platform::print("Live message {}: \"{}\": \"{}\"\n", context["messageid"].asString().value_or(""),
                  alert->title(), alert->message());
  platform::print("  buttons: [{}] [{}], which opens {}\n",
                  alert->buttonTitleAtIndex(0).value_or(""),
                  alert->buttonTitleAtIndex(1).value_or(""),
                  platform::maskSecrets(context["okurl"].asString().value_or("")));
}

}  // namespace

int runUpdate(const std::string& screenshotPath) {
  return runUpdate(screenshotPath, ZNApp::currentApp());
}

int runUpdate(const std::string& screenshotPath, ZNApp& app) {
  if (!outputFileUsable(screenshotPath)) return kExitFailed;
  auto delegate = std::make_shared<ZNAppDelegate>();
  std::optional<std::string> newer;
  delegate->newVersionAvailable = [&newer](const std::string& version, const std::string& note,
                                           const std::string& url) {
    newer = fmt::format("{}: \"{}\" at {}", version, note, platform::maskSecrets(url));
  };
  const Screen screen = makeScreen();

  app.initialize();
  app.setDelegate(delegate);
  app.preFinishLaunching();
  // A stop closes the app as its end does below, without waiting for what is under way.
  const StopEnding ending(
      [&app] {
        app.applicationWillResignActive();
        app.applicationWillTerminate();
        return std::string("the app was closed (its launch record saved)");
      },
      "the requests under way were dropped");
  platform::print("Launch {} of this version (install type {})\n", app.launchCount(),
                  app.installType());
  LightUpdate& update = app.lightUpdate();
  if (update.checkList().empty()) {
    platform::print(stderr, "tidora: znapp.info names no hot-update check list\n");
    return kExitFailed;
  }
  if (!runUntil([&update] { return !update.isChecking(); }, kPassLimitSeconds)) {
    platform::print(stderr, "tidora: the hot update did not finish within {:g} s\n",
                    kPassLimitSeconds);
    return kExitFailed;
  }
  const std::optional<std::string> failure = printPass(update);

  // One heart beat, and what it started: the live message comes 1.5 s later.
  app.onTimerHeartTick();
  platform::print("Heart beat: {}\n", joined(app.lastTickSteps()));
  runUntil([&app] { return !app.hasPendingLiveMessageCheck(); },
           ZNApp::kLiveMessageDelaySeconds + 5);
  runUntil([&app] { return !app.isCheckingNewVersion(); }, kNewVersionLimitSeconds);
  runUntil([] { return false; }, 0.2);  // the new version's hop to the main thread

  printUserDefaults(app);
  const auto alert = liveMessageAlert();
  printLiveMessage(app, alert);
  if (platform::Reachability::currentReachabilityStatus() ==
      platform::NetworkStatus::NotReachable) {
    platform::print("Newer version: not checked, the network is not reachable\n");
  } else {
    platform::print("Newer version: {}\n", newer.value_or("none"));
  }

  int status = kExitDone;
  if (!screenshotPath.empty()) {
    std::string error;
    if (platform::ui::Renderer::renderToPng(*screen.window, screenshotPath,
                                            platform::ui::Renderer::kScreenScale, &error)) {
      platform::print("Drawn to {}{}\n", screenshotPath, alert ? "" : " (no live message is up)");
    } else {
      platform::print(stderr, "tidora: {} cannot be written: {}\n", screenshotPath, error);
      status = kExitFailed;
    }
  }
  if (alert) alert->cancel();
  // The app closes: the context is saved and the heart stops.
  app.applicationWillResignActive();
  app.applicationWillTerminate();
  if (failure) {
    platform::print(stderr, "tidora: {}\n", *failure);
    return kExitFailed;
  }
  return status;
}

}  // namespace tidora::app
