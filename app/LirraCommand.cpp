// `tidora lirra login|post|logout`: the Lirra Microblog client as the share framework uses it,
// against the Microblog service played in process (tools/peers/LirraPeer) with both of its
// roles, the API host and the redirect URI, pointed at it. The login stays in the keychain of
// the app's home between runs, and the service's tokens are keyed digests of the account, so a
// later run's service takes the login an earlier run stored. Every report the client sends
// ("kDailyAppSharePageNotificationForMicroblog") is printed as it comes, and every request the
// service answers as one "service:" line.
//
// `tidora lirra sso` plays the newer client (LirraMicroblog) in a small app whose delegate
// forwards what the system tells it, with the Lirra Microblog client app played in process
// (tools/peers/LirraClientAppPeer) and the service playing the web-login host the API calls go
// to; every message the app, the client and the call hear is printed, tokens masked.
//
// `tidora lirra compose` shows the compose dialog (LMSendView) over a window, turned and with the
// keyboard up as asked, draws it, and taps its send button as a user does.
#include <fmt/chrono.h>
#include <fmt/core.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LoginWait.h"
#include "app/PageTaps.h"
#include "app/PeerCommandSupport.h"
#include "app/PlaceholderScreen.h"
#include "app/Preflight.h"
#include "app/ReadableError.h"
#include "app/ViewTaps.h"
#include "platform/crypto/Keychain.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMSendView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "src/common/CommomURL.h"
#include "tools/peers/LirraClientAppPeer.h"
#include "tools/peers/LirraPeer.h"

namespace tidora::app {
namespace {

using platform::LirraPeer;
using platform::ui::Window;

// The service answers at once; a client that has not heard back by then never will.
constexpr double kAnswerLimitSeconds = 30;
// Loading the login page starts the web engine first.
constexpr double kPageLimitSeconds = 60;

// The service in process for one run, both roles of the host table pointed at it.
class PlayedService : public PlayedPeer<LirraPeer> {
 public:
  explicit PlayedService(const LMRegistration& registration)
      : PlayedPeer(optionsFor(registration), "service") {}

 private:
  static LirraPeer::Options optionsFor(const LMRegistration& registration) {
    LirraPeer::Options options;
    options.appKey = registration.appKey;
    options.appSecret = registration.appSecret;
    options.sourceKey = registration.sourceKey;
    return options;
  }
};

// The client's reports, printed as they come and kept.
class Reports : public ShareReports {
 public:
  Reports()
      : ShareReports([](const Report& report) {
          return fmt::format(
              "class {} status {}{}", report.kind, report.status ? "YES" : "NO",
              report.error ? " error: " + readableError(*report.error) : std::string());
        }) {}
};

// The engine as the share framework makes it: the app's registration, the redirect URI of the
// server-URL table, never exclusive.
std::shared_ptr<LMEngine> makeEngine(const LMRegistration& registration) {
  return kDailyAppSharePageViewController::makeLirraMicroblogEngine(registration);
}

// The app's registration from the bundle; nullopt, with the reason printed, when it has none.
std::optional<LMRegistration> bundleRegistration() {
  return registrationFromBundle<LMRegistration>("Lirra Microblog");
}

std::string timeText(double seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}

// The login the keychain holds, as a fresh engine reads it.
void printStoredLogin(const LMRegistration& registration) {
  const auto engine = makeEngine(registration);
  if (!engine->isSessionValid()) {
    platform::print("Stored login: none\n");
    return;
  }
  platform::print("Stored login: user {}, token {}, expires {}\n", engine->userID().value_or(""),
                  platform::maskSecret(engine->accessToken().value_or("")),
                  timeText(engine->expireTime()));
}

void printGrants(const LirraPeer& peer) {
  for (const platform::LirraGrant& grant : peer.grants()) {
    platform::print("The service {} a grant of type {}{}: HTTP {}{}\n",
                    grant.answer.accepted() ? "took" : "refused", grant.grantType,
                    grant.account.empty() ? "" : " for " + grant.account, grant.answer.status,
                    grant.answer.accepted() ? "" : " (" + grant.answer.error + ")");
  }
}

void printPosts(const LirraPeer& peer) {
  const std::vector<platform::LirraPost> posts = peer.posts();
  if (posts.empty()) platform::print("The service received no post\n");
  for (const platform::LirraPost& post : posts) {
    std::string picture = "no picture";
    if (post.picture) {
      picture = fmt::format(
          "a picture of {}{}", platform::formatExactByteCount(post.picture->size()),
          post.pictureIsPng
              ? fmt::format(", a PNG of {} x {} pixels", post.pictureWidth, post.pictureHeight)
              : std::string(", not a PNG"));
    }
    platform::print("The service received {}: account {}, status {}, {}; {}\n", post.path,
                    post.account.empty() ? "(none)" : post.account, platform::toJson(post.text),
                    picture,
                    post.answer.accepted() ? fmt::format("taken as status {}", post.id)
                                           : fmt::format("refused ({})", post.answer.error));
    if (post.answer.fault != platform::LirraFault::None) {
      platform::print("  answered with the fault {} (HTTP {})\n", lirraFaultName(post.answer.fault),
                      post.answer.status);
    }
  }
}

// A screen that turns with the device, so that the login page can be drawn upside down.
class TurningScreen : public PlaceholderScreen {
 public:
  using PlaceholderScreen::PlaceholderScreen;
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override {
    return true;
  }
};

// The web view the engine's login shows on `window`, or null.
std::shared_ptr<platform::ui::WebView> shownWebView(const platform::ui::View& view) {
  for (const auto& subview : view.subviews()) {
    if (auto web = std::dynamic_pointer_cast<platform::ui::WebView>(subview)) return web;
    if (auto found = shownWebView(*subview)) return found;
  }
  return nullptr;
}

// PNGs of the login page upright and upside down; the device is upright again after.
bool drawLoginPage(platform::ui::AppDriver& driver, Window& window,
                   const std::filesystem::path& folder) {
  const double turn =
      platform::ui::Application::shared().statusBarOrientationAnimationDuration() + 0.1;
  if (!drawWindowToPng(window, folder / "login-page.png")) return false;
  driver.rotate(platform::ui::DeviceOrientation::PortraitUpsideDown);
  platform::RunLoop::main().runFor(turn);
  const bool drawn = drawWindowToPng(window, folder / "login-page-upside-down.png");
  driver.rotate(platform::ui::DeviceOrientation::Portrait);
  platform::RunLoop::main().runFor(turn);
  return drawn;
}

// ---- lirra sso ----

// An error as the sign-on prints it: its domain, code and description.
std::string errorText(const platform::Error& error) {
  const std::string* description =
      error.userInfo[LirraMicroblogRequest::kLocalizedDescriptionKey].stringPtr();
  return platform::maskSecrets(
      fmt::format("{} {}{}", error.domain, error.code,
                  description ? " \"" + *description + "\"" : std::string()));
}

// The app of `tidora lirra sso`: its delegate hands the URLs the app is opened with and its
// activation to the client, as an app of the newer client must, and every message it hears, from
// the system, the client and the API call, is printed as it comes.
class SignOnApp : public platform::ui::ApplicationDelegate,
                  public LirraMicroblogDelegate,
                  public LirraMicroblogRequestDelegate {
 public:
  bool openURL(const std::string& url, const std::string& sourceApplication,
               const platform::Value&) override {
    platform::print("app: openURL {} from {}\n", LirraMicroblog::maskedURL(url),
                    sourceApplication.empty() ? "(unknown)" : sourceApplication);
    return client && client->handleOpenURL(url);
  }
  void didBecomeActive() override {
    platform::print("app: applicationDidBecomeActive\n");
    if (client) client->applicationDidBecomeActive();
  }
  void willResignActive() override { platform::print("app: applicationWillResignActive\n"); }
  void didEnterBackground() override { platform::print("app: applicationDidEnterBackground\n"); }
  void willEnterForeground() override { platform::print("app: applicationWillEnterForeground\n"); }
  void willTerminate() override { platform::print("app: applicationWillTerminate\n"); }

  void lirramicroblogDidLogIn(LirraMicroblog& who) override {
    signOnEnded = true;
    gaveToken = true;
    const auto expiry = who.expirationDate();
    platform::print("client: lirramicroblogDidLogIn: user {}, token {}, expires {}\n",
                    who.userID().value_or("(none)"),
                    who.accessToken() ? platform::maskSecret(*who.accessToken()) : "(none)",
                    expiry ? timeText(expiry->secondsSince1970) : std::string("(none)"));
  }
  void lirramicroblogDidLogOut(LirraMicroblog&) override {
    platform::print("client: lirramicroblogDidLogOut\n");
  }
  void lirramicroblogLogInDidCancel(LirraMicroblog&) override {
    signOnEnded = true;
    cancelled = true;
    platform::print("client: lirramicroblogLogInDidCancel\n");
  }
  void lirramicroblogLogInDidFailWithError(LirraMicroblog&, const platform::Error& error) override {
    signOnEnded = true;
    failure = error;
    platform::print("client: lirramicroblog:logInDidFailWithError: {}\n", errorText(error));
  }
  void lirramicroblogAccessTokenInvalidOrExpired(LirraMicroblog&,
                                                 const platform::Error& error) override {
    tokenRefused = true;
    // The client says "expired" of a token it never had as well.
    platform::print("client: lirramicroblog:accessTokenInvalidOrExpired: {}{}\n", errorText(error),
                    gaveToken ? "" : " (no token was ever given: the sign-on logged nobody in)");
  }

  void requestDidFailWithError(LirraMicroblogRequest* request,
                               const platform::Error& error) override {
    callEnded = true;
    platform::print("request: request:didFailWithError: {}{}\n", errorText(error),
                    request ? std::string() : " (no request was made)");
  }
  void requestDidFinishLoadingWithResult(LirraMicroblogRequest&,
                                         const platform::Value& result) override {
    callEnded = true;
    answered = true;
    platform::print("request: request:didFinishLoadingWithResult: {}\n",
                    platform::toJson(LirraMicroblog::maskedValue(result)));
  }

  std::shared_ptr<LirraMicroblog> client;
  bool signOnEnded = false;
  // How a sign-on that logged nobody in ended.
  bool cancelled = false;
  std::optional<platform::Error> failure;
  bool gaveToken = false;
  bool tokenRefused = false;
  bool callEnded = false;
  bool answered = false;
};

// The client app's answer for `name` (one of the names `tidora lirra sso --answer` takes).
std::optional<platform::LirraClientAppPeer::Options> clientAppAnswer(const std::string& name) {
  using Answer = platform::LirraClientAppPeer::Answer;
  platform::LirraClientAppPeer::Options options;
  if (name == "token") {
    options.answer = Answer::Token;
  } else if (name == "no-prompt") {
    options.answer = Answer::Token;
    options.promptIn.reset();
  } else if (name == "cancel") {
    options.answer = Answer::Cancel;
  } else if (name == "invalid") {
    options.answer = Answer::InvalidParams;
  } else if (name == "error") {
    options.answer = Answer::Error;
  } else if (name == "none") {
    options.answer = Answer::None;
  } else {
    return std::nullopt;
  }
  return options;
}

std::string answerText(const platform::LirraClientAppPeer::Options& options) {
  using Answer = platform::LirraClientAppPeer::Answer;
  switch (options.answer) {
    case Answer::Token:
      return options.promptIn ? fmt::format("a token, \"prompt_in\" {} and \"expires_in\" {}",
                                            *options.promptIn, options.expiresIn.value_or(0))
                              : fmt::format("a token without \"prompt_in\", \"expires_in\" {}",
                                            options.expiresIn.value_or(0));
    case Answer::Cancel:
      return "the user's cancel (\"lmx_error_user_cancelled\")";
    case Answer::InvalidParams:
      return "invalid parameters (\"lmx_error_invalid_params\")";
    case Answer::Error:
      return fmt::format("a refusal with \"error_code\" {}", options.errorCode);
    case Answer::None:
      return "nothing: the user stays in it";
  }
  return "";
}

void printCalls(const LirraPeer& peer) {
  const std::vector<platform::LirraCall> calls = peer.calls();
  if (calls.empty()) platform::print("The service received no API call\n");
  for (const platform::LirraCall& call : calls) {
    platform::print("The service received {} {}: account {}; {}\n", call.method, call.path,
                    call.account.empty() ? "(none)" : call.account,
                    call.answer.accepted() ? fmt::format("answered, HTTP {}", call.answer.status)
                                           : fmt::format("refused ({}), HTTP {}", call.answer.error,
                                                         call.answer.status));
  }
}

// ---- lirra compose ----

// Prints what the compose dialog tells its owner and keeps whether it appeared.
class ComposeWatcher : public LMSendViewDelegate {
 public:
  void sendViewWillAppear(LMSendView&) override { platform::print("dialog: sendViewWillAppear\n"); }
  void sendViewDidAppear(LMSendView&) override {
    appeared = true;
    platform::print("dialog: sendViewDidAppear\n");
  }
  void sendViewWillDisappear(LMSendView&) override {
    platform::print("dialog: sendViewWillDisappear\n");
  }
  void sendViewDidDisappear(LMSendView&) override {
    disappeared = true;
    platform::print("dialog: sendViewDidDisappear\n");
  }
  void sendViewDidFinishSending(LMSendView&) override {
    platform::print("dialog: sendViewDidFinishSending\n");
  }
  void sendViewDidFailWithError(LMSendView&, const platform::Error& error) override {
    platform::print("dialog: sendViewDidFailWithError: {}\n", readableError(error));
  }
  void sendViewNotAuthorized(LMSendView&) override {
    platform::print("dialog: sendViewNotAuthorized\n");
  }
  void sendViewAuthorizeExpired(LMSendView&) override {
    platform::print("dialog: sendViewAuthorizeExpired\n");
  }

  bool appeared = false;
  bool disappeared = false;
};

// The user puts away any alert, lets the keyboard down and closes the dialog. False when the
// close button could not be tapped or the dialog did not go.
bool closeDialog(LMSendView& view, Window& window, const ComposeWatcher& watcher) {
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
    const int button = dismissingButton(*alert);
    platform::print("Tapped \"{}\" on the alert\n", alert->buttonTitleAtIndex(button).value_or(""));
    alert->dismissWithClickedButtonIndex(button, false);
  }
  // The keyboard goes down and the controls move back before the user reaches for close.
  if (view.contentTextView().resignFirstResponder()) {
    platform::RunLoop::main().runFor(LMSendView::kKeyboardMoveDuration + 0.1);
  }
  platform::RunLoop::main().runUntil(
      [] { return platform::ui::AlertView::visibleAlerts().empty(); }, kAnswerLimitSeconds);
  platform::print("Tapping close\n");
  if (!tap(window, view.closeButton())) return false;
  return platform::RunLoop::main().runUntil([&] { return watcher.disappeared; },
                                            kAnswerLimitSeconds);
}

std::string rectText(const platform::ui::Rect& rect) {
  return fmt::format("({:g}, {:g}, {:g} x {:g})", rect.origin.x, rect.origin.y, rect.size.width,
                     rect.size.height);
}

// What the dialog shows now, as a user would read it.
void printDialog(LMSendView& view, platform::ui::Window& window) {
  const auto panel = shownRect(view.panelView(), window);
  platform::print("Dialog: {}, panel {} on the window; keyboard {}\n",
                  (view.currentOrientation() == platform::ui::InterfaceOrientation::LandscapeLeft ||
                   view.currentOrientation() == platform::ui::InterfaceOrientation::LandscapeRight)
                      ? "landscape"
                      : "portrait",
                  panel ? rectText(*panel) : std::string("not shown"),
                  view.isKeyboardShowing() ? "up" : "down");
  platform::print(
      "Text: {} counting {} of {}; the counter shows \"{}\" ({}); send {}\n",
      platform::toJson(view.contentText()), LMSendView::textLength(view.contentText()),
      LMSendView::kMaxLength, view.wordCountLabel().text(),
      view.wordCountLabel().textColor() == platform::ui::Color::redColor() ? "red" : "gray",
      view.sendButton().isEnabled() ? "enabled" : "disabled");
  if (const auto& image = view.contentImage()) {
    const auto shown = shownRect(view.contentImageView(), window);
    platform::print("Picture: {} x {} pixels, shown {}\n", image->pixelWidth(),
                    image->pixelHeight(), shown ? rectText(*shown) : std::string("nowhere"));
  } else {
    platform::print("Picture: none\n");
  }
}

// The picture at `path` into `image` (none for an empty path). False, with the reason on the
// error output, when it cannot be read or is no picture; `use` says what it was for.
bool readPicture(const std::string& path, std::string_view use,
                 std::shared_ptr<platform::ui::Image>& image) {
  if (path.empty()) return true;
  std::optional<CommandPicture> picture = readCommandPicture(path, use);
  if (!picture) return false;
  image = std::move(picture->image);
  return true;
}

}  // namespace

int runLirraCompose(const LirraArguments& arguments) {
  std::shared_ptr<platform::ui::Image> image;
  if (!readPicture(arguments.imagePath, "shown", image)) return kExitFailed;
  if (!outputFolderUsable(arguments.screenshotDir)) return kExitFailed;
  const std::optional<LMRegistration> configured = bundleRegistration();
  if (!configured) return kExitFailed;
  const LMRegistration& registration = *configured;
  PlayedService service(registration);
  Reports reports;

  // The dialog posts through the engine the share framework would make, with the stored login;
  // only a send needs one.
  const std::shared_ptr<LMEngine> engine = makeEngine(registration);
  const bool loggedIn = engine->isSessionValid() && !engine->isAuthorizeExpired();
  if (loggedIn) {
    platform::print("Login: user {}, expires {}\n", engine->userID().value_or(""),
                    timeText(engine->expireTime()));
  } else if (arguments.send) {
    platform::print(stderr,
                    "tidora: no valid Lirra Microblog login is stored, so nothing can be sent "
                    "(tidora lirra login logs in)\n");
    return kExitFailed;
  } else {
    platform::print("Stored login: none (the dialog is shown; a send would need one)\n");
  }
  engine->setOperationType(false);

  platform::ui::Application& application = platform::ui::Application::shared();
  platform::ui::AppDriver driver(application);
  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  auto screen = std::make_shared<TurningScreen>("Lirra Microblog");
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  const double turn = application.statusBarOrientationAnimationDuration() + 0.1;
  if (arguments.landscape) {
    driver.rotate(platform::ui::DeviceOrientation::LandscapeLeft);
    platform::RunLoop::main().runFor(turn);
    platform::print("Turned the device to landscape\n");
  }

  auto watcher = std::make_shared<ComposeWatcher>();
  const std::shared_ptr<LMSendView> view = LMSendView::create(
      registration.appKey, registration.appSecret,
      arguments.text.empty() ? std::nullopt : std::optional<std::string>(arguments.text), image);
  view->CopyEngine(engine);
  view->setDelegate(watcher);
  view->show(true);
  if (!platform::RunLoop::main().runUntil([&] { return watcher->appeared; }, kAnswerLimitSeconds)) {
    platform::print(stderr, "tidora: the dialog did not appear\n");
    return kExitFailed;
  }
  if (arguments.keyboard) {
    // The user taps into the text: the keyboard comes up and the controls move out of its way.
    tap(*window, view->contentTextView());
    if (!platform::RunLoop::main().runUntil([&] { return view->isKeyboardShowing(); }, 5)) {
      platform::print(stderr, "tidora: tapping the text did not bring the keyboard up\n");
      return kExitFailed;
    }
    platform::RunLoop::main().runFor(LMSendView::kKeyboardMoveDuration + 0.1);
    platform::print("Tapped the text: the keyboard is up\n");
  }
  printDialog(*view, *window);
  const std::string layout =
      fmt::format("compose-{}{}", arguments.landscape ? "landscape" : "portrait",
                  arguments.keyboard ? "-keyboard" : "");
  const std::filesystem::path folder = arguments.screenshotDir;
  if (!drawWindowToPng(*window, folder / (layout + ".png"))) return kExitFailed;
  if (!arguments.send) {
    if (!closeDialog(*view, *window, *watcher)) {
      platform::print(stderr, "tidora: the dialog could not be closed\n");
      return kExitFailed;
    }
    return kExitDone;
  }

  if (!tap(*window, view->sendButton())) {
    platform::print(stderr, "tidora: the send button could not be tapped\n");
    return kExitFailed;
  }
  // A disabled button takes the tap and does nothing; an enabled one posts, or asks for a text.
  const bool enabled = view->sendButton().isEnabled();
  platform::print("Tapped send{}\n", enabled ? "" : ", which is disabled");
  if (enabled) {
    platform::RunLoop::main().runUntil(
        [&] { return !reports.empty() || !platform::ui::AlertView::visibleAlerts().empty(); },
        kAnswerLimitSeconds);
  }
  platform::RunLoop::main().runFor(0);
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
    platform::print("Shown: {}\n", describeDialog(*alert));
  }
  if (!platform::ui::AlertView::visibleAlerts().empty()) {
    drawWindowToPng(*window, folder / (layout + "-alert.png"));
  }
  if (const LirraPeer* peer = service.played()) printPosts(*peer);
  platform::print("The dialog is {}\n", view->window() ? "still shown" : "gone");
  if (!closeDialog(*view, *window, *watcher)) {
    platform::print(stderr, "tidora: the dialog could not be closed\n");
    return kExitFailed;
  }
  if (reports.empty()) {
    platform::print(
        stderr, "tidora: nothing was sent{}\n",
        platform::ui::AlertView::visibleAlerts().empty() ? "" : ": the dialog asked for a text");
    return kExitFailed;
  }
  const Reports::Report& report = reports.all().front();
  if (reports.all().size() != 1 || report.kind != 2 || !report.status) {
    platform::print(stderr, "tidora: the post failed{}\n",
                    report.error ? ": " + readableError(*report.error) : std::string());
    return kExitFailed;
  }
  return kExitDone;
}

int runLirraSso(const LirraArguments& arguments) {
  std::optional<platform::LirraClientAppPeer::Options> answer = clientAppAnswer(arguments.answer);
  if (!answer) {
    platform::print(stderr, "tidora: {} is not an answer of the client app\n", arguments.answer);
    return kExitUsage;
  }
  const std::optional<LMRegistration> configured = bundleRegistration();
  if (!configured) return kExitFailed;
  const LMRegistration& registration = *configured;
  PlayedService service(registration);
  // The client app signs in the account the service knows, so that its token works there.
  answer->accessToken = LirraPeer::tokenFor(service.options(), arguments.account);
  answer->uid = LirraPeer::uidFor(service.options(), arguments.account);
  if (arguments.fault == "token") {
    if (!service.played()) {
      return faultOnlyInProcess(arguments.fault, service.tablePeer(), "--lirra-expired-tokens");
    }
    service.played()->expireTokens();
    platform::print("The service answers API calls with the token error {} (expired_token)\n",
                    LirraPeer::kExpiredTokenCode);
  }

  platform::ui::Application& application = platform::ui::Application::shared();
  auto app = std::make_shared<SignOnApp>();
  application.setDelegate(app);
  platform::ui::AppDriver driver(application);
  platform::LirraClientAppPeer clientApp(driver, *answer);
  platform::print("The Lirra Microblog client app answers with {}\n", answerText(*answer));
  driver.launch();
  app->client = LirraMicroblog::create(
      registration.appKey, registration.appSecret,
      CommomURL::sharedMyURL().get_URL_MICROBLOG_LIRRA_APPREDIRECTURI(), app);
  LirraMicroblog& client = *app->client;
  platform::print("Signing in through the client app (it can {}be opened)\n",
                  client.isCanLogInWithLirraClient() ? "" : "not ");
  client.logIn();
  if (!client.ssoLoggingIn()) {
    platform::print(stderr, "tidora: no client app was opened{}\n",
                    platform::DeviceProfile::current().multitaskingSupported
                        ? ""
                        : ": the device does not run apps in the background");
    driver.terminate();
    return kExitFailed;
  }
  // The client app takes the request on a later turn; it answers, or leaves the user there.
  platform::RunLoop::main().runUntil(
      [&] {
        return app->signOnEnded || (!clientApp.requests().empty() && clientApp.answers().empty());
      },
      kAnswerLimitSeconds);
  for (const platform::LirraClientAppPeer::Request& request : clientApp.requests()) {
    platform::print(
        "The client app was opened on \"{}\": client_id {}, redirect_uri {}, "
        "callback_uri {}\n",
        request.scheme, request.clientId, request.redirectURI, request.callbackURI);
  }
  if (!app->signOnEnded &&
      application.applicationState() == platform::ui::ApplicationState::Background) {
    platform::print("The user comes back to the app without an answer\n");
    driver.enterForeground();
  }
  platform::RunLoop::main().runUntil([&] { return app->signOnEnded; }, kAnswerLimitSeconds);
  platform::RunLoop::main().runFor(0);
  const bool loggedIn = client.isLoggedIn();
  platform::print("Logged in: {}\n", loggedIn
                                         ? fmt::format("yes, user {}", client.userID().value_or(""))
                                         : std::string("no"));

  // One API call, made whatever the sign-on gave: without a token the client refuses it itself.
  const std::string uid = client.userID().value_or("");
  platform::print("Calling users/show.json for user {}\n", uid.empty() ? "(none)" : uid);
  const auto request = client.requestWithURL("users/show.json", LMParams{{"uid", uid}}, "GET", app);
  if (!request) platform::print("The client made no call: it holds no valid token\n");
  platform::RunLoop::main().runUntil([&] { return app->callEnded || app->tokenRefused; },
                                     kAnswerLimitSeconds);
  platform::RunLoop::main().runFor(0);
  if (const LirraPeer* peer = service.played()) printCalls(*peer);
  driver.terminate();

  if (!loggedIn) {
    // The call's refusal for want of a token follows from this, and is not what went wrong.
    platform::print(stderr, "tidora: the sign-on logged nobody in: {}\n",
                    app->failure      ? readableError(*app->failure)
                    : !app->cancelled ? "the client app did not answer"
                    : clientApp.answers().empty()
                        ? "the user came back from the client app without an answer"
                        : "the user cancelled the sign-on in the client app");
    return kExitFailed;
  }
  if (!app->answered) {
    platform::print(stderr, "tidora: the API call was not answered: {}\n",
                    app->tokenRefused ? "the token was refused" : "it failed");
    return kExitFailed;
  }
  return kExitDone;
}

int runLirraLogin(const LirraArguments& arguments) {
  if (!canShowLogin("login page", arguments.screenshotDir)) return kExitFailed;
  const std::optional<LMRegistration> configured = bundleRegistration();
  if (!configured) return kExitFailed;
  const LMRegistration& registration = *configured;
  PlayedService service(registration);
  Reports reports;

  platform::ui::Application& application = platform::ui::Application::shared();
  platform::ui::AppDriver driver(application);
  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<Window>(platform::ui::Rect::make(0, 0, 320, height));
  auto screen = std::make_shared<TurningScreen>("Lirra Microblog");
  window->setRootViewController(screen);
  window->makeKeyAndVisible();

  const std::shared_ptr<LMEngine> engine = makeEngine(registration);
  engine->setRootViewController(screen);
  engine->setOperationType(true);
  platform::print("Logging in with the engine's own login page\n");
  engine->logIn();

  std::shared_ptr<platform::ui::WebView> web;
  // A page whose load failed does not come: the wait ends with the reason. The engine puts its
  // web view up with the page's load; the wait is said from then on.
  const double pageLimit = loginPageLimit(kPageLimitSeconds);
  std::shared_ptr<platform::ui::WebView> watched;  // kept while the notice looks at it
  std::optional<LoginWaitNotice> pageWaiting;
  const bool shown = platform::RunLoop::main().runUntil(
      [&] {
        web = shownWebView(*window);
        if (web && web != watched) {
          pageWaiting.reset();
          watched = web;
          pageWaiting.emplace(*watched, pageLimit);
        }
        if (web && (web->lastLoadError() || pageAnsweredAnError(*web))) return true;
        return web && !web->isLoading() &&
               web->url().find(LirraPeer::kAuthorizePath) != std::string::npos &&
               tidora::app::pageElementRect(*web, "#" + std::string(LirraPeer::kAllowButtonId));
      },
      pageLimit);
  pageWaiting.reset();
  if (!shown || web->lastLoadError() || pageAnsweredAnError(*web)) {
    platform::print(stderr, "tidora: the login page did not show{}\n",
                    web ? loginPageNotShownReason(*web, pageLimit) : "");
    return kExitFailed;
  }
  platform::print("Login page: {}\n", platform::maskSecrets(web->url()));
  loginPageShown();
  if (!arguments.screenshotDir.empty() &&
      !drawLoginPage(driver, *window, arguments.screenshotDir)) {
    return kExitFailed;
  }

  // The user taps the field and types the account.
  const std::string field = "#" + std::string(LirraPeer::kAccountFieldId);
  if (!typeIntoPageField(*window, *web, field, arguments.account)) {
    platform::print(stderr, "tidora: the account could not be typed into the login page\n");
    return kExitFailed;
  }
  platform::print("Typed {} into the account field\n", platform::toJson(arguments.account));
  const std::string button =
      std::string(arguments.refuse ? LirraPeer::kRefuseButtonId : LirraPeer::kAllowButtonId);
  if (!tapPageElement(*window, *web, "#" + button)) {
    platform::print(stderr, "tidora: the \"{}\" button could not be tapped\n",
                    arguments.refuse ? "Refuse" : "Allow");
    return kExitFailed;
  }
  platform::print("Tapped \"{}\"\n", arguments.refuse ? "Refuse" : "Allow");

  // The page goes away with the redirect; allowed, the login then ends with a report, refused,
  // without one. A page that failed to load after the tap (its service stopped answering, say)
  // ends nothing of the engine's: no report would come.
  const double answerLimit = loginAnswerLimit(kAnswerLimitSeconds);
  {
    const LoginWaitNotice waiting(*web, answerLimit);
    platform::RunLoop::main().runUntil(
        [&] {
          return (!web->window() && (arguments.refuse || !reports.empty())) ||
                 web->lastLoadError().has_value();
        },
        answerLimit);
  }
  // What else is due now runs: a second report would be printed.
  platform::RunLoop::main().runFor(0);
  platform::print("Login page {}\n", web->window() ? "still shown" : "gone");
  if (const LirraPeer* peer = service.played()) printGrants(*peer);
  printStoredLogin(registration);

  // Kept is the very login just granted, as a later run's engine reads it: an older login the
  // keychain still holds beside a write that failed would pass for it, and the next run would
  // act as that older user.
  const std::shared_ptr<LMEngine> keptLogin = makeEngine(registration);
  const bool stored = keptLogin->isSessionValid() && engine->accessToken() &&
                      keptLogin->accessToken() == engine->accessToken() &&
                      keptLogin->userID() == engine->userID();
  if (arguments.refuse) {
    if (!reports.empty()) {
      platform::print(stderr, "tidora: the refused login was reported\n");
      return kExitFailed;
    }
    // As every login command, a run that ends without a login fails, the refusal included.
    platform::print("No report: a refused login ends silently\n");
    platform::print(stderr, "tidora: no login came of it: the login was refused\n");
    return kExitFailed;
  }
  const bool succeeded =
      reports.all().size() == 1 && reports.all()[0].kind == 1 && reports.all()[0].status && stored;
  if (!succeeded) {
    std::string why = reports.empty()
                          ? "the login was not reported" + loginWaitOutcome(*web, answerLimit)
                          : "the login failed: " + reports.failureReason();
    // The client took the login and said so, as on the phone, but the next run would not find it.
    if (reports.oneSuccess(1) && !stored) {
      why = loginNotStored().value_or(keptLogin->isSessionValid()
                                          ? "the login was reported, but another one is stored"
                                          : "the login was reported, but none is stored");
    }
    platform::print(stderr, "tidora: {}\n", why);
    return kExitFailed;
  }
  return kExitDone;
}

int runLirraPost(const LirraArguments& arguments) {
  // The picture is read first: nothing is sent when it cannot be.
  std::shared_ptr<platform::ui::Image> image;
  if (!readPicture(arguments.imagePath, "posted", image)) return kExitFailed;
  const std::optional<LMRegistration> configured = bundleRegistration();
  if (!configured) return kExitFailed;
  const LMRegistration& registration = *configured;
  PlayedService service(registration);
  if (!arguments.fault.empty()) {
    if (auto fault = platform::lirraFaultNamed(arguments.fault)) {
      if (!service.played()) {
        return faultOnlyInProcess(arguments.fault, service.tablePeer(),
                                  "--lirra-fault " + arguments.fault);
      }
      service.played()->setFault(*fault);
      platform::print("The service answers with the fault {}\n", arguments.fault);
    }
  }
  Reports reports;

  // As the compose page does before it posts: no valid login, or an expired one, logs in
  // instead (here: says so).
  const std::shared_ptr<LMEngine> engine = makeEngine(registration);
  if (!engine->isSessionValid()) {
    platform::print(stderr,
                    "tidora: no Lirra Microblog login is stored (tidora lirra login logs in)\n");
    return kExitFailed;
  }
  const double expiry = engine->expireTime();
  if (engine->isAuthorizeExpired()) {
    platform::print(
        stderr,
        "tidora: the stored login expired at {} and is removed (tidora lirra login logs "
        "in again)\n",
        timeText(expiry));
    return kExitFailed;
  }
  platform::print("Login: user {}, expires {}\n", engine->userID().value_or(""), timeText(expiry));
  engine->setOperationType(false);
  platform::print("Posting {}{}\n", platform::toJson(arguments.text),
                  image ? fmt::format(" with a picture of {} x {} pixels", image->pixelWidth(),
                                      image->pixelHeight())
                        : std::string());
  engine->sendMicroblogWithText(arguments.text, image);
  platform::RunLoop::main().runUntil([&] { return !reports.empty(); }, kAnswerLimitSeconds);
  platform::RunLoop::main().runFor(0);
  if (const LirraPeer* peer = service.played()) printPosts(*peer);

  if (reports.empty()) {
    platform::print(stderr, "tidora: the post was not reported\n");
    return kExitFailed;
  }
  const Reports::Report& report = reports.all().front();
  if (reports.all().size() != 1 || report.kind != 2 || !report.status) {
    platform::print(stderr, "tidora: the post failed{}\n",
                    report.error ? ": " + readableError(*report.error) : std::string());
    return kExitFailed;
  }
  return kExitDone;
}

int runLirraLogout() {
  const std::optional<LMRegistration> configured = bundleRegistration();
  if (!configured) return kExitFailed;
  const LMRegistration& registration = *configured;
  const std::shared_ptr<LMEngine> engine = makeEngine(registration);
  const std::optional<std::string> user = engine->userID();
  const bool held = user || engine->accessToken() || engine->expireTime() != 0;
  engine->logOut();
  if (!held) {
    platform::print("No login was stored\n");
    printStoredLogin(registration);
    return kExitDone;
  }
  // The client ignores a keychain that cannot be written: the login would come back next run.
  if (const std::optional<std::string> why = platform::Keychain::shared()->lastChangeFailure()) {
    printStoredLogin(registration);
    platform::print(stderr, "tidora: the login could not be removed from the keychain: {}\n", *why);
    return kExitFailed;
  }
  platform::print("Removed the stored login{}\n", user ? " of user " + *user : std::string());
  printStoredLogin(registration);
  return kExitDone;
}

}  // namespace tidora::app
