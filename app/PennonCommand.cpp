// `tidora pennon login|post`: the Pennon Microblog client as the share framework uses it, against
// the platform played in process (tools/peers/PennonPeer) with both of its roles, the open
// platform and the maker's web site, pointed at it. The login runs in the account-connect screen,
// opened through SDKUtility's slot as the share-account settings open it, its navigations
// printed on their way to the screen; the session keeps the login in the app's
// user defaults, and the platform's tokens are keyed digests of the account, so a later run's
// platform takes the login an earlier run stored. Every message box the client shows and every
// report it sends the share framework are printed, and every request the platform answers as
// one "platform:" line, tokens and open ids cut short.
#include <fmt/core.h>

#include <filesystem>
#include <functional>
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
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenApi.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "tools/peers/PennonPeer.h"

namespace tidora::app {

namespace {

using platform::PennonPeer;
using platform::ui::Window;

// The platform answers at once; a page that has not moved by then never will.
constexpr double kPennonAnswerLimitSeconds = 30;
// Loading the login page starts the web engine first.
constexpr double kPennonPageLimitSeconds = 60;
// The password the user types: the played platform takes any.
constexpr char kPennonPassword[] = "tidora";

// The platform in process for one run.
class PlayedPennon : public PlayedPeer<PennonPeer> {
 public:
  explicit PlayedPennon(const PenRegistration& registration)
      : PlayedPeer(optionsFor(registration), "platform") {}

 private:
  static PennonPeer::Options optionsFor(const PenRegistration& registration) {
    PennonPeer::Options options;
    options.appKey = registration.appKey;
    return options;
  }
};

// The client's reports to the share framework, printed as they come and kept.
class PennonReports : public ShareReports {
 public:
  PennonReports()
      : ShareReports([](const Report& report) {
          return fmt::format(
              "{} {}{}", report.kind == SDKUtility::kClassLogin ? "login" : "post",
              report.status ? "succeeded" : "failed",
              report.error ? ", error: " + readableError(*report.error) : std::string());
        }) {}
};

// The app's registration from the bundle; nullopt, with the reason printed, when it has none.
std::optional<PenRegistration> pennonRegistration() {
  return registrationFromBundle<PenRegistration>("Pennon Microblog");
}

// The three keys the session keeps, as the compose page of a later run reads them: when what
// changed could not be kept (the end of the run says why), those the settings file still holds.
void printStoredPennonLogin() {
  const StoredSettings stored = storedSettings();
  const auto token = stored.stringForKey(PenSdkOauth::kTokenKey);
  const auto openId = stored.stringForKey(PenSdkOauth::kOpenIdKey);
  const auto expireIn = stored.stringForKey(PenSdkOauth::kExpireDateKey);
  platform::print("Stored: {} {}, {} {}, {} {}{}\n", PenSdkOauth::kTokenKey,
                  token ? platform::toJson(platform::maskSecret(*token)) : "(none)",
                  PenSdkOauth::kOpenIdKey,
                  openId ? platform::toJson(platform::maskSecret(*openId)) : "(none)",
                  PenSdkOauth::kExpireDateKey, expireIn ? platform::toJson(*expireIn) : "(none)",
                  stored.kept ? "" : " (this run's login could not be kept)");
}

// Prints the message boxes up now and puts them away as a user does, drawing the window with
// each first when `folder` is not empty. False when a drawing could not be written.
bool takeMessageBoxes(Window* window, const std::string& folder, int& drawn) {
  bool written = true;
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
    platform::print("Shown: {}\n", describeDialog(*alert));
    if (window && !folder.empty()) {
      written = drawWindowToPng(*window, std::filesystem::path(folder) /
                                             fmt::format("pennon-message-{}.png", ++drawn)) &&
                written;
    }
    const int button = dismissingButton(*alert);
    platform::print("Tapped \"{}\"\n", alert->buttonTitleAtIndex(button).value_or(""));
    alert->dismissWithClickedButtonIndex(button, false);
  }
  return written;
}

// Stands between the account-connect screen's web view and the screen: prints each navigation and
// whether the screen let it load, and each failed load, then leaves every decision to the screen.
// The screen clears its web view's delegate when it closes, which lets this go too.
class ConnectWatch : public platform::ui::WebViewDelegate {
 public:
  explicit ConnectWatch(std::shared_ptr<kAppConnectViewController> screen)
      : screen_(std::move(screen)) {}

  bool shouldStartLoadWithRequest(platform::ui::WebView& web,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    platform::print("page: going to {}\n", PennonRequest::maskSecrets(request.url));
    const bool load = screen_->shouldStartLoadWithRequest(web, request, type);
    if (!load) platform::print("page: the screen read the address and did not load it\n");
    return load;
  }
  void didFailLoadWithError(platform::ui::WebView& web,
                            const platform::ui::WebError& error) override {
    platform::print("page: the load failed: {} {}\n", error.domain, error.code);
    screen_->didFailLoadWithError(web, error);
  }

 private:
  std::shared_ptr<kAppConnectViewController> screen_;
};

void printPennonLogins(const PennonPeer& peer) {
  for (const platform::PennonLogin& login : peer.logins()) {
    if (!login.problem.empty()) {
      platform::print("The platform refused the login: {}\n", login.problem);
    } else if (login.action.empty()) {
      platform::print("The platform showed its login page\n");
    } else if (login.action == "refuse") {
      platform::print(
          "The platform took \"refuse\" and sent the browser to the maker's site with "
          "code 101\n");
    } else if (!login.location.empty()) {
      const bool empty = login.location.find("access_token=&") != std::string::npos;
      platform::print(
          "The platform took \"allow\" for {} and sent the browser to the maker's site "
          "with {}\n",
          login.account, empty ? "an empty token" : "a token");
    }
  }
}

void printPennonCalls(const PennonPeer& peer, const platform::Data& picture) {
  const std::vector<platform::PennonCall> calls = peer.calls();
  if (calls.empty()) platform::print("The platform received no call\n");
  for (const platform::PennonCall& call : calls) {
    std::string fields;
    for (const auto& [name, value] : call.fields) {
      fields += fmt::format(
          "{}{}={}", fields.empty() ? "" : ", ", name,
          platform::isSecretName(name) ? platform::maskSecret(value) : platform::toJson(value));
    }
    platform::print("The platform received {} {}: account {}; {}\n", call.method, call.path,
                    call.account.empty() ? "(none)" : call.account, fields);
    for (const platform::FakeRequest::Part& file : call.files) {
      const bool same = file.content.size() == picture.size() &&
                        std::equal(file.content.begin(), file.content.end(), picture.begin(),
                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
      platform::print("  picture \"{}\" named {}: {}, {}\n", file.name,
                      platform::toJson(file.filename),
                      platform::formatExactByteCount(file.content.size()),
                      same ? "the file's bytes" : "NOT the file's bytes");
    }
    platform::print("  {}\n", call.ret == 0
                                  ? fmt::format("taken{}", call.id.empty() ? "" : " as " + call.id)
                                  : fmt::format("refused (ret {}, errcode {}: {})", call.ret,
                                                call.errcode, call.msg));
    if (call.fault != platform::PennonFault::None) {
      platform::print("  answered with the fault {} (HTTP {})\n",
                      platform::pennonFaultName(call.fault), call.status);
    }
  }
}

}  // namespace

int runPennonLogin(const PennonArguments& arguments) {
  if (!canShowLogin("login page", arguments.screenshotDir)) return kExitFailed;
  const std::optional<PenRegistration> registration = pennonRegistration();
  if (!registration) return kExitFailed;
  PlayedPennon played(*registration);
  PennonReports reports;

  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  auto screen = std::make_shared<PlaceholderScreen>("Pennon Microblog");
  window->setRootViewController(screen);
  window->makeKeyAndVisible();

  // The account-connect screen over the app, as the share-account settings open it; it loads
  // the login page at once.
  SDKUtility::connect2OpenPlatform(kAppConnectViewController::kTypePennonMicroblog);
  const std::shared_ptr<kAppConnectViewController> connect = SDKUtility::openPlatformScreen();
  // The slot is the process's: the command leaves it empty, however it ends.
  struct SlotCloser {
    ~SlotCloser() { SDKUtility::closeOpenPlatform(); }
  } slotCloser;
  const std::shared_ptr<openAuthBase> client = connect->client();
  const std::shared_ptr<platform::ui::WebView> web = connect->webView();
  auto watch = std::make_shared<ConnectWatch>(connect);
  web->setDelegate(watch);
  platform::print("Logging in: app {}, redirect URI {}\n", client->appKey().value_or(""),
                  client->redirectURI().value_or(""));
  // The screen closes itself on a grant; a failed load takes its web view away.
  const auto closed = [&] { return connect->view()->superview() == nullptr; };
  const auto failed = [&] { return !closed() && web->superview() == nullptr; };

  const std::string allow = "#" + std::string(PennonPeer::kAllowButtonId);
  const double pageLimit = loginPageLimit(kPennonPageLimitSeconds);
  std::optional<LoginWaitNotice> pageWaiting(std::in_place, *web, pageLimit);
  const bool shown = platform::RunLoop::main().runUntil(
      [&] {
        return closed() || failed() || pageAnsweredAnError(*web) ||
               (!web->isLoading() && web->url().find(PennonPeer::kLoginPath) != std::string::npos &&
                pageElementRect(*web, allow));
      },
      pageLimit);
  pageWaiting.reset();
  int drawn = 0;
  if (!shown || closed() || failed() || pageAnsweredAnError(*web)) {
    if (const PennonPeer* peer = played.played()) printPennonLogins(*peer);
    takeMessageBoxes(window.get(), arguments.screenshotDir, drawn);
    platform::print(stderr, "tidora: the login page did not show{}\n",
                    loginPageNotShownReason(*web, pageLimit));
    return kExitFailed;
  }
  platform::print("Login page: \"{}\"\n",
                  web->stringByEvaluatingJavaScriptFromString("document.title"));
  loginPageShown();
  if (!arguments.screenshotDir.empty() &&
      !drawWindowToPng(*window,
                       std::filesystem::path(arguments.screenshotDir) / "pennon-login.png")) {
    return kExitFailed;
  }
  if (!typeIntoPageField(*window, *web, "#" + std::string(PennonPeer::kAccountFieldId),
                         arguments.account) ||
      !typeIntoPageField(*window, *web, "#" + std::string(PennonPeer::kPasswordFieldId),
                         kPennonPassword)) {
    platform::print(stderr, "tidora: the account could not be typed into the login page\n");
    return kExitFailed;
  }
  platform::print("Typed {} and a password\n", platform::toJson(arguments.account));
  const std::string button = arguments.refuse ? "Refuse" : "Allow";
  if (!tapPageElement(*window, *web,
                      "#" + std::string(arguments.refuse ? PennonPeer::kRefuseButtonId
                                                         : PennonPeer::kAllowButtonId))) {
    platform::print(stderr, "tidora: the \"{}\" button could not be tapped\n", button);
    return kExitFailed;
  }
  platform::print("Tapped \"{}\"\n", button);

  // A grant closes the screen; a refusal leaves the browser on the maker's site under a message.
  const double answerLimit = loginAnswerLimit(kPennonAnswerLimitSeconds);
  {
    const LoginWaitNotice waiting(*web, answerLimit);
    platform::RunLoop::main().runUntil(
        [&] {
          return closed() || failed() ||
                 (!web->isLoading() && web->url().find("code=") != std::string::npos &&
                  !platform::ui::AlertView::visibleAlerts().empty());
        },
        answerLimit);
  }
  // What else is due now runs: a second report would be printed.
  platform::RunLoop::main().runFor(0);
  platform::print("Login page {}\n", web->window() ? "still shown" : "closed");
  if (const PennonPeer* peer = played.played()) printPennonLogins(*peer);
  if (!takeMessageBoxes(window.get(), arguments.screenshotDir, drawn)) return kExitFailed;
  printStoredPennonLogin();

  const auto token = platform::UserDefaults::standard().stringForKey(PenSdkOauth::kTokenKey);
  if (!reports.oneSuccess(SDKUtility::kClassLogin) || !token || token->empty()) {
    platform::print(stderr, "tidora: no login came of it: {}\n",
                    closed()   ? "the platform gave no token"
                    : failed() ? "the page failed to load" + lastLoadFailureReason(*web)
                    : arguments.refuse
                        ? "the user refused"
                        : "the page did not answer" + loginWaitOutcome(*web, answerLimit));
    return kExitFailed;
  }
  return kExitDone;
}

int runPennonPost(const PennonArguments& arguments) {
  // The picture is read first: nothing is sent when it cannot be, or is no picture.
  const std::optional<CommandPicture> picture = readCommandPicture(arguments.imagePath, "posted");
  if (!picture) return kExitFailed;
  const std::optional<PenRegistration> registration = pennonRegistration();
  if (!registration) return kExitFailed;
  PlayedPennon played(*registration);
  if (!arguments.fault.empty()) {
    if (auto fault = platform::pennonFaultNamed(arguments.fault)) {
      if (!played.played()) {
        return faultOnlyInProcess(arguments.fault, played.tablePeer(),
                                  "--pennon-fault " + arguments.fault);
      }
      played.played()->setFault(*fault);
      platform::print("The platform answers with the fault {}\n", arguments.fault);
    }
  }

  const std::shared_ptr<PenSdkOauth> session = PenSdkOauth::create();
  // The compose page's restore: a token that is not empty, and an open id.
  if (!kDailyAppSharePageViewController::restorePennonMicroblogLogin(*session)) {
    platform::print(stderr,
                    "tidora: no Pennon Microblog login is stored: run tidora pennon login first\n");
    return kExitFailed;
  }
  session->setAppKey(PenSdkBase::getAppKey());
  session->setAppSecret(PenSdkBase::getAppSecret());
  printStoredPennonLogin();
  PennonReports reports;

  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  window->setRootViewController(std::make_shared<PlaceholderScreen>("Pennon Microblog"));
  window->makeKeyAndVisible();

  platform::print("Posting {} with {} ({})\n", platform::toJson(arguments.text),
                  arguments.imagePath, platform::formatExactByteCount(picture->bytes.size()));
  PenApi api(session->appKey(), session->appSecret(), session->accessToken(),
             session->accessSecret(), session->openid(), session->oauthType());
  // The request holds the main thread until the platform, on its own threads, answers.
  api.publishMicroblogWithImage(arguments.imagePath, arguments.text, "", "", "json",
                                PenSdkBase::getClientIp(), "0");
  platform::RunLoop::main().runFor(0);
  int drawn = 0;
  takeMessageBoxes(nullptr, {}, drawn);
  if (const PennonPeer* peer = played.played()) printPennonCalls(*peer, picture->bytes);
  printStoredPennonLogin();

  if (!reports.oneSuccess(SDKUtility::kClassPost)) {
    platform::print(stderr, "tidora: the post failed: {}\n",
                    reports.empty() ? "nothing was reported" : reports.failureReason());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
