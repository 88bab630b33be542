/*
 * Passes both numbers on, count before page, because the page is clamped to the count in force.
 */
#include "publish/ZNCommon/UIPageControl+ZNExtension.h"

namespace tidora {

void assignWithNumberOfPages(platform::ui::PageControl& pageControl, int numberOfPages,
                             int currentPage) {
  pageControl.setNumberOfPages(numberOfPages);
  pageControl.setCurrentPage(currentPage);
}

}  // namespace tidora
