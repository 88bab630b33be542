// The tidora executable: the process entry point. It parses the command line, checks what the
// chosen command needs (the app's home, the bundle), and runs the command.
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/AppServices.h"
#include "app/CommandLine.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "app/RequestWaitNotice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/StorageHelper.h"
#include "src/common/ZNAppShareHost.h"

namespace {

using tidora::app::Command;
using tidora::app::HomeUse;
using tidora::app::Invocation;

// The command's words as typed, for the line a stop signal ends it with.
const char* commandName(Command command) {
  switch (command) {
    case Command::kStatus:
      return "status";
    case Command::kBoost:
      return "boost";
    case Command::kClean:
      return "clean";
    case Command::kHistory:
      return "history";
    case Command::kLaunch:
      return "launch";
    case Command::kScreenshot:
      return "screenshot";
    case Command::kStats:
      return "stats";
    case Command::kApps:
      return "apps";
    case Command::kAds:
      return "ads";
    case Command::kAdsSignal:
      return "ads signal";
    case Command::kAdsParams:
      return "ads params";
    case Command::kAdsFetch:
      return "ads fetch";
    case Command::kAdsClick:
      return "ads click";
    case Command::kAdsPage:
      return "ads page";
    case Command::kAdsScript:
      return "ads script";
    case Command::kAdsShow:
      return "ads show";
    case Command::kWendleStatus:
      return "wendle status";
    case Command::kWendleSessions:
      return "wendle sessions";
    case Command::kAnalytics:
      return "analytics";
    case Command::kHits:
      return "hits";
    case Command::kFetch:
      return "fetch";
    case Command::kPush:
      return "push";
    case Command::kUpdate:
      return "update";
    case Command::kNatter:
      return "natter";
    case Command::kLirraLogin:
      return "lirra login";
    case Command::kLirraPost:
      return "lirra post";
    case Command::kLirraLogout:
      return "lirra logout";
    case Command::kLirraSso:
      return "lirra sso";
    case Command::kLirraCompose:
      return "lirra compose";
    case Command::kTunoLogin:
      return "tuno login";
    case Command::kTunoPost:
      return "tuno post";
    case Command::kPennonLogin:
      return "pennon login";
    case Command::kPennonPost:
      return "pennon post";
    case Command::kShareCompose:
      return "share compose";
    case Command::kShare:
      return "share";
  }
  return "";
}

// What a stop keeps of a command that ends no work of its own on one.
const char* keptByAStop(HomeUse homeUse) {
  switch (homeUse) {
    case HomeUse::kNone:
      return "the files written so far stay";
    case HomeUse::kRead:
      return "nothing was changed";
    case HomeUse::kWrite:
      break;
  }
  return "what it had saved stays";
}

// The search banner `ads show --search` asks for; none for a plain banner. The colours were
// checked as the command line was read.
std::optional<tidora::app::AdsSearch> adsSearchOf(const Invocation& invocation) {
  if (!invocation.adsShowSearch) return std::nullopt;
  tidora::app::AdsSearch search{*invocation.adsShowSearch, {}};
  for (const std::string& text : invocation.adsShowColors) {
    if (auto color = tidora::app::parseAdsSearchColor(text, nullptr)) {
      search.colors.push_back(std::move(*color));
    }
  }
  return search;
}

int run(const Invocation& invocation) {
  // A table that cannot be used would leave every role at the bundle's host without a word, so
  // the command would reach no host the user meant: refused as the user's setting, before
  // anything is sent.
  if (tidora::app::usesHostTable(invocation.command)) {
    if (auto problem = tidora::app::checkHostTable()) {
      platform::print(stderr, "tidora: {}\n", *problem);
      return tidora::app::kExitUsage;
    }
  }
  const HomeUse homeUse = tidora::app::homeUseOf(invocation.command);
  if (homeUse != HomeUse::kNone) {
    if (auto problem = tidora::app::checkHome(platform::Sandbox::home(), homeUse)) {
      platform::print(stderr, "tidora: {}\n", *problem);
      return tidora::app::kExitFailed;
    }
  }
  // The settings hold the device's identity and the running totals: a command that goes on
  // without them would send a new identity and show totals of nothing. A file there that cannot
  // be read fails the command, in one line, before it starts. (Only opened here: whether it is
  // damaged is for the command to find, which may be one that only reads.)
  if (homeUse != HomeUse::kNone &&
      platform::openStoredFile(platform::UserDefaults::standardFile(), platform::kSettingsFileRules)
          .refused()) {
    return tidora::app::kExitFailed;
  }
  // Every app of the device shares the device folder: one that cannot be used (a file, a link
  // that would lead the pasteboards elsewhere) is said before anything is shown, sent or kept,
  // rather than the run going on without what it writes or reads there.
  if (auto problem = tidora::app::checkDeviceFolder(tidora::app::deviceUseOf(invocation))) {
    platform::print(stderr, "tidora: {}\n", *problem);
    return tidora::app::kExitFailed;
  }
  // Without the bundle every text shows as its key and every picture as the missing-image
  // marker: worth one warning, not a refusal, since the figures are still right.
  if (auto problem = tidora::app::checkBundle(platform::Bundle::main().path())) {
    platform::print(
        stderr,
        "tidora: warning: the app bundle was not found ({}); texts and pictures will be "
        "missing (set TIDORA_BUNDLE to the app's resources folder)\n",
        *problem);
  }
  // A fill file that an interrupted clean left behind goes at every start that opens the home.
  if (homeUse != HomeUse::kNone) tidora::StorageHelper::removeLeftoverFillFile();

  switch (invocation.command) {
    case Command::kStatus:
      return tidora::app::runStatus();
    case Command::kBoost:
      if (invocation.boostScreen) {
        return tidora::app::runBoostScreen(invocation.screenshotDir, invocation.boostModule);
      }
      return tidora::app::runBoost();
    case Command::kClean:
      if (invocation.cleanScreen) {
        return tidora::app::runCleanScreen(invocation.screenshotDir, invocation.cleanModule);
      }
      return tidora::app::runClean();
    case Command::kHistory:
      return tidora::app::runHistory();
    case Command::kStats:
      return tidora::app::runStats();
    case Command::kApps:
      return tidora::app::runApps(invocation.update);
    case Command::kLaunch:
      return tidora::app::runLaunch({invocation.url, invocation.launchPush, invocation.launchLocal,
                                     invocation.scriptPath, invocation.screenshotDir});
    case Command::kAds:
      return tidora::app::runAds(invocation.adsScreenshot, invocation.adsTap, invocation.adsClose);
    case Command::kAdsSignal:
      return tidora::app::runAdsSignal(invocation.adsSignalClick, invocation.adsSignalDecode);
    case Command::kAdsParams:
      return tidora::app::runAdsParams(invocation.adsParamsSlot);
    case Command::kAdsFetch:
      return tidora::app::runAdsFetch(invocation.adsFetchUrl, invocation.adsFetchOverlay);
    case Command::kAdsClick:
      return tidora::app::runAdsClick(invocation.adsClickURL);
    case Command::kAdsPage: {
      std::vector<platform::ui::Point> taps;
      for (const std::string& text : invocation.adsPageTaps) {
        const auto point = tidora::app::parseTapPoint(text);
        taps.push_back({point->first, point->second});
      }
      std::optional<std::string> answer;
      if (invocation.adsPageZigzag) {
        answer = invocation.adsPageCopy ? "Copy" : invocation.adsPageReport ? "Report" : "OK";
      }
      return tidora::app::runAdsPage(invocation.adsPageUrl, taps, answer,
                                     invocation.adsPageScreenshot);
    }
    case Command::kAdsScript:
      return tidora::app::runAdsScript(invocation.adsScriptSlots,
                                       tidora::app::kAdsScriptWaitSeconds);
    case Command::kAdsShow:
      return tidora::app::runAdsShow(
          invocation.adsShowSlot, invocation.adsShowReloads, invocation.adsShowScreenshotDir,
          invocation.adsShowInterstitial           ? tidora::app::AdsShowAction::kInterstitial
          : !invocation.adsShowSplashImage.empty() ? tidora::app::AdsShowAction::kSplash
          : invocation.adsShowSwipe                ? tidora::app::AdsShowAction::kSwipe
          : invocation.adsShowExpand               ? tidora::app::AdsShowAction::kExpand
          : invocation.adsShowTap                  ? tidora::app::AdsShowAction::kTap
                                                   : tidora::app::AdsShowAction::kNone,
          invocation.adsShowSplashImage, adsSearchOf(invocation));
    case Command::kWendleStatus:
      return tidora::app::runWendleStatus();
    case Command::kWendleSessions:
      return tidora::app::runWendleSessions();
    case Command::kAnalytics:
      return tidora::app::runAnalytics();
    case Command::kHits:
      return tidora::app::runHits();
    case Command::kFetch:
      return tidora::app::runFetch();
    case Command::kPush:
      return tidora::app::runPush(invocation.push);
    case Command::kUpdate:
      return tidora::app::runUpdate(invocation.updateScreenshot);
    case Command::kNatter:
      return tidora::app::runNatter(invocation.natter);
    case Command::kLirraLogin:
      return tidora::app::runLirraLogin(invocation.lirra);
    case Command::kLirraPost:
      return tidora::app::runLirraPost(invocation.lirra);
    case Command::kLirraLogout:
      return tidora::app::runLirraLogout();
    case Command::kLirraSso:
      return tidora::app::runLirraSso(invocation.lirra);
    case Command::kLirraCompose:
      return tidora::app::runLirraCompose(invocation.lirra);
    case Command::kTunoLogin:
      return tidora::app::runTunoLogin(invocation.tuno);
    case Command::kTunoPost:
      return tidora::app::runTunoPost(invocation.tuno);
    case Command::kPennonLogin:
      return tidora::app::runPennonLogin(invocation.pennon);
    case Command::kPennonPost:
      return tidora::app::runPennonPost(invocation.pennon);
    case Command::kShareCompose:
      return tidora::app::runShareCompose(invocation.share);
    case Command::kShare:
      return tidora::app::runShare(invocation.shareRun);
    case Command::kScreenshot:
      if (invocation.galleryDir.empty()) {
        return tidora::app::runScreenshot(invocation.outPath, invocation.screenHeight);
      }
      if (!tidora::app::outputFolderUsable(invocation.galleryDir, "gallery folder")) {
        return tidora::app::kExitFailed;
      }
      return tidora::app::runGallery(invocation.galleryDir);
  }
  return tidora::app::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Each line leaves as soon as it is printed, also to a file or a pipe: a run that ends without
  // its exit handlers (a second Ctrl-C, a library that gives up for good) keeps every line it
  // said before.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // A language the texts do not come in falls back to English; say so rather than leave the
  // user wondering why their choice was not taken.
  if (const char* language = std::getenv("TIDORA_LANG");
      language && *language && !platform::Bundle::knowsLanguage(language)) {
    platform::print(
        stderr,
        "tidora: TIDORA_LANG names no language tidora knows (en, zh-Hans, zh-Hant or ja); "
        "English is used\n");
  }
  // The share framework asks the app through its host; some commands use the framework without
  // ever making the app's framework object, which would otherwise install it.
  tidora::installAppShareHost();
  std::ostringstream said;
  std::ostringstream refused;
  auto parsed = tidora::app::parseCommandLine(argc, argv, said, refused);
  platform::printText(stdout, said.str());
  platform::printText(stderr, refused.str());
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  const Invocation& invocation = std::get<Invocation>(parsed);
  const tidora::app::RequestWaitNotice waiting;
  tidora::app::CommandStop stop(commandName(invocation.command),
                                keptByAStop(tidora::app::homeUseOf(invocation.command)));
  return stop.finish(tidora::app::keepChangedSettings(run(invocation)));
}
