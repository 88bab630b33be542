#include "sdk/ads/VZAOpener.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/StoreProductViewController.h"
#include "platform/ui/ViewTestSupport.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZAOpenerDelegate.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using platform::ui::MailComposeViewController;
using platform::ui::MessageComposeViewController;
using platform::ui::Rect;
using platform::ui::StoreProductViewController;
using platform::ui::ViewController;

constexpr const char* kClickPing = "http://127.0.0.1:9/c/click";

// The slot the opener acts for: statistics of its own and one click URL to ping on each open.
class OpenerSlot final : public VZAAdController {
 public:
  VZASlotStatistics& slotStatistics() override { return statistics_; }
  // The state of a slot whose ad is on screen.
  int state() const override { return 6; }
  bool isMRAID() const override { return false; }
  std::shared_ptr<VZARequest> request() const override { return nullptr; }
  // With exactly one URL here, the number of pings made equals the number of opens, which is what
  // the tests compare.
  std::vector<VZATrackedURL> pendingClickURLs() const override { return {std::string(kClickPing)}; }
  // True once the statistics' parameters hold "pclb"; statistics without parameters count as not
  // marked.
  bool markedLeaving() {
    const auto parameters = statistics_.parameters();
    return parameters && parameters->contains("pclb");
  }

 private:
  VZASlotStatistics statistics_;
};

// Writes down the opener's reports and, with the virtual time, the app being left.
class OpenerListener final : public VZAOpenerDelegate, public VZABannerViewDelegate {
 public:
  void didOpenInApplication() override { calls.push_back("in"); }
  void didLeaveApplication() override { calls.push_back("leave"); }
  // Arrives through the delegate manager rather than the opener's delegate, and only when the app
  // is really being left, so its time can be later than the "leave" noted by didLeaveApplication.
  void adViewWillLeaveApplication(VZABannerView&) override {
    willLeaveAt.push_back(platform::Clock::current().seconds());
  }
  std::vector<std::string> calls;
  std::vector<double> willLeaveAt;
};

// An opener over the window's root controller, for a slot, a delegate manager and a delegate;
// pings go to a factory that holds them, and the store is absent unless a test installs one.
class VZAOpenerTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    std::string why;
    // Skips before any process-wide setting is replaced, which is why TearDown has nothing of its
    // own to undo for a skipped test.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    pings_ = testing::FakeConnectionFactory::install();
    // Setting an answerer returns the one it replaces; it is kept so that TearDown can put it
    // back. The empty one means that no store sheet is offered.
    savedStore_ = StoreProductViewController::setAnswerer({});
    savedObserver_ = VZAOpener::setObserver(
        [this](const VZAOpenerRequest& request) { requests_.push_back(request); });
    root_ = std::make_shared<ViewController>();
    window_->setRootViewController(root_);
    manager_->setBannerDelegate(listener_);
    // The manager's call-back hands its delegate a banner view, so the manager is given one
    // besides the listener.
    manager_->setAdView(banner_);
    opener_->setViewController(root_);
    opener_->setAdController(slot_);
    opener_->setDelegateManager(manager_);
    opener_->setDelegate(listener_);
    // The opener keeps the root, slot, listener and web view as weak references. The fixture's own
    // members must hold them for the whole test, or the opener would find nothing to present from
    // or to tell.
    opener_->setWebView(adWebView_);
  }
  void TearDown() override {
    if (IsSkipped()) return ViewTest::TearDown();
    dismissAll();
    VZAOpener::setObserver(std::move(savedObserver_));
    StoreProductViewController::setAnswerer(std::move(savedStore_));
    // One test turns this process-wide setting off; it is set to true here whether or not that
    // test ran.
    VZAClickTracker::setApplicationOffersBackgroundTasks(true);
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    RunLoop::main().runFor(1);
    pings_.reset();
    VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
    ViewTest::TearDown();
  }

  void open(const platform::Value::Dictionary& parameters) {
    opener_->openNotification(VZANotification("open", parameters));
  }
  // Whatever the root shows is given back, so the next case starts from the bare root.
  void dismissAll() {
    // Lets a presentation that is still under way finish, so that the root already reports the
    // screen to be removed.
    runFor(1);
    if (const auto shown = root_->presentedViewController()) {
      // The SDK's own full-screen controllers are closed through relinquishScreen; system sheets
      // and composers are dismissed by the root.
      if (const auto fullScreen = std::dynamic_pointer_cast<VZAViewController>(shown)) {
        fullScreen->relinquishScreen();
      } else {
        root_->dismissViewControllerAnimated(false);
      }
    }
    runFor(1);
  }
  // Clears only the notes of the observer and the listener. Opened URLs and pings keep growing
  // through a test, so loops compare them with a count taken before each case.
  void forget() {
    requests_.clear();
    listener_->calls.clear();
    listener_->willLeaveAt.clear();
  }
  std::vector<std::string> openedURLs() const { return Application::shared().openedURLs(); }
  // Counts every request the factory has recorded for the URL, finished or not, so the result
  // never falls during a test and a difference of two readings gives the new pings.
  size_t pingsTo(const std::string& url) const {
    size_t count = 0;
    for (size_t i = 0; i < pings_->count(); ++i) count += pings_->at(i).request.url == url;
    return count;
  }

  // Click trackers keep what they fetch in the home's caches; everything below lives in it.
  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<testing::FakeConnectionFactory> pings_;
  StoreProductViewController::Answerer savedStore_;
  VZAOpener::Observer savedObserver_;
  std::vector<VZAOpenerRequest> requests_;
  // The window holds the root as well, so letting the controller go takes both resetting this
  // member and giving the window another root.
  std::shared_ptr<ViewController> root_;
  std::shared_ptr<OpenerSlot> slot_ = std::make_shared<OpenerSlot>();
  std::shared_ptr<VZADelegateManager> manager_ = VZADelegateManager::create();
  std::shared_ptr<VZABannerView> banner_ = VZABannerView::createForNib({});
  std::shared_ptr<OpenerListener> listener_ = std::make_shared<OpenerListener>();
  std::shared_ptr<VZAWebView> adWebView_ = VZAWebView::create(Rect::make(0, 0, 320, 50));
  std::shared_ptr<VZAOpener> opener_ = VZAOpener::create();
};

// What an "open" command led to: the screen presented over the root ("browser", "webapp",
// "expansion", "store" or "" for none) with its orientations and custom close, and the URL the
// app was left for ("" for none).
struct OpenCase {
  const char* what;
  platform::Value::Dictionary parameters;
  bool store;  // a store is installed that has item 42 only
  const char* shown;
  // 0 when no screen is expected and for the store sheet, which has no such setting. Otherwise "p"
  // gives 2, "l" gives 3 and anything else 1: the upper-case "L" in the table counts as any
  // orientation.
  int orientations;
  // Only the text "1" turns it on; the row with "yes" expects false.
  bool customClose;
  // No row sets both this and a screen, so a command leads to one open at most.
  const char* left;
};

TEST_F(VZAOpenerTest, EachOpenActionOpensItsScreenOrLeavesTheApp) {
  // Table rows keep bare pointers into this string and the next one, so both must outlive the
  // table.
  const std::string land = "http://127.0.0.1:9/land";
  const std::string fallback = "http://127.0.0.1:9/store-page";
  // One case a line where it fits.
  // clang-format off
  const std::vector<OpenCase> cases = {
      {"browser", {{"a", "browser"}, {"u", land}}, false, "browser", 1, false, ""},
      {"browser without u", {{"a", "browser"}}, false, "", 0, false, ""},
      {"browser with a u that is no URL", {{"a", "browser"}, {"u", "http://a b"}}, false, "", 0,
       false, ""},
      {"video in landscape", {{"a", "video"}, {"u", land}, {"o", "l"}}, false, "browser", 3, false,
       ""},
      {"webapp by URL", {{"a", "webapp"}, {"u", land}, {"o", "p"}, {"custom_close", "1"}}, false,
       "webapp", 2, true, ""},
      {"webapp by HTML, upper-case o",
       {{"a", "webapp"}, {"html", "<p>hi</p>"}, {"o", "L"}, {"custom_close", "yes"}}, false,
       "webapp", 1, false, ""},
      {"webapp with neither", {{"a", "webapp"}}, false, "", 0, false, ""},
      {"expand", {{"a", "expand"}, {"o", "l"}}, false, "expansion", 3, false, ""},
      {"call", {{"a", "call"}, {"u", "tel:+15550100"}}, false, "", 0, false, "tel:+15550100"},
      {"unknown action", {{"a", "teleport"}, {"u", land}}, false, "", 0, false, land.c_str()},
      {"no action", {{"u", land}}, false, "", 0, false, land.c_str()},
      {"no action, no u", {}, false, "", 0, false, ""},
      {"store absent", {{"a", "in_app_store"}, {"product_id", "42"}, {"u", fallback}}, false, "",
       0, false, fallback.c_str()},
      {"store absent, no fallback", {{"a", "in_app_store"}, {"product_id", "42"}, {"u", ""}},
       false, "", 0, false, ""},
      {"store present", {{"a", "in_app_store"}, {"product_id", "42"}, {"u", fallback}}, true,
       "store", 0, false, ""},
      {"store failing", {{"a", "in_app_store"}, {"product_id", "7"}, {"u", fallback}}, true, "", 0,
       false, fallback.c_str()},
      {"store, product_id no number", {{"a", "in_app_store"}, {"product_id", "abc"}}, true, "", 0,
       false, ""},
  };
  // clang-format on
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each row, so a store from the row before does not linger. Item 7 fails to load
    // in the installed store, which sends that row to its fallback URL, while "abc" has no
    // fallback and ends with nothing.
    StoreProductViewController::setAnswerer(c.store ? [](int64_t item) { return item == 42; }
                                                    : StoreProductViewController::Answerer{});
    const size_t leftBefore = openedURLs().size();
    const size_t pingsBefore = pingsTo(kClickPing);
    forget();
    open(c.parameters);
    // Long enough for the store's later answer and for the longest wait before leaving the app, 3
    // times 0.3 s, or 0.9 s.
    runFor(1);

    // One request told, whatever the opener did inside it.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].entry, "openNotification");

    const auto shown = root_->presentedViewController();
    std::string kind;
    int orientations = 0;
    bool customClose = false;
    if (const auto browser = std::dynamic_pointer_cast<VZABrowserController>(shown)) {
      kind = "browser";
      orientations = browser->supportedOrientations();
    } else if (const auto webApp = std::dynamic_pointer_cast<VZAWebAppViewController>(shown)) {
      // An expansion and a plain web app share one class; isExpandable tells them apart.
      kind = webApp->isExpandable() ? "expansion" : "webapp";
      orientations = webApp->supportedOrientations();
      customClose = webApp->useCustomClose();
      if (webApp->isExpandable()) {
        // Comparing pointers shows that the ad's own web view was moved into the screen, not
        // replaced by a new one.
        EXPECT_EQ(webApp->webView(), adWebView_);
      }
    } else if (const auto sheet = std::dynamic_pointer_cast<StoreProductViewController>(shown)) {
      kind = "store";
      EXPECT_EQ(sheet->loadedItemIdentifier(), std::optional<int64_t>(42));
    } else {
      // A controller of a kind not named above fails here; otherwise it would pass as "nothing
      // shown".
      EXPECT_EQ(shown, nullptr);
    }
    EXPECT_EQ(kind, c.shown);
    EXPECT_EQ(orientations, c.orientations);
    EXPECT_EQ(customClose, c.customClose);

    // openedURLs returns a new vector on each call, so both iterators of the slice must come from
    // this one copy.
    const std::vector<std::string> opened = openedURLs();
    const std::vector<std::string> left(opened.begin() + leftBefore, opened.end());
    EXPECT_EQ(left, *c.left ? std::vector<std::string>{c.left} : std::vector<std::string>{});

    // Every open is reported, pings the slot's click URL once, and says where it went.
    std::vector<std::string> reports;
    if (*c.shown) reports.push_back("in");
    if (*c.left) reports.push_back("leave");
    EXPECT_EQ(listener_->calls, reports);
    // Either 0 or 1: a command that opens nothing must not ping.
    EXPECT_EQ(pingsTo(kClickPing) - pingsBefore, reports.size());
    EXPECT_EQ(listener_->willLeaveAt.size(), *c.left ? 1u : 0u);
    EXPECT_EQ(opener_->didOpenAnotherApplication(), *c.left != '\0');
    // The flag stays set after the app is left, so it is cleared by hand; otherwise a following
    // browser row would read the old value.
    opener_->setDidOpenAnotherApplication(false);
    // A screen left on the root would keep the next row from opening anything.
    dismissAll();
  }
}

TEST_F(VZAOpenerTest, AnAdAlreadyFullScreenDoesNotExpand) {
  const auto fullScreen = std::make_shared<VZAWebAppViewController>();
  fullScreen->presentFromViewController(root_);
  runFor(1);
  // The presenting controller is now itself a full-screen ad, the one case in which "expand" does
  // nothing.
  opener_->setViewController(fullScreen);
  open({{"a", "expand"}});
  runFor(1);
  EXPECT_EQ(fullScreen->presentedViewController(), nullptr);
  EXPECT_TRUE(listener_->calls.empty());
  // The ad's web view stays where it was.
  EXPECT_EQ(adWebView_->delegate(), nullptr);
}

TEST_F(VZAOpenerTest, WithoutAViewControllerOnlyLeavingTheAppWorks) {
  // An empty weak reference, as when the controller has already been destroyed.
  opener_->setViewController({});
  open({{"a", "browser"}, {"u", "http://127.0.0.1:9/land"}});
  open({{"a", "webapp"}, {"html", "<p>hi</p>"}});
  open({{"a", "expand"}});
  opener_->openEmailComposer(*platform::Url::parse("mailto:ann@127.0.0.1"));
  opener_->openSmsComposer(*platform::Url::parse("sms:+15550100"));
  runFor(1);
  // Requests are reported before the opener acts, so all five are heard although none of them
  // opens anything.
  EXPECT_EQ(requests_.size(), 5u);
  EXPECT_TRUE(listener_->calls.empty());
  // The slot is still attached here, so this shows that refused opens do not ping.
  EXPECT_EQ(pingsTo(kClickPing), 0u);
  EXPECT_TRUE(MailComposeViewController::visibleComposers().empty());
  EXPECT_TRUE(MessageComposeViewController::visibleComposers().empty());

  // Leaving the app presents nothing, so it works without a controller.
  opener_->openApp(*platform::Url::parse("tel:+15550100"));
  runFor(1);
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"tel:+15550100"});
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"leave"});
}

TEST_F(VZAOpenerTest, ASecondOpenWhileOneShowsOpensNothing) {
  opener_->openBrowserToURL(*platform::Url::parse("http://127.0.0.1:9/one"), 1);
  opener_->openBrowserToURL(*platform::Url::parse("http://127.0.0.1:9/two"), 1);
  opener_->openWebAppWithHTML("<p>hi</p>", 1, false);
  opener_->openEmailComposer(*platform::Url::parse("mailto:ann@127.0.0.1"));
  runFor(1);
  // Each call comes from outside and is therefore reported, including the three that are refused.
  EXPECT_EQ(requests_.size(), 4u);
  EXPECT_NE(std::dynamic_pointer_cast<VZABrowserController>(root_->presentedViewController()),
            nullptr);
  EXPECT_TRUE(MailComposeViewController::visibleComposers().empty());
  // Only the screen that showed is reported.
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"in"});
}

// How long leaving the app waits for the click's pings: the ping never ends, ends after 0.4 s,
// or there is none running.
struct LeaveCase {
  const char* what;
  // False detaches the slot, which leaves the opener no URL to ping.
  bool pingRuns;
  // Virtual seconds until the ping is answered; nullopt leaves it running.
  std::optional<double> pingEndsAfter;
  // The wait is checked in steps of 0.3 s. A ping that ends at 0.4 s is still running at 0.3 and
  // found finished at 0.6, so the app is left at 0.6; one that never ends uses up all three
  // deferrals and gives 0.9.
  double leftAfter;
};

TEST_F(VZAOpenerTest, LeavingTheAppWaitsForRunningPingsAtMostThreeTimes) {
  const std::vector<LeaveCase> cases = {
      {"ping never ends", true, std::nullopt, 0.9},
      {"ping ends after 0.4 s", true, 0.4, 0.6},
      {"no ping running", false, std::nullopt, 0},
  };
  VZAClickTracker::setApplicationOffersBackgroundTasks(false);
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    const size_t leftBefore = openedURLs().size();
    // Nothing attaches the slot again, so the row without a ping has to stay last in the table.
    if (!c.pingRuns) {
      // The slot's own click ping is the one that runs; this case answers it at once.
      opener_->setAdController({});
    }
    const double start = platform::Clock::current().seconds();
    opener_->openApp(*platform::Url::parse("tel:+15550100"));
    // Reported on the first pass, before any waiting; the app is never left inside the call.
    EXPECT_EQ(listener_->calls, std::vector<std::string>{"leave"});
    EXPECT_EQ(openedURLs().size(), leftBefore);
    // Checks the row's premise: without a running ping the first two rows would measure no wait at
    // all.
    EXPECT_EQ(VZAClickTracker::activeTrackings(), c.pingRuns);
    if (c.pingEndsAfter) {
      runFor(*c.pingEndsAfter);
      ASSERT_TRUE(pings_->answer(200, {}, ""));
      // If the ping were still counted as running, the time measured below would be that of the
      // cap, not of the ping's end.
      ASSERT_FALSE(VZAClickTracker::activeTrackings());
    }
    runFor(2);
    ASSERT_EQ(listener_->willLeaveAt.size(), 1u);
    // The tolerance is only for rounding in repeated additions of 0.3; the clock is virtual, so
    // there is no real delay to allow for.
    EXPECT_NEAR(listener_->willLeaveAt[0] - start, c.leftAfter, 1e-6);
    const std::vector<std::string> opened = openedURLs();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + leftBefore, opened.end()),
              std::vector<std::string>{"tel:+15550100"});
    // Still a single entry: the later passes that check the pings again do not repeat the report
    // or the click ping.
    EXPECT_EQ(listener_->calls, std::vector<std::string>{"leave"});
    EXPECT_EQ(requests_.size(), 1u);
    // The count belongs to the process, so a remainder would shorten the waits of the next row.
    EXPECT_EQ(VZAOpener::leaveDeferrals(), 0);
    EXPECT_TRUE(opener_->didOpenAnotherApplication());
    // Stop the ping the case left running: the next case starts with none.
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    for (size_t i = 0; i < pings_->count(); ++i) {
      auto& record = pings_->at(i);
      // Only a connection that was started and not cancelled is told that it has finished.
      if (record.connection && record.started && !record.cancelled) {
        record.delegate->connectionDidFinishLoading(*record.connection);
      }
    }
    runFor(1);
    ASSERT_FALSE(VZAClickTracker::activeTrackings());
  }
  // Stems from the first two rows, since the slot was detached in the last one.
  EXPECT_TRUE(slot_->markedLeaving());
}

// A composer filled from a URL: recipients (mail's "to"), copies, subject and body.
struct ComposerCase {
  const char* url;
  // Empty for a mail URL with nothing before the "?". An escaped "%40" in a mail recipient stays
  // as written, while an escaped space in the subject or body is decoded.
  std::vector<std::string> recipients;
  // Empty pieces are dropped: a list with a comma at each end still gives its one address.
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
};

TEST_F(VZAOpenerTest, ComposersAreFilledFromTheirURLs) {
  const std::vector<ComposerCase> cases = {
      {"mailto:ann@127.0.0.1?subject=Hello%20you&CC=bo@127.0.0.1,cy@127.0.0.1&Bcc=di@127.0.0.1"
       "&BODY=Line",
       {"ann@127.0.0.1"},
       {"bo@127.0.0.1", "cy@127.0.0.1"},
       {"di@127.0.0.1"},
       "Hello you",
       "Line"},
      {"mailto:ann%40127.0.0.1", {"ann%40127.0.0.1"}, {}, {}, "", ""},
      {"mailto:?subject=x&cc=,bo@127.0.0.1,", {}, {"bo@127.0.0.1"}, {}, "x", ""},
      {"sms:+15550100,+15550101?Body=Call%20me", {"+15550100", "+15550101"}, {}, {}, "", "Call me"},
      {"sms:+15550100", {"+15550100"}, {}, {}, "", ""},
  };
  for (const ComposerCase& c : cases) {
    SCOPED_TRACE(c.url);
    forget();
    const auto url = platform::Url::parse(c.url);
    ASSERT_TRUE(url);
    const bool mail = url->scheme() == "mailto";
    if (mail) {
      opener_->openEmailComposer(*url);
    } else {
      opener_->openSmsComposer(*url);
    }
    runFor(1);
    // A composer counts as leaving the app for the opener's delegate, although it is presented
    // over the root.
    EXPECT_EQ(listener_->calls, std::vector<std::string>{"leave"});
    if (mail) {
      const auto composers = MailComposeViewController::visibleComposers();
      ASSERT_EQ(composers.size(), 1u);
      const auto& composer = composers[0];
      EXPECT_EQ(composer->toRecipients(), c.recipients);
      EXPECT_EQ(composer->ccRecipients(), c.cc);
      EXPECT_EQ(composer->bccRecipients(), c.bcc);
      EXPECT_EQ(composer->subject(), c.subject);
      EXPECT_EQ(composer->messageBody(), c.body);
      EXPECT_EQ(composer->modalTransitionStyle(),
                platform::ui::ModalTransitionStyle::CoverVertical);
      // Whatever the result, the composer goes.
      ASSERT_TRUE(composer->answer(MailComposeViewController::kSaveButtonTitle));
    } else {
      const auto composers = MessageComposeViewController::visibleComposers();
      ASSERT_EQ(composers.size(), 1u);
      // A message has no copies or subject; the "sms" rows leave those fields empty and they are
      // not compared.
      EXPECT_EQ(composers[0]->recipients(), c.recipients);
      EXPECT_EQ(composers[0]->body(), c.body);
      // Ends the composer as its button would, which leads to the opener's call-back that
      // dismisses it.
      ASSERT_TRUE(composers[0]->answer(MessageComposeViewController::kSendButtonTitle));
    }
    runFor(1);
    // Also clears the way for the next row, as nothing opens over a screen that is still showing.
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
}

TEST_F(VZAOpenerTest, NoMessageComposerWhereTextCannotBeSent) {
  struct Device {
    const char* what;
    const char* systemVersion;
    bool canSendText;
  };
  // Either condition alone is enough to refuse: the first device has a newer system but cannot
  // send text, the second claims it can but runs system 3.
  const Device devices[] = {{"no text service", "7.1.2", false}, {"system 3", "3.1.3", true}};
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  for (const Device& device : devices) {
    SCOPED_TRACE(device.what);
    forget();
    // Starts from the saved profile each time, so one row's changes do not reach the next.
    platform::DeviceProfile profile = saved;
    profile.systemVersion = device.systemVersion;
    profile.canSendText = device.canSendText;
    platform::DeviceProfile::setCurrent(profile);
    opener_->openSmsComposer(*platform::Url::parse("sms:+15550100"));
    runFor(1);
    // The checks in this loop are all EXPECT ones, which carry on after a failure. An ASSERT would
    // return from the test before the saved profile is restored below.
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_TRUE(listener_->calls.empty());
  }
  platform::DeviceProfile::setCurrent(saved);
  EXPECT_EQ(pingsTo(kClickPing), 0u);
}

TEST_F(VZAOpenerTest, AComposerOverAFullScreenAdWaitsUntilItHasAppeared) {
  const auto fullScreen = std::make_shared<VZAWebAppViewController>();
  fullScreen->presentFromViewController(root_);
  // Being presented is not yet having appeared; that needs turns of the run loop, and the composer
  // is requested inside this gap.
  ASSERT_FALSE(fullScreen->viewDidAppear());
  opener_->setViewController(fullScreen);
  opener_->openEmailComposer(*platform::Url::parse("mailto:ann@127.0.0.1"));
  EXPECT_EQ(fullScreen->presentedViewController(), nullptr);
  // Leaves room for several retries, which come every 0.25 s.
  runFor(2);
  const auto composers = MailComposeViewController::visibleComposers();
  ASSERT_EQ(composers.size(), 1u);
  // The composer lies over the full-screen ad, not over the root.
  EXPECT_EQ(fullScreen->presentedViewController(), composers[0]);
  ASSERT_TRUE(composers[0]->answer(MailComposeViewController::kCancelButtonTitle));
  runFor(1);
  EXPECT_EQ(fullScreen->presentedViewController(), nullptr);
  // Closing the composer removes only that one layer; the ad below it stays.
  EXPECT_EQ(root_->presentedViewController(), fullScreen);
}

TEST_F(VZAOpenerTest, AComposerForAFullScreenAdThatLeftIsDropped) {
  // A full-screen controller that never went on screen will not appear: no endless retrying.
  const auto gone = std::make_shared<VZAWebAppViewController>();
  opener_->setViewController(gone);
  opener_->openEmailComposer(*platform::Url::parse("mailto:ann@127.0.0.1"));
  // Twenty times the retry interval, so a retry that kept renewing itself would still be pending
  // at the check below.
  runFor(5);
  EXPECT_TRUE(MailComposeViewController::visibleComposers().empty());
  // Returns how many delayed calls were still waiting for the opener; zero shows that the composer
  // was given up and not merely postponed.
  EXPECT_EQ(platform::cancelPerformRequests(opener_.get()), 0u);
  EXPECT_TRUE(listener_->calls.empty());
}

TEST_F(VZAOpenerTest, TheStoreSheetClosesAndTheStoreAnswersLater) {
  StoreProductViewController::setAnswerer([](int64_t item) { return item == 42; });
  opener_->openInAppStore("42", std::nullopt);
  // The store answers on a later turn: nothing yet.
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_TRUE(listener_->calls.empty());
  runFor(1);
  const auto sheet =
      std::dynamic_pointer_cast<StoreProductViewController>(root_->presentedViewController());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"in"});
  // Closes the sheet as the user would; the opener's call-back then dismisses it. A second call,
  // below, finds nothing left to finish.
  ASSERT_TRUE(sheet->finish());
  runFor(1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_FALSE(sheet->finish());

  // A sheet whose answer comes after the controller went opens nothing.
  forget();
  // The item exists and a fallback is given, so only the missing controller can explain why
  // neither is used.
  opener_->openInAppStore("42", platform::Url::parse("http://127.0.0.1:9/store-page"));
  // Together with the window's new root on the next line this drops the old controller before the
  // store has answered, and the opener's weak reference runs out.
  root_.reset();
  window_->setRootViewController(std::make_shared<ViewController>());
  runFor(1);
  EXPECT_TRUE(listener_->calls.empty());
  // Losing the controller is not treated as a failed load, so the app is not left for the fallback
  // URL.
  EXPECT_TRUE(openedURLs().empty());
  // TearDown asks the root what it presents, so the member must not stay null.
  root_ = std::make_shared<ViewController>();
}

}  // namespace
}  // namespace tidora
