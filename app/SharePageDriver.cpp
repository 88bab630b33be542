#include "app/SharePageDriver.h"

#include <fmt/core.h>

#include <optional>

#include "app/LoginWait.h"
#include "app/PageTaps.h"
#include "app/ReadableError.h"
#include "app/ShownToasts.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

using Page = kDailyAppSharePageViewController;
using platform::ui::Window;

// The services answer at once, but the login's answer passes through the web engine's page,
// which a loaded machine may keep waiting as long as it keeps a page's first load; loading a
// login page starts the web engine first. The page's own load ends within the transport's
// minute, so its end (shown, or failed and the login ended) comes before these limits.
constexpr double kLoginAnswerLimitSeconds = 75;
constexpr double kLoginPageLimitSeconds = 75;
constexpr char kLoginPassword[] = "tidora";

// The login form of the page shown by `web`: the account (and a password where the form asks
// for one) typed, then `button` tapped, as a user does. The form is waited for until it shows or
// the login ends first (`ended`, or its page's view taken away). False when the form cannot be
// used, why in `failure`, or when the PNG cannot be written (said, `failure` left empty).
bool submitLoginForm(Window& window, platform::ui::WebView& web, const std::string& account,
                     bool password, std::string_view button, const DrawStep& draw,
                     const std::function<bool()>& ended, std::string& failure) {
  const double pageLimit = loginPageLimit(kLoginPageLimitSeconds);
  std::optional<LoginWaitNotice> pageWaiting(std::in_place, web, pageLimit);
  const PageElementWait wait = waitForPageElement(web, "#" + std::string(button), pageLimit, ended);
  pageWaiting.reset();
  if (wait != PageElementWait::Shown) {
    // A page that failed to load ends the login (its screen takes the web view away): why it
    // failed is the reason.
    const bool ended = wait == PageElementWait::Ended;
    const std::string reason = loginPageNotShownReason(web, pageLimit, ended);
    failure =
        "the login page did not show" + (ended || reason.starts_with(": ")
                                             ? reason
                                             : fmt::format(" within {:g} s{}", pageLimit, reason));
    return false;
  }
  platform::print("Login page: \"{}\"\n",
                  web.stringByEvaluatingJavaScriptFromString("document.title"));
  loginPageShown();
  if (!draw("login")) return false;
  if (!typeIntoPageField(window, web, "#account", account) ||
      (password && !typeIntoPageField(window, web, "#password", kLoginPassword))) {
    failure = "the account could not be typed into the login page";
    return false;
  }
  platform::print("Typed {}{}\n", platform::toJson(account), password ? " and a password" : "");
  if (!tapPageElement(window, web, "#" + std::string(button))) {
    failure = "the login button could not be tapped";
    return false;
  }
  platform::print("Tapped \"{}\"\n", button);
  return true;
}

}  // namespace

std::shared_ptr<kDailyAppSharePageViewController> shownSharePage(platform::ui::Window& window) {
  const auto& subviews = window.subviews();
  for (auto view = subviews.rbegin(); view != subviews.rend(); ++view) {
    // A controller's view answers its controller as the next responder.
    auto* page = dynamic_cast<Page*>((*view)->nextResponder());
    if (page) return std::static_pointer_cast<Page>(page->shared_from_this());
  }
  return nullptr;
}

void pressSharePageSend(kDailyAppSharePageViewController& page) {
  if (!page.confirmButton()->isEnabled()) {
    platform::print("The send button is disabled: pressed back\n");
    page.backwordButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    return;
  }
  platform::print("Pressed send\n");
  page.confirmButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  platform::RunLoop::main().runFor(0);
}

bool sendFromSharePage(kDailyAppSharePageViewController& page, const std::string& account,
                       ShareReports& reports, const std::string& screenshotDir,
                       const DrawStep& draw, std::string& loginFailure) {
  loginFailure.clear();
  pressSharePageSend(page);
  // Without an account the press opened the login instead.
  const int channel = page.iShareToType();
  std::shared_ptr<platform::ui::WebView> loginWeb;
  std::shared_ptr<PennonLoginView> dialog;
  if (channel == Page::kChannelTuno) {
    dialog = page.pennonZoneOAuth() ? page.pennonZoneOAuth()->loginDialog() : nullptr;
    if (dialog) loginWeb = std::shared_ptr<platform::ui::WebView>(dialog, &dialog->webView());
  } else if (const auto& screen = page.connectVC()) {
    loginWeb = screen->webView();
  }
  if (!loginWeb || page.hasReported()) return true;

  platform::print("No account: the login opened\n");
  if (!canShowLogin("login page", screenshotDir)) return false;
  const std::string_view button = channel == Page::kChannelTuno
                                      ? platform::TunoPeer::kAuthorizeButtonId
                                      : platform::LirraPeer::kAllowButtonId;
  auto& application = platform::ui::Application::shared();
  std::shared_ptr<Window> loginWindow = application.keyWindow();
  if (!loginWindow) {
    loginFailure = "the login has no window to show in";
    return false;
  }
  // The dialog bounces in while its page loads; a user touches it once it stands still.
  if (dialog) waitUntilStill(*dialog, kStillLimitSeconds);
  const size_t before = reports.all().size();
  if (!submitLoginForm(
          *loginWindow, *loginWeb, account, channel != Page::kChannelLirra, button, draw,
          [&] { return page.hasReported() || reports.all().size() > before; }, loginFailure)) {
    return false;
  }
  // A service gone after its login page fails the form's load: no report comes of it.
  const double answerLimit = loginAnswerLimit(kLoginAnswerLimitSeconds);
  {
    const LoginWaitNotice waiting(*loginWeb, answerLimit);
    platform::RunLoop::main().runUntil(
        [&] { return reports.all().size() > before || loginLoadFailed(*loginWeb); }, answerLimit);
  }
  platform::RunLoop::main().runFor(1);
  // The login's toast is told before the post's lines.
  waitForQueuedToasts();
  if (!draw("logged-in")) return false;
  if (reports.all().size() == before) {
    const std::string outcome = loginWaitOutcome(*loginWeb, answerLimit);
    loginFailure = outcome.empty()
                       ? fmt::format("the login did not succeed: it was not reported within {:g} s",
                                     answerLimit)
                       : "the login did not succeed" + outcome;
    return false;
  }
  if (!reports.all().back().status) {
    loginFailure = "the login did not succeed: " + reports.failureReason();
    return false;
  }
  // The page finds a Lirra Microblog login in the keychain only: one that could not be stored
  // there would open the login again at the next press.
  if (channel == Page::kChannelLirra) {
    if (std::optional<std::string> why = loginNotStored()) {
      loginFailure = std::move(*why);
      return false;
    }
  }
  pressSharePageSend(page);
  return true;
}

void leaveSharePage(kDailyAppSharePageViewController& page) {
  // The login screen covers the page: its back comes first.
  const auto& screen = page.connectVC();
  if (screen && screen->isViewLoaded() && screen->view()->superview()) {
    platform::print("Pressed back on the login screen\n");
    screen->backwordButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    platform::RunLoop::main().runFor(kAppConnectViewController::kBackSlideDuration + 0.1);
  }
  platform::print("Pressed back on the page\n");
  page.backwordButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
}

}  // namespace tidora::app
