// The tidora command line: its commands and options, its help text with the exit codes, and
// the parse of a process's arguments into the one command to run. Nothing here runs a command
// or touches the app's home.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/Commands.h"
#include "platform/foundation/NumberParsing.h"

namespace tidora::app {

enum class Command {
  kStatus,
  kBoost,
  kClean,
  kHistory,
  kLaunch,
  kScreenshot,
  kStats,
  kApps,
  kAds,
  kAdsSignal,
  kAdsParams,
  kAdsFetch,
  kAdsClick,
  kAdsPage,
  kAdsScript,
  kAdsShow,
  kWendleStatus,
  kWendleSessions,
  kAnalytics,
  kHits,
  kFetch,
  kPush,
  kUpdate,
  kNatter,
  kLirraLogin,
  kLirraPost,
  kLirraLogout,
  kLirraSso,
  kLirraCompose,
  kTunoLogin,
  kTunoPost,
  kPennonLogin,
  kPennonPost,
  kShareCompose,
  kShare,
};

// What a command does with the app's home: keeps results there (kWrite), only reads what is
// kept (kRead), or never looks at it (kNone).
enum class HomeUse { kNone, kRead, kWrite };
HomeUse homeUseOf(Command command);

// Whether a command reaches a host of the host table (TIDORA_HOSTS) or shows one of its addresses;
// the commands that only read the machine or the home's records do neither.
bool usesHostTable(Command command);

// One command with its checked arguments.
struct Invocation {
  Command command = Command::kStatus;
  // screenshot: exactly one of outPath and galleryDir is set; screenHeight is 480, 568 or 0 for
  // the device profile's.
  std::string outPath;
  std::string galleryDir;
  int screenHeight = 0;
  // launch: the handled URL, and the folder for the steps' PNGs ("" for none).
  std::string url;
  std::string screenshotDir;
  // launch: the script of events to play ("" for none).
  std::string scriptPath;
  // launch: the push message (a JSON object) or the local notification's type that opens the
  // app, "" for none; at most one of them and url is set.
  std::string launchPush;
  std::string launchLocal;
  // boost: through the memory-boost screen (screenshotDir then takes its steps' PNGs), with the
  // storage module "shown" or "hidden" for the run ("" as the remote switch says).
  bool boostScreen = false;
  std::string boostModule;
  // clean: the same through the storage-clean screen.
  bool cleanScreen = false;
  std::string cleanModule;
  // apps: bring the library, the blacklist and the app records up to date first.
  bool update = false;
  // ads: the PNG of the strip slid in ("" for none), and whether to tap the ad's link and then
  // its close button.
  std::string adsScreenshot;
  bool adsTap = false;
  bool adsClose = false;
  // ads signal: the click key (none: the request signal) and whether to decode the signal.
  std::optional<std::string> adsSignalClick;
  bool adsSignalDecode = false;
  // ads fetch: the ad response's URL and the activation overlay's, if any.
  std::string adsFetchUrl;
  std::optional<std::string> adsFetchOverlay;
  // ads click: the clicked URL.
  std::string adsClickURL;
  // ads page: the ad's URL, the taps ("X,Y" each, checked), whether to draw the zig-zag and
  // answer its dialog with "Copy" or "Report" (neither: "OK"), and the PNG ("" for none).
  std::string adsPageUrl;
  std::vector<std::string> adsPageTaps;
  bool adsPageZigzag = false;
  bool adsPageCopy = false;
  bool adsPageReport = false;
  std::string adsPageScreenshot;
  // ads script: the slot names, in the order given.
  std::vector<std::string> adsScriptSlots;
  // ads params: the slot whose keys join the request's; none for the request alone.
  std::optional<std::string> adsParamsSlot;
  // ads show: the slot, how many reload ticks to play, the PNGs' folder ("" for none).
  std::string adsShowSlot;
  int adsShowReloads = 0;
  std::string adsShowScreenshotDir;
  // ads show: after the ads, tap the link or expand the ad; or show an interstitial instead.
  bool adsShowTap = false;
  bool adsShowExpand = false;
  bool adsShowInterstitial = false;
  // ads show: the start image of a splash interstitial ("" for no splash); a swipeable banner.
  std::string adsShowSplashImage;
  bool adsShowSwipe = false;
  // ads show: the query of a search banner (none: a plain banner) and its colours, each
  // "NAME=#rrggbb" as given (checked).
  std::optional<std::string> adsShowSearch;
  std::vector<std::string> adsShowColors;
  // push: the token and the message to play.
  PushArguments push;
  // update: the PNG of the live message's alert ("" for none).
  std::string updateScreenshot;
  // natter: the message to share and the device it is shared on.
  NatterArguments natter;
  // lirra login, post, logout: the login's account and button, the post's text, picture and
  // the service's fault.
  LirraArguments lirra;
  // tuno login, post: the login's account and button, the post's text and the platform's fault.
  TunoArguments tuno;
  // pennon login, post: the login's account and button, the post's text, picture and the
  // platform's fault.
  PennonArguments pennon;
  // share compose: the network, the text, the picture, the account and the PNG folder.
  ShareArguments share;
  // share: the channel, the milestone card, the network and the PNG folder.
  ShareRunArguments shareRun;
};

// What a command does with the device folder (TIDORA_DEVICE_DIR), where the pasteboards every
// app of the device shares are kept: writes there (kWrite), only reads what is kept (kRead), or
// never looks at it (kNone). Every command that writes or reads there is checked first for a
// device folder it can use.
enum class DeviceUse { kNone, kRead, kWrite };
DeviceUse deviceUseOf(const Invocation& invocation);

// Parses `argv`. Answers the command to run; or, when there is none to run, the exit code
// (kExitDone after the help or version, written to `out`; kExitUsage after a one-line reason
// written to `err`, plus the help on `out` when no command was given).
std::variant<Invocation, int> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err);

// The text `tidora --help` prints.
std::string helpText();

// Where a tap may land: the screen's points, 320 wide and at most 568 high.
inline constexpr platform::NumberRange kTapX{.whole = false, .low = 0, .high = 320};
inline constexpr platform::NumberRange kTapY{.whole = false, .low = 0, .high = 568};

// The point of a tap written "X,Y" (two numbers of kTapX and kTapY); nullopt for anything else.
std::optional<std::pair<double, double>> parseTapPoint(const std::string& text);

}  // namespace tidora::app
