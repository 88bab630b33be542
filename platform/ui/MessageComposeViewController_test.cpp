/*
 * Drives the composer through its own methods, through taps on its buttons and through AppDriver,
 * and checks what the delegate hears. The fixture puts a root controller in a window and shares
 * one listener, whose record has to be cleared between cases that reuse it. Besides the single
 * result per composer, the tests cover release during the callback, the list of visible composers
 * and its order, and the drawn screen.
 */
#include "platform/ui/MessageComposeViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AppDriver.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
namespace {

using ComposeResults = std::vector<MessageComposeResult>;

// Writes down each result it hears; optionally dismisses the composer and lets go of it then, as
// the app's share does.
class ComposeListener : public MessageComposeViewControllerDelegate {
 public:
  void messageComposeViewController(MessageComposeViewController& controller,
                                    MessageComposeResult result) override {
    heard.push_back(result);
    // Read before the dismissal below, because releasing `held` may destroy the controller.
    finishedWhenTold = controller.isFinished();
    if (dismissOnResult) {
      controller.dismissViewControllerAnimated(false);
      // This may drop the last reference the test holds, so `controller` is not used after it.
      held.reset();
    }
  }

  ComposeResults heard;
  bool finishedWhenTold = false;
  bool dismissOnResult = false;
  std::shared_ptr<MessageComposeViewController> held;
};

class MessageComposeTest : public testing::ControllerTest {
 protected:
  // EXPECT is used because ASSERT returns from the enclosing function in a way a constructor does
  // not allow. `root` is ready here, since member initializers run before the constructor's body.
  MessageComposeTest() { EXPECT_TRUE(window->setRootViewController(root)); }

  // A composer with `listener` as its delegate, presented by the root without animation.
  std::shared_ptr<MessageComposeViewController> presentComposer(const std::string& body) {
    auto composer = MessageComposeViewController::create();
    composer->setMessageComposeDelegate(listener);
    composer->setBody(body);
    EXPECT_TRUE(root->presentViewController(composer, false));
    return composer;
  }

 public:
  // Taps the middle of `view` through the window, as a finger would.
  bool tapView(const View& view) {
    // The tap is given in window coordinates, so the view's bounds are converted from its own
    // space first.
    const Rect frame = view.convertRect(view.bounds(), window.get());
    return window->tap(Point{frame.midX(), frame.midY()});
  }

 protected:
  static void setCanSendText(bool can) {
    // Changes one field in a copy of the current profile, so the other settings stay as they were.
    DeviceProfile profile = DeviceProfile::current();
    profile.canSendText = can;
    DeviceProfile::setCurrent(profile);
  }

  std::shared_ptr<ViewController> root = controller("root");
  std::shared_ptr<ComposeListener> listener = std::make_shared<ComposeListener>();
};

TEST_F(MessageComposeTest, AvailabilityIsTheDeviceProfiles) {
  // The profile's default is yes, so the false case is the one that shows the profile is really
  // read.
  for (const bool can : {false, true}) {
    setCanSendText(can);
    EXPECT_EQ(MessageComposeViewController::canSendText(), can);
  }
}

// Each way of finishing tells the delegate its result once, and only a composer on screen can be
// finished; a second finish, of any result, is refused and tells nobody.
TEST_F(MessageComposeTest, FinishingTellsTheDelegateOnceAndOnlyOnScreen) {
  struct Case {
    const char* name;
    // Returns whether the attempt was accepted: the answer of finish(), answer() or the driver, or
    // whether the window took the tap.
    std::function<bool(MessageComposeTest&, MessageComposeViewController&)> finish;
    MessageComposeResult expected;
  };
  const Case cases[] = {
      {"finish cancelled",
       [](auto&, MessageComposeViewController& c) {
         return c.finish(MessageComposeResult::Cancelled);
       },
       MessageComposeResult::Cancelled},
      {"finish failed",
       [](auto&, MessageComposeViewController& c) {
         return c.finish(MessageComposeResult::Failed);
       },
       MessageComposeResult::Failed},
      {"answer Send", [](auto&, MessageComposeViewController& c) { return c.answer("Send"); },
       MessageComposeResult::Sent},
      {"answer Cancel", [](auto&, MessageComposeViewController& c) { return c.answer("Cancel"); },
       MessageComposeResult::Cancelled},
      {"tap Send",
       [](MessageComposeTest& t, MessageComposeViewController& c) {
         // The call goes through a reference to the fixture, which is why tapView() is public: a
         // derived test class may not reach a protected member through its base type.
         return t.tapView(*c.sendButton());
       },
       MessageComposeResult::Sent},
      {"tap Cancel",
       [](MessageComposeTest& t, MessageComposeViewController& c) {
         const auto items = c.navigationBar()->shownRightItems();
         // The size is checked first, so items[0] is read only when there is exactly one button.
         return items.size() == 1 && t.tapView(*c.navigationBar()->viewForItem(*items[0]));
       },
       MessageComposeResult::Cancelled},
      {"driver failed",
       [](auto&, MessageComposeViewController&) {
         // Takes neither argument: the driver has to find the composer on screen by itself.
         return AppDriver().finishMessageComposer(MessageComposeResult::Failed);
       },
       MessageComposeResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One listener serves all cases, so results from the case before must go.
    listener->heard.clear();
    auto composer = MessageComposeViewController::create();
    composer->setMessageComposeDelegate(listener);
    // With no presenter the finish is refused. It must also leave the composer unfinished, or the
    // accepted finish further down would fail.
    EXPECT_FALSE(composer->finish(MessageComposeResult::Sent)) << "not on screen yet";
    EXPECT_FALSE(composer->answer("Send"));
    ASSERT_TRUE(root->presentViewController(composer, false));

    EXPECT_TRUE(c.finish(*this, *composer));
    EXPECT_EQ(listener->heard, ComposeResults{c.expected});
    EXPECT_TRUE(listener->finishedWhenTold);
    EXPECT_TRUE(composer->isFinished());

    // Tries the result already given as well as the other two, since a repeat must be refused just
    // like a change of mind.
    for (const auto again : {MessageComposeResult::Sent, MessageComposeResult::Cancelled,
                             MessageComposeResult::Failed}) {
      EXPECT_FALSE(composer->finish(again));
    }
    EXPECT_FALSE(composer->answer("Send"));
    // The button may still take the tap after the finish; this fails only if the tap also brought
    // a second result.
    EXPECT_FALSE(tapView(*composer->sendButton()) && listener->heard.size() > 1);
    EXPECT_EQ(listener->heard, ComposeResults{c.expected}) << "told once";
    // Takes the finished composer away, as finishing alone leaves it presented, so that the root
    // can present the next one.
    ASSERT_TRUE(root->dismissViewControllerAnimated(false));
  }
}

TEST_F(MessageComposeTest, OnlyItsOwnButtonTitlesAnswerIt) {
  auto composer = presentComposer("hello");
  // Titles are compared character by character, so a different case or a trailing space is enough
  // for a refusal.
  for (const char* title : {"OK", "send", "SEND", "", "Cancel "}) {
    EXPECT_FALSE(composer->answer(title)) << title;
  }
  EXPECT_TRUE(listener->heard.empty());
  EXPECT_FALSE(composer->isFinished());
}

TEST_F(MessageComposeTest, ADelegateMayDismissAndLetGoOfTheComposerWhileItHears) {
  listener->dismissOnResult = true;
  // The listener now holds the test's only strong reference to the composer, so its reset inside
  // the callback lets go of it while finish() is still running.
  listener->held = presentComposer("bye");
  std::weak_ptr<MessageComposeViewController> weak = listener->held;
  ASSERT_TRUE(AppDriver().finishMessageComposer(MessageComposeResult::Sent));
  EXPECT_EQ(listener->heard, ComposeResults{MessageComposeResult::Sent});
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(weak.expired()) << "nothing else keeps a finished, dismissed composer";
}

// The visible list holds the presented composers until they are finished, taken away, or gone.
TEST_F(MessageComposeTest, VisibleComposersAreThePresentedUnfinishedOnes) {
  using List = std::vector<std::shared_ptr<MessageComposeViewController>>;
  // Kept alive for the whole test without being presented, so the exact lists compared below also
  // show that it never appears in them.
  auto waiting = MessageComposeViewController::create();
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{}) << "made, not presented";
  // With no composer on screen the driver has nothing to finish and reports false.
  EXPECT_FALSE(AppDriver().finishMessageComposer(MessageComposeResult::Sent));

  auto first = presentComposer("one");
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{first});
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{}) << "taken away unanswered";
  // Dismissal removed the presenter, so finish() is refused although the composer was never
  // finished.
  EXPECT_FALSE(first->finish(MessageComposeResult::Sent));

  // Two at once (the later one from a screen of its own): oldest first, the driver takes the
  // newest.
  auto older = MessageComposeViewController::create();
  // The two are made in one order and presented in the other. The expected {older, third} can
  // therefore come only from the order of creation.
  auto third = MessageComposeViewController::create();
  older->setMessageComposeDelegate(listener);
  third->setMessageComposeDelegate(listener);
  auto elsewhere = controller("elsewhere");
  ASSERT_TRUE(root->presentViewController(third, false));
  ASSERT_TRUE(elsewhere->presentViewController(older, false));
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), (List{older, third}));
  // The driver takes the last entry of the list, `third`, and leaves `older` unfinished.
  ASSERT_TRUE(AppDriver().finishMessageComposer(MessageComposeResult::Sent));
  EXPECT_TRUE(third->isFinished());
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{older});
  ASSERT_TRUE(elsewhere->dismissViewControllerAnimated(false));
  older.reset();
  // Only the finish of `third` was heard: dismissing `older` unanswered tells the delegate
  // nothing.
  EXPECT_EQ(listener->heard, ComposeResults{MessageComposeResult::Sent});
  listener->heard.clear();
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));
  // The assignment inside the call replaces the finished composer with a new one and presents
  // that. Its delegate is set afterwards, which is early enough because it is looked up only at
  // the finish.
  ASSERT_TRUE(root->presentViewController(third = MessageComposeViewController::create(), false));
  third->setMessageComposeDelegate(listener);
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{third});

  ASSERT_TRUE(AppDriver().finishMessageComposer(MessageComposeResult::Cancelled));
  // The finished flag alone takes it off the list; the check after this one shows it is still
  // presented.
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{})
      << "finished, though still presented";
  EXPECT_EQ(root->presentedViewController(), third) << "dismissing is the app's business";
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));
  third.reset();
  EXPECT_EQ(MessageComposeViewController::visibleComposers(), List{});
}

TEST_F(MessageComposeTest, TheScreenShowsTheTitleRecipientsBodyAndButtons) {
  auto composer = MessageComposeViewController::create();
  // Set before the view exists, so these values reach the screen through loadView(); the later
  // setBody() tests the direct path to the text view.
  composer->setRecipients({"10086", "Ann"});
  composer->setBody("Tidora freed 120 MB");
  ASSERT_TRUE(root->presentViewController(composer, false));

  EXPECT_EQ(composer->navigationBar()->titleText(), "New Message");
  EXPECT_EQ(composer->recipientsLabel()->text(), "To: 10086, Ann");
  EXPECT_EQ(composer->bodyView()->text(), "Tidora freed 120 MB");
  EXPECT_EQ(composer->sendButton()->currentTitle(), "Send");
  const auto right = composer->navigationBar()->shownRightItems();
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0]->title(), "Cancel");
  composer->setBody("changed");
  EXPECT_EQ(composer->bodyView()->text(), "changed") << "a later body shows too";

  // The user edits the message on screen: the body follows.
  composer->bodyView()->typeText("!");
  // The typed character reaches body_ through the text view's delegate, with no call to setBody().
  EXPECT_EQ(composer->body(), "changed!");

  // Drawn, the bar's title, the body and the blue Send title put ink where they stand.
  const auto shot = Renderer::snapshot(*window, 1, true);
  ASSERT_TRUE(shot);
  // Scans the view's frame in the window picture and stops at the first pixel that satisfies
  // `isInk`. Window points are used directly as pixel positions, with fractions cut off.
  auto hasInk = [&](const View& view, auto&& isInk) {
    const Rect frame = view.convertRect(view.bounds(), window.get());
    for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); ++y) {
      for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); ++x) {
        if (isInk(shot->pixelAt(x, y))) return true;
      }
    }
    return false;
  };
  // The two tests exclude each other: dark needs blue below 90, while blue needs it above 200.
  const auto dark = [](Rgba8 p) { return p.r < 90 && p.g < 90 && p.b < 90; };
  const auto blue = [](Rgba8 p) { return p.b > 200 && p.r < 80; };
  EXPECT_TRUE(hasInk(*composer->navigationBar()->titleLabel(), dark));
  EXPECT_TRUE(hasInk(*composer->bodyView(), dark));
  EXPECT_TRUE(hasInk(*composer->sendButton(), blue));
  // The recipients are drawn in gray, so the limit is looser than for the black text.
  EXPECT_TRUE(hasInk(*composer->recipientsLabel(), [](Rgba8 p) { return p.r < 200; }));
  // Shows that the Send title is drawn in its tint and not in the dark text color.
  EXPECT_FALSE(hasInk(*composer->sendButton(), dark));
}

}  // namespace
}  // namespace platform::ui
