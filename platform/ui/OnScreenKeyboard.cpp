/*
 * Places the keyboard on the upright screen, lays out its keys and paints them. The layout knows
 * nothing of orientation: keyboardKeys works in the keyboard's own coordinates, and
 * drawOnScreenKeyboard turns the context so that those coordinates land on the frame that
 * keyboardFrame gave. The frame and the orientation passed to the drawing must therefore belong
 * together.
 */
#include "platform/ui/OnScreenKeyboard.h"

#include <algorithm>
#include <numbers>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {
namespace {

constexpr double kKeyGap = 6;
constexpr int kRows = 4;
constexpr double kKeyCorner = 5;
constexpr std::string_view kTopRow = "QWERTYUIOP";
constexpr std::string_view kMiddleRow = "ASDFGHJKL";
constexpr std::string_view kBottomRow = "ZXCVBNM";
// The labels of the keys that do not type a letter, drawn smaller and on a darker key.
constexpr char kShiftLabel[] = "shift";
constexpr char kDeleteLabel[] = "delete";
constexpr char kNumbersLabel[] = "123";
constexpr char kSpaceLabel[] = "space";
constexpr char kReturnLabel[] = "return";

bool isLetter(const KeyboardKey& key) {
  // Works because the labels of the other keys all have several characters; a one-character
  // function key would be drawn as a letter.
  return key.label.size() == 1;
}

// A key of `units` letter widths starting `start` units in, on row `row`.
KeyboardKey key(std::string label, double start, double units, int row, double unit,
                double rowPitch) {
  // A unit and a row pitch each include one gap, which is taken off the key's size. At 320 x 216
  // the unit is 31.4, so Q runs from 6 to 31.4 and W starts at 37.4, one gap later.
  return KeyboardKey{std::move(label), Rect{kKeyGap + start * unit, kKeyGap + row * rowPitch,
                                            units * unit - kKeyGap, rowPitch - kKeyGap}};
}

}  // namespace

Rect keyboardFrame(InterfaceOrientation orientation, Size screen, bool shown) {
  switch (orientation) {
    case InterfaceOrientation::Portrait:
      return Rect{0, shown ? screen.height - kKeyboardHeight : screen.height, screen.width,
                  kKeyboardHeight};
    case InterfaceOrientation::PortraitUpsideDown:
      return Rect{0, shown ? 0 : -kKeyboardHeight, screen.width, kKeyboardHeight};
    // With the home button on the right the device was turned a quarter to the left: the
    // interface's bottom lies along the screen's left edge. Turned the other way, its right.
    case InterfaceOrientation::LandscapeRight:
      // On its side the keyboard's height is measured along the screen's x axis, so the frame is
      // 162 wide and as tall as the screen. Hidden, it spans x -162 to 0.
      return Rect{shown ? 0 : -kLandscapeKeyboardHeight, 0, kLandscapeKeyboardHeight,
                  screen.height};
    case InterfaceOrientation::LandscapeLeft:
      return Rect{shown ? screen.width - kLandscapeKeyboardHeight : screen.width, 0,
                  kLandscapeKeyboardHeight, screen.height};
  }
  // Reached only by a value outside the enumerators, since the switch returns for all four.
  return Rect{};
}

std::vector<KeyboardKey> keyboardKeys(Size size) {
  const double unit = (size.width - kKeyGap) / static_cast<double>(kTopRow.size());
  const double rowPitch = (size.height - kKeyGap) / kRows;
  // A pitch no larger than the gap would leave keys without width or height. Written as negated
  // comparisons, the test also turns away NaN.
  if (!(unit > kKeyGap) || !(rowPitch > kKeyGap)) return {};
  std::vector<KeyboardKey> keys;
  const auto letters = [&](std::string_view row, double start, int index) {
    for (size_t i = 0; i < row.size(); ++i) {
      keys.push_back(
          key(std::string(1, row[i]), start + static_cast<double>(i), 1, index, unit, rowPitch));
    }
  };
  letters(kTopRow, 0, 0);
  // Nine keys in a row of ten units: starting half a unit in centres them.
  letters(kMiddleRow, 0.5, 1);
  // Shift takes units 0 to 1.5, the seven letters 1.5 to 8.5 and delete 8.5 to 10, so the row
  // fills the same ten units as the top one. The last row does so with 2.5 + 5 + 2.5.
  keys.push_back(key(kShiftLabel, 0, 1.5, 2, unit, rowPitch));
  letters(kBottomRow, 1.5, 2);
  keys.push_back(key(kDeleteLabel, 8.5, 1.5, 2, unit, rowPitch));
  keys.push_back(key(kNumbersLabel, 0, 2.5, 3, unit, rowPitch));
  keys.push_back(key(kSpaceLabel, 2.5, 5, 3, unit, rowPitch));
  keys.push_back(key(kReturnLabel, 7.5, 2.5, 3, unit, rowPitch));
  return keys;
}

void drawOnScreenKeyboard(RenderContext& context, const Rect& frame,
                          InterfaceOrientation orientation) {
  // Drawn in the keyboard's own coordinates, turned so that its bottom lies on the interface's.
  Size size{frame.size.width, frame.size.height};
  // Paired with restoreState at the end, so the turn and the fill colour do not carry over into
  // the caller's drawing.
  context.saveState();
  switch (orientation) {
    case InterfaceOrientation::Portrait:
      context.translate(frame.minX(), frame.minY());
      break;
    case InterfaceOrientation::PortraitUpsideDown:
      context.translate(frame.maxX(), frame.maxY());
      context.rotate(std::numbers::pi);
      break;
    case InterfaceOrientation::LandscapeRight:
      // After a quarter turn about the frame's top right corner, the keyboard's x runs down the
      // screen and its y runs left, which puts its bottom on the left edge.
      context.translate(frame.maxX(), frame.minY());
      context.rotate(std::numbers::pi / 2);
      // The layout needs the size as the user reads it: a 162 x 568 frame holds a 568 x 162
      // keyboard.
      size = Size{frame.size.height, frame.size.width};
      break;
    case InterfaceOrientation::LandscapeLeft:
      context.translate(frame.minX(), frame.maxY());
      context.rotate(-std::numbers::pi / 2);
      size = Size{frame.size.height, frame.size.width};
      break;
  }
  context.setFillColor(Color::rgb(209, 213, 219));
  context.fillRect(Rect{0, 0, size.width, size.height});
  const Color keyShade = Color::rgb(137, 139, 143);
  const Color letterKey = Color::white();
  const Color functionKey = Color::rgb(171, 178, 189);
  const Color labelColor = Color::rgb(20, 20, 20);
  for (const KeyboardKey& key : keyboardKeys(size)) {
    const bool letter = isLetter(key);
    context.setFillColor(keyShade);
    context.beginPath();
    // Painted before the key and one point lower, so only a thin edge shows beneath it.
    context.addRoundedRect(key.frame.offsetBy(0, 1), kKeyCorner);
    context.fillPath();
    context.setFillColor(letter ? letterKey : functionKey);
    context.beginPath();
    context.addRoundedRect(key.frame, kKeyCorner);
    context.fillPath();
    TextOptions options;
    // Half the key's height caps the text on low keys: letters get 20 on a 216-point keyboard
    // (keys 46.5 high) but 16.5 on a 162-point one (keys 33 high).
    const double fontSize = std::min(letter ? 20.0 : 14.0, key.frame.size.height * 0.5);
    options.font = Font::systemFontOfSize(fontSize);
    options.alignment = TextAlign::Center;
    options.maxLines = 1;
    options.minimumFontSize = 8;
    context.drawTextCentered(key.label, key.frame, options, labelColor);
  }
  context.restoreState();
}

}  // namespace platform::ui
