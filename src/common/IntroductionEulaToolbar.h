// The agreement page's top bar: a toolbar drawn as the agreement's blue band
// ("eula_topBarBackground.png" scaled to the whole bar) instead of the bar style's fill, so that
// the page reads as one with the overlay that opened it. Main thread only.
#pragma once

#include "platform/ui/Toolbar.h"

namespace tidora {

class IntroductionEulaToolbar final : public platform::ui::Toolbar {
 public:
  explicit IntroductionEulaToolbar(const platform::ui::Rect& frame);

  void draw(platform::ui::RenderContext& context) override;
};

}  // namespace tidora
