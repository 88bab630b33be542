/*
 * Runs the mail composer on a test window: the fixture presents composers from a root controller,
 * and a listener records what the delegate hears. The tests finish composers by button title, by
 * taps sent through the window and through the app driver, then check the recorded results. Others
 * check which composers count as visible, how the bar is dressed and what is drawn. The device
 * profile and the bars' appearance image outlive a single test, so the old values are saved and
 * put back.
 */
#include "platform/ui/MailComposeViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
namespace {

using MailResults = std::vector<MailComposeResult>;

// Writes down each result it hears; optionally dismisses the composer and lets go of it then, as
// the settings screen does.
class MailListener : public MailComposeViewControllerDelegate {
 public:
  void mailComposeController(MailComposeViewController& controller,
                             MailComposeResult result) override {
    heard.push_back(result);
    // Copied at the moment of the call, so a test can tell that the composer was already marked
    // finished when its delegate heard.
    finishedWhenTold = controller.isFinished();
    if (dismissOnResult) {
      // Dismissal comes first because resetting held may release the composer's last owner, and
      // controller must not be used after that.
      controller.dismissViewControllerAnimated(false);
      held.reset();
    }
  }

  // Kept in the order heard, so a second report would show up as an extra element.
  MailResults heard;
  bool finishedWhenTold = false;
  bool dismissOnResult = false;
  std::shared_ptr<MailComposeViewController> held;
};

// Puts a root controller in the window, ready to present composers, and restores the device
// profile afterwards.
class MailComposeTest : public testing::ControllerTest {
 protected:
  MailComposeTest() { EXPECT_TRUE(window->setRootViewController(root)); }
  // savedProfile is read while the fixture is being built, before a test body can change the
  // profile.
  ~MailComposeTest() override { DeviceProfile::setCurrent(savedProfile); }

  // The subject is set before presenting, so the bar is built with it. The composer holds its
  // delegate weakly; the fixture's listener member is what keeps it alive.
  std::shared_ptr<MailComposeViewController> presentMail(const std::string& subject) {
    auto composer = MailComposeViewController::create();
    composer->setMailComposeDelegate(listener);
    composer->setSubject(subject);
    EXPECT_TRUE(root->presentViewController(composer, false));
    return composer;
  }

 public:
  // Taps the middle of `view` through the window, as a finger would.
  bool tapView(const View& view) {
    // The bounds are converted to window coordinates first: a view covering x 10 to 110 and y 20
    // to 60 there is tapped at (60, 40).
    const Rect frame = view.convertRect(view.bounds(), window.get());
    return window->tap(Point{frame.midX(), frame.midY()});
  }
  // Taps the button titled `title`: one of the bar's, or Save Draft at the bottom.
  bool tapBarItem(MailComposeViewController& composer, const std::string& title) {
    // The save button sits outside the bar, so it is compared by itself. It is null until the view
    // is loaded, so the composer must have been presented before this is called.
    if (title == composer.saveButton()->currentTitle()) return tapView(*composer.saveButton());
    auto items = composer.navigationBar()->shownLeftItems();
    for (const auto& item : composer.navigationBar()->shownRightItems()) items.push_back(item);
    for (const auto& item : items) {
      if (item->title() == title) return tapView(*composer.navigationBar()->viewForItem(*item));
    }
    // No button has this title, and nothing was tapped.
    return false;
  }

 protected:
  DeviceProfile savedProfile = DeviceProfile::current();
  std::shared_ptr<ViewController> root = controller("root");
  std::shared_ptr<MailListener> listener = std::make_shared<MailListener>();
};

TEST_F(MailComposeTest, AvailabilityIsTheDeviceProfilesAndNoByDefault) {
  // Checks a freshly built profile, not the current one, which may have been given other values.
  EXPECT_FALSE(DeviceProfile().canSendMail);
  for (const bool can : {true, false}) {
    DeviceProfile profile = DeviceProfile::current();
    profile.canSendMail = can;
    // Set to the opposite, so reading the text flag by mistake would fail in both rounds.
    profile.canSendText = !can;
    DeviceProfile::setCurrent(profile);
    EXPECT_EQ(MailComposeViewController::canSendMail(), can);
  }
}

// Each way of finishing tells the delegate its result once, and only a composer on screen can be
// finished; a second finish, of any result, is refused and tells nobody.
TEST_F(MailComposeTest, FinishingTellsTheDelegateOnceAndOnlyOnScreen) {
  using Finish = std::function<bool(MailComposeTest&, MailComposeViewController&)>;
  // One way of finishing and the result the delegate should hear. For a tap, finish returns what
  // the window says of the tap, not what the composer's finish() returned, so the listener's
  // record is the real check.
  struct Case {
    const char* name;
    Finish finish;
    MailComposeResult expected;
  };
  // This and the next two lambdas build a Finish from a title or a result. They capture it by
  // value because the Finish is used after the factory call has returned.
  const auto answering = [](const char* title) -> Finish {
    return [title](MailComposeTest&, MailComposeViewController& c) { return c.answer(title); };
  };
  const auto tapping = [](const char* title) -> Finish {
    return [title](MailComposeTest& t, MailComposeViewController& c) {
      return t.tapBarItem(c, title);
    };
  };
  // The driver is handed no composer, so it has to find the one on screen by itself.
  const auto driving = [](MailComposeResult result) -> Finish {
    return [result](MailComposeTest&, MailComposeViewController&) {
      return AppDriver().finishMailComposer(result);
    };
  };
  const Case cases[] = {
      {"answer Send", answering("Send"), MailComposeResult::Sent},
      {"answer Save Draft", answering("Save Draft"), MailComposeResult::Saved},
      {"answer Cancel", answering("Cancel"), MailComposeResult::Cancelled},
      {"tap Send", tapping("Send"), MailComposeResult::Sent},
      {"tap Save Draft", tapping("Save Draft"), MailComposeResult::Saved},
      {"tap Cancel", tapping("Cancel"), MailComposeResult::Cancelled},
      {"driver failed", driving(MailComposeResult::Failed), MailComposeResult::Failed},
      {"driver saved", driving(MailComposeResult::Saved), MailComposeResult::Saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one listener, so results from the case before must be cleared.
    listener->heard.clear();
    auto composer = MailComposeViewController::create();
    composer->setMailComposeDelegate(listener);
    // These refusals must also leave the composer unfinished, or the accepted finish below would
    // be turned down.
    EXPECT_FALSE(composer->finish(MailComposeResult::Sent)) << "not on screen yet";
    EXPECT_FALSE(composer->answer("Send"));
    ASSERT_TRUE(root->presentViewController(composer, false));

    EXPECT_TRUE(c.finish(*this, *composer));
    EXPECT_EQ(listener->heard, MailResults{c.expected});
    EXPECT_TRUE(listener->finishedWhenTold);
    EXPECT_TRUE(composer->isFinished());

    // The list covers the result already given as well, so repeating the same one is refused too.
    for (const auto again : {MailComposeResult::Sent, MailComposeResult::Saved,
                             MailComposeResult::Cancelled, MailComposeResult::Failed}) {
      EXPECT_FALSE(composer->finish(again));
    }
    EXPECT_FALSE(composer->answer("Send"));
    // The return value is ignored because the tap may still land on the button; the record below
    // shows whether the delegate was told again.
    tapBarItem(*composer, "Send");
    EXPECT_FALSE(AppDriver().finishMailComposer(MailComposeResult::Sent));
    EXPECT_EQ(listener->heard, MailResults{c.expected}) << "told once";
    // Finishing does not dismiss, so the test does it, leaving root free to present the next
    // case's composer.
    ASSERT_TRUE(root->dismissViewControllerAnimated(false));
  }
}

TEST_F(MailComposeTest, OnlyItsOwnButtonTitlesAnswerIt) {
  auto composer = presentMail("Feedback");
  // Near misses: another case, a shortened title, a trailing space and an empty string, none of
  // which equals a button title exactly.
  for (const char* title : {"OK", "send", "Save", "Delete Draft", "", "Cancel "}) {
    EXPECT_FALSE(composer->answer(title)) << title;
  }
  EXPECT_TRUE(listener->heard.empty());
  EXPECT_FALSE(composer->isFinished());
}

TEST_F(MailComposeTest, ADelegateMayDismissAndLetGoOfTheComposerWhileItHears) {
  listener->dismissOnResult = true;
  // The composer goes straight into held with no local strong pointer, which would keep it alive
  // and make the expiry check below fail.
  listener->held = presentMail("bye");
  std::weak_ptr<MailComposeViewController> weak = listener->held;
  ASSERT_TRUE(AppDriver().finishMailComposer(MailComposeResult::Sent));
  EXPECT_EQ(listener->heard, MailResults{MailComposeResult::Sent});
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(weak.expired()) << "nothing else keeps a finished, dismissed composer";
}

// The mail and message composers keep lists of their own: the driver finishes only its kind.
TEST_F(MailComposeTest, VisibleComposersAreThePresentedUnfinishedMailOnes) {
  using List = std::vector<std::shared_ptr<MailComposeViewController>>;
  // Stays alive to the end of the test without being presented, so it must be absent from the
  // later lists as well.
  auto waiting = MailComposeViewController::create();
  EXPECT_EQ(MailComposeViewController::visibleComposers(), List{}) << "made, not presented";
  EXPECT_FALSE(AppDriver().finishMailComposer(MailComposeResult::Sent));

  auto message = MessageComposeViewController::create();
  ASSERT_TRUE(root->presentViewController(message, false));
  EXPECT_EQ(MailComposeViewController::visibleComposers(), List{});
  EXPECT_FALSE(AppDriver().finishMailComposer(MailComposeResult::Sent));
  EXPECT_FALSE(message->isFinished());
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));

  // Made first but presented second, so the expected order of older, then newer shows that the
  // list follows creation and not presentation.
  auto older = MailComposeViewController::create();
  auto newer = presentMail("one");
  // A second presenter, needed because root is already presenting newer.
  auto elsewhere = controller("elsewhere");
  older->setMailComposeDelegate(listener);
  ASSERT_TRUE(elsewhere->presentViewController(older, false));
  EXPECT_EQ(MailComposeViewController::visibleComposers(), (List{older, newer}));
  ASSERT_TRUE(AppDriver().finishMailComposer(MailComposeResult::Cancelled));
  EXPECT_TRUE(newer->isFinished()) << "the newest is on top";
  // newer leaves the list as soon as it is finished, although root still presents it.
  EXPECT_EQ(MailComposeViewController::visibleComposers(), List{older});
  ASSERT_TRUE(elsewhere->dismissViewControllerAnimated(false));
  EXPECT_EQ(MailComposeViewController::visibleComposers(), List{}) << "taken away unanswered";
  EXPECT_EQ(root->presentedViewController(), newer) << "dismissing is the app's business";
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));
}

// The older look dresses the composer's bar through the bars' appearance, set before the composer
// is shown and put back after; the composer's own colour does not cover it.
TEST_F(MailComposeTest, TheBarTakesTheAppearancesImageSetBeforeItShows) {
  const auto image = Image::withPixels(1, 1, {0xff336699u});
  const auto saved = NavigationBar::appearanceBackgroundImage();
  NavigationBar::setAppearanceBackgroundImage(image);
  auto dressed = presentMail("dressed");
  // Restored while dressed is still on screen: the checks below then show that its bar kept the
  // image it took when it was made.
  NavigationBar::setAppearanceBackgroundImage(saved);
  EXPECT_EQ(dressed->navigationBar()->backgroundImage(), image);
  EXPECT_EQ(dressed->navigationBar()->backgroundView()->image(), image);
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));

  // A bar made after the restore must pick up the saved image again.
  auto plain = presentMail("plain");
  EXPECT_EQ(plain->navigationBar()->backgroundImage(), saved);
  ASSERT_TRUE(root->dismissViewControllerAnimated(false));
}

TEST_F(MailComposeTest, TheScreenShowsTheSubjectRecipientsBodyAndButtons) {
  auto composer = MailComposeViewController::create();
  composer->setToRecipients({"feedback@tidora.invalid", "ann@tidora.invalid"});
  composer->setMessageBody("The plan editor\nworks well");
  ASSERT_TRUE(root->presentViewController(composer, false));

  EXPECT_EQ(composer->navigationBar()->titleText(), "New Message") << "no subject yet";
  // The widgets already exist by now, so this checks that setSubject() updates the label and the
  // bar, not just the stored subject.
  composer->setSubject("Tidora feedback");
  EXPECT_EQ(composer->navigationBar()->titleText(), "Tidora feedback");
  EXPECT_EQ(composer->subjectLabel()->text(), "Subject: Tidora feedback");
  EXPECT_EQ(composer->recipientsLabel()->text(), "To: feedback@tidora.invalid, ann@tidora.invalid");
  EXPECT_EQ(composer->bodyView()->text(), "The plan editor\nworks well");
  std::vector<std::string> left, right;
  for (const auto& item : composer->navigationBar()->shownLeftItems())
    left.push_back(item->title());
  for (const auto& item : composer->navigationBar()->shownRightItems()) {
    right.push_back(item->title());
  }
  EXPECT_EQ(left, std::vector<std::string>{"Cancel"});
  EXPECT_EQ(composer->saveButton()->currentTitle(), "Save Draft");
  EXPECT_EQ(right, std::vector<std::string>{"Send"});

  // The user edits the body on screen: the body follows; a later body shows too.
  composer->bodyView()->typeText("!");
  // messageBody() reads the stored body and not the view, so the typed character must have come
  // through the text view's delegate.
  EXPECT_EQ(composer->messageBody(), "The plan editor\nworks well!");
  composer->setMessageBody("changed");
  EXPECT_EQ(composer->bodyView()->text(), "changed");

  const auto shot = Renderer::snapshot(*window, 1, true);
  ASSERT_TRUE(shot);
  // Scans the view's rectangle in window coordinates and stops at the first pixel that matches, so
  // it proves that something was drawn, not what. Edges are cut to whole numbers: 10.7 to 20.2
  // scans 10 up to 19.
  auto hasInk = [&](const View& view, auto&& isInk) {
    const Rect frame = view.convertRect(view.bounds(), window.get());
    for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); ++y) {
      for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); ++x) {
        if (isInk(shot->pixelAt(x, y))) return true;
      }
    }
    return false;
  };
  // All three channels must be low: (80, 80, 80) counts as ink, while the white background does
  // not.
  const auto dark = [](Rgba8 p) { return p.r < 90 && p.g < 90 && p.b < 90; };
  EXPECT_TRUE(hasInk(*composer->navigationBar()->titleLabel(), dark));
  EXPECT_TRUE(hasInk(*composer->bodyView(), dark));
  // The header labels are drawn in gray, which the dark test could miss, so a red channel below
  // 200 is enough against the white background.
  EXPECT_TRUE(hasInk(*composer->subjectLabel(), [](Rgba8 p) { return p.r < 200; }));
  EXPECT_TRUE(hasInk(*composer->recipientsLabel(), [](Rgba8 p) { return p.r < 200; }));
  // Looks for the button's blue tint: (20, 110, 240) passes, white fails on red and black fails on
  // blue.
  EXPECT_TRUE(hasInk(*composer->saveButton(), [](Rgba8 p) { return p.b > 200 && p.r < 80; }));
}

}  // namespace
}  // namespace platform::ui
