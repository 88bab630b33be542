// A row of dots, one per page, the current one lit. A tap on the left half of the control goes a
// page back, on the right half a page on, and sends ValueChanged when the page changed. With
// hidesForSinglePage it shows nothing for one page or none. Identities held by std::shared_ptr.
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/Control.h"

namespace platform::ui {

class PageControl : public Control {
 public:
  // The dots' size and the distance between their centres.
  static constexpr double kDotDiameter = 7;
  static constexpr double kDotSpacing = 16;

  explicit PageControl(const Rect& frame = Rect{});

  long numberOfPages() const { return numberOfPages_; }
  // Negative counts become 0; the current page is clamped into the new range.
  void setNumberOfPages(long pages);
  long currentPage() const { return currentPage_; }
  // Clamped to 0 .. numberOfPages - 1 (0 without pages).
  void setCurrentPage(long page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  // When set, a tap changes currentPage() but the lit dot waits for updateCurrentPageDisplay().
  bool defersCurrentPageDisplay() const { return defersDisplay_; }
  void setDefersCurrentPageDisplay(bool defers) { defersDisplay_ = defers; }
  void updateCurrentPageDisplay();
  // The page whose dot is lit.
  long displayedPage() const { return displayedPage_; }

  // Unset means the system's translucent white and white.
  const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
  void setPageIndicatorTintColor(std::optional<Color> color) { pageTint_ = std::move(color); }
  const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) {
    currentTint_ = std::move(color);
  }

  // True when the dots are drawn (not hidden for a single page).
  bool showsIndicators() const;
  // Where the dots sit, centred in the bounds, in page order.
  std::vector<Rect> indicatorRects() const;
  // The room `pages` dots take.
  static Size sizeForNumberOfPages(long pages);
  Size sizeThatFits(Size size) const override { return sizeForNumberOfPages(numberOfPages_); }
  // The dots of indicatorRects(), the displayed page's in the current-page tint.
  void draw(RenderContext& context) override;

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  long numberOfPages_ = 0;
  long currentPage_ = 0;
  long displayedPage_ = 0;
  bool hidesForSinglePage_ = false;
  bool defersDisplay_ = false;
  std::optional<Color> pageTint_;
  std::optional<Color> currentTint_;
};

}  // namespace platform::ui
