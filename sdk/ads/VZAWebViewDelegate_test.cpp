/*
 * Puts navigations to a web-view delegate by hand and checks what comes out: the verdict, the
 * notifications, the opener's requests, the replies into the page and the pings. The main fixture
 * loads a page first and only then installs its recorders, so a test starts with empty records. A
 * test calls decide and compares the records, which forget empties between the cases of a table.
 * Announcements are there as soon as decide returns, while a command left to observers shows after
 * a turn of the main run loop. The number parsing and the touch record are tested without a web
 * view, the latter by decoding a freshly made signal.
 */
#include "sdk/ads/VZAWebViewDelegate.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/ViewTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewPrivate.h"
#include "tools/peers/AdSignalDecoder.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebViewNavigationType;

// The base address of the page loaded in SetUp. The fragment case in the navigation table has to
// match it up to the "#", or the click would count as a link to another page.
constexpr std::string_view kDelegatePage = "http://127.0.0.1:9/ads/page.html";

// A page that keeps what the library delivers into it.
constexpr std::string_view kDeliveryPage =
    "<html><body><script>"
    "window.got = [];"
    "function ZOZA_DeliverEvent() {"
    "  window.got.push(JSON.stringify(Array.prototype.slice.call(arguments)));"
    "}"
    "</script></body></html>";

// The slot a delegate's opener acts for, with statistics of its own.
class StandInSlot final : public VZAAdController {
 public:
  // The flag is what isMRAID answers, so one class serves both the rich-media slot and the plain
  // one.
  explicit StandInSlot(bool mraid) : mraid_(mraid) {}
  // Handed out by reference to the slot's own member, so counts add up over several commands and a
  // test can read them afterwards.
  VZASlotStatistics& slotStatistics() override { return statistics_; }
  int state() const override { return 6; }
  bool isMRAID() const override { return mraid_; }
  std::shared_ptr<VZARequest> request() const override { return nullptr; }
  std::vector<VZATrackedURL> pendingClickURLs() const override { return {}; }

 private:
  bool mraid_;
  VZASlotStatistics statistics_;
};

// A full-screen controller that notes being asked to give the screen back.
class RelinquishingController final : public VZAViewController {
 public:
  // A count rather than a flag, so that a test can tell one request from two.
  void relinquishScreen() override { ++relinquished; }
  int relinquished = 0;
};

// One notification as observed: its name, whether its object was the test's web view, and its
// user info as JSON.
struct Posted {
  std::string name;
  // Decided while the notification is being delivered, by comparing addresses with the fixture's
  // web view.
  bool fromWebView = false;
  // Compared as a whole text with toJson of the expected dictionary, so an extra key fails a test
  // just as a missing one does.
  std::string userInfo;
};

// An ad web view in a window showing the delivery page, with a delegate, and everything the
// delegate reaches out to recorded: the library centre's notifications, the opener's requests,
// the replies into the page and the pings (which go nowhere).
class VZAWebViewDelegateTest : public platform::ui::testing::ViewTest {
 protected:
  // The order matters: the shared state is saved and the fake connections are in place before the
  // web view exists, and the recorders come last, after the page has loaded.
  void SetUp() override {
    ViewTest::SetUp();
    std::string why;
    // The skip returns from SetUp at this point, with the web view, the delegate and the pings
    // still null. TearDown has to allow for that.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    // The agent is shared by the whole library and a decision can overwrite it from a request's
    // header, so it is kept here and put back in TearDown.
    savedUserAgent_ = VZANetworkUtilities::userAgentString();
    pings_ = testing::FakeConnectionFactory::install();
    platform::ui::SoundSink::shared().reset();
    webView_ = VZAWebView::create(Rect::make(0, 0, 320, 200));
    window_->addSubview(webView_);
    delegate_ = VZAWebViewDelegate::create();
    webView_->setDelegate(delegate_);
    webView_->loadHTMLString(kDeliveryPage, kDelegatePage);
    // Waits for two things: the delegate's first finished load, and the page's script having
    // created window.got. Without the second, a reply delivered into the page could find nothing
    // to keep it.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [this] {
          return delegate_->hasLoadedAtLeastOnce() &&
                 webView_->stringByEvaluatingJavaScriptFromString("typeof window.got") ==
                     "object";
        },
        20));
    // What the load left on the loop is not the test's.
    RunLoop::main().runFor(0);

    // Added after the load, so the "webViewDidFinishLoad" of the fixture's own page is not among
    // the records. It is tied to no single name or object, which lets one observer collect
    // announcements, load events and commands in the order they arrive.
    observer_ = VZANotificationCenter::defaultCenter().addObserver(
        "", nullptr, [this](const platform::Notification& note) {
          posted_.push_back({note.name, note.object == webView_.get(),
                             platform::toJson(note.userInfo)});
        });
    // Setting an observer hands back the one before it, which TearDown reinstates; the same goes
    // for the reply observer below.
    savedOpenerObserver_ = VZAOpener::setObserver(
        [this](const VZAOpenerRequest& request) { opened_.push_back(request); });
    savedReplyObserver_ = VZANotificationCenter::setJSNotificationObserver(
        [this](const std::string& script, platform::ui::WebView&) { replies_.push_back(script); });
  }
  // The recorders go first, because their lambdas hold a bare pointer to this fixture, and
  // anything posted while the rest is taken down should not reach them. The web view then lets go
  // of the delegate before either is released.
  void TearDown() override {
    // After a skip the pointers are null and the saved observers were never filled in, so running
    // the steps below would dereference null.
    if (IsSkipped()) return ViewTest::TearDown();
    VZANotificationCenter::setJSNotificationObserver(std::move(savedReplyObserver_));
    VZAOpener::setObserver(std::move(savedOpenerObserver_));
    observer_.remove();
    webView_->setDelegate({});
    delegate_.reset();
    webView_.reset();
    // Trackers that the click commands left behind are dropped while the fake factory still
    // exists; the factory is released and unset after them.
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    pings_.reset();
    VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
    platform::ui::SoundSink::shared().reset();
    VZANetworkUtilities::setUserAgentString(savedUserAgent_);
    ViewTest::TearDown();
  }

  // Asks the delegate directly instead of loading the address in the web view, so a verdict of
  // true loads nothing by itself. An empty `userAgent` sends no header at all, which differs from
  // sending an empty one.
  bool decide(const std::string& url, WebViewNavigationType type,
              const std::string& userAgent = "") {
    platform::ui::WebRequest request{url};
    if (!userAgent.empty()) request.headers.emplace_back("User-Agent", userAgent);
    return delegate_->shouldStartLoadWithRequest(*webView_, request, type);
  }
  // The names posted so far, in order.
  std::vector<std::string> postedNames() const {
    std::vector<std::string> names;
    for (const Posted& post : posted_) names.push_back(post.name);
    return names;
  }
  // Joins the entry and the address with a space, so a "tel" link reads "openApp tel:+15550100"
  // and one comparison covers both.
  std::vector<std::string> openedEntries() const {
    std::vector<std::string> entries;
    for (const VZAOpenerRequest& request : opened_) {
      entries.push_back(request.entry + " " + request.url);
    }
    return entries;
  }
  // Lists the requests since SetUp, in the order they were made. forget does not clear them, so a
  // test that checks positions has to count its earlier pings too.
  std::vector<std::string> pingedURLs() const {
    std::vector<std::string> urls;
    for (size_t i = 0; i < pings_->count(); ++i) urls.push_back(pings_->at(i).request.url);
    return urls;
  }
  // Leaves alone the pings, the delegate's settings and whatever the page has collected in
  // window.got.
  void forget() {
    posted_.clear();
    opened_.clear();
    replies_.clear();
  }

  platform::testing::ScopedSandbox sandbox_;
  std::string savedUserAgent_;
  std::shared_ptr<testing::FakeConnectionFactory> pings_;
  std::shared_ptr<VZAWebView> webView_;
  std::shared_ptr<VZAWebViewDelegate> delegate_;
  platform::ObserverToken observer_;
  VZAOpener::Observer savedOpenerObserver_;
  VZANotificationCenter::JSNotificationObserver savedReplyObserver_;
  std::vector<Posted> posted_;
  std::vector<VZAOpenerRequest> opened_;
  std::vector<std::string> replies_;
};

TEST_F(VZAWebViewDelegateTest, DecidesEachNavigationByItsKindAndScheme) {
  using enum WebViewNavigationType;
  struct Case {
    const char* url;
    WebViewNavigationType type;
    // Applied before each decision, so no row inherits the setting of the row above.
    bool fileAccess;
    bool allowed;
    bool announced;      // "didReceiveWebAction" posted
    const char* opened;  // the opener's entry, "" for none
  };
  // Neighbouring rows mostly differ in one respect. A click on the page's own address with a
  // fragment is refused silently, but the same address with type Other loads and is announced. The
  // path "/" has one character, so with type Other it goes unannounced, while "/a" has two and is
  // announced; a Reload of "/" is announced because the exception covers Other alone. The
  // upper-case "FILE" row shows that the scheme's case does not matter.
  const Case cases[] = {
      {"http://127.0.0.1:9/ads/page.html#part", LinkClicked, false, false, false, ""},
      {"http://127.0.0.1:9/ads/page.html#part", Other, false, true, true, ""},
      {"http://127.0.0.1:9/ads/other.html#part", LinkClicked, false, true, true, ""},
      {"https://127.0.0.1:9/ads/next", FormSubmitted, false, true, true, ""},
      {"mailto:someone@127.0.0.1", LinkClicked, false, false, true, "openEmailComposer"},
      {"sms:+15550100", LinkClicked, false, false, true, "openSmsComposer"},
      {"tel:+15550100", LinkClicked, false, false, true, "openApp"},
      {"itms-apps://store.example/app/id1", Other, false, false, true, "openApp"},
      {"file:///tmp/ad.html", LinkClicked, false, false, true, ""},
      {"FILE:///tmp/ad.html", LinkClicked, true, true, true, ""},
      {"about:blank", Other, false, true, false, ""},
      {"about:blank", LinkClicked, false, true, true, ""},
      {"http://127.0.0.1:9/", Other, false, true, false, ""},
      {"http://127.0.0.1:9", Other, false, true, false, ""},
      {"http://127.0.0.1:9/a", Other, false, true, true, ""},
      {"http://127.0.0.1:9/", Reload, false, true, true, ""},
      {"not a url", LinkClicked, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    forget();
    delegate_->setAllowFileAccess(c.fileAccess);
    EXPECT_EQ(decide(c.url, c.type), c.allowed);
    EXPECT_EQ(postedNames(), c.announced ? std::vector<std::string>{"didReceiveWebAction"}
                                         : std::vector<std::string>{});
    if (c.announced) {
      EXPECT_TRUE(posted_[0].fromWebView);
      // An ordinary address carries "u" alone; the "a" key belongs to commands.
      EXPECT_EQ(posted_[0].userInfo, platform::toJson(platform::Value::Dictionary{{"u", c.url}}));
    }
    // `*c.opened` reads the first character, which is the terminating zero for "", so those rows
    // expect an empty list. Other rows expect exactly one request, with the address passed on
    // unchanged.
    EXPECT_EQ(openedEntries(), *c.opened ? std::vector<std::string>{std::string(c.opened) + " " +
                                                                     c.url}
                                         : std::vector<std::string>{});
  }
}

TEST_F(VZAWebViewDelegateTest, CommandURLsAreRefusedAndOnlyThoseThatParseAreAnnounced) {
  struct Case {
    const char* url;
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"vmsg://page/log?string=hi", {"didReceiveWebAction"}},
      {"vudoz://closecanvas", {"didReceiveWebAction"}},
      {"vmsg://page", {}},
      {"vudoz://elsewhere?x=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    forget();
    EXPECT_FALSE(decide(c.url, WebViewNavigationType::Other));
    EXPECT_EQ(postedNames(), c.posted);
  }
  forget();
  // The navigation type makes no difference to a command: a click is announced like the script
  // navigation above, with the command's name under "a".
  decide("vmsg://page/log?string=hi", WebViewNavigationType::LinkClicked);
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].userInfo,
            platform::toJson(platform::Value::Dictionary{{"a", "log"},
                                                         {"u", "vmsg://page/log?string=hi"}}));
}

// What a page asks to log is written as it is, but for the credentials it names.
TEST_F(VZAWebViewDelegateTest, APagesLogLineHasItsCredentialsCut) {
  // Has to exist before the command runs, since the line is written during the decision.
  const platform::testing::CapturedSystemLog log;
  decide("vmsg://page/log?string=token%3A%20T0K3N-abcdefghij%20state%3D1",
         WebViewNavigationType::LinkClicked);
  // After percent-decoding, the value behind "token: " keeps its first six characters and ends in
  // "...", while the "state=1" that follows is left whole.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"token: T0K3N-... state=1"});
}

TEST_F(VZAWebViewDelegateTest, ARichMediaSlotsClickedWebLinksOpenInTheBrowser) {
  const auto slot = std::make_shared<StandInSlot>(true);
  delegate_->opener()->setAdController(slot);
  EXPECT_FALSE(decide("https://127.0.0.1:9/land", WebViewNavigationType::LinkClicked));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].entry, "openBrowserToURL");
  EXPECT_EQ(opened_[0].url, "https://127.0.0.1:9/land");
  EXPECT_EQ(opened_[0].supportedOrientations, 1);
  // The browser route is taken ahead of the announcement, so not even "didReceiveWebAction" is
  // posted.
  EXPECT_TRUE(posted_.empty());
  // The page's own loads, and the clicks of an ad that is not rich media, stay in the page.
  EXPECT_TRUE(decide("https://127.0.0.1:9/land", WebViewNavigationType::Other));
  delegate_->opener()->setAdController(std::make_shared<StandInSlot>(false));
  EXPECT_TRUE(decide("https://127.0.0.1:9/land", WebViewNavigationType::LinkClicked));
  // Still the one request from the first click: neither of the two allowed navigations reached the
  // opener.
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(VZAWebViewDelegateTest, ADecisionTeachesTheUserAgentTheOpenerAndThePageAddress) {
  const auto controller = std::make_shared<platform::ui::ViewController>();
  delegate_->setViewController(controller);
  const std::string next = "http://127.0.0.1:9/ads/next.html";
  // An assertion, because the address is registered only for a navigation that is allowed, and the
  // checks below depend on it.
  ASSERT_TRUE(decide(next, WebViewNavigationType::Other, "PageAgent/7"));
  EXPECT_EQ(VZANetworkUtilities::userAgentString(), "PageAgent/7");
  EXPECT_EQ(delegate_->opener()->viewController(), controller);
  EXPECT_EQ(delegate_->opener()->webView(), webView_);
  EXPECT_EQ(webView_->privateData()->url(), next);
  EXPECT_EQ(VZAAdURLStash::viewForURL(next), webView_);
  // VZAWebViewPrivate::setURL removes the old address from the stash before it adds the new one,
  // so one web view never leaves two pages behind.
  EXPECT_EQ(VZAAdURLStash::viewForURL(kDelegatePage), nullptr);
  // A request without the header leaves the agent as it was.
  decide(next, WebViewNavigationType::Other);
  EXPECT_EQ(VZANetworkUtilities::userAgentString(), "PageAgent/7");

  // An opener that outlives its delegate keeps nothing of the page it served.
  const std::shared_ptr<VZAOpener> opener = delegate_->opener();
  // Held in a local for the rest of the test, so a null slot at the end means that the delegate's
  // destructor cleared it and not that the slot had died. The controller and the web view are kept
  // alive likewise.
  const auto slot = std::make_shared<StandInSlot>(false);
  opener->setAdController(slot);
  // The web view must drop the delegate as well, so that the reset below ends its life and runs
  // the destructor.
  webView_->setDelegate({});
  delegate_.reset();
  EXPECT_EQ(opener->viewController(), nullptr);
  EXPECT_EQ(opener->webView(), nullptr);
  EXPECT_EQ(opener->adController(), nullptr);
}

TEST_F(VZAWebViewDelegateTest, LoadEventsAnnounceTheOrientationAndFinishOnlyOnce) {
  // The fixture's delegate has already seen its first load, so a new one is needed to watch that
  // first time happen.
  delegate_ = VZAWebViewDelegate::create();
  webView_->setDelegate(delegate_);
  // The page loaded in SetUp has set this flag; clearing it lets the later check prove that the
  // call sets it again.
  webView_->privateData()->setDidReceiveLoadEvent(false);
  EXPECT_FALSE(delegate_->hasLoadedAtLeastOnce());
  // Set before the load finishes, because that is when the page is told. LandscapeRight reaches
  // the page as a window.orientation of 90.
  platform::ui::Application::shared().setStatusBarOrientation(
      platform::ui::InterfaceOrientation::LandscapeRight);
  delegate_->webViewDidFinishLoad(*webView_);
  delegate_->webViewDidFinishLoad(*webView_);
  const platform::ui::WebError error{};
  delegate_->didFailLoadWithError(*webView_, error);
  delegate_->didFailLoadWithError(*webView_, error);
  EXPECT_TRUE(delegate_->hasLoadedAtLeastOnce());
  EXPECT_TRUE(webView_->didReceiveLoadEvent());
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("String(window.orientation)"), "90");
  // Two finished loads give one notification, two failures give two.
  EXPECT_EQ(postedNames(), (std::vector<std::string>{"webViewDidFinishLoad", "webViewDidFailLoad",
                                                     "webViewDidFailLoad"}));
  for (const Posted& post : posted_) EXPECT_TRUE(post.fromWebView) << post.name;
}

TEST_F(VZAWebViewDelegateTest, TheCommandTableActsOnEachCommand) {
  // Makes the loopback address count as the ads host, which sets the first click below apart from
  // the click on another host.
  platform::HostRoles::shared().setOverride("ads", "http://127.0.0.1:9");
  const auto slot = std::make_shared<StandInSlot>(false);
  delegate_->opener()->setAdController(slot);
  platform::testing::CapturedSystemLog log;

  decide("vmsg://page/click?u=http%3A%2F%2F127.0.0.1%3A9%2Fc%2Fone%3Fai%3Dk1",
         WebViewNavigationType::Other);
  decide("vmsg://page/click?u=http%3A%2F%2Fother.example%2Fland", WebViewNavigationType::Other);
  decide("vmsg://page/httpTrack?u=http%3A%2F%2F127.0.0.1%3A9%2Ft%3Fx%3D1",
         WebViewNavigationType::Other);
  // The click on the ads host goes out with further parameters, hence the prefix check ending in
  // "&". The click on another host and the httpTrack address go out exactly as the page gave them.
  const std::vector<std::string> pinged = pingedURLs();
  ASSERT_EQ(pinged.size(), 3u);
  EXPECT_TRUE(pinged[0].starts_with("http://127.0.0.1:9/c/one?ai=k1&")) << pinged[0];
  EXPECT_EQ(pinged[1], "http://other.example/land");
  EXPECT_EQ(pinged[2], "http://127.0.0.1:9/t?x=1");
  // Two, for the two clicks; the httpTrack ping is not counted as one.
  EXPECT_EQ(slot->slotStatistics().parameters().value_or(platform::Value::Dictionary{})["pcc"],
            platform::Value(int64_t{2}));

  decide("vmsg://page/log?string=from%20the%20page", WebViewNavigationType::Other);
  decide("vmsg://page/log", WebViewNavigationType::Other);
  // A "log" command without its "string" still writes a line, "(null)".
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"from the page", "(null)"}));

  decide("vmsg://page/open?a=browser&u=http%3A%2F%2F127.0.0.1%3A9%2Fland&o=p",
         WebViewNavigationType::Other);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].entry, "openNotification");
  EXPECT_EQ(opened_[0].url, "http://127.0.0.1:9/land");
  // The opener gets the command's parameters along with the address, still as the page's text.
  EXPECT_EQ(opened_[0].parameters->at("o"), platform::Value("p"));

  decide("vmsg://page/vibrate", WebViewNavigationType::Other);
  const auto sounds = platform::ui::SoundSink::shared().log();
  // SetUp emptied the sink, so the single entry comes from this command.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].kind, platform::ui::SoundEvent::Kind::Vibration);

  // None of these is left for an observer: only the announcements were posted.
  RunLoop::main().runFor(0);
  for (const Posted& post : posted_) EXPECT_EQ(post.name, "didReceiveWebAction");
  platform::HostRoles::shared().clearOverride("ads");
}

// The same command pings in the table test above. The difference is that the opener has been given
// no slot here, and without one the click is dropped before a connection is made.
TEST_F(VZAWebViewDelegateTest, AClickWithoutASlotPingsNothing) {
  decide("vmsg://page/click?u=http%3A%2F%2F127.0.0.1%3A9%2Fc%2Fone%3Fai%3Dk1",
         WebViewNavigationType::Other);
  EXPECT_EQ(pings_->count(), 0u);
}

TEST_F(VZAWebViewDelegateTest, CanOpenURLsRepliesIntoThePage) {
  struct Case {
    const char* command;
    const char* reply;
  };
  const Case cases[] = {
      {"vmsg://page/canOpenURLs?urls=tel%3A1%2Cnoapp%3A%2F%2Fx",
       R"(ZOZA_DeliverEvent('openableURLs', {"noapp://x":false,"tel:1":true});)"},
      {"vmsg://page/canOpenURLs", "ZOZA_DeliverEvent('openableURLs', {});"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    forget();
    EXPECT_FALSE(decide(c.command, WebViewNavigationType::Other));
    EXPECT_EQ(replies_, std::vector<std::string>{c.reply});
  }
  // forget clears the recorded scripts but not the page's own array, so both replies are counted.
  // This also shows that the scripts ran in the page and were not just composed.
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("window.got.length"), "2");
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("window.got[0]"),
            R"(["openableURLs",{"noapp://x":false,"tel:1":true}])");
}

TEST_F(VZAWebViewDelegateTest, CloseAndCustomCloseReachOnlyTheControllersThatTakeThem) {
  const auto webApp = std::make_shared<VZAWebAppViewController>();
  // The delegate does not retain its controller, so each controller in this test is held by a
  // local for as long as it is needed.
  delegate_->setViewController(webApp);
  decide("vmsg://page/customClose?custom_close=1", WebViewNavigationType::Other);
  EXPECT_TRUE(webApp->useCustomClose());
  // "yes" has no leading digits and reads as 0, which turns the setting off again after the "1"
  // above.
  decide("vmsg://page/customClose?custom_close=yes", WebViewNavigationType::Other);
  EXPECT_FALSE(webApp->useCustomClose());

  const auto closing = std::make_shared<RelinquishingController>();
  delegate_->setViewController(closing);
  decide("vmsg://page/close", WebViewNavigationType::Other);
  decide("vmsg://page/customClose?custom_close=1", WebViewNavigationType::Other);
  // One for the "close"; the "customClose" sent to the same controller adds nothing, since it is
  // not a web app's controller.
  EXPECT_EQ(closing->relinquished, 1);

  // A plain controller, or none, takes neither.
  const auto plain = std::make_shared<platform::ui::ViewController>();
  delegate_->setViewController(plain);
  decide("vmsg://page/close", WebViewNavigationType::Other);
  delegate_->setViewController({});
  decide("vmsg://page/customClose?custom_close=1", WebViewNavigationType::Other);
  decide("vmsg://page/appEvent?name=n&info=i", WebViewNavigationType::Other);
  // Gives a command that had been left for observers the turn it needs to be posted, so that the
  // loop below would catch it.
  RunLoop::main().runFor(0);
  for (const Posted& post : posted_) EXPECT_EQ(post.name, "didReceiveWebAction");
}

TEST_F(VZAWebViewDelegateTest, OtherCommandsArePostedUnderTheirNameOnALaterTurn) {
  decide("vmsg://page/fetchAdLink?request_id=1&url=u", WebViewNavigationType::Other);
  // Right after the decision there is only the announcement; the command itself waits for the next
  // turn.
  EXPECT_EQ(postedNames(), std::vector<std::string>{"didReceiveWebAction"});
  RunLoop::main().runFor(0);
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].name, "fetchAdLink");
  EXPECT_TRUE(posted_[1].fromWebView);
  // Just the query's parameters, without the "u" and "a" of the announcement. Values stay text:
  // "request_id" is "1", not a number.
  EXPECT_EQ(posted_[1].userInfo,
            platform::toJson(platform::Value::Dictionary{{"request_id", "1"}, {"url", "u"}}));
}

TEST_F(VZAWebViewDelegateTest, AHundredCommandsFromThePageRaiseNoFailure) {
  // Starts with hasLoadedAtLeastOnce false, so the wait near the end is for this page and not for
  // the one loaded in SetUp.
  delegate_ = VZAWebViewDelegate::create();
  webView_->setDelegate(delegate_);
  int ticks = 0;
  // Limited to the one command name and this web view, so the count reaches 100 only through the
  // page's own frames.
  auto tickObserver = VZANotificationCenter::defaultCenter().addObserver(
      "tick", webView_.get(), [&ticks](const platform::Notification&) { ++ticks; });
  // Each command goes through a frame of its own, so the engine asks about every one.
  webView_->loadHTMLString(
      "<html><body><script>"
      "for (var i = 0; i < 100; i++) {"
      "  var frame = document.createElement('iframe');"
      "  frame.src = 'vmsg://page/tick?n=' + i;"
      "  document.body.appendChild(frame);"
      "}"
      "</script></body></html>",
      kDelegatePage);
  ASSERT_TRUE(RunLoop::main().runUntil([&ticks] { return ticks == 100; }, 30)) << ticks;
  EXPECT_TRUE(RunLoop::main().runUntil([this] { return delegate_->hasLoadedAtLeastOnce(); }, 20));
  // Each of the hundred navigations was refused, and a refusal must not come back as a failed
  // load.
  for (const Posted& post : posted_) EXPECT_NE(post.name, "webViewDidFailLoad");
}

TEST(VZAWebViewDelegateNumbersTest, IntForKeyReadsNumbersAsThePhoneDid) {
  const platform::Value::Dictionary values{
      {"text", "12abc"},   {"none", ""},          {"negative", " -5"},
      {"integer", int64_t{7}}, {"huge", "99999999999"}, {"real", 3.9},
  };
  struct Case {
    const char* key;
    int value;
  };
  // "12abc" stops at the first non-digit and gives 12, and the blank before "-5" is skipped.
  // "99999999999" does not fit an int and is held at INT_MAX instead of wrapping. 3.9 is cut to 3,
  // not rounded. An empty text gives 0, which keeps it apart from the -1 of a missing key.
  const Case cases[] = {{"text", 12},    {"none", 0},       {"negative", -5}, {"integer", 7},
                        {"huge", INT_MAX}, {"real", 3},     {"missing", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(VZAWebViewDelegate::intForKey(c.key, values), c.value) << c.key;
  }
}

class VZAWebViewDelegateTouchTest : public testing::SignalWorld {
 protected:
  // The touch fields of a signal made now; -999 for one that is missing.
  static std::vector<int> touch() {
    std::string out;
    // Reads the record the way a request would carry it: the touch group alone is encoded into
    // `out` and decoded again below.
    SignalCollector(kSignalGroupTouch, {}, &out);
    std::string error;
    const auto fields = platform::decodeAdSignal(out, {}, &error);
    EXPECT_TRUE(fields) << error;
    // -999 differs from the -1 that stands for a missing parameter, so a field that was left out
    // cannot be confused with a recorded -1. If decoding fails, the three stay at -999.
    std::vector<int> touch(3, -999);
    for (const auto& field : fields.value_or(std::vector<platform::AdSignalField>{})) {
      // Fields 14, 15 and 16 land at positions 0, 1 and 2; others are passed over, which also
      // keeps the index within the vector.
      if (field.number < 14 || field.number > 16) continue;
      touch[field.number - 14] = std::stoi(field.valueText());
    }
    return touch;
  }
};

TEST_F(VZAWebViewDelegateTouchTest, TouchCommandsKeepOnlyCompleteTouches) {
  const auto delegate = VZAWebViewDelegate::create();
  struct Case {
    platform::Value::Dictionary parameters;
    std::vector<int> recorded;
  };
  // The order of the rows is part of the test, since the record carries over from one to the next.
  // The second row lacks "td", so 120, 30, 250 stays. The third is complete, because "td" is
  // present even though "x" reads as 0, and replaces it with 7, 8, 0. The empty last row changes
  // nothing.
  const Case cases[] = {
      {{{"tx", "120"}, {"ty", "30"}, {"td", "250"}}, {120, 30, 250}},
      {{{"tx", "5"}, {"ty", "6"}}, {120, 30, 250}},
      {{{"tx", "7px"}, {"ty", "8"}, {"td", "x"}}, {7, 8, 0}},
      {{}, {7, 8, 0}},
  };
  for (const Case& c : cases) {
    delegate->processTouchSignals(c.parameters);
    EXPECT_EQ(touch(), c.recorded) << platform::toJson(c.parameters);
  }
}

}  // namespace
}  // namespace tidora
