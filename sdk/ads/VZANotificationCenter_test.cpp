/*
 * Tests the centre in both directions. Commands are posted from URLs and gathered by recorders on
 * the library's centre and the app's, with the main run loop turned by hand to let delayed
 * postings run. Messages into a page are checked in a real web view whose script stores what it
 * receives, and that part is skipped where no web engine is available.
 */
#include "sdk/ads/VZANotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

using platform::Notification;
using platform::RunLoop;
using platform::Url;
using platform::Value;

// Dereferences the result unchecked, so callers may pass only texts that parse.
Url urlOf(const std::string& text) {
  return *Url::parse(text);
}

// Everything posted on a centre, as "name" plus what came with it.
class CommandRecorder {
 public:
  // The empty name and null object filter nothing, so every posting on the centre is recorded. The
  // lambda holds `this`, so a recorder has to stay where it was built.
  explicit CommandRecorder(platform::NotificationCenter& center)
      : token_(center.addObserver("", nullptr, [this](const Notification& n) {
          names.push_back(n.name);
          objects.push_back(n.object);
          userInfos.push_back(n.userInfo);
        })) {}

  std::vector<std::string> names;
  std::vector<const void*> objects;
  std::vector<Value> userInfos;

 private:
  // Declared after the lists, so it is built last and destroyed first: the observer is never
  // registered before the lists it fills exist.
  platform::ObserverToken token_;
};

class VZANotificationCenterTest : public ::testing::Test {
 protected:
  // Enough for postings that are due at once, and far too short for those due in one second.
  void settle() { RunLoop::main().runFor(0.01); }

  platform::testing::ScopedVirtualClock clock_{1700000000};
  VZANotificationCenter& center_ = VZANotificationCenter::defaultCenter();
};

TEST_F(VZANotificationCenterTest, ACommandIsPostedWithItsSenderAndParametersOnTheLibrarysCentre) {
  CommandRecorder library(center_);
  CommandRecorder app(platform::NotificationCenter::defaultCenter());
  // Only its address matters, as the sender's identity; the value is never read.
  const int webView = 0;

  // Only the first two are commands. The third has an unknown host, the fourth an upper-case
  // scheme, the fifth has its word in the host's place and so an empty path, and the last has
  // another scheme.
  center_.postNotificationFromURL(urlOf("vmsg://h/fetchAdLink?request_id=7"), &webView);
  center_.postNotificationFromURL(urlOf("vudoz://closecanvas"), &webView);
  center_.postNotificationFromURL(urlOf("vudoz://elsewhere?x=1"), &webView);
  center_.postNotificationFromURL(urlOf("VMSG://h/fetchAdLink"), &webView);
  center_.postNotificationFromURL(urlOf("vmsg://fetchAdLink"), &webView);
  center_.postNotificationFromURL(urlOf("http://h/fetchAdLink"), &webView);

  EXPECT_EQ(library.names, (std::vector<std::string>{"fetchAdLink", "close"}));
  EXPECT_EQ(library.objects, (std::vector<const void*>{&webView, &webView}));
  ASSERT_EQ(library.userInfos.size(), 2u);
  EXPECT_EQ(library.userInfos[0], Value(Value::Dictionary{{"request_id", "7"}}));
  EXPECT_TRUE(library.userInfos[1].isNull());
  EXPECT_TRUE(app.names.empty());
}

// Delayed postings run on later turns in the order of their due times, equal ones in the order
// they were asked for, and never inside the call that asked.
TEST_F(VZANotificationCenterTest, DelayedPostingsRunLaterInDueOrder) {
  CommandRecorder library(center_);
  center_.postNotificationFromURL(urlOf("vmsg://h/inTwoSeconds"), nullptr, 2);
  center_.postNotificationFromURL(urlOf("vmsg://h/firstAtOnce"), nullptr, 0);
  center_.postNotificationFromURL(urlOf("vmsg://h/inOneSecond"), nullptr, 1);
  center_.postNotificationFromURL(urlOf("vmsg://h/secondAtOnce"), nullptr, 0);
  // A negative delay counts as due at once, so this one keeps its place behind the two zero delays
  // asked for earlier instead of jumping ahead of them.
  center_.postNotificationFromURL(urlOf("vmsg://h/late?ok=1"), nullptr, -5);
  // No command, so it must be missing from every list below although it was queued.
  center_.postNotificationFromURL(urlOf("vudoz://nothing"), nullptr, 0);
  EXPECT_TRUE(library.names.empty());

  settle();
  EXPECT_EQ(library.names, (std::vector<std::string>{"firstAtOnce", "secondAtOnce", "late"}));
  EXPECT_EQ(library.userInfos.back(), Value(Value::Dictionary{{"ok", "1"}}));

  // Brings the time to 1.01 seconds, past the posting due at 1 but not the one due at 2; the next
  // run reaches 2.01.
  RunLoop::main().runFor(1);
  EXPECT_EQ(library.names.size(), 4u);
  RunLoop::main().runFor(1);
  EXPECT_EQ(library.names, (std::vector<std::string>{"firstAtOnce", "secondAtOnce", "late",
                                                     "inOneSecond", "inTwoSeconds"}));
}

// The sender may be let go by everyone else while its command waits: the posting keeps it, and
// lets it go once posted.
TEST_F(VZANotificationCenterTest, ADelayedPostingKeepsItsSenderUntilItRuns) {
  auto sender = std::make_shared<int>(5);
  // Taken now, because the pointer is moved away below and the observer needs the address as its
  // filter.
  const void* const identity = sender.get();
  std::weak_ptr<int> watch = sender;
  bool aliveWhenPosted = false;
  auto token = center_.addObserver(
      "close", identity, [&](const Notification&) { aliveWhenPosted = !watch.expired(); });

  // The move leaves the waiting posting as the only owner, so the weak pointer shows exactly how
  // long the posting holds on.
  center_.postNotificationFromURL(urlOf("vmsg://h/close"), std::move(sender), 0.5);
  EXPECT_FALSE(watch.expired());
  RunLoop::main().runFor(1);

  EXPECT_TRUE(aliveWhenPosted);
  EXPECT_TRUE(watch.expired());
}

TEST_F(VZANotificationCenterTest, APrivateCentreDropsItsDelayedPostingsWhenDestroyed) {
  auto center = std::make_unique<VZANotificationCenter>();
  int heard = 0;
  auto token = center->addObserver("close", nullptr, [&](const Notification&) { ++heard; });
  center->postNotificationFromURL(urlOf("vmsg://h/close"), nullptr, 0);
  // The posting is still queued here. Had the destructor not cancelled it, the next turn would
  // call into a destroyed centre.
  center.reset();
  settle();
  EXPECT_EQ(heard, 0);
}

// Messages into a page reach its "ZOZA_DeliverEvent" with the name alone, or the name and the
// user info as an object.
class VZANotificationPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skipping in SetUp also keeps the test body from running, so it never meets the null web
    // view.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    window_ = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 320, 480});
    webView_ = platform::ui::WebView::create(platform::ui::Rect{0, 0, 320, 50});
    window_->addSubview(webView_);
    // The page's function stores each call's arguments as one JSON array, so a call with the name
    // alone and one with an empty object stay distinguishable.
    webView_->loadHTMLString(
        "<script>window.got = [];"
        "function ZOZA_DeliverEvent() {"
        "  window.got.push(JSON.stringify(Array.prototype.slice.call(arguments)));"
        "}</script>",
        "http://127.0.0.1:9/");
    // Waits for the function itself as well as the end of loading, since a message sent before the
    // script has run would be lost.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [this] {
          return !webView_->isLoading() && webView_->stringByEvaluatingJavaScriptFromString(
                                               "typeof ZOZA_DeliverEvent") == "function";
        },
        20));
  }

  std::string delivered() {
    return webView_->stringByEvaluatingJavaScriptFromString("window.got.join('|')");
  }

  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::WebView> webView_;
};

TEST_F(VZANotificationPageTest, MessagesReachThePagesCallBack) {
  VZANotificationCenter::postJSNotification("onleaveapp", std::nullopt, *webView_);
  VZANotificationCenter::postJSNotification(
      "openableURLs", Value::Dictionary{{"tel:1", true}, {"x-app://", false}}, *webView_);
  VZANotificationCenter::postJSNotification(
      "onshow", Value::Dictionary{{"device", "iPhone9,1"}, {"version", "6.2"}}, *webView_);
  VZANotificationCenter::postJSNotification("empty", Value::Dictionary{}, *webView_);

  // The flags arrive as JSON booleans and the texts as strings, and "empty" still gets its {}
  // while "onleaveapp" gets no second argument.
  EXPECT_EQ(delivered(),
            "[\"onleaveapp\"]|"
            "[\"openableURLs\",{\"tel:1\":true,\"x-app://\":false}]|"
            "[\"onshow\",{\"device\":\"iPhone9,1\",\"version\":\"6.2\"}]|"
            "[\"empty\",{}]");
}

}  // namespace
}  // namespace tidora
