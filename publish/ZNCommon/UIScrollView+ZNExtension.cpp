/*
 * Keeps a single scroll-to-top target by clearing the flag throughout the key window's tree before
 * setting it on the chosen view, and sets the indicator flags.
 */
#include <memory>

#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIScrollView+ZNExtension.h"

namespace tidora {

namespace {

void disableAllScrollToTop(const platform::ui::View& view) {
  for (const std::shared_ptr<platform::ui::View>& subview : view.subviews()) {
    if (auto* scroll = dynamic_cast<platform::ui::ScrollView*>(subview.get())) {
      scroll->setScrollsToTop(false);
    }
    // Descends whatever the subview's kind, since plain views can hold scroll views.
    if (!subview->subviews().empty()) disableAllScrollToTop(*subview);
  }
}

}  // namespace

void resignScrollToTopView(platform::ui::ScrollView& scrollView) {
  if (std::shared_ptr<platform::ui::Window> window = platform::ui::Window::keyWindow()) {
    disableAllScrollToTop(*window);
  }
  // Must come after the walk, which also clears this view when it is in the key window.
  scrollView.setScrollsToTop(true);
}

void showScrollForHorizontal(platform::ui::ScrollView& scrollView, bool horizontal, bool vertical) {
  scrollView.setShowsHorizontalScrollIndicator(horizontal);
  scrollView.setShowsVerticalScrollIndicator(vertical);
}

}  // namespace tidora
