// The compose dialog: the count and what it does to the send button, the layout for each
// orientation, keyboard and device, the picture's fit, sending (an empty text, a picture taken
// off), the order of the delegate's messages while it comes and goes, and the device's turns.
#include "publish/ZNShare/SDK/LirraMicroblog/LMSendView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDKReportTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::Color;
using platform::ui::DeviceOrientation;
using platform::ui::InterfaceOrientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

constexpr char kComposeKey[] = "3857201946";
constexpr char kComposeSecret[] = "5bef27c9beb72e174196bcb80a91409c";
// The service name carries the same digits as the key above, and the login SetUp stores under it
// is the one a dialog made with that key sends with. Change one and the other must follow.
constexpr char kComposeService[] = "LM_3857201946_MicroblogServiceName";

// Repeats by piece, not by byte: 140 times a Chinese character is 420 bytes of UTF-8 yet counts as
// 140. A count of zero or less gives an empty text.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The text view stands at its layout box's top left, as wide; its height is the box's, cut to end
// above the counter in whole lines (TheTextEndsAboveTheCounterInWholeLines checks those).
void expectTextIn(const Rect& frame, const Rect& box) {
  EXPECT_EQ(frame.origin, box.origin);
  EXPECT_EQ(frame.size.width, box.size.width);
  EXPECT_LE(frame.size.height, box.size.height);
  // The height above is only bounded from above, which a collapsed view would also meet. This
  // lower bound makes sure that something is left beyond the inset.
  EXPECT_GT(frame.size.height, platform::ui::TextView::kTextInset);
}

// A plain picture of `width` x `height` pixels.
std::shared_ptr<platform::ui::Image> composePicture(int width, int height) {
  // The cast comes before the multiplication, so the pixel count is worked out in size_t and not
  // in int. One colour throughout lets a test compare two places inside the picture with each
  // other.
  return platform::ui::Image::withPixels(
      width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF3366CCu));
}

// Compares with a tolerance because the sine and cosine of multiples of pi are not exact in
// floating point. A half turn by -pi and one by pi give the same matrix within it, so this cannot
// tell their directions apart.
void expectTurn(const AffineTransform& transform, double radians) {
  const AffineTransform expected = AffineTransform::rotation(radians);
  EXPECT_NEAR(transform.a, expected.a, 1e-9);
  EXPECT_NEAR(transform.b, expected.b, 1e-9);
  EXPECT_NEAR(transform.c, expected.c, 1e-9);
  EXPECT_NEAR(transform.d, expected.d, 1e-9);
}

// A screen that turns every way, so the status bar follows the device.
class ComposeTurningController : public platform::ui::ViewController {
 public:
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
};

// Writes down the dialog's messages.
class ComposeRecorder : public LMSendViewDelegate {
 public:
  void sendViewWillAppear(LMSendView&) override { heard.push_back("willAppear"); }
  void sendViewDidAppear(LMSendView&) override { heard.push_back("didAppear"); }
  void sendViewWillDisappear(LMSendView&) override { heard.push_back("willDisappear"); }
  void sendViewDidDisappear(LMSendView&) override { heard.push_back("didDisappear"); }
  void sendViewDidFinishSending(LMSendView&) override { heard.push_back("finished"); }
  void sendViewDidFailWithError(LMSendView&, const platform::Error&) override {
    heard.push_back("failed");
  }
  // Messages in order of arrival, so that comparing the whole vector checks order, absence and
  // repetition at once. The two authorization messages keep their empty defaults and leave no
  // trace here.
  std::vector<std::string> heard;
};

// Gives each test a key window, a fake server behind the engine's host role, a stored login and a
// virtual clock. A test sets device and orientation first, then calls makeView, and shows the
// dialog itself, because several tests need it before it is shown. The device profile, the host
// override and the application state are shared by the whole process, so TearDown has to put them
// back.
class LMSendViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    // Both post paths answer with the same small JSON, so a post with a picture and one without
    // both succeed. The tests tell the two apart by the path that was requested.
    for (const char* path : {"/3/posts/update.json", "/3/posts/upload.json"}) {
      server_.route("POST", path, [](const platform::FakeRequest&) {
        platform::FakeResponse reply = platform::FakeResponse::text(R"({"id":7})");
        reply.contentType = "application/json";
        return reply;
      });
    }
    platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole), server_.baseUrl());
    // A login an hour old, good for another hour.
    auto keychain = platform::Keychain::shared();
    const auto put = [&](const char* account, const std::string& text) {
      keychain->set(kComposeService, account, platform::Data(text.begin(), text.end()));
    };
    // The expiry only makes sense against clock_, which starts at 1800000000: the value lies 3600
    // seconds after it. Moving the clock's start means moving this too.
    put("MicroblogUserID", "1234567890");
    put("MicroblogAccessToken", "2.00compose");
    put("MicroblogExpireTime", "1800003600.000000");
    // The reset has to come before makeKeyAndVisible. It drops the application's windows, so in
    // the other order show() would find no window and do nothing.
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    window_->setBackgroundColor(Color::white());
    window_->makeKeyAndVisible();
    ASSERT_TRUE(window_->setRootViewController(std::make_shared<ComposeTurningController>()));
  }
  void TearDown() override {
    // Some tests make no dialog and others have hidden it already, so both are checked. Hiding
    // without animation removes the observers and the window's hold on the dialog at once.
    if (view_ && view_->superview()) view_->hide(false);
    platform::ui::endEditing(*window_, true);
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) {
      // The index -1 stands for no button, so the alert goes away without any choice being made.
      alert->dismissWithClickedButtonIndex(-1, false);
    }
    // Lets queued work finish while the dialog, the window and the fake server still exist.
    // Otherwise a late callback could run in the middle of the next test. The limit keeps a queue
    // that refills itself from hanging the run.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    view_.reset();
    window_.reset();
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::HostRoles::shared().clearOverride(LMEngine::kHostRole);
  }

  // Replaces the previous dialog, but one still on the window stays alive and keeps following the
  // keyboard, so hide it first. The dialog holds its delegate weakly, which is why recorder_ must
  // own it. It is set after creation, so only later messages are recorded.
  void makeView(const std::string& text, std::shared_ptr<platform::ui::Image> picture = nullptr) {
    view_ = LMSendView::create(kComposeKey, kComposeSecret, text, std::move(picture));
    view_->setDelegate(recorder_);
  }
  void useTablet(bool tablet) {
    // Starts from the saved profile and not the current one, so calls do not build on each other.
    // Any other change made to the profile before, such as the screen height, is lost.
    platform::DeviceProfile profile = savedProfile_;
    profile.tablet = tablet;
    platform::DeviceProfile::setCurrent(profile);
  }

  // Read while the fixture is built, before a test can change the profile. Members are built in
  // this order and destroyed in reverse, so the sandbox, clock and log outlast the server, window
  // and dialog.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  platform::testing::CapturedSystemLog log_;
  platform::FakeServer server_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
  std::shared_ptr<ComposeRecorder> recorder_ = std::make_shared<ComposeRecorder>();
  std::shared_ptr<LMSendView> view_;
  platform::ui::AppDriver driver_;
};

// --- Counting -----------------------------------------------------------------------------------

TEST_F(LMSendViewTest, TheCounterShowsWhatIsLeftOf140AndRefusesSendingBelowZero) {
  const std::string han = "中";
  const std::string emoji = "\xF0\x9F\x98\x80";  // outside the BMP: two UTF-16 units
  // In each row the counter is 140 minus the length, and over begins at -1, not at 0. For 139
  // characters and 3 letters the sum is 139 + 1.5 = 140.5, rounded up to 141, which leaves -1.
  const struct {
    const char* name;
    std::string text;
    int64_t length;
    std::string counter;
    bool over;
  } cases[] = {
      {"empty", "", 0, "140", false},
      {"140 Chinese characters", repeated(han, 140), 140, "0", false},
      {"141 Chinese characters", repeated(han, 141), 141, "-1", true},
      {"280 Latin letters", repeated("a", 280), 140, "0", false},
      {"281 Latin letters (140.5 up)", repeated("a", 281), 141, "-1", true},
      {"one letter counts a half, rounded up", "a", 1, "139", false},
      {"a character and a letter", han + "a", 2, "138", false},
      {"two letters and a character", "ab" + han, 2, "138", false},
      {"an accented letter: two UTF-8 bytes, a half", "\xC3\xA9\xC3\xA9", 1, "139", false},
      {"an emoji: two halves", emoji, 1, "139", false},
      {"two emoji and a letter", emoji + emoji + "a", 3, "137", false},
      {"a line break and a space count as letters", "\n ", 1, "139", false},
      {"139 characters and 3 letters", repeated(han, 139) + "abc", 141, "-1", true},
      // A pasted text far past the limit: more figures than the box holds at any size.
      {"40000 letters", repeated("a", 40000), 20000, "-19860", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rounding applies to the sum, not to each unit. Two letters and a character give 0.5 +
    // 0.5 + 1 = 2, where rounding each letter would give 3. Two emoji and a letter give 1 + 1 +
    // 0.5 = 2.5, so 3.
    EXPECT_EQ(LMSendView::textLength(c.text), c.length);
    makeView(c.text);
    // The dialog has not been shown here, so this also checks that creating it already counts the
    // text and sets the counter, its colour and the send button.
    EXPECT_EQ(view_->wordCountLabel().text(), c.counter);
    // The figure shows whole, three digits in the 30-point box, more in a box grown to the left
    // that covers neither the text nor the clear-text button.
    EXPECT_FALSE(
        platform::ui::layoutText(c.counter, view_->wordCountLabel().textOptions()).truncated);
    const Rect counter = view_->wordCountLabel().frame();
    // The right edge is pinned to the clear-text button, at 240 in portrait, so a long figure such
    // as -19860 can only widen the box to the left. The frames are compared as they stand, which
    // works only while the three views share one parent.
    EXPECT_DOUBLE_EQ(counter.maxX(), view_->clearTextButton().frame().minX());
    EXPECT_FALSE(counter.intersects(view_->contentTextView().frame()));
    EXPECT_FALSE(counter.intersects(view_->clearTextButton().frame()));
    EXPECT_EQ(view_->wordCountLabel().textColor(), c.over ? Color::redColor() : Color::darkGray());
    // The limit itself is still allowed: a text of exactly 140 shows 0 in dark gray and can be
    // sent.
    EXPECT_EQ(view_->sendButton().isEnabled(), !c.over);
    EXPECT_EQ(view_->sendButton().titleColorForState(platform::ui::kControlStateNormal),
              c.over ? Color::gray() : Color::white());
    // The stored text must match even for the 40000 letters: going over the limit disables sending
    // but shortens nothing.
    EXPECT_EQ(view_->contentText(), c.text);
  }
}

TEST_F(LMSendViewTest, TypingRecountsWithoutCuttingAndClearingStartsAgain) {
  makeView(repeated("中", 139));
  view_->show(false);
  // Each typed character is let in and counted; nothing stops at 140.
  EXPECT_EQ(view_->contentTextView().typeText("中中a"), 3u);
  EXPECT_EQ(view_->contentTextView().text(), repeated("中", 141) + "a");
  EXPECT_EQ(view_->contentText(), view_->contentTextView().text());
  EXPECT_EQ(view_->wordCountLabel().text(), "-2");
  EXPECT_FALSE(view_->sendButton().isEnabled());
  // The first deletion takes the letter and leaves 141, still one over. The second takes a Chinese
  // character and leaves 140, and there the button must come back without any other action.
  ASSERT_TRUE(view_->contentTextView().deleteBackward());
  ASSERT_TRUE(view_->contentTextView().deleteBackward());
  EXPECT_EQ(view_->wordCountLabel().text(), "0");
  EXPECT_TRUE(view_->sendButton().isEnabled());

  // The button is driven by its touch event and not by calling the handler, so the wiring between
  // the two is tested as well.
  view_->clearTextButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(view_->contentTextView().text(), "");
  EXPECT_EQ(view_->contentText(), "");
  EXPECT_EQ(view_->wordCountLabel().text(), "140");
  EXPECT_TRUE(view_->sendButton().isEnabled());
}

// --- Layout -------------------------------------------------------------------------------------

TEST_F(LMSendViewTest, TheDialogIsLaidOutForTheOrientationAndTheKeyboardOnAPhoneOnly) {
  const double pi = std::numbers::pi;
  // Frames are relative to the parent view. The title and the picture are given by their centres:
  // the title keeps one size in all layouts, while the picture's size depends on the image and is
  // read from the view.
  struct Layout {
    Size dialog;
    Rect panel;
    Rect send;
    Point title;
    Rect text;
    Point picture;
    Rect counter;
    Rect clear;
  };
  // The text box runs from 60 to 210 but the counter starts at 190, so the two overlap in the
  // table. The text view is therefore cut shorter than its box, and expectTextIn takes the height
  // only as an upper bound.
  const Layout portrait{{320, 480},         {16, 63, 288, 335}, {225, 13, 48, 30},
                        {144, 27},          {13, 60, 262, 150}, {144, 260},
                        {210, 190, 30, 30}, {240, 191, 30, 30}};
  // The cases show a picture: with the keyboard up the text gives it room.
  Layout raised = portrait;
  // The whole panel goes up by 51 points, from 63 to 12, and what it holds goes along. Inside it,
  // the text box ends at 140 so that the picture, at most 120 x 80 around (73, 196), fits below
  // from 156 to 236, left of the counter.
  raised.panel = {16, 12, 288, 335};
  raised.text = {13, 60, 262, 80};
  raised.picture = {73, 196};
  raised.counter = {210, 206, 30, 30};
  raised.clear = {240, 207, 30, 30};
  const Layout landscape{{480, 320},         {16, 10, 448, 280}, {385, 13, 48, 30},
                         {224, 27},          {13, 50, 422, 110}, {224, 215},
                         {314, 160, 30, 30}, {344, 161, 30, 30}};
  Layout landscapeKeyboard = landscape;
  // In landscape the panel stays where it is and its contents are packed into the upper part. The
  // text narrows to end at 235, and the picture stands beside it, from 245 to 365 at its widest.
  landscapeKeyboard.text = {13, 50, 222, 60};
  landscapeKeyboard.picture = {305, 90};
  landscapeKeyboard.counter = {175, 100, 30, 30};
  landscapeKeyboard.clear = {205, 101, 30, 30};
  const struct {
    const char* name;
    bool tablet;
    InterfaceOrientation orientation;
    bool keyboard;
    // Refers to the layouts above, so they must stay declared before this table and outlive it.
    // The tablet rows have the keyboard up and still name the plain layouts.
    const Layout& layout;
    double turn;
  } cases[] = {
      {"portrait", false, InterfaceOrientation::Portrait, false, portrait, 0},
      {"upside down", false, InterfaceOrientation::PortraitUpsideDown, false, portrait, -pi},
      {"portrait, keyboard", false, InterfaceOrientation::Portrait, true, raised, 0},
      {"landscape left", false, InterfaceOrientation::LandscapeLeft, false, landscape, -pi / 2},
      {"landscape right", false, InterfaceOrientation::LandscapeRight, false, landscape, pi / 2},
      {"landscape left, keyboard", false, InterfaceOrientation::LandscapeLeft, true,
       landscapeKeyboard, -pi / 2},
      {"landscape right, keyboard", false, InterfaceOrientation::LandscapeRight, true,
       landscapeKeyboard, pi / 2},
      {"tablet portrait, keyboard", true, InterfaceOrientation::Portrait, true, portrait, 0},
      {"tablet landscape, keyboard", true, InterfaceOrientation::LandscapeLeft, true, landscape,
       -pi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useTablet(c.tablet);
    // Set before show(), which lays the dialog out for whatever orientation the status bar has at
    // that moment.
    Application::shared().setStatusBarOrientation(c.orientation);
    // The picture is 300 x 150, scaled by 120 / 300 = 0.4 to 120 x 60.
    makeView("hello", composePicture(300, 150));
    view_->show(false);
    if (c.keyboard) {
      // The keyboard may only come up after show(): the dialog starts following it there and would
      // miss an earlier notification.
      ASSERT_TRUE(view_->contentTextView().becomeFirstResponder());
    }
    // The mark is set on a tablet too. What differs there is that the layout ignores it.
    EXPECT_EQ(view_->isKeyboardShowing(), c.keyboard);
    // A phone moves the controls over 0.3 s; a tablet moves nothing.
    const auto move = view_->contentTextView().layer().animationForKey("position");
    const auto raise = view_->panelView().layer().animationForKey("position");
    const auto& moved = platform::ui::isPortrait(c.orientation) ? raise : move;
    if (c.keyboard && !c.tablet) {
      ASSERT_TRUE(moved);
      EXPECT_DOUBLE_EQ(moved->duration(), 0.3);
    } else {
      EXPECT_FALSE(move);
      EXPECT_FALSE(raise);
    }
    RunLoop::main().runFor(1);

    const Layout& l = c.layout;
    EXPECT_EQ(view_->superview(), window_);
    // The bounds are compared and not the frame, because the frame of a turned view is the upright
    // box around it. The centre does not depend on the turn, so one point serves all rows: 20 +
    // 548 / 2 = 294.
    EXPECT_EQ(view_->bounds(), (Rect{{0, 0}, l.dialog}));
    // Centred in the application frame (0, 20, 320, 548), turned for the status bar.
    EXPECT_EQ(view_->center(), (Point{160, 294}));
    expectTurn(view_->transform(), c.turn);
    EXPECT_EQ(view_->previousOrientation(), c.orientation);
    EXPECT_EQ(view_->panelView().frame(), l.panel);
    EXPECT_EQ(view_->panelImageView().frame(), (Rect{{0, 0}, l.panel.size}));
    EXPECT_EQ(view_->closeButton().frame(), (Rect{15, 13, 48, 30}));
    EXPECT_EQ(view_->sendButton().frame(), l.send);
    EXPECT_EQ(view_->titleLabel().center(), l.title);
    EXPECT_EQ(view_->titleLabel().bounds().size, (Size{140, 30}));
    expectTextIn(view_->contentTextView().frame(), l.text);
    EXPECT_EQ(view_->contentImageView().center(), l.picture);
    const Rect picture = view_->contentImageView().frame();
    EXPECT_EQ(view_->clearImageButton().center(),
              (Point{picture.origin.x + picture.size.width, picture.origin.y}));
    EXPECT_EQ(view_->wordCountLabel().frame(), l.counter);
    EXPECT_EQ(view_->clearTextButton().frame(), l.clear);
    const bool land = !platform::ui::isPortrait(c.orientation);
    const auto panelImage = view_->panelImageView().image();
    ASSERT_TRUE(panelImage);
    // The image is exactly as large as the panel in either layout, so at these sizes it is drawn
    // without being stretched.
    EXPECT_EQ(panelImage->size(), l.panel.size);
    // The portrait panel keeps corners of 18 points when stretched.
    EXPECT_EQ(panelImage->leftCapWidth(), land ? 0 : 18);
    EXPECT_EQ(panelImage->topCapHeight(), land ? 0 : 18);

    // Taken off while the keyboard is up, the picture leaves the text its room.
    if (c.keyboard && !c.tablet) {
      view_->clearImageButton().sendActionsForControlEvents(
          platform::ui::kControlEventTouchUpInside);
      // With the picture gone, the landscape text is 422 wide again instead of 222 but stays 60
      // high, and the counter moves right to 314 while keeping its height at 100. In portrait the
      // text and counter return to their plain places although the panel is still raised.
      expectTextIn(view_->contentTextView().frame(),
                   land ? Rect::make(13, 50, 422, 60) : portrait.text);
      EXPECT_EQ(view_->wordCountLabel().frame(),
                land ? Rect::make(314, 100, 30, 30) : portrait.counter);
    }

    // The keyboard going away puts everything back.
    if (c.keyboard) {
      ASSERT_TRUE(view_->contentTextView().resignFirstResponder());
      EXPECT_FALSE(view_->isKeyboardShowing());
      RunLoop::main().runFor(1);
      EXPECT_EQ(view_->panelView().frame(), land ? landscape.panel : portrait.panel);
      // The phone rows have lost their picture by now and the tablet rows still have theirs. Both
      // expect the same boxes, since a picture changes the layout only while the keyboard layout
      // applies.
      expectTextIn(view_->contentTextView().frame(), land ? landscape.text : portrait.text);
      EXPECT_EQ(view_->wordCountLabel().frame(), land ? landscape.counter : portrait.counter);
    }
    // Takes the dialog off before the next row makes another. The window would otherwise keep this
    // one alive, and it would go on reacting to the keyboard.
    view_->hide(false);
  }
}

// A long text, Chinese or Latin, stays clear of the counter and the clear-text button, and the
// text view shows only whole lines: the first line it cannot show whole does not start inside it.
TEST_F(LMSendViewTest, TheTextEndsAboveTheCounterInWholeLines) {
  const struct {
    const char* name;
    InterfaceOrientation orientation;
    bool keyboard;
    bool picture;
  } layouts[] = {
      {"portrait", InterfaceOrientation::Portrait, false, false},
      {"portrait, keyboard", InterfaceOrientation::Portrait, true, false},
      {"portrait, keyboard, picture", InterfaceOrientation::Portrait, true, true},
      {"landscape", InterfaceOrientation::LandscapeRight, false, false},
      {"landscape, keyboard", InterfaceOrientation::LandscapeRight, true, false},
      {"landscape, keyboard, picture", InterfaceOrientation::LandscapeRight, true, true},
  };
  // Three kinds of text because Chinese and Latin lines differ in height, and each must end on a
  // whole line. They have to stay longer than the largest box, or the check for truncation below
  // fails.
  const std::string texts[] = {repeated("中文", 75), repeated("word ", 60),
                               repeated("中文 and words ", 30)};
  for (const auto& layout : layouts) {
    for (const std::string& text : texts) {
      // The trace shows the first 12 bytes, which for the Chinese text are four whole characters
      // of 3 bytes. A length that splits a character would put broken UTF-8 in the message.
      SCOPED_TRACE(std::string(layout.name) + ": " + text.substr(0, 12));
      Application::shared().setStatusBarOrientation(layout.orientation);
      makeView(text, layout.picture ? composePicture(120, 80) : nullptr);
      view_->show(false);
      if (layout.keyboard) {
        ASSERT_TRUE(view_->contentTextView().becomeFirstResponder());
      }
      RunLoop::main().runFor(1);
      const Rect box = view_->contentTextView().frame();
      EXPECT_FALSE(box.intersects(view_->wordCountLabel().frame()));
      EXPECT_FALSE(box.intersects(view_->clearTextButton().frame()));
      const double inset = platform::ui::TextView::kTextInset;
      platform::ui::TextOptions options;
      options.font = view_->contentTextView().font();
      // Repeats the text view's own measure: an inset on both sides, but only the top one in
      // height, since text can show right down to the view's bottom edge.
      options.width = box.width() - 2 * inset;
      options.height = box.height() - inset;
      const platform::ui::TextBox shown = platform::ui::layoutText(text, options);
      ASSERT_TRUE(shown.truncated) << "the text is longer than the box";
      // Latin lines stand a little closer than Chinese ones: up to a point of the next line's
      // leading, which holds no ink, may show.
      EXPECT_GE(inset + shown.size.height, box.height() - 1) << "a line shows cut";
      platform::ui::endEditing(*window_, true);
      view_->hide(false);
      RunLoop::main().runFor(1);
    }
  }
}

// On a phone the keyboard comes up along the interface's bottom edge: on either screen, whichever
// way the device is held, what the user reads and taps stays on the screen and clear of it, and
// of each other.
TEST_F(LMSendViewTest, TheKeyboardLeavesTheTitleButtonsTextCounterAndPictureFree) {
  for (const auto& [height, orientation] :
       {std::pair{480.0, InterfaceOrientation::Portrait},
        std::pair{480.0, InterfaceOrientation::LandscapeLeft},
        std::pair{568.0, InterfaceOrientation::Portrait},
        std::pair{568.0, InterfaceOrientation::PortraitUpsideDown},
        std::pair{568.0, InterfaceOrientation::LandscapeLeft},
        std::pair{568.0, InterfaceOrientation::LandscapeRight}}) {
    SCOPED_TRACE(::testing::Message()
                 << height << " points, orientation " << static_cast<int>(orientation));
    // The profile is changed before the screen's bounds are read and before the dialog is made, so
    // that both are worked out for this height.
    platform::DeviceProfile profile = savedProfile_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
    const Rect screen = platform::ui::Screen::main().bounds();
    Application::shared().setStatusBarOrientation(orientation);
    // The largest picture the box takes.
    makeView("hello", composePicture(120, 80));
    view_->show(false);
    ASSERT_TRUE(view_->contentTextView().becomeFirstResponder());
    RunLoop::main().runFor(1);
    const std::optional<Rect> keyboard = platform::ui::shownKeyboardFrame();
    ASSERT_TRUE(keyboard);
    const struct {
      const char* name;
      // Holds references to the dialog's own views, valid while view_ stays the same. The picture
      // loop below relies on this when it tells the parts apart by address.
      const platform::ui::View& view;
    } parts[] = {
        {"title", view_->titleLabel()},         {"close", view_->closeButton()},
        {"send", view_->sendButton()},          {"text", view_->contentTextView()},
        {"counter", view_->wordCountLabel()},   {"clear text", view_->clearTextButton()},
        {"picture", view_->contentImageView()}, {"remove picture", view_->clearImageButton()},
    };
    // Edges that touch, or overlap only by rounding, do not count. Two rectangles collide only
    // when their overlap has both a width and a height above this.
    const auto area = [](double size) { return size > 1e-6; };
    for (const auto& part : parts) {
      SCOPED_TRACE(part.name);
      // Converting out of the view takes in the dialog's turn and the panel's place, so a part in
      // landscape can be compared with the upright screen and the keyboard's frame.
      const Rect onScreen = part.view.convertRect(part.view.bounds(), nullptr);
      EXPECT_TRUE(screen.insetBy(-1e-6, -1e-6).contains(onScreen));  // a turn's rounding aside
      const Rect covered = onScreen.intersection(*keyboard);
      EXPECT_FALSE(area(covered.width()) && area(covered.height()));
    }
    // The picture and its remove button lie over nothing else the user reads or taps.
    for (const platform::ui::View* picturePart :
         {static_cast<const platform::ui::View*>(&view_->contentImageView()),
          static_cast<const platform::ui::View*>(&view_->clearImageButton())}) {
      const Rect onScreen = picturePart->convertRect(picturePart->bounds(), nullptr);
      for (const auto& part : parts) {
        // The remove button is centred on the picture's corner, so those two overlap on purpose
        // and are not checked against each other.
        if (&part.view == &view_->contentImageView() || &part.view == &view_->clearImageButton()) {
          continue;
        }
        SCOPED_TRACE(part.name);
        const Rect both = onScreen.intersection(part.view.convertRect(part.view.bounds(), nullptr));
        EXPECT_FALSE(area(both.width()) && area(both.height()));
      }
    }
    platform::ui::endEditing(*window_, true);
    view_->hide(false);
    RunLoop::main().runFor(1);
  }
}

TEST_F(LMSendViewTest, TheDialogTurnsWithTheDeviceWhileShownAndKeepsTheKeyboardLayout) {
  makeView("turn", composePicture(40, 40));
  view_->show(false);
  ASSERT_TRUE(view_->contentTextView().becomeFirstResponder());
  RunLoop::main().runFor(1);
  const struct {
    // Device and interface name the landscape sides the other way round: a device turned
    // LandscapeLeft gives the interface LandscapeRight, and so a turn of +pi/2.
    DeviceOrientation device;
    Size size;
    double turn;
    // All four are the boxes for a keyboard with a picture, so a turn that fell back to the plain
    // layout would fail on the width or the height.
    Rect text;
  } turns[] = {
      {DeviceOrientation::LandscapeLeft, {480, 320}, std::numbers::pi / 2, {13, 50, 222, 60}},
      {DeviceOrientation::PortraitUpsideDown, {320, 480}, -std::numbers::pi, {13, 60, 262, 80}},
      {DeviceOrientation::LandscapeRight, {480, 320}, -std::numbers::pi / 2, {13, 50, 222, 60}},
      {DeviceOrientation::Portrait, {320, 480}, 0, {13, 60, 262, 80}},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.device));
    ASSERT_TRUE(driver_.rotate(t.device));
    // The new layout is animated over the status bar's turn.
    const auto turning = view_->layer().animationForKey("transform");
    ASSERT_TRUE(turning);
    EXPECT_DOUBLE_EQ(turning->duration(),
                     Application::shared().statusBarOrientationAnimationDuration());
    RunLoop::main().runFor(1);
    EXPECT_EQ(view_->bounds().size, t.size);
    expectTurn(view_->transform(), t.turn);
    expectTextIn(view_->contentTextView().frame(), t.text);
    EXPECT_EQ(view_->previousOrientation(), Application::shared().statusBarOrientation());
  }
  // Hidden, it follows nothing.
  platform::ui::endEditing(*window_, true);
  view_->hide(false);
  ASSERT_TRUE(driver_.rotate(DeviceOrientation::LandscapeLeft));
  // The loop ended in portrait, so a dialog still listening would now be 480 x 320.
  EXPECT_EQ(view_->bounds().size, (Size{320, 480}));
}

TEST_F(LMSendViewTest, AnyPictureFitsTheBoxWithItsBorderShadowAndRemoveButton) {
  // The smaller of 120 / width and 80 / height scales both sides. For 240 x 80 these are 0.5 and
  // 1, giving 120 x 40; for 100 x 90 they are 1.2 and 0.889, giving about 88.9 x 80. There is no
  // smallest size, so a sliver stays a sliver.
  const struct {
    int width, height;
    Size shown;
  } cases[] = {
      {240, 80, {120, 40}},              // wide: the box's width
      {120, 80, {120, 80}},              // the box's own shape
      {100, 400, {20, 80}},              // tall: the box's height
      {80, 80, {80, 80}},                // square: the box's height
      {10, 10, {80, 80}},                // small pictures grow
      {100, 90, {80.0 * 100 / 90, 80}},  // a little wider than high is still held to 80 high
      {2000, 1, {120, 0.06}},            // a sliver
      {1, 2000, {0.04, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    makeView("p", composePicture(c.width, c.height));
    const Size shown = view_->contentImageView().bounds().size;
    EXPECT_NEAR(shown.width, c.shown.width, 1e-9);
    EXPECT_NEAR(shown.height, c.shown.height, 1e-9);
    EXPECT_LE(shown.width, 120);
    EXPECT_LE(shown.height, 80);
    // The centre is the same for any size, so a picture grows or shrinks around it and the remove
    // button follows the corner.
    EXPECT_EQ(view_->contentImageView().center(), (Point{144, 260}));
    const Rect picture = view_->contentImageView().frame();
    EXPECT_EQ(view_->clearImageButton().center(),
              (Point{picture.origin.x + picture.size.width, picture.origin.y}));
    EXPECT_EQ(view_->clearImageButton().bounds().size, (Size{30, 30}));
  }
  // Belongs to the dialog left over from the loop's last row. The next makeView releases that
  // dialog, so this reference must not be used after it.
  const platform::ui::Layer& layer = view_->contentImageView().layer();
  EXPECT_EQ(layer.borderWidth(), 5);
  EXPECT_EQ(layer.borderColor(), Color::white());
  EXPECT_EQ(layer.shadowColor(), Color::black());
  EXPECT_EQ(layer.shadowOffset(), (Size{0, 0}));
  EXPECT_EQ(layer.shadowOpacity(), 0.5);
  EXPECT_EQ(layer.shadowRadius(), 3);

  makeView("no picture");
  EXPECT_TRUE(view_->contentImageView().isHidden());
  EXPECT_TRUE(view_->clearImageButton().isHidden());
  EXPECT_FALSE(view_->contentImage());
}

TEST_F(LMSendViewTest, TheShownDialogDimsWhatIsBehindAndThePictureCastsAShadow) {
  makeView("shadow", composePicture(60, 40));
  view_->show(false);
  const auto shot = platform::ui::Renderer::snapshot(*window_, 1, true);
  ASSERT_TRUE(shot);
  // Black at 0.6 over the white window, around the panel.
  EXPECT_NEAR(shot->pixelAt(5, 100).r, 0.4 * 255, 2);
  // The picture: 120 x 80 centred at (144, 260) of the panel, which starts at (16, 63) in the
  // dialog, itself 54 points down the window. Its white border, then the shadow just outside on
  // the white well.
  EXPECT_EQ(shot->pixelAt(102, 377), (platform::ui::Rgba8{255, 255, 255, 255}));
  EXPECT_LT(shot->pixelAt(99, 377).r, 250);
  EXPECT_EQ(shot->pixelAt(160, 377), shot->pixelAt(150, 370)) << "the picture's own colour";
}

// --- Sending ------------------------------------------------------------------------------------

TEST_F(LMSendViewTest, AnEmptyTextIsRefusedWithAnAlertAndNothingIsSent) {
  // The picture is there to show that it does not stand in for the text: a picture alone is
  // refused too.
  makeView("", composePicture(60, 40));
  view_->show(false);
  view_->sendButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  const auto alerts = platform::ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "丽拉微博");
  EXPECT_EQ(alerts[0]->message(), "请输入微博内容");
  EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
  // Leaves time for a request to arrive, so that a count of zero means none was sent and not that
  // it was still on its way.
  RunLoop::main().runFor(1);
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_EQ(view_->superview(), window_);
}

TEST_F(LMSendViewTest, SendingPostsTheTextAndThePictureUnlessTakenOffAndTheDialogStays) {
  const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
  ASSERT_TRUE(registration);
  const struct {
    const char* name;
    bool picture;
    bool takenOff;
    const char* path;
  } cases[] = {
      {"no picture", false, false, "/3/posts/update.json"},
      {"a picture", true, false, "/3/posts/upload.json"},
      {"a picture taken off", true, true, "/3/posts/update.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server lives as long as the test, so its requests are cleared for each row. The recorder
    // and the reports are new as well, which lets every row expect exactly one request and one
    // report.
    server_.clearRequests();
    recorder_ = std::make_shared<ComposeRecorder>();
    testing::SDKReportRecorder reports;
    makeView("你好 & bye", c.picture ? composePicture(60, 40) : nullptr);
    view_->show(false);
    if (c.takenOff) {
      view_->clearImageButton().sendActionsForControlEvents(
          platform::ui::kControlEventTouchUpInside);
      EXPECT_TRUE(view_->contentImageView().isHidden());
      EXPECT_TRUE(view_->clearImageButton().isHidden());
      EXPECT_FALSE(view_->contentImage());
    }
    view_->sendButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    // Waits for the report and not for the request, because the report comes only after the reply
    // has been handled. By then the request is on record too.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.count() > 0; }, 10));
    // The engine reports the post to the share framework, not to the dialog.
    EXPECT_EQ(reports.reports(), std::vector<testing::SDKReport>{testing::postReport(true)});
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"willAppear", "didAppear"}));
    ASSERT_EQ(server_.requestCount(), 1u);
    const platform::FakeRequest sent = server_.requests()[0];
    EXPECT_EQ(sent.path, c.path);
    const bool withPicture = c.picture && !c.takenOff;
    // A post with a picture carries its fields as multipart parts, one without as a plain form, so
    // each kind is read in its own way.
    EXPECT_EQ(sent.part("pic") != nullptr, withPicture);
    if (withPicture) {
      EXPECT_EQ(sent.part("status")->content, "你好 & bye");
    } else {
      EXPECT_TRUE(sent.parts.empty());
      // The text has spaces and an ampersand on purpose. Sent without encoding, the ampersand
      // would end the field and the status would arrive cut short.
      EXPECT_EQ(sent.formValue("status"), "你好 & bye");
      EXPECT_EQ(sent.formValue("access_token"), "2.00compose");
      EXPECT_EQ(sent.formValue("source"), registration->sourceKey);
    }
    EXPECT_EQ(view_->superview(), window_);
    EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
    view_->hide(false);
  }
}

TEST_F(LMSendViewTest, AnotherEngineTakesTheSendsWithoutBeingKept) {
  makeView("through another engine");
  // Only a weak pointer is kept. The shared one that engine() returns is gone at the end of this
  // statement, so it cannot keep the engine alive and spoil the check below.
  std::weak_ptr<LMEngine> own = view_->engine();
  auto other = LMEngine::create(kComposeKey, kComposeSecret);
  view_->CopyEngine(other);
  EXPECT_TRUE(own.expired());
  EXPECT_EQ(view_->engine(), other);
  view_->sendButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server_.requestCount() > 0; }, 10));
  EXPECT_EQ(other->request()->url(), server_.url("/3/posts/update.json"));

  std::weak_ptr<LMEngine> gone = other;
  other.reset();
  // Expires only if nobody but the test held the engine, the dialog included.
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(view_->engine());
  view_->sendButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  RunLoop::main().runFor(1);
  // Still the one request from before: with its engine gone the dialog accepts the tap and sends
  // nothing.
  EXPECT_EQ(server_.requestCount(), 1u);
}

// --- Showing and hiding
// ---------------------------------------------------------------------------

TEST_F(LMSendViewTest, ShowingGrowsThePanelInThreeStepsAndHidingFadesTheDialogOut) {
  makeView("bounce");
  view_->show(true);
  EXPECT_EQ(recorder_->heard, std::vector<std::string>{"willAppear"});
  EXPECT_EQ(view_->superview(), window_);
  // Each step's end values, then the next step; the dialog darkens in the first.
  const struct {
    double scale, alpha, duration;
  } steps[] = {{1.1, 0.5, 0.2}, {0.9, 0.8, 0.13}, {1, 1, 0.13}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.scale);
    const auto grow = view_->panelView().layer().animationForKey("transform");
    ASSERT_TRUE(grow);
    EXPECT_DOUBLE_EQ(grow->duration(), s.duration);
    // The views take their end values as soon as a step starts, while the animation only covers
    // what is drawn. So the scale and alpha can be checked before any time has passed.
    EXPECT_EQ(view_->panelView().transform(), AffineTransform::scale(s.scale, s.scale));
    EXPECT_DOUBLE_EQ(view_->panelView().alpha(), s.alpha);
    EXPECT_EQ(view_->backgroundColor(), Color::black().withAlpha(0.6));
    EXPECT_EQ(recorder_->heard, std::vector<std::string>{"willAppear"});
    // Runs just past the end of the step, which lets its completion start the next one. The extra
    // 0.01 s falls within the next step, the shortest of which lasts 0.13 s, so its animation is
    // still there to be read.
    RunLoop::main().runFor(s.duration + 0.01);
  }
  EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"willAppear", "didAppear"}));

  view_->hide(true);
  EXPECT_EQ(recorder_->heard.back(), "willDisappear");
  EXPECT_EQ(view_->alpha(), 0);
  EXPECT_EQ(view_->superview(), window_) << "still fading";
  // Just over the 0.3 s of the fade. Only after it does the dialog leave the window and report
  // that it has disappeared.
  RunLoop::main().runFor(0.31);
  EXPECT_EQ(recorder_->heard,
            (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
  EXPECT_FALSE(view_->superview());

  // Without animation every message comes at once, and a dialog shown again is seen again.
  recorder_->heard.clear();
  view_->show(false);
  EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"willAppear", "didAppear"}));
  // The fade left the alpha at 0, so show() has to set it back to 1, or the dialog would be on the
  // window and invisible.
  EXPECT_EQ(view_->alpha(), 1);
  EXPECT_EQ(view_->backgroundColor(), Color::black().withAlpha(0.6));
  view_->hide(false);
  EXPECT_EQ(recorder_->heard,
            (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
  EXPECT_FALSE(view_->superview());
}

TEST_F(LMSendViewTest, TheCloseButtonFadesTheDialogAwayAndItStopsFollowingTheKeyboard) {
  makeView("close");
  view_->show(false);
  view_->closeButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(recorder_->heard.back(), "willDisappear");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view_->superview(); }, 5));
  EXPECT_EQ(recorder_->heard.back(), "didDisappear");
  // The keyboard coming up for another input no longer moves the dialog.
  auto other = std::make_shared<platform::ui::TextView>(Rect{0, 0, 100, 40});
  window_->addSubview(other);
  ASSERT_TRUE(other->becomeFirstResponder());
  EXPECT_FALSE(view_->isKeyboardShowing());
  // The plain portrait place. A dialog still following the keyboard would have raised its panel to
  // 12.
  EXPECT_EQ(view_->panelView().frame(), (Rect{16, 63, 288, 335}));
}

TEST_F(LMSendViewTest, WithoutAnyWindowTheDialogStaysHidden) {
  // The fixture's window still exists, but after the reset the application no longer knows of it,
  // so there is neither a key window nor a first one.
  Application::shared().reset();
  makeView("nowhere");
  view_->show(false);
  EXPECT_FALSE(view_->superview());
  // Not even the first message is sent: show() gives up before telling the delegate anything.
  EXPECT_TRUE(recorder_->heard.empty());
}

}  // namespace
}  // namespace tidora
