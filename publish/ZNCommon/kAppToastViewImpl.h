// The toast's views: a full-screen, touch-transparent overlay holding a dark rounded box and the
// white text drawn over it. kAppToastView (kAppToastView.h) owns one and drives it: it fades the
// overlay in and out and asks it to show each text.
//
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace tidora {

// Draws one text, white and centred, in a rectangle of its own bounds.
class DisplayView : public platform::ui::View {
 public:
  explicit DisplayView(const platform::ui::Rect& frame = platform::ui::Rect{});

  // Keeps `text`, takes `selfFrame` as its frame and centres a rectangle of `textSize` in its
  // bounds for the text; asks to be redrawn.
  void displayText(const std::string& text, const platform::ui::Rect& selfFrame,
                   platform::ui::Size textSize);

  const std::string& displayedText() const { return displayText_; }
  // Where the text is drawn, in the view's own coordinates.
  const platform::ui::Rect& textFrame() const { return textFrame_; }

  // White text with tail truncation, centred in textFrame().
  void draw(platform::ui::RenderContext& context) override;

 private:
  std::string displayText_;
  platform::ui::Rect textFrame_;
  platform::ui::Font font_;
};

class kAppToastViewImpl : public platform::ui::View {
 public:
  // The box's total padding around the text (half on each side).
  static constexpr double kEdge = 30;
  // The top of the box, in the overlay's coordinates.
  static constexpr double kBoxTop = 230;
  // The width texts are measured against: the screen's.
  static constexpr double kScreenWidth = 320;

  // An overlay covering `frame` (the screen's application frame), transparent (alpha 0) and
  // taking no touches.
  explicit kAppToastViewImpl(const platform::ui::Rect& frame);

  // Fades in: the named block "startAnimation", linear, 0.5 s from the current state, to alpha 1.
  void startAnimationOnMainThread();
  // Fades out: "stopAnimation", linear, 0.5 s from the current state, to alpha 0.
  void stopAnimationOnMainThread();
  // Sizes the box to `text` ("\n" separates lines): as wide as the widest line plus kEdge and as
  // high as the lines plus kEdge, centred on the screen's width with its top at kBoxTop, and
  // shows the text in it.
  void showText(const std::string& text);

  const std::shared_ptr<platform::ui::View>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<DisplayView>& textView() const { return textView_; }
  const platform::ui::Font& font() const { return font_; }

 private:
  std::shared_ptr<platform::ui::View> backgroundView_;
  std::shared_ptr<DisplayView> textView_;
  platform::ui::Font font_;
};

}  // namespace tidora
