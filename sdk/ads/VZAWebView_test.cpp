/*
 * Drives the ad web view in a real web engine and a key window, then reads the outcome back from
 * variables that the loaded page keeps for itself. The fixture's load() has to succeed before
 * script() answers mean anything, because it waits until the new page has replaced the old. A
 * derived fixture puts a loopback server behind the report role and answers the alert that the
 * zig-zag opens. Pasteboard, visible alerts and the role override outlive a single test, so set-up
 * and tear-down clear them.
 */
#include "sdk/ads/VZAWebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewTestSupport.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZABadAdUtil.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZAWebViewPrivate.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::AlertView;
using platform::ui::Point;
using platform::ui::Rect;

// The page text is handed to loadHTMLString directly, so this address serves as the base URL and
// as the key the stash is asked for.
constexpr std::string_view kAdPage = "http://127.0.0.1:9/ads/page.html";

// A page that records the library's messages, its orientation events and its clicks.
constexpr std::string_view kWebViewRecordingPage =
    "<html><body style='margin:0;height:100%'><script>"
    "window.got = []; window.turns = 0; window.clicks = 0;"
    "function ZOZA_DeliverEvent() {"
    "  window.got.push(JSON.stringify(Array.prototype.slice.call(arguments)));"
    "}"
    "window.addEventListener('orientationchange', function() { window.turns++; });"
    "document.addEventListener('click', function() { window.clicks++; });"
    "</script><div style='width:100%;height:200px'></div></body></html>";

// An ad web view of 320 by 200 at the top of a key window, showing the recording page.
class VZAWebViewTest : public platform::ui::testing::ViewTest {
 protected:
  // The view has to be in the window before touches can reach it, and load() comes last because it
  // runs script in that view.
  void SetUp() override {
    ViewTest::SetUp();
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    platform::Pasteboard::resetForTesting();
    webView_ = VZAWebView::create(Rect::make(0, 0, 320, 200));
    window_->addSubview(webView_);
    load(kAdPage);
  }
  // gtest runs this even when set-up skipped, so webView_ may still be null, and resetting a null
  // shared_ptr does nothing. An alert left up would be counted by the next test that asks for
  // visibleAlerts().
  void TearDown() override {
    for (const auto& alert : AlertView::visibleAlerts()) alert->cancel();
    webView_.reset();
    platform::Pasteboard::resetForTesting();
    ViewTest::TearDown();
  }

  void load(std::string_view baseURL) {
    // The new page has the same script as the old one, and the engine may still show the old
    // page while it decides on the navigation: a mark left in the old page tells them apart.
    script("window.vzaOldPage = true");
    webView_->loadHTMLString(kWebViewRecordingPage, baseURL);
    // All three conditions are needed: the loading flag may be clear before the navigation begins,
    // and the old page has the same function. On a timeout ASSERT_TRUE returns from load() alone,
    // so the calling test records a failure but goes on.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [this] {
          return !webView_->isLoading() &&
                 script("typeof ZOZA_DeliverEvent") == "function" &&
                 script("typeof window.vzaOldPage") == "undefined";
        },
        20));
  }
  // Results come back as text, which is why the tests compare counts with strings such as "2" and
  // ask for missing variables through typeof.
  std::string script(std::string_view text) {
    return webView_->stringByEvaluatingJavaScriptFromString(text);
  }
  // One touch at y = 100 goes from x = 100 right to 120, left to 100, right to 120 and left to
  // 110, so the direction reverses three times before the finger lifts.
  void zigZag() {
    window_->touchDown({100, 100});
    for (double x : {120.0, 100.0, 120.0, 110.0}) window_->touchMove({x, 100});
    window_->touchUp({110, 100});
  }
  // Taps the page and waits until the page has seen `clicks` clicks in all.
  bool tapUntilClicks(int clicks) {
    // The count runs for the life of the page, so callers pass the total and not the number of new
    // clicks. A page already past that total cannot match, and the wait ends in false.
    window_->tap({50, 50});
    return RunLoop::main().runUntil(
        [this, clicks] { return script("window.clicks") == std::to_string(clicks); }, 20);
  }

  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<VZAWebView> webView_;
};

TEST_F(VZAWebViewTest, IsSetUpAsAnAdNeedsIt) {
  EXPECT_TRUE(webView_->clipsToBounds());
  EXPECT_TRUE(webView_->scalesPageToFit());
  EXPECT_FALSE(webView_->isOpaque());
  EXPECT_FALSE(webView_->mediaPlaybackRequiresUserAction());
  EXPECT_EQ(webView_->autoresizingMask(), platform::ui::kAutoresizingFlexibleWidth |
                                               platform::ui::kAutoresizingFlexibleHeight);
  EXPECT_TRUE(webView_->showDebug());
  EXPECT_FALSE(webView_->touched());
  EXPECT_FALSE(webView_->didReceiveLoadEvent());
  // Having no note at all is nullopt, which is a different value from the empty note that a dialog
  // test sets later.
  EXPECT_EQ(webView_->adDebugDialog(), std::nullopt);
  ASSERT_EQ(webView_->gestureRecognizers().size(), 1u);
  EXPECT_EQ(webView_->gestureRecognizers().front(), webView_->privateData()->gesture());

  // Setting it up again leaves one recogniser.
  webView_->reset();
  EXPECT_EQ(webView_->gestureRecognizers().size(), 1u);
}

TEST_F(VZAWebViewTest, ThePagesAddressIsStashedForTheViewUntilItChangesOrTheViewGoes) {
  EXPECT_EQ(VZAAdURLStash::viewForURL(kAdPage), webView_);
  EXPECT_EQ(webView_->privateData()->url(), kAdPage);

  load("http://127.0.0.1:9/ads/next.html");
  // The view is still alive here, so a null answer shows that the new address replaced the old
  // entry and was not merely added beside it.
  EXPECT_EQ(VZAAdURLStash::viewForURL(kAdPage), nullptr);
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://127.0.0.1:9/ads/next.html"), webView_);

  // A page without an address leaves nothing in the stash.
  load("");
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://127.0.0.1:9/ads/next.html"), nullptr);
  EXPECT_EQ(webView_->privateData()->url(), "");

  // Only web addresses a request loads are the page's address.
  webView_->loadRequest({.url = "file:///nowhere/page.html"});
  EXPECT_EQ(webView_->privateData()->url(), "");
  // The stash is asked straight after the request, without a turn of the run loop, so the entry
  // has to be made when the request is given and not when the page arrives.
  webView_->loadRequest({.url = "http://127.0.0.1:9/ads/loaded.html"});
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://127.0.0.1:9/ads/loaded.html"), webView_);
  webView_->stopLoading();

  // The window's hold and the fixture's pointer both have to go before the view can be destroyed.
  // Asking for the entry instead of the view then tells a removed entry from one whose view is
  // gone.
  webView_->removeFromSuperview();
  webView_.reset();
  EXPECT_EQ(VZAAdURLStash::entryForURL("http://127.0.0.1:9/ads/loaded.html"), std::nullopt);
}

TEST_F(VZAWebViewTest, TheLibrarysEventsReachOnlyAPageThatHasLoaded) {
  webView_->notifyOfSdkEvent("onshow");
  // The engine finishing the page does not set this flag, which is still false after load(), so
  // the test sets it by hand. The "onshow" sent before this point is therefore missing from the
  // expected text.
  webView_->privateData()->setDidReceiveLoadEvent(true);
  webView_->notifyOfSdkEvent("expanding");
  webView_->notifyOfSdkEvent("collapsed");
  // The page records its arguments with JSON.stringify and the comparison is exact, so key order
  // and spacing count. The braces arrive without quotes around them, which shows that the page was
  // given an object and not a string.
  const std::string info = "{\"device\":\"" +
                           VZAIdentifierUtilities::sharedInstance().deviceSubmodel() +
                           "\",\"version\":\"" + VZARequest::sdkVersion() + "\"}";
  EXPECT_EQ(script("window.got.join('|')"),
            "[\"expanding\"," + info + "]|[\"collapsed\"," + info + "]");

  // A new page has not loaded yet: what is sent meanwhile is lost, not delivered later.
  load(kAdPage);
  EXPECT_FALSE(webView_->didReceiveLoadEvent());
  webView_->notifyOfSdkEvent("onhide");
  webView_->privateData()->setDidReceiveLoadEvent(true);
  webView_->notifyOfSdkEvent("onshow");
  // The new page started with an empty list, and "onhide" was sent while the flag was false, so
  // "onshow" stands alone.
  EXPECT_EQ(script("window.got.join('|')"), "[\"onshow\"," + info + "]");
}

TEST_F(VZAWebViewTest, ThePageHearsOfEachChangeOfOrientationOnce) {
  // The rows run in order on one page, so each builds on the one before. Orientation 4 without
  // firing moves the degrees from 90 to -90 but leaves the turns at 1; orientation 2 then fires
  // and makes them 2, and orientation 1 makes them 3.
  const struct {
    int orientation;
    bool fire;
    std::string degrees;
    std::string turns;
  } steps[] = {
      {3, true, "90", "1"},     {3, true, "90", "1"},  // no change: nothing
      {0, true, "90", "1"},     {5, true, "90", "1"},  // no orientation: nothing
      {4, false, "-90", "1"},   {2, true, "180", "2"},
      {1, true, "0", "3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.orientation);
    webView_->setHtmlWindowWithOrientation(step.orientation, step.fire);
    EXPECT_EQ(script("String(window.orientation)"), step.degrees);
    EXPECT_EQ(script("window.turns"), step.turns);
  }

  // The last row left the page at 0 degrees and 3 turns, so going to 90 is a real change and the
  // event brings the count to 4.
  webView_->forceRotateToOrientation(3);
  EXPECT_EQ(script("String(window.orientation)"), "90");
  EXPECT_EQ(script("window.turns"), "4");
  // A system of 5.0 or later tells the page of a rotation itself.
  webView_->didRotateToOrientation(4);
  EXPECT_EQ(script("String(window.orientation)"), "-90");
  EXPECT_EQ(script("window.turns"), "4");
}

TEST_F(VZAWebViewTest, ARealTouchMarksTheViewTouched) {
  EXPECT_EQ(webView_->hitTest({10, 10}, nullptr), webView_);
  EXPECT_FALSE(webView_->touched()) << "a hit test without a touch is no touch";

  ASSERT_TRUE(tapUntilClicks(1));
  EXPECT_TRUE(webView_->touched());

  // A click the page makes itself is no touch.
  webView_->setTouched(false);
  script("document.body.click()");
  // The count of 2 proves that the scripted click did reach the page, so the unset mark below is
  // not just the result of nothing having happened.
  EXPECT_EQ(script("window.clicks"), "2");
  EXPECT_FALSE(webView_->touched());
}

TEST_F(VZAWebViewTest, RestoringPutsTheViewBackWhereItWasSaved) {
  auto delegate = std::make_shared<platform::ui::WebViewDelegate>();
  webView_->setDelegate(delegate);
  webView_->restoreState();
  EXPECT_EQ(webView_->superview(), window_) << "nothing saved: nothing restored";
  EXPECT_EQ(webView_->delegate(), delegate);

  // The superview, frame and delegate saved here are all changed below, so each of the three
  // checks after restoreState() can fail by itself.
  webView_->saveState();
  auto fullScreen = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, 480));
  window_->addSubview(fullScreen);
  fullScreen->addSubview(webView_);
  webView_->setFrame(Rect::make(0, 0, 320, 480));
  auto expanded = std::make_shared<platform::ui::WebViewDelegate>();
  webView_->setDelegate(expanded);

  webView_->restoreState();
  EXPECT_EQ(webView_->superview(), window_);
  EXPECT_EQ(webView_->frame(), Rect::make(0, 0, 320, 200));
  EXPECT_EQ(webView_->delegate(), delegate);
  // Restoring also uses up the saved state: the flag and both saved references are cleared, and
  // that is what makes the second restore further down do nothing.
  EXPECT_FALSE(webView_->privateData()->savedState());
  EXPECT_EQ(webView_->privateData()->savedSuperview(), nullptr);
  EXPECT_EQ(webView_->privateData()->savedDelegate(), nullptr);

  fullScreen->addSubview(webView_);
  webView_->restoreState();
  EXPECT_EQ(webView_->superview(), fullScreen) << "restored once: nothing more to restore";
}

// What a visible alert shows: title, message and button titles, one per line.
std::string describe(const AlertView& alert) {
  // A button without a title still gets a line, "?", so the number of lines always matches the
  // number of buttons. The third line is button index 0.
  std::string text = alert.title() + "\n" + alert.message();
  for (int i = 0; i < alert.numberOfButtons(); ++i) {
    text += "\n" + alert.buttonTitleAtIndex(i).value_or("?");
  }
  return text;
}

// The zig-zag over an ad opens the creative-information dialog; the report role answers at a
// loopback server.
class VZAWebViewDialogTest : public VZAWebViewTest {
 protected:
  void SetUp() override {
    VZAWebViewTest::SetUp();
    // The base's GTEST_SKIP returns from the base set-up alone, so without this check the rest
    // would run with a null webView_.
    if (IsSkipped()) return;
    server_.route("POST", std::string(VZABadAdUtil::kReportPath),
                  [](const platform::FakeRequest&) { return platform::FakeResponse::text("ok"); });
    platform::HostRoles::shared().setOverride(std::string(VZABadAdUtil::kReportRole),
                                              server_.baseUrl());
  }
  void TearDown() override {
    platform::HostRoles::shared().clearOverride(VZABadAdUtil::kReportRole);
    VZAWebViewTest::TearDown();
  }

  // The one alert the zig-zag put up.
  std::shared_ptr<AlertView> openDialog() {
    zigZag();
    // Null stands for no alert as well as for several, so one ASSERT_NE in a test covers both.
    const auto alerts = AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts.front() : nullptr;
  }

  platform::FakeServer server_;
};

TEST_F(VZAWebViewDialogTest, TheZigZagShowsTheCreativeNoteToCopyOrReportAndNeverClicks) {
  webView_->setAdDebugDialog("creative 42 from line 7");
  auto dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(describe(*dialog), "Creative Info\ncreative 42 from line 7\nOK\nCopy\nReport");
  // The answers follow the order of the titles above: 0 is OK, 1 is Copy and 2 is Report.
  ASSERT_TRUE(dialog->answer(1));
  EXPECT_EQ(platform::Pasteboard::general()->string(), "creative 42 from line 7");
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  // The page saw the tap that follows, and nothing of the zig-zag before it.
  ASSERT_TRUE(tapUntilClicks(1));
  // Asked again after the wait, since a click from the zig-zag arriving late would have taken the
  // total to 2.
  EXPECT_EQ(script("window.clicks"), "1");

  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->answer(2));
  // The report travels to the loopback server as a request, so the run loop has to turn before it
  // can be counted.
  ASSERT_TRUE(RunLoop::main().runUntil([this] { return server_.requestCount() >= 1; }, 90));
  EXPECT_EQ(server_.lastRequest(VZABadAdUtil::kReportPath).body,
            R"({"debugHeader":"creative 42 from line 7"})");

  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The pasteboard still holds the note from the earlier Copy, so a wrong copy by OK would go
  // unseen unless other text is put there first.
  platform::Pasteboard::general()->setString("kept");
  ASSERT_TRUE(dialog->answer(0));
  EXPECT_EQ(platform::Pasteboard::general()->string(), "kept");
}

TEST_F(VZAWebViewDialogTest, WithoutANoteTheDialogOnlySaysSo) {
  auto dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(describe(*dialog), "Creative Info\nCreative information is not available\nOK");
  platform::Pasteboard::general()->setString("kept");
  ASSERT_TRUE(dialog->answer(0));
  EXPECT_EQ(platform::Pasteboard::general()->string(), "kept");

  // A note emptied while its dialog is up is neither copied nor reported.
  webView_->setAdDebugDialog("creative 42");
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  webView_->setAdDebugDialog("");
  ASSERT_TRUE(dialog->answer(1));
  EXPECT_EQ(platform::Pasteboard::general()->string(), "kept");
}

TEST_F(VZAWebViewDialogTest, AViewThatShowsNoDebugNeverOpensTheDialog) {
  // A note is present, so the switch on the next line is the one thing that can keep the dialog
  // away.
  webView_->setAdDebugDialog("creative 42");
  webView_->setShowDebug(false);
  zigZag();
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

}  // namespace
}  // namespace tidora
