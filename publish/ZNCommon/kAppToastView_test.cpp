#include "publish/ZNCommon/kAppToastView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewTestSupport.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using platform::ui::Size;

// A toast of its own over the fixture's key window, driven by the virtual clock. Each test
// starts at virtual time 0 of the toast (elapsed()).
class ToastTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    toast = kAppToastView::create();
    start = clock().seconds();
  }
  void TearDown() override {
    // Let every run finish so no display thread outlives the clock.
    toast->setShowTimeInInstance(0);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return toast->isIdle(); }, 3600));
    ViewTest::TearDown();
  }

  double elapsed() const { return clock().seconds() - start; }
  // Runs the main loop until `at` seconds after the test began.
  void runTo(double at) { runFor(at - elapsed()); }

  bool inWindow() const { return toast->view()->superview() == window_; }
  std::string shownText() const { return toast->view()->textView()->displayedText(); }
  double modelAlpha() const { return toast->view()->alpha(); }
  double shownAlpha() const { return platform::ui::presentationAlpha(*toast->view()); }

  // What the screen shows at one moment.
  struct Sample {
    double at;
    bool inWindow;
    std::string text;  // checked while in the window
    double modelAlpha;
  };
  void expectTimeline(const std::vector<Sample>& samples) {
    for (const Sample& s : samples) {
      runTo(s.at);
      SCOPED_TRACE(::testing::Message() << "at " << s.at << " s");
      EXPECT_EQ(inWindow(), s.inWindow);
      if (s.inWindow) {
        EXPECT_EQ(shownText(), s.text);
        EXPECT_DOUBLE_EQ(modelAlpha(), s.modelAlpha);
      }
    }
  }

  std::shared_ptr<kAppToastView> toast;
  double start = 0;
};

TEST_F(ToastTest, QueuedTextsFollowEachOtherThenFadeOut) {
  toast->addInformationToDisplay("A");
  toast->addInformationToDisplay("B");
  expectTimeline({
      {0.1, true, "A", 1},
      {2.1, true, "A", 1},
      {2.3, true, "B", 1},  // no fade between queued texts
      {4.3, true, "B", 1},
      {4.5, true, "B", 0},  // fading out
      {4.85, true, "B", 0},
      {4.95, false, "", 0},  // left the window as the fade-out ended
  });
  EXPECT_TRUE(toast->isIdle());
}

TEST_F(ToastTest, FadesLinearlyOverHalfASecond) {
  toast->addInformationToDisplay("A");
  struct Case {
    double at;
    double alpha;
  };
  // In at 0..0.5, out at 2.2..2.7.
  for (const Case c :
       {Case{0.25, 0.5}, Case{0.5, 1}, Case{2.2, 1}, Case{2.45, 0.5}, Case{2.6, 0.2}}) {
    runTo(c.at);
    EXPECT_NEAR(shownAlpha(), c.alpha, 0.02) << "at " << c.at;
  }
}

TEST_F(ToastTest, RepeatsOfTheLastTextAreDroppedWhileARunIsUnderWay) {
  toast->addInformationToDisplay("Boosted");
  runTo(0.3);
  toast->addInformationToDisplay("Boosted");
  runTo(0.6);
  toast->addInformationToDisplay("Boosted");
  EXPECT_TRUE(toast->queuedTexts().empty());
  // Shown once: the fade-out starts after one show time.
  expectTimeline({{2.1, true, "Boosted", 1}, {2.3, true, "Boosted", 0}, {2.8, false, "", 0}});

  // Once the toast has gone the same text shows again.
  toast->addInformationToDisplay("Boosted");
  expectTimeline({{2.9, true, "Boosted", 1}, {4.9, true, "Boosted", 1}, {5.3, true, "Boosted", 0}});
}

// What a driver of the app waits for before its next step: every queued text has come up, the
// last one perhaps still showing; a dropped repeat is nothing to wait for.
TEST_F(ToastTest, EveryQueuedTextHasBeenShownOnceTheLastOneIsUp) {
  EXPECT_TRUE(toast->hasShownEveryQueuedText());
  toast->addInformationToDisplay("A");
  toast->addInformationToDisplay("B");
  toast->addInformationToDisplay("B");
  EXPECT_FALSE(toast->hasShownEveryQueuedText());
  runTo(0.1);
  EXPECT_FALSE(toast->hasShownEveryQueuedText());
  EXPECT_TRUE(
      platform::RunLoop::main().runUntil([&] { return toast->hasShownEveryQueuedText(); }, 3600));
  EXPECT_EQ(shownText(), "B");
  EXPECT_TRUE(inWindow());
  toast->addTextToDisplayInNextDisplayInInstance("C");
  EXPECT_FALSE(toast->hasShownEveryQueuedText());
  EXPECT_TRUE(
      platform::RunLoop::main().runUntil([&] { return toast->hasShownEveryQueuedText(); }, 3600));
  EXPECT_EQ(shownText(), "C");
}

TEST_F(ToastTest, OnlyTheLastTextCountsAsARepeat) {
  for (const char* text : {"A", "B", "A"}) toast->addInformationToDisplay(text);
  expectTimeline({{0.1, true, "A", 1},
                  {2.3, true, "B", 1},
                  {4.5, true, "A", 1},
                  {6.7, true, "A", 0},
                  {7.2, false, "", 0}});
}

TEST_F(ToastTest, NextDisplayTextsSkipTheRepeatTest) {
  toast->addTextToDisplayInNextDisplayInInstance("Same");
  toast->addTextToDisplayInNextDisplayInInstance("Same");
  toast->addInformationToDisplay("Same");  // the first of showText's: not a repeat of anything
  expectTimeline({{2.3, true, "Same", 1}, {4.5, true, "Same", 1}, {6.7, true, "Same", 0}});
}

TEST_F(ToastTest, TextPostedDuringTheFadeOutStartsANewRunAfterTheRemoval) {
  toast->addInformationToDisplay("A");
  runTo(2.4);  // fading out since 2.2
  ASSERT_FALSE(toast->isDisplayThreadRunning());
  toast->addInformationToDisplay("B");
  ASSERT_TRUE(toast->isDisplayThreadRunning());
  expectTimeline({{2.6, true, "A", 0}});  // the old run still holds the overlay
  runTo(2.75);
  ASSERT_TRUE(inWindow());
  EXPECT_EQ(shownText(), "B");
  EXPECT_DOUBLE_EQ(modelAlpha(), 1);
  EXPECT_NEAR(shownAlpha(), 0.1, 0.02);  // fading in again from 2.7
  expectTimeline({{4.8, true, "B", 1}, {5.0, true, "B", 0}, {5.45, false, "", 0}});
}

TEST_F(ToastTest, NewShowTimeAppliesFromTheNextText) {
  toast->addInformationToDisplay("A");
  toast->addInformationToDisplay("B");
  runTo(0.5);
  toast->setShowTimeInInstance(1.0);
  EXPECT_DOUBLE_EQ(toast->displayEveryInformationTime(), 1.0);
  expectTimeline({{2.1, true, "A", 1},  // A was taken with 2.2 s
                  {2.3, true, "B", 1},
                  {3.1, true, "B", 1},
                  {3.3, true, "B", 0},
                  {3.75, false, "", 0}});
}

TEST_F(ToastTest, ShowTimesThatCannotBeWaitedShowNoTime) {
  for (const double time : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(time);
    toast->setShowTimeInInstance(time);
    const double begin = elapsed();
    toast->addInformationToDisplay("A");
    toast->addInformationToDisplay("B");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return toast->isIdle(); }, 10));
    EXPECT_NEAR(elapsed() - begin, kAppToastView::kFadeDuration, 1e-9);
  }
}

TEST_F(ToastTest, PostingFromManyThreadsLosesNoText) {
  toast->setShowTimeInInstance(10);
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::atomic<int> posted{0};
  for (int t = 0; t < kThreads; ++t) {
    platform::runInBackground([this, t, &posted] {
      for (int i = 0; i < kEach; ++i) {
        toast->addInformationToDisplay(std::to_string(t) + "-" + std::to_string(i));
        ++posted;
      }
    });
  }
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return posted == kThreads * kEach; }, 5));
  runFor(0.1);
  EXPECT_TRUE(inWindow());
  EXPECT_FALSE(shownText().empty());
  EXPECT_EQ(toast->queuedTexts().size(), static_cast<size_t>(kThreads * kEach - 1));
}

TEST_F(ToastTest, BoxFitsTheWidestLineAndAllLines) {
  const auto& view = toast->view();
  const platform::ui::Font& font = view->font();
  for (const std::string& text :
       {std::string("Memory boosted"),
        std::string("Released 120 MB\nof memory, the phone runs faster")}) {
    SCOPED_TRACE(text);
    double width = 0;
    double height = 0;
    size_t begin = 0;
    for (;;) {
      const size_t end = text.find('\n', begin);
      const Size line = platform::ui::sizeWithFont(
          std::string_view(text).substr(begin, end == std::string::npos ? end : end - begin), font);
      width = std::max(width, line.width);
      height += line.height;
      if (end == std::string::npos) break;
      begin = end + 1;
    }
    view->showText(text);
    const Rect box = Rect::make((320 - width - 30) / 2, 230, width + 30, height + 30);
    EXPECT_EQ(view->backgroundView()->frame(), box);
    EXPECT_EQ(view->textView()->frame(), box);
    EXPECT_EQ(view->textView()->textFrame(), Rect::make(15, 15, width, height));
    EXPECT_EQ(view->textView()->displayedText(), text);
  }
}

TEST_F(ToastTest, OverlayCoversTheApplicationFrameAndTakesNoTouches) {
  const auto& view = toast->view();
  EXPECT_EQ(view->frame(), platform::ui::Screen::main().applicationFrame());
  EXPECT_EQ(view->frame().origin.y, 20);
  EXPECT_FALSE(view->isUserInteractionEnabled());
  EXPECT_DOUBLE_EQ(view->alpha(), 0);
  EXPECT_EQ(view->backgroundView()->backgroundColor(), platform::ui::Color::white(0, 0.8));
  EXPECT_DOUBLE_EQ(view->backgroundView()->layer().cornerRadius(), 6);
}

TEST_F(ToastTest, RenderedBoxIsDarkWithWhiteText) {
  toast->addInformationToDisplay("Memory boosted");
  runTo(1.0);
  auto shot = platform::ui::Renderer::snapshot(*window_, 1, true);
  ASSERT_NE(shot, nullptr);
  const Rect box = toast->view()->convertRect(toast->view()->backgroundView()->frame(), nullptr);
  // The padding inside the box: black at 0.8 over the window.
  const platform::ui::Rgba8 padding =
      shot->pixelAt(static_cast<int>(box.minX() + 5), static_cast<int>(box.minY() + 5));
  EXPECT_LT(padding.r, 60);
  // Some pixel of the text line is near white.
  int brightest = 0;
  const int row = static_cast<int>(box.midY());
  for (int x = static_cast<int>(box.minX()); x < static_cast<int>(box.maxX()); ++x) {
    brightest = std::max<int>(brightest, shot->pixelAt(x, row).r);
  }
  EXPECT_GT(brightest, 200);
  // Outside the box the screen shows through.
  EXPECT_EQ(shot->pixelAt(5, static_cast<int>(box.midY())),
            shot->pixelAt(5, static_cast<int>(box.maxY()) + 40));
}

// The class calls reach the one shared toast.
class SharedToastTest : public platform::ui::testing::ViewTest {
 protected:
  void TearDown() override {
    kAppToastView::setShowTime(kAppToastView::kDefaultShowTime);
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [] { return kAppToastView::sharedeInstance().isIdle(); }, 60));
    ViewTest::TearDown();
  }
};

TEST_F(SharedToastTest, ClassCallsQueueOnTheSharedToast) {
  kAppToastView& shared = kAppToastView::sharedeInstance();
  EXPECT_EQ(&shared, &kAppToastView::sharedeInstance());
  kAppToastView::setShowTime(1.0);
  EXPECT_DOUBLE_EQ(shared.displayEveryInformationTime(), 1.0);
  kAppToastView::showText("Shared");
  kAppToastView::showText("Shared");
  kAppToastView::addTextToDisplayInNextDisplay("Shared");
  runFor(0.1);
  EXPECT_EQ(shared.view()->superview(), window_);
  EXPECT_EQ(shared.view()->textView()->displayedText(), "Shared");
  EXPECT_EQ(shared.queuedTexts().size(), 1u);  // the repeat was dropped, the next-display kept
}

}  // namespace
}  // namespace tidora
