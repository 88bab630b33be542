/*
 * Builds a large figure out of digit images by adding one image view per digit, at fixed x
 * positions, to a view the caller supplies. The caller picks the layout that fits the text's
 * length. The GB layouts skip the index of the decimal point and add a dot image instead. Layouts
 * only add views, so resetDigits has to come before a new figure or the old digits stay
 * underneath.
 */
#include "src/clean/DigitHelper.h"

#include <fmt/format.h>

#include "src/common/CleanFigureTexts.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;

namespace {

Rect digitAt(double x) {
  return Rect::make(x, 0, DigitHelper::kDigitWidth, DigitHelper::kDigitHeight);
}

void addDigit(platform::ui::View& view, const std::string& value, int index, double x) {
  view.addSubview(DigitHelper::getDigitImageView(value, index, digitAt(x)));
}

}  // namespace

std::shared_ptr<Image> DigitHelper::getDigitImage(char digit) {
  // The argument is a char, so it is formatted as the character itself: '7' gives "7.png".
  return Image::namedOrMissing(fmt::format("{}.png", digit));
}

std::shared_ptr<ImageView> DigitHelper::getDigitImageView(const std::string& value, int index,
                                                          const Rect& frame) {
  auto view = std::make_shared<ImageView>(frame);
  // An index outside the text gives a view without an image, so a text too short for its layout
  // leaves a blank place instead of reading past the end.
  if (index >= 0 && static_cast<size_t>(index) < value.size()) {
    view->setImage(getDigitImage(value[static_cast<size_t>(index)]));
  }
  return view;
}

std::shared_ptr<ImageView> DigitHelper::getDotImageView(const Rect& frame) {
  auto view = std::make_shared<ImageView>(frame);
  view->setImage(Image::namedOrMissing("dot.png"));
  return view;
}

std::shared_ptr<ImageView> DigitHelper::getUnitImageView(const Rect& frame,
                                                         const std::string& imageName) {
  auto view = std::make_shared<ImageView>(frame);
  view->setBackgroundColor(Color::clear());
  view->setImage(Image::namedOrMissing(imageName));
  return view;
}

// Removes every subview, not just digits, so the view should hold nothing but the figure. Each
// pass shortens the list, which ends the loop.
void DigitHelper::resetDigits(platform::ui::View& view) {
  while (!view.subviews().empty()) view.subviews().back()->removeFromSuperview();
}

void DigitHelper::layoutMBOneDigitView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 0, 64);
}

void DigitHelper::layoutMBTwoDigitsView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 1, 84);
  addDigit(view, value, 0, 29);
}

// Digits stand 55 points apart: 3, 58 and 113.
void DigitHelper::layoutMBThreeDigitsView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 2, 113);
  addDigit(view, value, 1, 58);
  addDigit(view, value, 0, 3);
}

// Expects a text such as "1.5": index 0 is '1', index 2 is '5', and the point at index 1 is
// skipped.
void DigitHelper::layoutGBTwoDigitsView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 2, 100);
  addDigit(view, value, 0, 25);
  view.addSubview(getDotImageView(Rect::make(132, 75, 20, 25)));
}

void DigitHelper::layoutGBThreeDigitsView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 3, 131);
  addDigit(view, value, 1, 56);
  addDigit(view, value, 0, 0);
  view.addSubview(getDotImageView(Rect::make(163, 75, 20, 25)));
}

// For a text such as "123.4", with the point at index 3. The first digit starts at -21, left of
// the view's edge, so a view that clips its subviews would cut it.
void DigitHelper::layoutGBFourDigitsView(platform::ui::View& view, const std::string& value) {
  addDigit(view, value, 4, 145.5);
  addDigit(view, value, 2, 84);
  addDigit(view, value, 1, 31.5);
  addDigit(view, value, 0, -21);
  view.addSubview(getDotImageView(Rect::make(185, 75, 20, 25)));
}

std::string DigitHelper::getTextWithMB(int mb) {
  return sizeTextOfMB(mb);
}

std::string DigitHelper::getEstimatedCount(int mb, float unit) {
  return estimatedCountText(mb, unit);
}

std::string DigitHelper::getSongsCount(int mb) {
  return getEstimatedCount(mb, kMBPerSong);
}

std::string DigitHelper::getPicsCount(int mb) {
  return getEstimatedCount(mb, kMBPerPicture);
}

}  // namespace tidora
