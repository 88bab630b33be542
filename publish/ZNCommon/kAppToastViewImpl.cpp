/*
 * Lays out one toast message, draws it and fades the overlay that holds it. showText measures the
 * text line by line and derives a single box, which it gives to both the text view and the rounded
 * background so that the two stay aligned. Drawing comes later, in DisplayView::draw, from the
 * text and rectangle that displayText stored. The fades touch only the overlay's alpha,
 * independently of the layout.
 */
#include "publish/ZNCommon/kAppToastViewImpl.h"

#include <algorithm>
#include <string_view>

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/TextMetrics.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::ViewAnimation;

namespace {

const Font& toastFont() {
  static const Font font = Font::fontWithName("Arial", 16);
  return font;
}

// The alpha change has to sit between begin and commit to be animated. Beginning from the current
// state lets a fade that interrupts another go on from the alpha on screen instead of jumping.
void fade(const char* name, double alpha, platform::ui::View& view) {
  ViewAnimation::beginAnimations(name);
  ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::Linear);
  ViewAnimation::setAnimationBeginsFromCurrentState(true);
  ViewAnimation::setAnimationDuration(0.5);
  view.setAlpha(alpha);
  ViewAnimation::commitAnimations();
}

}  // namespace

DisplayView::DisplayView(const Rect& frame) : View(frame), font_(toastFont()) {
  setBackgroundColor(Color::clear());
}

void DisplayView::displayText(const std::string& text, const Rect& selfFrame, Size textSize) {
  displayText_ = text;
  // The frame comes first because bounds() below takes its size from it.
  setFrame(selfFrame);
  const Rect own = bounds();
  textFrame_ = Rect::make((own.width() - textSize.width) / 2, (own.height() - textSize.height) / 2,
                          textSize.width, textSize.height);
  setNeedsDisplay();
}

void DisplayView::draw(platform::ui::RenderContext& context) {
  platform::ui::TextOptions options;
  options.font = font_;
  options.lineBreak = platform::ui::TextBreak::TruncateTail;
  options.alignment = platform::ui::TextAlign::Center;
  context.drawText(displayText_, textFrame_, options, Color::white());
}

kAppToastViewImpl::kAppToastViewImpl(const Rect& frame) : View(frame), font_(toastFont()) {
  setUserInteractionEnabled(false);
  setAlpha(0);

  backgroundView_ = std::make_shared<platform::ui::View>();
  backgroundView_->setBackgroundColor(Color::white(0, 0.8));
  backgroundView_->layer().setCornerRadius(6);
  backgroundView_->setClipsToBounds(true);
  // Added before the text view, so the text lies on top of it.
  addSubview(backgroundView_);

  textView_ = std::make_shared<DisplayView>();
  addSubview(textView_);
}

void kAppToastViewImpl::startAnimationOnMainThread() {
  fade("startAnimation", 1, *this);
}

void kAppToastViewImpl::stopAnimationOnMainThread() {
  fade("stopAnimation", 0, *this);
}

void kAppToastViewImpl::showText(const std::string& text) {
  double width = 0;
  double height = 0;
  std::string_view rest = text;
  // Runs at least once, so an empty text still measures one empty line. Without a newline left,
  // substr takes the whole rest and the loop ends.
  for (;;) {
    const size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    double actualFontSize = 0;
    const Size size =
        platform::ui::sizeWithFont(line, font_, font_.pointSize(), &actualFontSize, kScreenWidth,
                                   platform::ui::TextBreak::TruncateMiddle);
    width = std::max(width, size.width);
    height += size.height;
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }

  // A text 100 wide gives x = (320 - 100 - 30) / 2 = 95 and a box 130 wide, leaving 95 on the
  // right too.
  const double x = (kScreenWidth - width - kEdge) / 2;
  const Rect box = Rect::make(x, kBoxTop, width + kEdge, height + kEdge);
  textView_->displayText(text, box, Size{width, height});
  backgroundView_->setFrame(box);
}

}  // namespace tidora
