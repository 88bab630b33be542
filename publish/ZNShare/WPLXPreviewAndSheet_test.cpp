// The picture preview (its growth out of the picture's place and back, the status bar, the focus
// notification, touches) and the two-channel share sheet (its buttons and the notification of
// each click).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/WPLXPreview.h"
#include "publish/ZNShare/WPLXShareSheet.h"

namespace tidora {
namespace {

using platform::ui::Rect;

// Gives each test a key window, a virtual clock and a count of focus notifications. The preview
// under test is shared by the whole process, so the fixture resets the application's state before
// and after and takes the preview off the window at the end.
class PicturePreviewTest : public ::testing::Test {
 protected:
  PicturePreviewTest() {
    platform::ui::Application::shared().reset();
    window_->makeKeyAndVisible();
  }
  ~PicturePreviewTest() override {
    // Whatever a test left running ends, and the shared preview leaves the window.
    runFor(5);
    WPLXPreview::sharedInstance()->removeFromSuperview();
    platform::ui::Application::shared().reset();
  }

  // Animations move on only while the main loop runs, so the seconds given here choose the moment
  // of an animation that a test looks at.
  static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
  static bool statusBarHidden() { return platform::ui::Application::shared().isStatusBarHidden(); }

  // Declared first, so the clock is in place before the window and the observer are made and is
  // destroyed after them.
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  // The tests expect the full-screen frame to be 320 by 568, the same size as this window.
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
  // Sixteen equal pixels for a 4 by 4 image; the tests only compare which image is shown, not what
  // it looks like.
  std::shared_ptr<platform::ui::Image> picture_ =
      platform::ui::Image::withPixels(4, 4, std::vector<uint32_t>(16, 0xff2266aau));
  // Stands before focus_, whose observer increments it, so it is initialised before the observer
  // exists and outlives it.
  int focusNotices_ = 0;
  platform::ObserverToken focus_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(WPLXPreview::kTextViewGetFocusNotification), nullptr,
      [this](const platform::Notification& n) {
        EXPECT_EQ(n.object, nullptr);
        ++focusNotices_;
      });
};

TEST_F(PicturePreviewTest, ThePreviewCoversTheScreenAndZoomsItsImageView) {
  const auto& preview = WPLXPreview::sharedInstance();
  // Compares the addresses of the returned references, so both calls must yield the very same
  // stored pointer.
  EXPECT_EQ(&preview, &WPLXPreview::sharedInstance());
  EXPECT_TRUE(preview->isUserInteractionEnabled());
  EXPECT_TRUE(preview->autoresizesSubviews());
  EXPECT_EQ(preview->viewForZoomingInScrollView(*preview), preview->imageView());

  // An origin other than zero shows that the image view gets the frame as given, not only its
  // size.
  auto own = WPLXPreview::initWithFrame(Rect::make(10, 20, 100, 50));
  EXPECT_EQ(own->imageView()->frame(), Rect::make(10, 20, 100, 50));
  EXPECT_EQ(own->imageView()->contentMode(), platform::ui::ContentMode::ScaleToFill);
  EXPECT_EQ(own->delegate(), own);
  EXPECT_EQ(own->imageView()->superview(), own);
}

// Shown, it grows linearly out of the start rectangle to the whole screen and then hides the
// status bar; a touch shrinks it back (the status bar shows as that starts), after which it
// leaves the window and the focus goes back once. Touches during either animation do nothing.
TEST_F(PicturePreviewTest, ItGrowsFromThePicturesPlaceAndATouchShrinksItBack) {
  const Rect start = Rect::make(40, 100, 80, 60);
  WPLXPreview::showPreview(picture_, start);
  const auto& preview = WPLXPreview::sharedInstance();
  EXPECT_EQ(preview->superview(), window_);
  EXPECT_EQ(preview->imageView()->image(), picture_);
  EXPECT_EQ(WPLXPreview::startRect(), start);
  // presentationFrame tells what is on screen at this moment. The preview's own frame is already
  // set to the whole screen, but no time has run, so it still appears at `start`.
  EXPECT_EQ(platform::ui::presentationFrame(*preview), start);

  // Half of the 0.3 seconds: the width is midway between 80 and 320, which is 200, and the top
  // midway between 100 and 0, which is 50.
  runFor(0.15);
  const Rect halfway = platform::ui::presentationFrame(*preview);
  EXPECT_NEAR(halfway.width(), (80 + 320) / 2.0, 0.01) << "a linear curve";
  EXPECT_NEAR(halfway.minY(), 50, 0.01);
  EXPECT_FALSE(statusBarHidden());
  window_->tap({160, 300});  // no touches reach it while it grows

  // Brings the total to 0.35 seconds, just past the end of the growth, so the stop callback has
  // run.
  runFor(0.2);
  EXPECT_EQ(platform::ui::presentationFrame(*preview), Rect::make(0, 0, 320, 568));
  EXPECT_EQ(preview->imageView()->frame(), Rect::make(0, 0, 320, 568));
  EXPECT_TRUE(statusBarHidden());
  EXPECT_EQ(focusNotices_, 0);

  // The same tap that did nothing during the growth must now reach the preview, whose touchesEnded
  // starts the hide.
  ASSERT_TRUE(window_->tap({160, 300}));
  // A brief run is enough for the start callback, which shows the status bar, while the shrinking
  // has barely begun.
  runFor(0.01);
  EXPECT_FALSE(statusBarHidden()) << "shown as the hide starts";
  EXPECT_EQ(preview->superview(), window_);
  window_->tap({160, 300});  // nor while it shrinks
  runFor(0.35);
  EXPECT_EQ(preview->superview(), nullptr);
  // Leaving the window does not reset the frames: both stay as the hide set them.
  EXPECT_EQ(preview->frame(), start);
  EXPECT_EQ(preview->imageView()->frame(), Rect::make(0, 0, 80, 60));
  EXPECT_EQ(focusNotices_, 1);
  // Runs well past the end to show that no second notification comes late, for instance from the
  // tap made while it shrank.
  runFor(1);
  EXPECT_EQ(focusNotices_, 1);
}

// A hide that cuts the growth short leaves the status bar shown: the show did not end.
TEST_F(PicturePreviewTest, AHideDuringTheGrowthLeavesTheStatusBarShown) {
  WPLXPreview::showPreview(picture_, Rect::make(0, 200, 100, 100));
  // A third of the growth, so the hide interrupts a show that is still running.
  runFor(0.1);
  WPLXPreview::sharedInstance()->hidePreview();
  runFor(1);
  EXPECT_FALSE(statusBarHidden());
  EXPECT_EQ(WPLXPreview::sharedInstance()->superview(), nullptr);
  EXPECT_EQ(focusNotices_, 1);
}

// Hidden twice, or shown again while it shrinks: only the latest animation ends it.
TEST_F(PicturePreviewTest, OnlyTheLatestShowOrHideEndsThePreview) {
  const auto& preview = WPLXPreview::sharedInstance();
  WPLXPreview::showPreview(picture_, Rect::make(0, 200, 100, 100));
  runFor(0.5);
  preview->hidePreview();
  runFor(0.1);
  // The first hide is only 0.1 seconds in. Its stop belongs to an older generation and is dropped,
  // so the second alone removes the preview and posts.
  preview->hidePreview();
  runFor(1);
  EXPECT_EQ(preview->superview(), nullptr);
  EXPECT_EQ(focusNotices_, 1) << "the focus goes back once";

  WPLXPreview::showPreview(picture_, Rect::make(0, 200, 100, 100));
  runFor(0.5);
  preview->hidePreview();
  runFor(0.1);
  // Overtakes a running hide, whose stop would otherwise take the preview off the window again.
  WPLXPreview::showPreview(picture_, Rect::make(20, 20, 50, 50));
  runFor(1);
  EXPECT_EQ(preview->superview(), window_) << "shown again, it stays";
  // The interrupted hide had shown the status bar as it started; the end of the new show hides it
  // again.
  EXPECT_TRUE(statusBarHidden());
  EXPECT_EQ(focusNotices_, 1);
}

TEST_F(PicturePreviewTest, WithoutAKeyWindowThePreviewStillEndsItsHide) {
  // Gives up the fixture's reference to the window, so showPreview finds no key window and skips
  // addSubview.
  window_.reset();
  WPLXPreview::showPreview(nullptr, Rect::make(10, 10, 10, 10));
  EXPECT_EQ(WPLXPreview::sharedInstance()->superview(), nullptr);
  EXPECT_EQ(WPLXPreview::sharedInstance()->imageView()->image(), nullptr);
  runFor(0.5);
  WPLXPreview::sharedInstance()->hidePreview();
  runFor(0.5);
  // The hide's stop callback runs for a preview that is in no window too, so the text box still
  // gets its focus back.
  EXPECT_EQ(focusNotices_, 1);
}

// Records each click the shared sheet posts. The sheet outlives the tests, so the destructor
// closes it if it is still up and clears its target, leaving nothing for the next test to inherit.
class TwoChannelSheetTest : public ::testing::Test {
 protected:
  TwoChannelSheetTest() { window_->makeKeyAndVisible(); }
  ~TwoChannelSheetTest() override {
    const auto& sheet = WPLXShareSheet::sharedInstance();
    if (sheet->isVisible()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    sheet->setNotifyTarget(nullptr);
  }

  // One notification as heard: the object is kept as a bare address for comparison, and the index
  // is empty if the userInfo holds no integer for it.
  struct Click {
    const void* object;
    std::optional<int64_t> index;
    std::shared_ptr<WPLXShareSheet> sheet;
  };

  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
  // Declared before token_, so the vector exists before the observer that fills it and is
  // destroyed after it.
  std::vector<Click> clicks_;
  platform::ObserverToken token_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(WPLXShareSheet::kNotification), nullptr, [this](const platform::Notification& n) {
        clicks_.push_back({n.object, n.userInfo[WPLXShareSheet::kButtonIndexKey].asInteger(),
                           WPLXShareSheet::sheetIn(n.userInfo)});
      });
};

TEST_F(TwoChannelSheetTest, TheSheetOffersTheTwoMicroblogsAndIsItsOwnDelegate) {
  const auto& sheet = WPLXShareSheet::sharedInstance();
  EXPECT_EQ(&sheet, &WPLXShareSheet::sharedInstance());
  EXPECT_EQ(sheet->title(), "分享给好友");
  EXPECT_EQ(sheet->content().buttons, (std::vector<std::string>{"丽拉微博", "鹏农微博", "取消"}));
  // Cancel comes last, after the two channels at 0 and 1.
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  EXPECT_EQ(sheet->delegate(), sheet);
}

// Each button, cancel included, posts its index and the sheet with the notify target as object.
TEST_F(TwoChannelSheetTest, EachClickIsPostedWithItsIndexTheSheetAndTheTarget) {
  const auto& sheet = WPLXShareSheet::sharedInstance();
  // A shared int will do as target, since only its address appears in the notification.
  auto target = std::make_shared<int>(7);
  for (int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    clicks_.clear();
    // The middle round clears the target and the last sets it again, so the posted object must
    // follow the current target, null included.
    sheet->setNotifyTarget(index == 1 ? nullptr : target);
    sheet->showInView(window_);
    ASSERT_TRUE(sheet->answer(index));
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].object, index == 1 ? nullptr : target.get());
    EXPECT_EQ(clicks_[0].index, index);
    EXPECT_EQ(clicks_[0].sheet, sheet);
    EXPECT_FALSE(sheet->isVisible());
    // A second answer to a closed sheet is refused and must not post another click.
    EXPECT_FALSE(sheet->answer(index)) << "answered once";
    EXPECT_EQ(clicks_.size(), 1u);
  }
  EXPECT_EQ(sheet->notifyTarget(), target) << "kept by the sheet";
}

TEST_F(TwoChannelSheetTest, OnlyTheSheetsOwnIdentityNamesIt) {
  // In turn: no dictionary at all, a text instead of an integer, an address of zero, and a button
  // index without a sheet.
  const platform::Value infos[] = {
      platform::Value(),
      platform::Value::Dictionary{{std::string(WPLXShareSheet::kActionSheetKey), "sheet"}},
      platform::Value::Dictionary{{std::string(WPLXShareSheet::kActionSheetKey), int64_t{0}}},
      platform::Value::Dictionary{{std::string(WPLXShareSheet::kButtonIndexKey), int64_t{1}}},
  };
  for (const auto& info : infos) EXPECT_EQ(WPLXShareSheet::sheetIn(info), nullptr);
}

}  // namespace
}  // namespace tidora
