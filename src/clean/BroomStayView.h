// The resting broom of the quick-boost screen: a glow behind it, the stars around it and the
// broom on top. It has no behaviour of its own; the screen fades and moves its three images.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace tidora {

class BroomStayView : public platform::ui::View {
 public:
  // The screen shows it 320 x 275.
  explicit BroomStayView(const platform::ui::Rect& frame = platform::ui::Rect{});

  // The glow, filling the view, at the back.
  const std::shared_ptr<platform::ui::ImageView>& stayLight() const { return stayLight_; }
  // The stars, 122 x 177, centred at the top.
  const std::shared_ptr<platform::ui::ImageView>& stayStars() const { return stayStars_; }
  // The broom, 125 x 212, centred at the top, in front.
  const std::shared_ptr<platform::ui::ImageView>& stayBroom() const { return stayBroom_; }

 private:
  std::shared_ptr<platform::ui::ImageView> stayLight_;
  std::shared_ptr<platform::ui::ImageView> stayStars_;
  std::shared_ptr<platform::ui::ImageView> stayBroom_;
};

}  // namespace tidora
