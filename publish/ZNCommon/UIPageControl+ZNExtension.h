// Sets a page control's page count and current page in the order that keeps the current page:
// the count first, since the current page is clamped to it. Main thread only.
#pragma once

#include "platform/ui/PageControl.h"

namespace tidora {

void assignWithNumberOfPages(platform::ui::PageControl& pageControl, int numberOfPages,
                             int currentPage);

}  // namespace tidora
