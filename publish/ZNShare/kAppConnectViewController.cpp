/*
 * Runs a web login for one network from the choice of client to the report. setAuthType fills at
 * most one of the two client pointers, and the first call to view() builds the layout and has that
 * client load its page. From then on the web view asks the screen about navigations, and the
 * screen tells apart ordinary pages, grants and refusals, passes a grant to the client and refuses
 * to open it. Results leave through SDKUtility, tagged with the screen's identity so that an owner
 * can match them. The SDKUtility functions at the end keep one shared screen in a slot and replace
 * it on each connect.
 */
#include "publish/ZNShare/kAppConnectViewController.h"

#include <fmt/core.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorize.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkRequest.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareHost.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora {
namespace {

using platform::ui::Rect;

// The bar across the top that holds the back button, and the button on it.
constexpr double kBarHeight = 44;
// Seven points above and seven below a height of 30 fill the 44-point bar, so a change to
// kBarHeight needs a new y here to keep the button centred.
constexpr Rect kBackButtonFrame = Rect::make(6, 7, 50, 30);

// Writes `line` to the system log with every credential it may hold masked, `literals` (values
// no parameter name marks, such as a code read out of an address) included.
void logMasked(std::string_view line, const std::vector<std::string>& literals = {}) {
  // Checked first so that masking costs nothing while the log is off.
  if (!platform::SystemLog::isEnabled()) return;
  platform::SystemLog::write(PennonRequest::maskSecrets(line, literals));
}

// The lifetime a grant carried: seconds from now, 0 for ever, nothing without one.
std::optional<platform::Date> expiryFrom(const std::optional<std::string>& expireIn) {
  // The first test keeps "no lifetime given" apart from "0": the one yields no date, the other a
  // date that never comes. A value of "3600" gives the date one hour from now.
  if (!expireIn) return std::nullopt;
  const int seconds = std::atoi(expireIn->c_str());
  if (seconds == 0) return platform::Date::distantFuture();
  return platform::Clock::now().addingTimeInterval(seconds);
}

std::string describeDate(const std::optional<platform::Date>& date) {
  return date ? fmt::format("{:.0f}", date->secondsSince1970) : "(null)";
}

// The slot's screen. Main thread only, as every caller is.
std::shared_ptr<kAppConnectViewController>& slot() {
  // The pointer is allocated once and never deleted, so no screen is destroyed during static
  // destruction at exit, when the services its destructor calls may be gone already.
  static auto* screen = new std::shared_ptr<kAppConnectViewController>();
  return *screen;
}

// Asking an unloaded screen for view() would build the layout and start the login page just to
// remove it, hence the isViewLoaded() test. A null screen is accepted, which lets an empty slot be
// closed.
void takeAway(const std::shared_ptr<kAppConnectViewController>& screen) {
  if (screen && screen->isViewLoaded()) screen->view()->removeFromSuperview();
}

}  // namespace

// The constructor is protected, so std::make_shared cannot reach it. Shared ownership is required
// because loadView, viewDidLoad and setAuthType call shared_from_this().
std::shared_ptr<kAppConnectViewController> kAppConnectViewController::create() {
  return std::shared_ptr<kAppConnectViewController>(new kAppConnectViewController());
}

// The getters hand out shared pointers, so the web view or a client can outlive the screen.
// Unhooking them here keeps them from calling back into it.
kAppConnectViewController::~kAppConnectViewController() {
  if (webView_) webView_->setDelegate({});
  if (client_) client_->setSessionDelegate({});
  if (pennonClient_) pennonClient_->setSessionDelegate({});
}

// On a screen 480 points high the bar takes y 0 to 44 and the web view the remaining 436. The
// button and the web view must both exist when this returns, since viewDidLoad uses them without a
// null check.
void kAppConnectViewController::loadView() {
  const double height = platform::ui::Screen::main().bounds().size.height;
  auto root = std::make_shared<platform::ui::View>(Rect::make(0, 0, kBackSlideDistance, height));
  root->setBackgroundColor(platform::ui::Color::white());
  auto bar = std::make_shared<platform::ui::View>(Rect::make(0, 0, kBackSlideDistance, kBarHeight));
  bar->setBackgroundColor(platform::ui::Color::rgb(44, 62, 80));
  bar->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth);
  root->addSubview(bar);
  setBackwordButton(platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom));
  backwordButton_->setFrame(kBackButtonFrame);
  bar->addSubview(backwordButton_);
  // The button belongs to the screen and keeps this handler, so capturing a shared pointer would
  // form a cycle and the screen would never be freed. A tap after the screen is gone does nothing.
  std::weak_ptr<kAppConnectViewController> weak =
      std::static_pointer_cast<kAppConnectViewController>(shared_from_this());
  backwordButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->backwordButtonAction();
      },
      platform::ui::kControlEventTouchUpInside);
  setWebView(platform::ui::WebView::create(
      Rect::make(0, kBarHeight, kBackSlideDistance, height - kBarHeight)));
  root->addSubview(webView_);
  setView(root);
}

void kAppConnectViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  backwordButton_->setImage(platform::ui::Image::namedOrMissing(kBackImage),
                            platform::ui::kControlStateNormal);
  backwordButton_->setImage(platform::ui::Image::namedOrMissing(kBackImageDown),
                            platform::ui::kControlStateHighlighted);
  backwordButton_->setUserInteractionEnabled(true);
  activityView_ = std::make_shared<platform::ui::ActivityIndicatorView>(kSpinnerFrame);
  activityView_->setActivityIndicatorViewStyle(platform::ui::ActivityIndicatorViewStyle::Gray);
  activityView_->setHidden(true);
  view()->addSubview(activityView_);
  // The delegate is set before the client loads its page, so that even the first navigation passes
  // through shouldStartLoadWithRequest.
  webView_->setDelegate(std::static_pointer_cast<kAppConnectViewController>(shared_from_this()));
  // The Tuno client has no web page of its own to load: its login is its dialog.
  if (client_) client_->doWebViewAuthorize(webView_);
  activityView_->startAnimating();
  webView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                platform::ui::kAutoresizingFlexibleHeight);
}

void kAppConnectViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // The web view is null once viewDidUnload has run, and the screen can still be told that it is
  // leaving.
  if (!webView_) return;
  webView_->setDelegate({});
  webView_->stringByEvaluatingJavaScriptFromString(kBlurScript);
}

// After this the members are null while the screen lives on, which is why the navigation, back and
// closing code tests them before use.
void kAppConnectViewController::viewDidUnload() {
  ViewController::viewDidUnload();
  setWebView(nullptr);
  setBackwordButton(nullptr);
  activityView_.reset();
}

bool kAppConnectViewController::shouldAutorotateToInterfaceOrientation(
    platform::ui::InterfaceOrientation orientation) const {
  return orientation == platform::ui::InterfaceOrientation::Portrait;
}

void kAppConnectViewController::backwordButtonAction() {
  const std::shared_ptr<platform::ui::View> root = view();
  // Set before the animation block opens, so the fade starts from full opacity instead of
  // animating towards it.
  root->setAlpha(1);
  if (webView_) platform::ui::endEditing(*webView_, true);
  platform::ui::ViewAnimation::beginAnimations(std::string(kBackAnimationName));
  platform::ui::ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::EaseInOut);
  platform::ui::ViewAnimation::setAnimationDuration(kBackSlideDuration);
  Rect frame = root->frame();
  // The new frame and alpha hold at once and only their display is animated: a view at x 0 reads x
  // 320 straight after the tap. The view stays in its superview, out of sight to the right.
  frame.origin.x += kBackSlideDistance;
  root->setFrame(frame);
  root->setAlpha(0);
  platform::ui::ViewAnimation::commitAnimations();
}

void kAppConnectViewController::setAuthType(int type) {
  nType_ = type;
  // Both clients go before the choice, so an unknown type or an early return below leaves none
  // from an earlier call, and never two at once.
  client_.reset();
  pennonClient_.reset();
  switch (type) {
    case kTypeLirraMicroblog: {
      const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
      if (!registration) return;
      std::shared_ptr<LMEngine> engine =
          LMEngine::create(registration->appKey, registration->appSecret);
      // The redirect address has to be in place before viewDidLoad has the engine load the
      // authorize page.
      engine->setRedirectURI(ZNShareHost::current().lirraRedirect());
      engine->setOperationType(true);
      client_ = std::move(engine);
      return;
    }
    case kTypePennonMicroblog: {
      std::shared_ptr<PenSdkOauth> session =
          PenSdkOauth::initAppKey(PenSdkBase::getAppKey(), PenSdkBase::getAppSecret());
      session->setRedirectURI(PenRegistration::bareAddress(PenSdkBase::getRedirectUri()));
      client_ = std::move(session);
      return;
    }
    case kTypeTunoZone: {
      const std::optional<TunoRegistration> registration = TunoRegistration::fromBundle();
      if (!registration) return;
      // The client reports back to this screen, through pennonDidLogin and its siblings, so the
      // screen must already be owned by a shared pointer here.
      pennonClient_ = PennonOAuth::initWithAppId(
          registration->appId,
          std::static_pointer_cast<kAppConnectViewController>(shared_from_this()));
      return;
    }
    default:
      return;
  }
}

bool kAppConnectViewController::shouldStartLoadWithRequest(
    platform::ui::WebView& /*webView*/, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType /*navigationType*/) {
  if (activityView_) activityView_->stopAnimating();
  const std::string& url = request.url;
  // Type 1 leaves before the log line below, because its code must first be read out of the
  // address to be masked. readLirraNavigation writes the line itself.
  if (nType_ == kTypeLirraMicroblog) return readLirraNavigation(url);
  logMasked("response url is " + url);
  // The whole address is searched, since a grant comes after the "#" as in
  // "/#access_token=TOKENa1&openid=OPENIDb2". The token is looked for first, so an address that
  // also holds "code=" still counts as a grant.
  if (url.find("access_token=") == std::string::npos) {
    // No grant: the platform may be telling of a refusal, which the session judges.
    if (url.find("code=") != std::string::npos && client_) client_->refuseOauth(url);
    return true;
  }
  readPennonGrant(url);
  return false;
}

bool kAppConnectViewController::readLirraNavigation(const std::string& url) {
  const LMAuthorizeRedirect redirect = readAuthorizeRedirect(url);
  std::vector<std::string> codes;
  // Collected before anything is logged, and whatever the redirect's kind, so a code that arrives
  // beside an error is masked too.
  for (const auto& [name, value] : redirect.parameters) {
    if (name == "code" && !value.empty()) codes.push_back(value);
  }
  logMasked("response url is " + url, codes);
  switch (redirect.kind) {
    case LMAuthorizeRedirect::kNotAnAnswer:
      return true;
    case LMAuthorizeRedirect::kCode:
      // client_ has the base type, and only the engine can exchange a code. Without a registration
      // there is no client: the cast gives null and no request goes out, but the redirect is still
      // refused.
      if (auto* engine = dynamic_cast<LMEngine*>(client_.get())) {
        engine->requestAccessTokenWithAuthorizeCode(redirect.code);
      }
      return false;
    case LMAuthorizeRedirect::kRefused:
      // The user said no on the network's page: no request, no report; back takes the screen
      // away.
      return false;
    case LMAuthorizeRedirect::kFailed:
      logMasked("authorize failed: " + redirect.reason, codes);
      SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(this),
                                               authorizeRedirectError(redirect));
      return false;
  }
  return false;
}

void kAppConnectViewController::readPennonGrant(const std::string& url) {
  // A missing parameter gives nullopt, a present but blank one an empty string. The needle
  // "expire_in=" does not match "expires_in=99", so such a grant goes on without a lifetime.
  const auto token = getStringFromUrl(url, "access_token=");
  const auto openid = getStringFromUrl(url, "openid=");
  const auto openkey = getStringFromUrl(url, "openkey=");
  const auto expireIn = getStringFromUrl(url, "expire_in=");
  std::vector<std::string> secrets;
  for (const auto& value : {token, openid, openkey}) {
    if (value && !value->empty()) secrets.push_back(*value);
  }
  // "access_token=&openid=x" gets this far because the name is there, but its empty token makes it
  // a failed login.
  const bool granted = token && !token->empty();
  if (nType_ == kTypePennonMicroblog) {
    // The date is the session's lifetime as it stood before this grant, and only logged.
    const auto expireTime = client_ ? expiryFrom(client_->expireIn()) : std::nullopt;
    logMasked(fmt::format("token is {}, openid is {}, expireTime is {}", token.value_or("(null)"),
                          openid.value_or("(null)"), describeDate(expireTime)),
              secrets);
    if (client_) {
      if (granted) {
        // The session takes the token first, then the view goes, then the report is sent, so
        // whoever hears of the login finds the token stored and the screen out of the way.
        client_->oauthDidSuccess(token, std::nullopt, openid, openkey, expireIn);
      } else {
        client_->oauthDidFail(kPennonFailureKind, true, false);
      }
    }
    closeSelf();
    if (granted) {
      SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(this));
    } else {
      SDKUtility::authMicroblogFailedWithError(
          SDKUtility::identity(this),
          platform::Error(std::string(PenSdkRequest::kErrorDomain),
                          PenSdkRequest::kErrorCodeNoToken,
                          platform::Value::Dictionary{
                              {"NSLocalizedDescription", "the platform's grant held no token"}}));
    }
    return;
  }
  // Nothing is reported here for Tuno. The client answers through pennonDidLogin or
  // pennonDidNotLogin, and a success may come later, after its own request for the open id.
  if (nType_ == kTypeTunoZone && pennonClient_) {
    if (granted) {
      pennonClient_->pennonDialogLogin(*token, expiryFrom(expireIn));
    } else {
      pennonClient_->pennonDialogNotLogin(false);
    }
  }
  closeSelf();
}

void kAppConnectViewController::closeSelf() {
  if (webView_) {
    // Cleared first, so nothing the web view still does after the grant reaches this screen.
    webView_->setDelegate({});
    webView_->setHidden(true);
  }
  if (isViewLoaded()) view()->removeFromSuperview();
}

void kAppConnectViewController::didFailLoadWithError(platform::ui::WebView& webView,
                                                     const platform::ui::WebError& error) {
  logMasked(fmt::format("no network:errcode is {}, domain is {}", error.code, error.domain));
  // Refusing a redirect makes the web view fail that load, so this error follows a normal login
  // and must not count as a failure. Both parts have to match: code 102 from NSURLErrorDomain is
  // handled as a real one.
  if (error.domain == kRefusedLoadDomain && error.code == kRefusedLoadCode) return;
  if (client_) client_->oauthDidFail(kPennonFailureKind, false, true);
  webView.removeFromSuperview();
}

std::optional<std::string> kAppConnectViewController::getStringFromUrl(std::string_view url,
                                                                       std::string_view needle) {
  return PenSdkBase::getStringFromUrl(url, needle);
}

void kAppConnectViewController::pennonDidLogin() {
  if (!pennonClient_) return;
  // Stored before the report, so that a listener reading the defaults finds the new login.
  kDailyAppSharePageViewController::storeTunoLogin(pennonClient_.get());
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(this));
}

// A cancelled login and a failed one are reported alike, without an error.
void kAppConnectViewController::pennonDidNotLogin(bool /*cancelled*/) {
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(this));
}

void kAppConnectViewController::pennonDidNotNetWork() {
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
}

void kAppConnectViewController::addTopicResponse(const APIResponse& response) {
  if (response.retCode == 0) {
    SDKUtility::sendMicroblogSuccessWithData();
  } else if (response.retCode == 1) {
    SDKUtility::sendMicroblogFailedWithError(nullptr, response.error);
  }
}

void kAppConnectViewController::setBackwordButton(std::shared_ptr<platform::ui::Button> button) {
  backwordButton_ = std::move(button);
}

void kAppConnectViewController::setWebView(std::shared_ptr<platform::ui::WebView> webView) {
  webView_ = std::move(webView);
}

// With two screens up, a login reported by one screen's session matches that screen alone, while a
// result without a reporter concerns both.
bool kAppConnectViewController::isResultFor(const platform::Notification& result) const {
  const void* reporter = SDKUtility::reporterOf(result);
  return reporter == nullptr || reporter == SDKUtility::identity(this) ||
         reporter == SDKUtility::identity(client_.get()) ||
         reporter == SDKUtility::identity(pennonClient_.get());
}

// ---- SDKUtility's slot ----

void SDKUtility::connect2OpenPlatform(int type) {
  // The earlier screen leaves the window before the new one is made, so two slot screens never
  // stand there together.
  closeOpenPlatform();
  std::shared_ptr<kAppConnectViewController> screen = kAppConnectViewController::create();
  slot() = screen;
  screen->setNType(type);
  screen->setAuthType(type);
  platform::ui::Application& application = platform::ui::Application::shared();
  // An application may have no key window yet, so the first window serves instead. With no window
  // at all the screen stays in the slot, its view unloaded and its login page not started.
  std::shared_ptr<platform::ui::Window> window = application.keyWindow();
  if (!window) {
    const auto windows = application.windows();
    if (!windows.empty()) window = windows.front();
  }
  // This call to view() loads the layout and starts the login, so it has to come after
  // setAuthType.
  if (window) window->addSubview(screen->view());
}

void SDKUtility::closeOpenPlatform() {
  // Moved to a local first: the slot is already empty while the view is removed, and the screen
  // lives until the removal is done. A second call finds nothing and changes nothing.
  std::shared_ptr<kAppConnectViewController> screen = std::move(slot());
  slot().reset();
  takeAway(screen);
}

bool SDKUtility::concernsOpenPlatform(const platform::Notification& result) {
  const auto& screen = slot();
  // An empty slot answers true for any result.
  return !screen || screen->isResultFor(result);
}

std::shared_ptr<kAppConnectViewController> SDKUtility::openPlatformScreen() {
  return slot();
}

}  // namespace tidora
