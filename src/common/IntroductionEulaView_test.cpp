// The user-agreement overlay: the box and the start button, acceptance kept across restarts,
// the overlay added to the memory screen only while it is needed, and the agreement file chosen
// by language. The agreement page itself, which starts the web engine, has its own program.
#include "src/common/IntroductionEulaView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/IntroductionEulaViewController.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Color;
using platform::ui::Rect;

// Expected start button colours with the box ticked and unticked. They are compared for equality,
// so a colour change in the overlay has to be made here too.
const Color kStartColor = Color::rgb(117, 159, 228);
const Color kPaleColor = Color::rgb(185, 203, 230);

// Gives each test its own window, plain root controller, defaults and clock. Tests that need the
// overlay on screen call showOverlay() and then tap through the window, so touches take the same
// route as a user's.
class IntroductionEulaTest : public ::testing::Test {
 protected:
  // The profile is copied before a test can change it, and the screen cache is cleared so that no
  // size from an earlier test is used.
  IntroductionEulaTest() : savedProfile_(platform::DeviceProfile::current()) {
    common::resetScreenCacheForTesting();
    window_->makeKeyAndVisible();
  }
  // The root goes first and the loop runs on, so work still pending finishes while the fixture's
  // members exist. The cache is cleared after the profile is restored, so nothing read under the
  // test's profile outlives it.
  ~IntroductionEulaTest() override {
    window_->setRootViewController(nullptr);
    platform::RunLoop::main().runFor(1);
    QVStat::releaseSharedInstance();
    platform::DeviceProfile::setCurrent(savedProfile_);
    common::resetScreenCacheForTesting();
  }

  // An overlay over a plain root, where the memory screen puts it.
  std::shared_ptr<IntroductionEulaView> showOverlay() {
    window_->setRootViewController(root_);
    // May be null, when the agreement is already accepted or the root already holds an overlay;
    // callers check before using it.
    auto overlay = configEulaView(*root_->view());
    platform::RunLoop::main().runFor(0.1);
    return overlay;
  }

  // The view needs a superview, since its frame is in that view's coordinates. A start button at
  // (40, 450) sized 240 by 43, in an overlay 20 points down, is tapped at (160, 491.5).
  bool tapCentre(const platform::ui::View& view) {
    const Rect frame = view.superview()->convertRect(view.frame(), window_.get());
    return window_->tap({frame.midX(), frame.midY()});
  }

  // Keeps the order of the records and passes over those without "func". A "func" that is not a
  // string is listed as "", so it still upsets an exact comparison.
  static std::vector<std::string> funcRecords(const QVStat& stat) {
    std::vector<std::string> found;
    for (const QVStatRecord& record : stat.records()) {
      if (auto func = record.values.find("func"); func != record.values.end()) {
        found.push_back(func->second.asString().value_or(""));
      }
    }
    return found;
  }

  // Declared ahead of the window and the root, so it is in place before they are made and is
  // destroyed after them.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
  std::shared_ptr<platform::ui::ViewController> root_ =
      std::make_shared<platform::ui::ViewController>();

 private:
  platform::DeviceProfile savedProfile_;
};

TEST_F(IntroductionEulaTest, TheBoxEnablesTheStartButtonOnlyWhileTicked) {
  auto overlay = showOverlay();
  ASSERT_TRUE(overlay);
  auto& box = *overlay->acceptEulaButton();
  auto& start = *overlay->startButton();
  EXPECT_TRUE(overlay->eulaSelectedFlag());
  EXPECT_TRUE(box.isSelected());
  EXPECT_EQ(start.backgroundColor(), kStartColor);

  ASSERT_TRUE(tapCentre(box));
  EXPECT_FALSE(overlay->eulaSelectedFlag());
  EXPECT_FALSE(box.isSelected());
  EXPECT_EQ(start.backgroundColor(), kPaleColor);
  // A tap on the pale button accepts nothing.
  tapCentre(start);
  // startRightNow() removes the overlay, so an overlay still in place shows that the tap never got
  // that far.
  EXPECT_TRUE(overlay->superview());
  EXPECT_FALSE(IntroductionEulaView::isUserAcceptedEula());

  ASSERT_TRUE(tapCentre(box));
  EXPECT_TRUE(overlay->eulaSelectedFlag());
  EXPECT_TRUE(box.isSelected());
  EXPECT_EQ(start.backgroundColor(), kStartColor);
  ASSERT_TRUE(tapCentre(start));
  // The local pointer keeps the removed overlay alive, so asking for its superview is still valid.
  EXPECT_FALSE(overlay->superview());
}

TEST_F(IntroductionEulaTest, AcceptanceLastsAcrossRestartsAndTheOverlayIsNotShownAgain) {
  // Made before the overlay, so that what the overlay counts finds a shared instance to record it.
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  auto overlay = showOverlay();
  ASSERT_TRUE(overlay);
  // The screen appears again before the user answers: still one overlay.
  EXPECT_FALSE(configEulaView(*root_->view()));
  ASSERT_TRUE(tapCentre(*overlay->startButton()));
  EXPECT_FALSE(overlay->superview());
  // Compares the whole list: a second acceptance, or another record with a "func", would fail
  // here.
  EXPECT_EQ(funcRecords(*stat), std::vector<std::string>{"Eula.accept"});

  // A new process reads the defaults from disk.
  platform::UserDefaults::resetStandardForTesting();
  // The copy in memory is gone, so this holds only if accepting wrote the value to disk.
  EXPECT_TRUE(IntroductionEulaView::isUserAcceptedEula());
  // The root no longer holds an overlay, so only the stored acceptance can make this null.
  EXPECT_FALSE(configEulaView(*root_->view()));
}

TEST_F(IntroductionEulaTest, ControlsSitLowerOnTheTallerScreen) {
  struct Case {
    double height;
    double boxY, linkY, startY, startHeight;
  };
  // The box, link and start button each move by 40 points, such as 373 to 413 for the box, while
  // the start button also grows from 40 to 43.
  for (const Case& c : {Case{568, 413, 420, 450, 43}, Case{480, 373, 380, 410, 40}}) {
    SCOPED_TRACE(c.height);
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.screenHeight = c.height;
    platform::DeviceProfile::setCurrent(profile);
    // Made without a window, as frames are relative to the superview and need none.
    auto overlay = IntroductionEulaView::create(IntroductionEulaView::kFrameOverMemoryBoost);
    EXPECT_EQ(overlay->acceptEulaButton()->frame(), Rect::make(5, c.boxY, 50, 32));
    EXPECT_EQ(overlay->eulaLinkButton()->frame().origin.y, c.linkY);
    EXPECT_EQ(overlay->startButton()->frame(), Rect::make(40, c.startY, 240, c.startHeight));
  }
}

TEST_F(IntroductionEulaTest, TheAgreementFileFollowsTheLanguage) {
  struct Case {
    const char* language;
    const char* file;
  };
  const Case cases[] = {
      {"zh-Hans", "EULA_zh"},    {"zh-Hans-CN", "EULA_zh"}, {"zh-Hant", "EULA_tw"},
      {"zh-Hant-TW", "EULA_tw"}, {"ja", "EULA_enus"},       {"en", "EULA_enus"},
      {"en-GB", "EULA_enus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is taken from this default, which the fixture's sandbox keeps apart from other
    // tests. The region must not matter: "zh-Hans-CN" gives the same file as "zh-Hans".
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{Value(c.language)});
    EXPECT_EQ(IntroductionEulaViewController::eulaResourceName(), c.file);
    const auto path = IntroductionEulaViewController::eulaFilePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), std::string(c.file) + ".html");
    // The name alone would match even if the bundle had no such file, so the file itself is
    // checked too.
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
  }
}

}  // namespace
}  // namespace tidora
