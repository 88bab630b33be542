// The strip shown over a running storage clean or memory scan when the quick-boost shortcut is
// opened meanwhile: it tells the user that the boost will not start now. The application
// delegate places it (252 x 30), fades it in and later out and away.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class NoTapBoostTipView : public platform::ui::View {
 public:
  // The background image fills the view; the text stands 32 points in from the left.
  explicit NoTapBoostTipView(const platform::ui::Rect& frame = platform::ui::Rect{});

  const std::shared_ptr<platform::ui::ImageView>& backgroundView() const { return background_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return label_; }

 private:
  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::Label> label_;
};

}  // namespace tidora
