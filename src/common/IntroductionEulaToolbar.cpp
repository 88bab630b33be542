#include "src/common/IntroductionEulaToolbar.h"

#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"

namespace tidora {

IntroductionEulaToolbar::IntroductionEulaToolbar(const platform::ui::Rect& frame) : Toolbar(frame) {
  // The band covers the whole bar; the style's fill would only show at its edges while drawing.
  setBackgroundColor(platform::ui::Color::clear());
}

void IntroductionEulaToolbar::draw(platform::ui::RenderContext& context) {
  const auto image = platform::ui::Image::namedOrMissing("eula_topBarBackground.png");
  context.drawImage(*image, bounds());
}

}  // namespace tidora
