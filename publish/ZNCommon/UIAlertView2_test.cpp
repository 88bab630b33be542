/*
 * Tests the alert queue, the forwarding of callbacks under prefixed names, and who owns what while
 * an alert is up. The tests raise alerts for a recording owner or a plain delegate, end them with
 * answer(), cancel() or a tap, then compare the delegate's log with the expected entries. The
 * queue is process-wide and outlives a single test, so the fixture dismisses whatever is still
 * visible and checks that the queue is empty before the next test starts.
 */
#include "publish/ZNCommon/UIAlertView2.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ViewTestSupport.h"

namespace tidora {
namespace {

using platform::ui::AlertView;
using platform::ui::AlertViewDelegate;

// answerPrefix walks this table, so a kind left out would have no handler, and its callback would
// be missing from the logs without any error.
constexpr AlertView2Callback kAllCallbacks[] = {
    AlertView2Callback::ClickedButtonAtIndex,
    AlertView2Callback::DidDismissWithButtonIndex,
    AlertView2Callback::WillDismissWithButtonIndex,
    AlertView2Callback::Cancel,
    AlertView2Callback::DidPresent,
    AlertView2Callback::WillPresent,
};

// An owner with every method of the prefixes it is given; each call is written down by name,
// with the button index where the method takes one, and with who the alert's delegate was then.
class RecordingOwner : public AlertView2Owner {
 public:
  void answerPrefix(const std::optional<std::string>& prefix) {
    for (AlertView2Callback callback : kAllCallbacks) {
      const std::string name = alertView2SelectorName(prefix, callback);
      // The kind decides which setAlertHandler overload is used: a two-argument lambda fits only
      // ButtonHandler, a one-argument lambda only Handler. With prefix "P" and button 1, the click
      // is logged as "P:clickedButtonAtIndex: 1", while a cancellation is logged as "PCancel:"
      // with no number.
      const bool takesIndex = callback == AlertView2Callback::ClickedButtonAtIndex ||
                              callback == AlertView2Callback::DidDismissWithButtonIndex ||
                              callback == AlertView2Callback::WillDismissWithButtonIndex;
      if (takesIndex) {
        setAlertHandler(prefix, callback, [this, name](UIAlertView2& alert, int index) {
          record(alert, name + " " + std::to_string(index));
        });
      } else {
        setAlertHandler(prefix, callback,
                        [this, name](UIAlertView2& alert) { record(alert, name); });
      }
    }
  }

  std::vector<std::string> log;
  // Whether the alert's delegate was this owner at every call.
  bool alwaysSawItselfAsDelegate = true;
  // Optional hook that runs inside each recorded callback, after its entry is in the log, so it
  // can look at log.back() to learn which callback it is in.
  std::function<void(UIAlertView2&)> onCall;

 private:
  void record(UIAlertView2& alert, std::string entry) {
    log.push_back(std::move(entry));
    // The flag is only ever cleared, so a single callback with the wrong delegate is enough to
    // fail the test that reads it.
    if (alert.delegate().get() != this) alwaysSawItselfAsDelegate = false;
    if (onCall) onCall(alert);
  }
};

// A delegate that knows nothing of prefixes.
class PlainDelegate : public AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(AlertView&, int index) override {
    log.push_back("clicked " + std::to_string(index));
  }
  // The present callbacks are logged too, so that an entry would show up if the proxy forwarded
  // them to a plain delegate.
  void willPresentAlertView(AlertView&) override { log.push_back("willPresent"); }
  void didPresentAlertView(AlertView&) override { log.push_back("didPresent"); }
  void alertViewWillDismissWithButtonIndex(AlertView&, int index) override {
    log.push_back("willDismiss " + std::to_string(index));
  }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
    log.push_back("didDismiss " + std::to_string(index));
  }
  bool respondsToAlertViewCancel() const override { return true; }
  void alertViewCancel(AlertView&) override { log.push_back("cancel"); }

  std::vector<std::string> log;
};

// The overlay's button for `index` (buttons carry their index as their tag).
std::shared_ptr<platform::ui::View> overlayButton(const AlertView& alert, int index) {
  // Expects a loaded overlay whose first subview directly holds the buttons. The cast skips other
  // views there that happen to carry the same tag.
  for (const auto& v : alert.overlayView()->subviews().front()->subviews()) {
    if (dynamic_cast<platform::ui::Button*>(v.get()) && v->tag() == index) return v;
  }
  return nullptr;
}

class UIAlertView2Test : public platform::ui::testing::ViewTest {
 protected:
  void TearDown() override {
    // Index -1 stands for no button. This has to happen before the fixture's members go, and the
    // length check then catches alerts that were queued but never came up.
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
    EXPECT_EQ(UIAlertView2::queueLength(), 0) << "a test left alerts in the queue";
    ViewTest::TearDown();
  }

  std::shared_ptr<UIAlertView2> makeAlert(std::optional<std::string> prefix,
                                          std::weak_ptr<AlertViewDelegate> delegate) {
    // Cancel is button 0 and OK is button 1, which are the indices the tests pass to answer(). The
    // alert holds the delegate only weakly until it is shown.
    auto alert = UIAlertView2::create("Title", "Message", std::move(delegate), "Cancel", {"OK"});
    alert->setSelectorPrefix(std::move(prefix));
    return alert;
  }

  // The only alert on screen, or null.
  static std::shared_ptr<UIAlertView2> shownAlert() {
    auto visible = AlertView::visibleAlerts();
    // Two alerts on screen give null just as none does, so a non-null result also proves that no
    // second alert is up.
    if (visible.size() != 1) return nullptr;
    return std::dynamic_pointer_cast<UIAlertView2>(visible.front());
  }

  // The fixture's own strong reference; without it an owner would be gone before its alert is
  // shown, since the alert does not retain it until then.
  std::shared_ptr<RecordingOwner> owner_ = std::make_shared<RecordingOwner>();
};

TEST_F(UIAlertView2Test, QueuedAlertsComeUpOneAtATimeInTheOrderTheyWereQueued) {
  for (const char* prefix : {"first", "second", "third"}) {
    owner_->answerPrefix(prefix);
    makeAlert(prefix, owner_)->queue();  // the queue keeps it: the caller lets it go at once
  }
  // Answering the alert on screen must bring up the next one before answer() returns, so each
  // round finds the length one lower (3, 2, 1) and a new alert already visible.
  for (int left : {3, 2, 1}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(UIAlertView2::queueLength(), left);
    auto alert = shownAlert();
    ASSERT_NE(alert, nullptr) << "exactly one queued alert is up at a time";
    ASSERT_TRUE(alert->answer(1));
  }
  EXPECT_EQ(UIAlertView2::queueLength(), 0);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(owner_->log,
            (std::vector<std::string>{
                "firstWillPresent:", "firstDidPresent:", "first:clickedButtonAtIndex: 1",
                "first:willDismissWithButtonIndex: 1", "first:didDismissWithButtonIndex: 1",
                "secondWillPresent:", "secondDidPresent:", "second:clickedButtonAtIndex: 1",
                "second:willDismissWithButtonIndex: 1", "second:didDismissWithButtonIndex: 1",
                "thirdWillPresent:", "thirdDidPresent:", "third:clickedButtonAtIndex: 1",
                "third:willDismissWithButtonIndex: 1", "third:didDismissWithButtonIndex: 1"}));

  // The queue is empty again: the next alert comes up at once.
  auto next = makeAlert("first", owner_);
  next->queue();
  EXPECT_EQ(shownAlert(), next);
  EXPECT_EQ(UIAlertView2::queueLength(), 1);
  next->answer(0);
  EXPECT_EQ(UIAlertView2::queueLength(), 0);
}

// Queues a second alert from inside the click callback of the only queued one. At that moment the
// first is still up and counted, so the second has to wait; it comes up once the first is
// dismissed.
TEST_F(UIAlertView2Test, AnAlertQueuedWhileTheLastOneIsAnsweredWaitsForItsDismissal) {
  owner_->answerPrefix("push");
  owner_->answerPrefix("live");
  makeAlert("push", owner_)->queue();
  owner_->onCall = [this](UIAlertView2&) {
    // The hook runs for the callbacks of the live alert as well. Without this filter each of them
    // would queue yet another alert.
    if (owner_->log.back() != "push:clickedButtonAtIndex: 0") return;
    makeAlert("live", owner_)->queue();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u) << "the live message must wait";
  };
  ASSERT_TRUE(shownAlert()->answer(0));
  EXPECT_EQ(UIAlertView2::queueLength(), 1);
  auto live = shownAlert();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->selectorPrefix(), "live");
  // Empties the queue, as TearDown demands. The hook still runs here, but its filter no longer
  // matches.
  live->answer(0);
}

// Mixes show() and queue() on one alert. A second request must neither count the alert twice nor
// leave an entry that is never dismissed, because such an entry would block every later alert.
TEST_F(UIAlertView2Test, AnAlertShownOrQueuedTwiceNeverHoldsTheQueueUp) {
  owner_->answerPrefix("P");
  struct Case {
    const char* name;
    bool behindAnother;  // another queued alert is up first
    // Puts alert `x` up or in the queue.
    std::function<void(UIAlertView2& x)> act;
    int lengthAfter;  // the queue length right after `act`
  };
  // The alert is already visible when queue() is called, so it is not counted: the length stays 0
  // when it is alone and 1 when another queued alert is up.
  const auto showThenQueue = [](UIAlertView2& x) {
    x.show();
    x.queue();
  };
  const Case cases[] = {
      {"shown, then queued", false, showThenQueue, 0},
      {"shown, then queued behind another", true, showThenQueue, 1},
      {"queued twice behind another", true,
       [](UIAlertView2& x) {
         x.queue();
         x.queue();
       },
       2},
      {"queued, then shown before its turn", true,
       [](UIAlertView2& x) {
         x.queue();
         x.show();
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.behindAnother) makeAlert("P", owner_)->queue();
    auto x = makeAlert("P", owner_);
    c.act(*x);
    EXPECT_EQ(UIAlertView2::queueLength(), c.lengthAfter);
    // The bound of four keeps a faulty queue from looping forever; at most two alerts take part in
    // a case, so two answers should do.
    for (int answered = 0; answered < 4 && !AlertView::visibleAlerts().empty(); ++answered) {
      AlertView::visibleAlerts().front()->answer(0);  // the oldest first
    }
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(UIAlertView2::queueLength(), 0);
    auto next = makeAlert("P", owner_);
    // A stale entry would make this fresh alert wait, and shownAlert() would then not return it.
    next->queue();
    EXPECT_EQ(shownAlert(), next) << "the queue is held up";
    next->answer(0);
    // Whatever the case left behind must not reach the next one.
    while (UIAlertView2::queueLength() > 0 && !AlertView::visibleAlerts().empty()) {
      AlertView::visibleAlerts().back()->answer(0);
    }
  }
}

// Both alerts are shown directly, so they are up together, and they are answered in reverse order.
// The log must follow the answers and not the order of showing.
TEST_F(UIAlertView2Test, AnOwnerTellsItsAlertsApartByPrefix) {
  owner_->answerPrefix("P");
  owner_->answerPrefix("Q");
  auto p = makeAlert("P", owner_);
  auto q = makeAlert("Q", owner_);
  p->show();
  q->show();
  q->answer(1);
  p->answer(0);
  const std::vector<std::string> clicks = [&] {
    std::vector<std::string> found;
    for (const auto& entry : owner_->log)
      if (entry.find(":clickedButtonAtIndex:") != std::string::npos) found.push_back(entry);
    return found;
  }();
  EXPECT_EQ(clicks,
            (std::vector<std::string>{"Q:clickedButtonAtIndex: 1", "P:clickedButtonAtIndex: 0"}));
}

TEST_F(UIAlertView2Test, WithoutAPrefixTheDefaultNamesAreUsed) {
  owner_->answerPrefix(std::nullopt);
  auto alert = makeAlert(std::nullopt, owner_);
  alert->show();
  // A cancellation reports no click: the cancel callback comes first, then both dismissal
  // callbacks with the cancel button's index, 0.
  alert->cancel();  // the system's cancellation
  EXPECT_EQ(owner_->log,
            (std::vector<std::string>{"AlertViewWillPresent:", "AlertViewDidPresent:",
                                      "alertViewCancel:", "alertView:willDismissWithButtonIndex: 0",
                                      "alertView:didDismissWithButtonIndex: 0"}));
}

TEST_F(UIAlertView2Test, APlainDelegateHearsOnlyTheStandardMethodsTheDefaultNamesMatch) {
  auto plain = std::make_shared<PlainDelegate>();
  auto alert = makeAlert(std::nullopt, plain);
  alert->show();
  alert->answer(1);
  // The same alert can be shown again because its dismissal put the plain delegate back in place
  // of the proxy; this show wraps it anew.
  alert->show();
  alert->cancel();
  // "AlertViewWillPresent:" and "AlertViewDidPresent:" are no methods of a plain delegate.
  EXPECT_EQ(plain->log, (std::vector<std::string>{"clicked 1", "willDismiss 1", "didDismiss 1",
                                                  "cancel", "willDismiss 0", "didDismiss 0"}));

  // With a prefix, none of its methods match any more.
  plain->log.clear();
  // The click is now looked up as "alertLiveMessage:clickedButtonAtIndex:", a name a plain
  // delegate does not answer to.
  alert->setSelectorPrefix("alertLiveMessage");
  alert->show();
  alert->answer(1);
  EXPECT_TRUE(plain->log.empty());
}

TEST_F(UIAlertView2Test, AnOwnerWithoutAMethodMissesOnlyThatCallback) {
  // Only one of the six kinds gets a handler. The other callbacks are dropped, yet the alert must
  // still be dismissed.
  owner_->setAlertHandler("P", AlertView2Callback::ClickedButtonAtIndex,
                          [this](UIAlertView2&, int index) {
                            owner_->log.push_back("clicked " + std::to_string(index));
                          });
  auto alert = makeAlert("P", owner_);
  alert->show();
  alert->answer(1);
  EXPECT_EQ(owner_->log, (std::vector<std::string>{"clicked 1"}));
  EXPECT_FALSE(alert->isVisible());
}

TEST_F(UIAlertView2Test, TheDelegateReadsAsTheProxyBetweenCallbacksAndAsTheOwnerAfterwards) {
  owner_->answerPrefix("P");
  auto alert = makeAlert("P", owner_);
  alert->show();
  auto proxy = std::dynamic_pointer_cast<AlertView2Delegate>(alert->delegate());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->delegate2(), owner_);
  std::weak_ptr<AlertView2Delegate> proxyGone = proxy;
  // The test must drop its own reference, or the weak pointer below could never expire.
  proxy.reset();

  // The proxy retains the owner while the alert is up.
  std::weak_ptr<RecordingOwner> ownerGone = owner_;
  // From here on the proxy holds the only strong reference to the owner, so the owner's life shows
  // whether the proxy retains it.
  owner_.reset();
  ASSERT_FALSE(ownerGone.expired()) << "the owner went while its alert was up";

  alert->answer(1);
  EXPECT_TRUE(proxyGone.expired()) << "the proxy outlived the alert's dismissal";
  EXPECT_TRUE(ownerGone.expired()) << "the owner is still held after the dismissal";
  // The alert is back to a weak reference to the owner, which has died, so it reads as null.
  EXPECT_EQ(alert->delegate(), nullptr);
}

TEST_F(UIAlertView2Test, TheOwnerIsTheDelegateWhileItsMethodsRunAndAfterTheDismissal) {
  owner_->answerPrefix("P");
  auto alert = makeAlert("P", owner_);
  alert->show();
  alert->answer(0);
  // Five of the six kinds: two for presenting, one click and two for the dismissal. Cancel is
  // absent because a button was answered.
  EXPECT_EQ(owner_->log.size(), 5u);
  EXPECT_TRUE(owner_->alwaysSawItselfAsDelegate);
  EXPECT_EQ(alert->delegate(), owner_);
}

// The silent alert's proxy has a null owner. It must forward nothing and still advance the queue
// when it is dismissed.
TEST_F(UIAlertView2Test, AnAlertWithoutADelegateStillShowsAndAdvancesTheQueue) {
  owner_->answerPrefix("P");
  auto silent = UIAlertView2::create("Title", "Message", "Cancel");
  silent->setSelectorPrefix("P");
  silent->queue();
  makeAlert("P", owner_)->queue();
  EXPECT_EQ(shownAlert(), silent);
  ASSERT_TRUE(silent->answer(0));
  EXPECT_EQ(silent->delegate(), nullptr);
  EXPECT_EQ(UIAlertView2::queueLength(), 1);
  auto next = shownAlert();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, silent);
  next->cancel();  // a system cancellation advances the queue too
  EXPECT_EQ(UIAlertView2::queueLength(), 0);
  EXPECT_EQ(owner_->log.front(), "PWillPresent:") << "the silent alert called the owner";
}

TEST_F(UIAlertView2Test, TheTextsOnlyFormPutsTheCancelButtonFirst) {
  auto alert = UIAlertView2::create("Title", "Message", "Cancel", {"One", "Two"});
  ASSERT_EQ(alert->numberOfButtons(), 3);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "One");
  EXPECT_EQ(alert->buttonTitleAtIndex(2), "Two");
  EXPECT_EQ(alert->delegate(), nullptr);
  EXPECT_EQ(alert->selectorPrefix(), std::nullopt);
  EXPECT_TRUE(alert->userContext().isNull());
}

TEST_F(UIAlertView2Test, ATapThroughTheWindowReachesTheOwnerWithTheContext) {
  platform::Value seen;
  owner_->setAlertHandler("alertLiveMessage", AlertView2Callback::ClickedButtonAtIndex,
                          [&](UIAlertView2& alert, int index) {
                            // Copied out during the callback, since the test keeps no reference to
                            // the alert that it could ask afterwards.
                            seen = alert.userContext();
                            owner_->log.push_back(std::to_string(index));
                          });
  auto alert = makeAlert("alertLiveMessage", owner_);
  alert->setUserContext(platform::Value::Dictionary{{"messageid", "m1"}});
  alert->queue();
  // Leaves the queue as the one keeping the alert alive, as for a caller that lets it go at once.
  alert.reset();
  auto shown = shownAlert();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->overlayView(), nullptr);
  auto ok = overlayButton(*shown, 1);
  ASSERT_NE(ok, nullptr);
  shown.reset();
  // Taps the centre of the OK button in window coordinates, so the touch takes the way through the
  // views instead of calling answer() directly.
  ASSERT_TRUE(window_->tap(ok->convertRect(ok->bounds(), nullptr).center()));
  EXPECT_EQ(owner_->log, (std::vector<std::string>{"1"}));
  EXPECT_EQ(seen["messageid"].asString(), "m1");
  EXPECT_EQ(UIAlertView2::queueLength(), 0);
}

}  // namespace
}  // namespace tidora
