// Scroll-view helpers: which scroll view answers a tap on the status bar, and the indicators.
// Main thread only.
#pragma once

#include "platform/ui/ScrollView.h"

namespace tidora {

// Makes `scrollView` the only scroll view that scrolls to the top on a status-bar tap: turns
// scrollsToTop off for every scroll view in the key window's tree (all of it, depth first), then
// on for `scrollView`. Without a key window only `scrollView` changes.
void resignScrollToTopView(platform::ui::ScrollView& scrollView);

// Shows or hides the horizontal and vertical scroll indicators.
void showScrollForHorizontal(platform::ui::ScrollView& scrollView, bool horizontal, bool vertical);

}  // namespace tidora
