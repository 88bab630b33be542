// `tidora tuno login|post`: the Tuno open-platform client as the share framework uses it, against
// the platform played in process (tools/peers/TunoPeer) with its three roles, the login host,
// the API host and the web portal, pointed at it. The login is kept in the app's user defaults
// as the Tuno Zone share operation keeps it, and the platform's tokens are keyed digests of the
// account, so a later run's platform takes the login an earlier run stored. Every message the
// client sends its delegate is printed as it comes ("client: ..."), and every request the
// platform answers as one "platform:" line, tokens and open ids cut short.
#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LoginWait.h"
#include "app/PageTaps.h"
#include "app/PeerCommandSupport.h"
#include "app/PlaceholderScreen.h"
#include "app/ReadableError.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "src/common/ZNApp.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

using platform::TunoPeer;
using platform::ui::Window;

// Where the Tuno Zone share operation and the compose page keep the login.
constexpr char kTunoTokenKey[] = "token_pennon_zone";
constexpr char kTunoOpenIdKey[] = "open_id_pennon_zone";
constexpr char kTunoExpiryKey[] = "expire_date_pennon_zone";
// The password the user types: the played platform takes any.
constexpr char kTunoPassword[] = "tidora";
// The platform answers at once; a client that has not heard back by then never will.
constexpr double kTunoAnswerLimitSeconds = 30;
// Loading the login page starts the web engine first.
constexpr double kTunoPageLimitSeconds = 60;

// The platform in process for one run.
class PlayedPlatform : public PlayedPeer<TunoPeer> {
 public:
  explicit PlayedPlatform(const TunoRegistration& registration)
      : PlayedPeer(optionsFor(registration), "platform") {}

 private:
  static TunoPeer::Options optionsFor(const TunoRegistration& registration) {
    TunoPeer::Options options;
    options.appId = registration.appId;
    return options;
  }
};

// The client's delegate: every message printed as it comes and kept.
class SessionWatcher : public PennonSessionDelegate {
 public:
  void pennonDidLogin() override {
    loggedIn = true;
    ended = true;
    platform::print("client: pennonDidLogin\n");
  }
  void pennonDidNotLogin(bool cancelled) override {
    ended = true;
    platform::print("client: pennonDidNotLogin: {}\n", cancelled ? "YES" : "NO");
  }
  void pennonDidNotNetWork() override {
    ended = true;
    platform::print("client: pennonDidNotNetWork\n");
  }
  void pennonDidLogout() override { platform::print("client: pennonDidLogout\n"); }
  void addTopicResponse(const APIResponse& response) override {
    answers.push_back(response);
    platform::print(
        "client: addTopicResponse: retCode {}, seq {}, code {}{}{}\n", response.retCode,
        response.seq, response.errorCode,
        response.errorMsg.empty()
            ? ""
            : ", errorMsg " + platform::toJson(runLanguageText(response.errorMsg)),
        response.message
            ? ", message " + platform::toJson(PennonRequest::maskSecrets(*response.message))
            : std::string(", no message"));
  }

  bool ended = false;
  bool loggedIn = false;
  std::vector<APIResponse> answers;
};

// The app's registration from the bundle; nullopt, with the reason printed, when it has none.
std::optional<TunoRegistration> tunoRegistration() {
  return registrationFromBundle<TunoRegistration>("Tuno");
}

// A client as the share framework makes one: the app's id, the portal's bare host name as the
// redirect URI.
std::shared_ptr<PennonOAuth> makeClient(const TunoRegistration& registration,
                                        const std::shared_ptr<SessionWatcher>& watcher) {
  auto client = PennonOAuth::initWithAppId(registration.appId, watcher);
  client->setRedirectURI(TunoRegistration::defaultRedirectURI());
  return client;
}

// The login the user defaults hold, as the compose page of a later run reads it: when what
// changed could not be kept (the end of the run says why), the one the settings file still holds.
void printStoredTunoLogin() {
  const StoredSettings stored = storedSettings();
  const std::string_view notKept = stored.kept ? "" : " (this run's login could not be kept)";
  const auto token = stored.stringForKey(kTunoTokenKey);
  const auto openId = stored.stringForKey(kTunoOpenIdKey);
  const auto expiry = stored.dateForKey(kTunoExpiryKey);
  if (!token && !openId) {
    platform::print("Stored login: none{}\n", notKept);
    return;
  }
  platform::print("Stored login: token {}, open id {}, expiry date {}{}\n",
                  token ? platform::maskSecret(*token) : std::string("(none)"),
                  openId ? platform::maskSecret(*openId) : std::string("(none)"),
                  expiry ? fmt::format("{:.0f}", expiry->secondsSince1970)
                         : std::string("none (the dialog tells no lifetime)"),
                  notKept);
}

// A screen that turns with the device, so that the dialog can be drawn in landscape.
class TurningTunoScreen : public PlaceholderScreen {
 public:
  using PlaceholderScreen::PlaceholderScreen;
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override {
    return true;
  }
};

// PNGs of the dialog upright, in landscape, and in landscape with the keyboard up for the account
// field, tapped as a user taps into it; the keyboard is gone and the device upright again after.
bool drawLoginDialog(platform::ui::AppDriver& driver, Window& window, platform::ui::WebView& web,
                     const std::filesystem::path& folder) {
  const double turn =
      platform::ui::Application::shared().statusBarOrientationAnimationDuration() + 0.1;
  platform::RunLoop& loop = platform::RunLoop::main();
  if (!drawWindowToPng(window, folder / "tuno-login-portrait.png")) return false;
  driver.rotate(platform::ui::DeviceOrientation::LandscapeLeft);
  loop.runFor(turn);
  bool drawn = drawWindowToPng(window, folder / "tuno-login-landscape.png");
  // The user taps into the page's account field: the keyboard comes up over the dialog, and the
  // page keeps the field in sight.
  tapPageElement(window, web, "#" + std::string(TunoPeer::kAccountFieldId));
  platform::ui::setPageFieldEditing(true);
  loop.runFor(platform::ui::kKeyboardAnimationDuration + 0.1);
  drawn = drawn && drawWindowToPng(window, folder / "tuno-login-landscape-keyboard.png");
  platform::ui::setPageFieldEditing(false);
  driver.rotate(platform::ui::DeviceOrientation::Portrait);
  loop.runFor(turn);
  return drawn;
}

void printLogins(const TunoPeer& peer) {
  for (const platform::TunoLogin& login : peer.logins()) {
    if (!login.problem.empty()) {
      platform::print("The platform refused the login: {}\n", login.problem);
    } else if (login.action.empty()) {
      std::string scope = "(none)";
      for (const auto& [name, value] : login.fields) {
        if (name == "scope") scope = value;
      }
      platform::print("The platform showed its login page (scope {})\n", scope);
    } else if (!login.location.empty()) {
      const bool empty = login.location.find("access_token=&") != std::string::npos;
      platform::print("The platform took \"{}\"{} and sent the browser to the portal with {}\n",
                      login.action, login.account.empty() ? "" : " for " + login.account,
                      empty ? "an empty token" : "a token");
    }
  }
  for (const platform::TunoMeCall& me : peer.meCalls()) {
    platform::print("The platform answered \"me\" for {}{}\n",
                    me.account.empty() ? "an unknown token" : me.account,
                    me.fault == platform::TunoMeFault::None
                        ? std::string()
                        : fmt::format(" with the fault {}", platform::tunoMeFaultName(me.fault)));
  }
}

void printCalls(const TunoPeer& peer) {
  const std::vector<platform::TunoCall> calls = peer.calls();
  if (calls.empty()) platform::print("The platform received no call\n");
  for (const platform::TunoCall& call : calls) {
    std::string fields;
    for (const auto& [name, value] : call.fields) {
      fields += fmt::format(
          "{}{}={}", fields.empty() ? "" : ", ", name,
          platform::isSecretName(name) ? platform::maskSecret(value) : platform::toJson(value));
    }
    platform::print(
        "The platform received {} {}: account {}; {}; {}\n", call.method, call.path,
        call.account.empty() ? "(none)" : call.account, fields,
        call.errorCode == 0
            ? fmt::format("taken{}", call.id.empty() ? "" : " as " + call.id)
            : fmt::format("refused (error_code {}: {})", call.errorCode, call.errorMsg));
    if (call.fault != platform::TunoFault::None) {
      platform::print("  answered with the fault {} (HTTP {})\n",
                      platform::tunoFaultName(call.fault), call.status);
    }
  }
}

// The app's store id, as the framework object reads it from the bundle's "znapp.info"; 0 when
// the bundle holds none.
uint64_t appStoreId() {
  const auto path = platform::Bundle::main().pathForResource("znapp", "info");
  if (!path) return 0;
  const auto info = platform::readShippedPropertyList(*path);
  if (!info) return 0;
  return static_cast<uint64_t>((*info)["appid"].asInteger().value_or(0));
}

// The compose page's share for `text`, in its order, with the app's share data: its title, its
// store page as the link, its name and version as the summary, its name as the site.
PennonParams shareParams(const std::string& text) {
  const platform::Bundle& bundle = platform::Bundle::main();
  const std::string url = ZNApp::iTunesUrlForAppId(appStoreId());
  const std::string version = bundle.shortVersion();
  const std::string appName =
      version.empty() ? bundle.displayName() : bundle.displayName() + " " + version;
  using Info = kDailyAppSharePageUserInfo;
  Info info;
  info.values.set(std::string(Info::kTitle), bundle.localizedString("share_title"));
  info.values.set(std::string(Info::kUrl), url);
  info.values.set(std::string(Info::kAppName), appName);
  info.values.set(std::string(Info::kImageUrl), "");
  info.values.set(std::string(Info::kSiteName), bundle.displayName());
  info.values.set(std::string(Info::kSiteFromUrl), url);
  return kDailyAppSharePageViewController::tunoShareParams(info, text);
}

}  // namespace

int runTunoLogin(const TunoArguments& arguments) {
  if (!canShowLogin("login dialog", arguments.screenshotDir)) return kExitFailed;
  const std::optional<TunoRegistration> registration = tunoRegistration();
  if (!registration) return kExitFailed;
  PlayedPlatform played(*registration);

  platform::ui::Application& application = platform::ui::Application::shared();
  platform::ui::AppDriver driver(application);
  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  window->setRootViewController(std::make_shared<TurningTunoScreen>("Tuno Zone"));
  window->makeKeyAndVisible();

  auto watcher = std::make_shared<SessionWatcher>();
  const std::shared_ptr<PennonOAuth> client = makeClient(*registration, watcher);
  platform::print("Logging in with the client's dialog: app {}, redirect URI {}\n", client->appId(),
                  client->redirectURI());
  client->authorize(std::vector<std::string>{"read_basic_user_info", "post_share"}, false);
  const std::shared_ptr<PennonLoginView> dialog = client->loginDialog();
  if (!dialog) {
    platform::print(stderr, "tidora: the client showed no login dialog\n");
    return kExitFailed;
  }
  platform::ui::WebView& web = dialog->webView();
  const std::string authorize = "#" + std::string(TunoPeer::kAuthorizeButtonId);
  const double pageLimit = loginPageLimit(kTunoPageLimitSeconds);
  std::optional<LoginWaitNotice> pageWaiting(std::in_place, web, pageLimit);
  const bool shown = platform::RunLoop::main().runUntil(
      [&] {
        // The dialog has taken the page's title once its spinner is hidden: the engine's
        // "loaded" comes a turn of the loop before the dialog hears of it.
        return watcher->ended || pageAnsweredAnError(web) ||
               (!web.isLoading() && dialog->spinner().isHidden() &&
                web.url().find(TunoPeer::kLoginPath) != std::string::npos &&
                pageElementRect(web, authorize));
      },
      pageLimit);
  pageWaiting.reset();
  if (!shown || watcher->ended || pageAnsweredAnError(web)) {
    if (const TunoPeer* peer = played.played()) printLogins(*peer);
    // The client ends the login when its page fails to load: the page's failure is the reason.
    platform::print(stderr, "tidora: the login page did not show{}\n",
                    loginPageNotShownReason(web, pageLimit, watcher->ended));
    return kExitFailed;
  }
  // The dialog bounces in while the page loads; a user taps once it stands still.
  waitUntilStill(*dialog, kStillLimitSeconds);
  platform::print("Login dialog: \"{}\" over the page \"{}\"\n", dialog->title(),
                  web.stringByEvaluatingJavaScriptFromString("document.title"));
  loginPageShown();
  if (!arguments.screenshotDir.empty() &&
      !drawLoginDialog(driver, *window, web, arguments.screenshotDir)) {
    return kExitFailed;
  }

  if (!typeIntoPageField(*window, web, "#" + std::string(TunoPeer::kAccountFieldId),
                         arguments.account) ||
      !typeIntoPageField(*window, web, "#" + std::string(TunoPeer::kPasswordFieldId),
                         kTunoPassword)) {
    platform::print(stderr, "tidora: the account could not be typed into the login page\n");
    return kExitFailed;
  }
  platform::print("Typed {} and a password\n", platform::toJson(arguments.account));
  const std::string button = arguments.cancel ? "Cancel" : "Authorize";
  if (!tapPageElement(*window, web,
                      "#" + std::string(arguments.cancel ? TunoPeer::kCancelButtonId
                                                         : TunoPeer::kAuthorizeButtonId))) {
    platform::print(stderr, "tidora: the \"{}\" button could not be tapped\n", button);
    return kExitFailed;
  }
  platform::print("Tapped \"{}\"\n", button);

  // The login ends with one message; the dialog then fades out.
  const double answerLimit = loginAnswerLimit(kTunoAnswerLimitSeconds);
  {
    const LoginWaitNotice waiting(web, answerLimit);
    platform::RunLoop::main().runUntil([&] { return watcher->ended && !dialog->window(); },
                                       answerLimit);
  }
  // What else is due now runs: a second message would be printed.
  platform::RunLoop::main().runFor(0);
  platform::print("Login dialog {}\n", dialog->window() ? "still shown" : "gone");
  if (const TunoPeer* peer = played.played()) printLogins(*peer);

  if (watcher->loggedIn) {
    // As the share operation keeps a login: the dialog tells no expiry, and an absent date
    // leaves no entry.
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setString(kTunoTokenKey, client->accessToken().value_or(""));
    if (const auto& expiry = client->expirationDate()) {
      defaults.setDate(kTunoExpiryKey, *expiry);
    } else {
      defaults.remove(kTunoExpiryKey);
    }
    if (const auto& openId = client->openId()) {
      defaults.setString(kTunoOpenIdKey, *openId);
    } else {
      defaults.remove(kTunoOpenIdKey);
    }
    defaults.synchronize();
  }
  printStoredTunoLogin();
  if (!watcher->loggedIn) {
    // The client ends a login whose page failed to load after the tap: that failure is why.
    platform::print(stderr, "tidora: no login came of it: {}{}\n",
                    watcher->ended ? "the client did not log in" : "the client told nothing",
                    loginWaitOutcome(web, answerLimit));
    return kExitFailed;
  }
  return kExitDone;
}

int runTunoPost(const TunoArguments& arguments) {
  const std::optional<TunoRegistration> registration = tunoRegistration();
  if (!registration) return kExitFailed;
  PlayedPlatform played(*registration);
  if (!arguments.fault.empty()) {
    if (auto fault = platform::tunoFaultNamed(arguments.fault)) {
      if (!played.played()) {
        return faultOnlyInProcess(arguments.fault, played.tablePeer(),
                                  "--tuno-fault " + arguments.fault);
      }
      played.played()->setFault(*fault);
      platform::print("The platform answers with the fault {}\n", arguments.fault);
    }
  }

  auto watcher = std::make_shared<SessionWatcher>();
  const std::shared_ptr<PennonOAuth> client = makeClient(*registration, watcher);
  // The compose page's restore: a token that is not empty, and an open id.
  if (!kDailyAppSharePageViewController::restoreTunoLogin(*client)) {
    platform::print(stderr, "tidora: no Tuno login is stored: run tidora tuno login first\n");
    return kExitFailed;
  }
  printStoredTunoLogin();

  platform::print("Sharing {}\n", platform::toJson(arguments.text));
  if (!client->addTopicWithParams(shareParams(arguments.text))) {
    platform::print(stderr, "tidora: the client sent nothing: it holds no session or open id\n");
    return kExitFailed;
  }
  platform::RunLoop::main().runUntil([&] { return !watcher->answers.empty(); },
                                     kTunoAnswerLimitSeconds);
  platform::RunLoop::main().runFor(0);
  if (const TunoPeer* peer = played.played()) printCalls(*peer);

  if (watcher->answers.empty()) {
    platform::print(stderr, "tidora: the share was not answered\n");
    return kExitFailed;
  }
  const APIResponse& answer = watcher->answers.front();
  if (watcher->answers.size() != 1 || answer.retCode != 0) {
    platform::print(stderr, "tidora: the share failed: {}\n", readableError(answer));
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
