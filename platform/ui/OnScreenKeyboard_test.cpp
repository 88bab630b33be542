/*
 * Checks the on-screen keyboard from its geometry up to its behaviour. The first two tests call
 * the frame and layout functions directly with fixed sizes. The later ones drive a real TextField
 * and the page-field switch, then look at rendered pixels, the reported frame and the posted
 * notifications. Those later tests work on process-wide state (the application's orientation, the
 * default notification center, the main run loop), so each step builds on what the one before left
 * behind.
 */
#include "platform/ui/OnScreenKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

TEST(OnScreenKeyboardTest, TheKeyboardStandsOnTheInterfacesBottomEdgeAndComesFromBeyondIt) {
  // The expected frames follow from this size: portrait starts at 568 - 216 = 352, landscape left
  // at 320 - 162 = 158.
  const Size screen{320, 568};
  const struct {
    const char* name;
    InterfaceOrientation orientation;
    Rect shown;
  } cases[] = {
      {"portrait", InterfaceOrientation::Portrait, {0, 352, 320, 216}},
      {"upside down", InterfaceOrientation::PortraitUpsideDown, {0, 0, 320, 216}},
      // The home button on the right: the interface's bottom is the screen's left edge.
      {"landscape right", InterfaceOrientation::LandscapeRight, {0, 0, 162, 568}},
      {"landscape left", InterfaceOrientation::LandscapeLeft, {158, 0, 162, 568}},
  };
  const Rect whole{0, 0, screen.width, screen.height};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyboardFrame(c.orientation, screen, true), c.shown);
    const Rect hidden = keyboardFrame(c.orientation, screen, false);
    EXPECT_EQ(hidden.size, c.shown.size);
    // The hidden portrait frame starts at y 568, exactly where the screen ends, so the check
    // relies on a shared edge not counting as an intersection.
    EXPECT_FALSE(hidden.intersects(whole)) << "a keyboard that is down is off the screen";
  }
}

TEST(OnScreenKeyboardTest, KeysLieInsideTheKeyboardWithoutOverlapping) {
  for (const Size size : {Size{320, 216}, Size{568, 162}, Size{480, 162}}) {
    SCOPED_TRACE(size.width);
    const std::vector<KeyboardKey> keys = keyboardKeys(size);
    // 10 + 9 + 7 letters plus shift, delete, 123, space and return.
    ASSERT_EQ(keys.size(), 31u);
    std::set<std::string> labels;
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(keys[i].label);
      // insert() reports false in second for a label already seen, so this fails on a duplicate
      // key.
      EXPECT_TRUE(labels.insert(keys[i].label).second);
      EXPECT_TRUE((Rect{0, 0, size.width, size.height}).contains(keys[i].frame));
      // Starting at i + 1 compares each pair once and never a key with itself.
      for (size_t j = i + 1; j < keys.size(); ++j) {
        EXPECT_FALSE(keys[i].frame.intersects(keys[j].frame)) << keys[j].label;
      }
    }
  }
  // The unit here is (20 - 6) / 10 = 1.4, less than the gap.
  EXPECT_TRUE(keyboardKeys(Size{20, 10}).empty()) << "no room for keys, no keys";
}

// A screenshot of a window shows the keyboard where it stands while an input edits, and only
// then.
TEST(OnScreenKeyboardTest, AWindowDrawnWhileTheKeyboardIsUpShowsIt) {
  platform::testing::ScopedVirtualClock clock{VirtualClock().seconds()};
  platform::testing::ScopedTempDir dir;
  const Rect screen = Screen::main().bounds();
  const Size screenSize{screen.width(), screen.height()};
  const Color ground = Color::rgb(0, 0, 255);
  const Rgba8 groundPixel{0, 0, 255, 255};
  for (const InterfaceOrientation orientation :
       {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    // Set before the field starts editing, because the frame reported for the shown keyboard is
    // compared with the one for this orientation.
    Application::shared().setStatusBarOrientation(orientation);
    auto window = std::make_shared<Window>(screen);
    window->setBackgroundColor(ground);
    auto field = std::make_shared<TextField>(Rect::make(10, 30, 100, 31));
    window->addSubview(field);
    const Rect keyboard = keyboardFrame(orientation, screenSize, true);
    // The keyboard's middle and a point of the window it leaves free, in pixels.
    const auto middle = [&](const Image& image) {
      // Frames are in points and the image in pixels, two to a point in each direction.
      return image.pixelAt(static_cast<int>(keyboard.midX() * 2),
                           static_cast<int>(keyboard.midY() * 2));
    };

    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_EQ(shownKeyboardFrame(), keyboard);
    ASSERT_TRUE(Renderer::renderToPng(*window, dir.path() / "up.png"));
    const auto up = Image::withContentsOfFile(dir.path() / "up.png");
    ASSERT_TRUE(up);
    // The middle lies in the gap between the second and third key rows, so what replaces the
    // window's blue is the keyboard's grey backdrop, not a key or a label.
    EXPECT_NE(middle(*up), groundPixel);

    field->resignFirstResponder();
    EXPECT_EQ(shownKeyboardFrame(), std::nullopt);
    ASSERT_TRUE(Renderer::renderToPng(*window, dir.path() / "down.png"));
    const auto down = Image::withContentsOfFile(dir.path() / "down.png");
    ASSERT_TRUE(down);
    // The same pixel is blue again once editing ends, which ties the difference above to the
    // keyboard and not to the window's own content.
    EXPECT_EQ(middle(*down), groundPixel);
    // Lets the main run loop work off anything left by this pass before the next orientation is
    // set.
    RunLoop::main().runFor(1);
  }
  // The orientation lives in the shared application and would otherwise carry over into tests that
  // run later in the process.
  Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
}

// A page's field brings the one keyboard up as an input of ours does: it comes once, and goes
// only when neither edits any more.
TEST(OnScreenKeyboardTest, APagesFieldAndAnInputShareTheOneKeyboard) {
  platform::testing::ScopedVirtualClock clock{VirtualClock().seconds()};
  // Declared before the tokens and so destroyed after them; the observers write into it by
  // reference.
  std::vector<std::string> heard;
  std::vector<ObserverToken> tokens;
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification}) {
    tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [&heard](const Notification& n) { heard.push_back(n.name); }));
  }
  auto field = std::make_shared<TextField>(Rect::make(10, 30, 100, 31));
  // The steps run in order and depend on each other. Two setPageFieldEditing(true) calls are
  // undone by a single false, so page editing acts as a flag and not as a count. An empty list
  // means the step must post nothing, as when a second editor joins.
  const struct {
    const char* step;
    std::function<void()> act;
    bool shown;
    std::vector<std::string> heard;
  } steps[] = {
      {"page field", [] { setPageFieldEditing(true); }, true, {kKeyboardWillShowNotification}},
      {"page field again", [] { setPageFieldEditing(true); }, true, {}},
      {"input too", [&] { field->becomeFirstResponder(); }, true, {}},
      {"page field done", [] { setPageFieldEditing(false); }, true, {}},
      {"input done",
       [&] { field->resignFirstResponder(); },
       false,
       {kKeyboardWillHideNotification}},
      {"input alone",
       [&] { field->becomeFirstResponder(); },
       true,
       {kKeyboardWillShowNotification}},
      {"page field while the input edits", [] { setPageFieldEditing(true); }, true, {}},
      {"input done, page field edits", [&] { field->resignFirstResponder(); }, true, {}},
      {"page field done at last",
       [] { setPageFieldEditing(false); },
       false,
       {kKeyboardWillHideNotification}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    // Cleared before the step acts, so each comparison covers that step's notifications alone.
    heard.clear();
    s.act();
    EXPECT_EQ(isKeyboardShown(), s.shown);
    EXPECT_EQ(shownKeyboardFrame().has_value(), s.shown);
    // No run loop runs between the action and this check, so the notifications have to be posted
    // before the call returns.
    EXPECT_EQ(heard, s.heard);
  }
  RunLoop::main().runFor(1);
}

}  // namespace
}  // namespace platform::ui
