// An on/off switch. A tap flips it; a drag of more than half its width and back up sets it to the
// side the finger went. Either way it sends ValueChanged when the value changed; setOn from code
// sends nothing. It keeps the phone's fixed size of kWidth x kHeight whatever frame it is given.
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <optional>

#include "platform/ui/Control.h"

namespace platform::ui {

class Switch : public Control {
 public:
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;

  // The frame's origin is kept; its size becomes kWidth x kHeight.
  explicit Switch(const Rect& frame = Rect{});

  bool isOn() const { return on_; }
  void setOn(bool on) { setOn(on, false); }
  // `animated` only affects how the renderer shows the thumb moving; the value changes at once.
  void setOn(bool on, bool animated);

  // Colours for the renderer; unset means the system's green track and white thumb.
  const std::optional<Color>& onTintColor() const { return onTintColor_; }
  void setOnTintColor(std::optional<Color> color) { onTintColor_ = std::move(color); }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
  const std::optional<Color>& thumbTintColor() const { return thumbTintColor_; }
  void setThumbTintColor(std::optional<Color> color) { thumbTintColor_ = std::move(color); }

  Size sizeThatFits(Size size) const override { return Size{kWidth, kHeight}; }
  // The track (filled with the on tint when on, outlined when off) and the round thumb at the
  // side of the value.
  void draw(RenderContext& context) override;

 protected:
  bool beginTracking(const Touch& touch, const Event& event) override;
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  bool on_ = false;
  double startX_ = 0;
  std::optional<Color> onTintColor_;
  std::optional<Color> tintColor_;
  std::optional<Color> thumbTintColor_;
};

}  // namespace platform::ui
