/*
 * Puts a real DazzlingButton through the state operations of both screens and checks the text,
 * colours, images, tap action and lights it ends up with. Tests of a running light move time on
 * with runTo, then read the view's model values and the animations on its layer. The device model
 * and the clear-module switch come from hooks that the tests replace before they create a button.
 * Table-driven tests make a fresh button for each row, so a row starts from the state create
 * leaves and not from the row before.
 */
#include "src/clean/DazzlingButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/ContrastTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::kControlEventTouchUpInside;
using platform::ui::kControlStateDisabled;
using platform::ui::kControlStateHighlighted;
using platform::ui::kControlStateNormal;
using platform::ui::Rect;

// Centred on x = 160 (106 + 108 / 2). The label frame expected below, 18 + 72 + 18, fills the
// width of 108.
const Rect kFrame{{106, 0}, {108, 70}};

// Expected texts go through the same bundle lookup as the button's, so the checks hold in
// whichever language the tests run. Two keys with the same translation could not be told apart
// this way.
std::string text(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

// Compares addresses only. A view that was never added has a null superview and gives false.
bool isSubview(const DazzlingButton& button, const std::shared_ptr<ImageView>& view) {
  return view->superview().get() == &button;
}

// The view's turn in quarter turns (0..3).
int quarterTurns(const ImageView& view) {
  // For a pure rotation atan2(b, a) is the angle, between -pi and pi. Dividing by pi / 2 and
  // rounding absorbs the small error that repeated turns leave in the matrix.
  const auto& t = view.transform();
  const int turns = static_cast<int>(std::lround(std::atan2(t.b, t.a) / (std::numbers::pi / 2)));
  // Three quarter turns come out of atan2 as -1, which this maps to 3; a half turn may come out as
  // 2 or -2, and both give 2. Full turns are lost, so five turns read as 1.
  return (turns + 4) % 4;
}

// Asks the layer for a running animation, because the model transform takes a turn's end value as
// soon as the turn begins and so cannot tell a moving view from a still one.
bool isTurning(const ImageView& view) {
  return view.layer().animationForKey("transform") != nullptr;
}

class DazzlingButtonTest : public testing::MainWidgetTest {
 protected:
  void SetUp() override {
    MainWidgetTest::SetUp();
    // A capable device unless a test says otherwise, whatever machine runs the tests.
    useModel("iPhone6,1");
  }

  // Call it before create: whether the glow or the ring is invisible is settled when the button is
  // made. The hook keeps its own copy of the string, so the argument may go away.
  void useModel(std::string model) {
    MainScreenHooks::shared().deviceModel = [model] { return model; };
  }
  // Chooses between the plain texts (on) and the "_eula" ones (off) for the memory screen's ready,
  // no-need and cleaning states.
  void setSwitch(bool on) {
    MainScreenHooks::shared().isShowClearModule = [on] { return on; };
  }
  // Taps the button's actions, as a finger lifting inside would.
  void tap(DazzlingButton& button) {
    button.sendActionsForControlEvents(kControlEventTouchUpInside);
  }
};

// Of the three lights only the glow is in the button from the start; the ring and the ready light
// exist but stay outside until a state adds them. The type is already kSpinTypeReady although
// nothing runs yet, which is what lets resume() start the ready light on a new button.
TEST_F(DazzlingButtonTest, NewButtonHasItsPartsAndTheGreenSet) {
  auto button = DazzlingButton::create(kFrame);
  EXPECT_EQ(button->textLabel()->frame(), (Rect{{18, 35}, {72, 20}}));
  EXPECT_TRUE(button->textLabel()->adjustsFontSizeToFitWidth());
  EXPECT_EQ(button->cyclingLightView()->frame(), (Rect{{-2.5, -4}, {114, 114}}));
  EXPECT_EQ(button->alphaLightView()->frame(), (Rect{{-11, -12.5}, {131, 131}}));
  EXPECT_TRUE(isSubview(*button, button->alphaLightView()));
  EXPECT_FALSE(isSubview(*button, button->cyclingLightView()));
  EXPECT_FALSE(isSubview(*button, button->readyLightView()));
  EXPECT_TRUE(testing::isImage(button->readyLightView()->image(), "storageCleanReadyLight.png"));
  EXPECT_EQ(button->spinningType(), DazzlingButton::kSpinTypeReady);
  EXPECT_TRUE(
      testing::isImage(button->backgroundImageForState(kControlStateNormal), "greenbtnnormal.png"));
}

TEST_F(DazzlingButtonTest, DeviceClassDecidesWhichLightIsInvisible) {
  struct Case {
    const char* model;
    bool high;
  };
  // The pairs iPhone4,1 with iPhone5,2 and iPod4,1 with iPod5,1 sit on either side of the limit.
  // Another family, an empty model and a lower-case spelling count as capable, so the match is
  // case-sensitive and an unknown model gets the ring.
  const Case cases[] = {{"iPhone1,1", false}, {"iPhone3,3", false}, {"iPhone4,1", false},
                        {"iPod4,1", false},   {"iPhone5,2", true},  {"iPod5,1", true},
                        {"iPad3,4", true},    {"", true},           {"iphone4,1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(DazzlingButton::isHighDevice(c.model), c.high);
    useModel(c.model);
    auto button = DazzlingButton::create(kFrame);
    // Exactly one of the two lights is visible, and the choice is made through alpha, not by
    // leaving a view out.
    EXPECT_EQ(button->alphaLightView()->alpha(), c.high ? 0 : 1);
    EXPECT_EQ(button->cyclingLightView()->alpha(), c.high ? 1 : 0);
  }
}

// Every state operation of both screens: enabled, text colour, text, where the lights are.
TEST_F(DazzlingButtonTest, StateOperations) {
  enum class Op {
    Scanning,
    ReadyToClean,
    Cleaning,
    Completed,
    MemScan,
    MemScanning,
    MemReady,
    MemNoNeed,
    MemCleaning,
    MemCompleted
  };
  // The one flag `grey` decides both the text colour and the shadow expected with it. `ringAdded`
  // is about the view tree only: the storage rows "scanning" and "cleaning" add the ring without
  // spinning it.
  struct Case {
    const char* name;
    Op op;
    bool switchOn;
    bool enabled;
    bool grey;
    const char* key;
    bool ringAdded;
    bool spinning;
    bool readySpinning;
    int spinningType;
  };
  constexpr int kReady = DazzlingButton::kSpinTypeReady;
  constexpr int kWork = DazzlingButton::kSpinTypeWorking;
  constexpr int kNone = DazzlingButton::kSpinTypeNone;
  // Rows that expect kReady with no light running show operations that leave the type of a new
  // button untouched; stopping a light would have made it kNone. The rows named "switch off"
  // differ from their partners in the text key alone.
  const Case cases[] = {
      {"scanning", Op::Scanning, true, false, true, "storageClean_scanning", true, false, false,
       kReady},
      {"ready", Op::ReadyToClean, true, true, false, "storageClean_clear", false, false, true,
       kReady},
      {"cleaning", Op::Cleaning, true, false, true, "storageClean_clearing", true, false, false,
       kReady},
      {"completed", Op::Completed, true, true, false, "storageClean_cleanComplete", false, false,
       false, kNone},
      {"mem scan", Op::MemScan, true, true, false, "storageClean_scann", false, false, false,
       kNone},
      {"mem scanning", Op::MemScanning, true, false, true, "storageClean_scanning", true, true,
       false, kWork},
      {"mem ready", Op::MemReady, true, true, false, "storageClean_clean", false, false, false,
       kNone},
      {"mem ready, switch off", Op::MemReady, false, true, false, "storageClean_clean_eula", false,
       false, false, kNone},
      {"mem no need", Op::MemNoNeed, true, true, true, "storageClean_clean", false, false, false,
       kReady},
      {"mem no need, switch off", Op::MemNoNeed, false, true, true, "storageClean_clean_eula",
       false, false, false, kReady},
      {"mem cleaning", Op::MemCleaning, true, false, true, "storageClean_cleaning", true, true,
       false, kWork},
      {"mem cleaning, switch off", Op::MemCleaning, false, false, true,
       "storageClean_cleaning_eula", true, true, false, kWork},
      {"mem completed", Op::MemCompleted, true, true, false, "storageClean_cleanComplete", false,
       false, false, kNone},
  };
  const Color grey(146 / 255.0, 146 / 255.0, 146 / 255.0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setSwitch(c.switchOn);
    auto button = DazzlingButton::create(kFrame);
    int taps = 0;
    auto action = [&taps](platform::ui::Control&) { ++taps; };
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when an Op is added.
    switch (c.op) {
      case Op::Scanning:
        button->showScanning();
        break;
      case Op::ReadyToClean:
        button->showReadyToCleanWithAction(action, this);
        break;
      case Op::Cleaning:
        button->showCleaning();
        break;
      case Op::Completed:
        button->showCompletedWithAction(action, this);
        break;
      case Op::MemScan:
        button->showMemScanWithAction(action, this);
        break;
      case Op::MemScanning:
        button->showMemScanning();
        break;
      case Op::MemReady:
        button->showMemReadyToCleanWithAction(action, this);
        break;
      case Op::MemNoNeed:
        button->showMemNoNeedToCleanWithAction(action, this);
        break;
      case Op::MemCleaning:
        button->showMemCleaning();
        break;
      case Op::MemCompleted:
        button->showMemCompletedWithAction(action, this);
        break;
    }
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_EQ(button->textLabel()->text(), text(c.key));
    EXPECT_EQ(button->textLabel()->textColor(), c.grey ? grey : Color::white());
    EXPECT_EQ(button->textLabel()->shadowColor(),
              c.grey ? Color(1, 1, 1, 0.5) : Color(0, 0, 0, 0.2));
    EXPECT_EQ(isSubview(*button, button->cyclingLightView()), c.ringAdded);
    EXPECT_EQ(button->spinning(), c.spinning);
    EXPECT_EQ(button->readySpinning(), c.readySpinning);
    EXPECT_EQ(button->spinningType(), c.spinningType);
    // The complete page is recognised by the label's text, so the expected value follows from the
    // row's key and covers the completed rows of both screens.
    EXPECT_EQ(button->isCompletePageShow(), std::string(c.key) == "storageClean_cleanComplete");
    // The operations that make the button tappable name the tap's action.
    tap(*button);
    // A count of exactly 1 also rules out an action registered twice. The disabled rows were given
    // no action, so their count stays 0.
    EXPECT_EQ(taps, c.enabled ? 1 : 0);
  }
}

TEST_F(DazzlingButtonTest, ImageSets) {
  struct Case {
    const char* name;
    std::function<void(DazzlingButton&)> apply;
    const char* normal;
    const char* highlighted;
    const char* disabled;
  };
  const auto none = [](platform::ui::Control&) {};
  // The two "off" rows switch the colour on first, so they prove the way back from that colour and
  // not just the default. In the "no need" row the button is enabled yet shows the disabled image
  // in all three states. The storage set is reached through a state operation, with a null target
  // because a new button has no earlier action to remove.
  const Case cases[] = {
      {"default", [](DazzlingButton&) {}, "greenbtnnormal.png", "greenbtnpressed.png",
       "mem_btngrey.png"},
      {"yellow", [](DazzlingButton& b) { b.turnYellow(true); }, "orggreenbtnnormal.png",
       "orggreenbtnpressed.png", "mem_btngrey.png"},
      {"yellow off",
       [](DazzlingButton& b) {
         b.turnYellow(true);
         b.turnYellow(false);
       },
       "greenbtnnormal.png", "greenbtnpressed.png", "mem_btngrey.png"},
      {"red", [](DazzlingButton& b) { b.turnRed(true); }, "redgreenbtnnormal.png",
       "redgreenbtnpressed.png", "mem_btngrey.png"},
      {"red off",
       [](DazzlingButton& b) {
         b.turnRed(true);
         b.turnRed(false);
       },
       "greenbtnnormal.png", "greenbtnpressed.png", "mem_btngrey.png"},
      {"no need keeps the disabled image",
       [none](DazzlingButton& b) { b.showMemNoNeedToCleanWithAction(none, nullptr); },
       "mem_btngrey.png", "mem_btngrey.png", "mem_btngrey.png"},
      {"storage", [none](DazzlingButton& b) { b.showReadyToCleanWithAction(none, nullptr); },
       "storageCleanActionButtonNormal.png", "storageCleanActionButtonPressed.png",
       "storageCleanActionButtonActing.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = DazzlingButton::create(kFrame);
    c.apply(*button);
    EXPECT_TRUE(testing::isImage(button->backgroundImageForState(kControlStateNormal), c.normal));
    EXPECT_TRUE(
        testing::isImage(button->backgroundImageForState(kControlStateHighlighted), c.highlighted));
    EXPECT_TRUE(
        testing::isImage(button->backgroundImageForState(kControlStateDisabled), c.disabled));
  }
}

// The grey text of the states that work or have nothing to do reads on the disc those states
// show: measured against the lightest pixel of the disc under the text.
TEST_F(DazzlingButtonTest, GreyTextReadsOnItsDisc) {
  const auto none = [](platform::ui::Control&) {};
  struct Case {
    const char* name;
    std::function<void(DazzlingButton&)> apply;
  };
  // A new button wears the green set. The storage rows pass through showReadyToCleanWithAction
  // first, which puts on the storage set, so the disc measured is the one that screen shows.
  const Case cases[] = {
      {"memory scanning", [](DazzlingButton& b) { b.showMemScanning(); }},
      {"memory no need",
       [none](DazzlingButton& b) { b.showMemNoNeedToCleanWithAction(none, nullptr); }},
      {"memory cleaning", [](DazzlingButton& b) { b.showMemCleaning(); }},
      {"storage scanning",
       [none](DazzlingButton& b) {
         b.showReadyToCleanWithAction(none, nullptr);
         b.showScanning();
       }},
      {"storage cleaning",
       [none](DazzlingButton& b) {
         b.showReadyToCleanWithAction(none, nullptr);
         b.showCleaning();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = DazzlingButton::create(kFrame);
    c.apply(*button);
    // Picks the image for the present state: the normal one for "no need", which leaves the button
    // enabled, and the disabled one for the other four rows.
    const auto disc = button->currentBackgroundImage();
    ASSERT_TRUE(disc && !disc->pixels().empty());
    // The disc is stretched over the button's bounds.
    const double sx = disc->pixelWidth() / button->bounds().width();
    // Image pixels per point, taken separately for each axis. With an image 216 pixels wide on the
    // 108-point button the factor is 2, and the label's x range 18 to 90 becomes pixels 36 to 180.
    const double sy = disc->pixelHeight() / button->bounds().height();
    const Rect under = button->textLabel()->frame();
    const Color text = button->textLabel()->textColor();
    // 21 is the largest contrast ratio there is, black on white, so the first pixel measured can
    // only keep or lower it.
    double worst = 21;
    for (int y = static_cast<int>(under.minY() * sy); y < static_cast<int>(under.maxY() * sy);
         ++y) {
      for (int x = static_cast<int>(under.minX() * sx); x < static_cast<int>(under.maxX() * sx);
           ++x) {
        const platform::ui::Rgba8 p = disc->pixelAt(x, y);
        // Through a pixel that is not opaque the background would show, and a ratio computed from
        // the pixel's own colour would mean nothing.
        ASSERT_EQ(p.a, 255) << "the disc covers the text";
        worst =
            std::min(worst, platform::ui::testing::contrastRatio(text, Color::rgb(p.r, p.g, p.b)));
      }
    }
    EXPECT_GE(worst, platform::ui::testing::kTextContrast);
  }
}

// The ring has no image until setMemLightViewImage is called. The two file names differ only in
// spelling, greenButtonLight for the ring and green_button_light for the glow, so they are easily
// swapped.
TEST_F(DazzlingButtonTest, MemoryLightImages) {
  auto button = DazzlingButton::create(kFrame);
  EXPECT_EQ(button->cyclingLightView()->image(), nullptr);
  button->setMemLightViewImage();
  EXPECT_TRUE(testing::isImage(button->cyclingLightView()->image(), "greenButtonLight.png"));
  EXPECT_TRUE(testing::isImage(button->alphaLightView()->image(), "green_button_light.png"));
}

TEST_F(DazzlingButtonTest, ReplaceActionKeepsOneActionPerTarget) {
  auto button = DazzlingButton::create(kFrame);
  std::vector<std::string> heard;
  // The returned action owns its word but refers to `heard`, which therefore has to outlive the
  // taps.
  auto say = [&heard](std::string word) {
    return [&heard, word](platform::ui::Control&) { heard.push_back(word); };
  };
  // These two serve only as distinct addresses to use as targets; their values are never read.
  int owner = 0;
  int other = 0;

  button->replaceAction(say("first"), &owner);
  button->replaceAction(say("second"), &owner);
  tap(*button);
  EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
  EXPECT_EQ(button->target(), &owner);

  // Only the new target's actions are taken off: an action of another target stays.
  heard.clear();
  // Removal goes by the target passed in, not by the recorded one. The recorded target is &owner,
  // nothing is registered for &other, so "second" survives and both are heard in the order they
  // were added.
  button->replaceAction(say("third"), &other);
  tap(*button);
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "third"}));

  // A null target removes nothing.
  heard.clear();
  // With a null target the removal step is skipped and actions pile up. A caller that wants a
  // single action has to pass the same non-null target each time.
  button->replaceAction(say("fourth"), nullptr);
  tap(*button);
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "third", "fourth"}));
}

TEST_F(DazzlingButtonTest, RingTurnsInQuarterTurnsUntilStoppedThenEasesOut) {
  auto button = DazzlingButton::create(kFrame);
  const auto ring = button->cyclingLightView();
  button->showMemScanning();
  EXPECT_EQ(ring->alpha(), 1);
  EXPECT_EQ(button->alphaLightView()->alpha(), 0);

  // Turns of 0.2 s, each a quarter; the fifth began at 0.8 s, so the ring stands a quarter past
  // its start (the model holds each turn's end at once).
  runTo(0.9);
  // Turns have begun at 0, 0.2, 0.4, 0.6 and 0.8 s, and five quarters leave 5 % 4 = 1.
  EXPECT_EQ(quarterTurns(*ring), 1);
  EXPECT_TRUE(isTurning(*ring));
  EXPECT_TRUE(button->spinning());

  // Stopped in the middle of the sixth turn: it ends, a seventh eases out, then it stands.
  runTo(1.1);
  // Stopping hides the ring at once but does not cut the turn begun at 1.0 s, so the alpha is
  // checked here and the end of the movement further down.
  button->stopSpin();
  EXPECT_EQ(ring->alpha(), 0);
  runTo(1.3);
  EXPECT_TRUE(isTurning(*ring));
  runTo(2.0);
  EXPECT_FALSE(isTurning(*ring));
  // Seven quarter turns in all: six at full pace and the one that eases out, 7 % 4 = 3.
  EXPECT_EQ(quarterTurns(*ring), 3);
  EXPECT_EQ(button->spinningType(), DazzlingButton::kSpinTypeNone);
}

TEST_F(DazzlingButtonTest, ReadyLightTurnsSlowerAndStops) {
  auto button = DazzlingButton::create(kFrame);
  const auto light = button->readyLightView();
  button->showReadyToCleanWithAction([](platform::ui::Control&) {}, this);
  EXPECT_TRUE(isSubview(*button, light));
  EXPECT_EQ(light->alpha(), 1);
  // A second start while it turns does not start a second chain.
  button->startReadySpin();
  runTo(0.8);  // turns of 0.3 s began at 0, 0.3 and 0.6 s
  // Two chains side by side would have begun six turns by now and would read 2.
  EXPECT_EQ(quarterTurns(*light), 3);

  runTo(1.0);
  button->stopReadySpin();
  EXPECT_EQ(light->alpha(), 0);
  // With kSpinTypeNone a later resume() has nothing to restart, so a light stopped on purpose
  // stays off after a return to the foreground.
  EXPECT_EQ(button->spinningType(), DazzlingButton::kSpinTypeNone);
  runTo(3.0);
  // The fourth turn (begun at 0.9 s) ended, a fifth eased out.
  EXPECT_EQ(quarterTurns(*light), 1);
  EXPECT_FALSE(isTurning(*light));
}

TEST_F(DazzlingButtonTest, OldDevicePulsesTheGlow) {
  useModel("iPhone3,1");
  auto button = DazzlingButton::create(kFrame);
  const auto glow = button->alphaLightView();
  button->showMemScanning();
  // The same operation that turns the ring on a capable device leaves it still here.
  EXPECT_FALSE(isTurning(*button->cyclingLightView()));
  // Lit at the start, then every 0.2 s the other way.
  const double expected[] = {0, 1, 0, 1};
  for (int pulse = 0; pulse < 4; ++pulse) {
    runTo(0.1 + 0.2 * pulse);
    EXPECT_EQ(glow->alpha(), expected[pulse]) << "pulse " << pulse;
    EXPECT_EQ(button->cyclingLightView()->alpha(), 0);
  }
  button->stopSpin();
  runTo(2.0);
  EXPECT_EQ(glow->alpha(), 0);
  EXPECT_EQ(glow->layer().animationForKey("opacity"), nullptr);
}

TEST_F(DazzlingButtonTest, LeavingTheAppCutsTheSpinAndTheReturnResumesIt) {
  struct Case {
    const char* name;
    const char* model;
    std::function<void(DazzlingButton&)> start;
    std::function<bool(const DazzlingButton&)> running;
    int spinningType;
  };
  // One row for each light that can be cut short: the ring, the glow and the ready light. Their
  // running flags differ, so each row brings its own check.
  const Case cases[] = {
      {"ring", "iPhone6,1", [](DazzlingButton& b) { b.showMemScanning(); },
       [](const DazzlingButton& b) { return b.spinning(); }, DazzlingButton::kSpinTypeWorking},
      {"glow", "iPod4,1", [](DazzlingButton& b) { b.showMemCleaning(); },
       [](const DazzlingButton& b) { return b.spinning(); }, DazzlingButton::kSpinTypeWorking},
      {"ready light", "iPhone6,1",
       [](DazzlingButton& b) { b.showReadyToCleanWithAction([](platform::ui::Control&) {}, &b); },
       [](const DazzlingButton& b) { return b.readySpinning(); }, DazzlingButton::kSpinTypeReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useModel(c.model);
    platform::ui::Application::shared().reset();
    platform::ui::AppDriver driver;
    ASSERT_TRUE(driver.launch());
    auto button = DazzlingButton::create(kFrame);
    c.start(*button);
    // Times are counted from elapsed() because the clock runs on from one row to the next.
    runTo(elapsed() + 0.5);
    ASSERT_TRUE(c.running(*button));

    ASSERT_TRUE(driver.enterBackground());
    // A short step lets the animations that were taken off report their end, which is what clears
    // the running flag. The type checked below must survive it, or resume() would not know what to
    // start.
    runTo(elapsed() + 0.01);
    EXPECT_FALSE(c.running(*button));
    EXPECT_FALSE(isTurning(*button->cyclingLightView()));
    EXPECT_EQ(button->spinningType(), c.spinningType);

    // Nothing restarts in the background.
    runTo(elapsed() + 5);
    EXPECT_FALSE(c.running(*button));

    ASSERT_TRUE(driver.enterForeground());
    // No time passes after the return, so the light has to be restarted by the return itself.
    EXPECT_TRUE(c.running(*button));
    runTo(elapsed() + 1);
    // One second is longer than a single turn or pulse, so this shows that the restarted light
    // chains on.
    EXPECT_TRUE(c.running(*button));
    // Which light runs depends on the row, so both are stopped before the next one begins.
    button->stopSpin();
    button->stopReadySpin();
  }
}

// A screen that goes from done straight back to work restarts the light while the last turn or
// pulse of the stopped one is still running: the new light must keep going.
TEST_F(DazzlingButtonTest, LightRestartedWhileTheOldOneWindsDownKeepsRunning) {
  struct Case {
    const char* name;
    const char* model;
    double restartAt;
  };
  // The light starts at 0 and is stopped at 0.1 s. For the ring, 0.15 s still lies in the first
  // turn, which ends at 0.2 s, and 0.3 s lies in the ease-out turn that follows it.
  const Case cases[] = {
      {"ring, during the turn stopped in", "iPhone6,1", 0.15},
      {"ring, during the ease-out turn", "iPhone6,1", 0.3},
      {"glow, during the last pulse", "iPhone2,1", 0.15},
  };
  const auto none = [](platform::ui::Control&) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useModel(c.model);
    auto button = DazzlingButton::create(kFrame);
    const double start = elapsed();
    button->showMemScanning();
    runTo(start + 0.1);
    button->showMemCompletedWithAction(none, this);
    runTo(start + c.restartAt);
    button->showMemCleaning();
    // By now the old chain's last turn or pulse is long over. Had its completion cleared the
    // flags, the new light would have stopped with it.
    runTo(start + 2);
    EXPECT_TRUE(button->spinning());
    const auto& light = DazzlingButton::isHighDevice(c.model) ? button->cyclingLightView()
                                                              : button->alphaLightView();
    // The flag alone could stay set over a light that stands still, so the layer must hold an
    // animation too.
    EXPECT_FALSE(light->layer().animationKeys().empty());
    button->stopSpin();
    runTo(start + 3);
  }
}

TEST_F(DazzlingButtonTest, ResumeRestartsOnlyTheLightMeantToRun) {
  auto button = DazzlingButton::create(kFrame);
  // A new button means the ready light.
  button->resume();
  EXPECT_TRUE(button->readySpinning());
  button->stopReadySpin();
  // stopReadySpin left the type at kSpinTypeNone, so this call must start neither light.
  button->resume();
  EXPECT_FALSE(button->readySpinning());
  EXPECT_FALSE(button->spinning());
}

}  // namespace
}  // namespace tidora
