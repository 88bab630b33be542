/*
 * Keeps a page number and draws it as a centred row of dots. Two page values are held:
 * currentPage_ is the selection, displayedPage_ the dot that is lit, and they part only when a tap
 * changes the page while display is deferred. Setting the page from code brings them together
 * again and sends no event; only a tap does.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/RenderContext.h"

namespace platform::ui {

PageControl::PageControl(const Rect& frame) : Control(frame) {
  setOpaque(false);
}

void PageControl::setNumberOfPages(long pages) {
  numberOfPages_ = std::max(pages, 0L);
  // Clamps the page again for the new count: on page 4 of 5, a cut to 3 pages moves to page 2.
  setCurrentPage(currentPage_);
  setNeedsDisplay();
}

void PageControl::setCurrentPage(long page) {
  // The inner max keeps the upper bound at 0 without pages; std::clamp needs its bounds in order.
  currentPage_ = std::clamp(page, 0L, std::max(numberOfPages_ - 1, 0L));
  displayedPage_ = currentPage_;
  setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  setNeedsDisplay();
}

void PageControl::updateCurrentPageDisplay() {
  displayedPage_ = currentPage_;
  setNeedsDisplay();
}

bool PageControl::showsIndicators() const {
  return !(hidesForSinglePage_ && numberOfPages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(long pages) {
  if (pages <= 0) return Size{0, kDotSpacing * 2};
  // Spacing runs between centres, so three dots take 2 * 16 + 7 = 39 points.
  return Size{(static_cast<double>(pages) - 1) * kDotSpacing + kDotDiameter, kDotSpacing * 2};
}

std::vector<Rect> PageControl::indicatorRects() const {
  std::vector<Rect> rects;
  const Rect b = bounds();
  const double width = sizeForNumberOfPages(numberOfPages_).width;
  const double x0 = b.midX() - width / 2;
  const double y = b.midY() - kDotDiameter / 2;
  for (long i = 0; i < numberOfPages_; ++i) {
    rects.push_back(
        Rect::make(x0 + static_cast<double>(i) * kDotSpacing, y, kDotDiameter, kDotDiameter));
  }
  return rects;
}

void PageControl::endTracking(const Touch& touch, const Event&) {
  const Point p = touch.locationInView(this);
  if (!bounds().contains(p)) return;
  const long next = p.x < bounds().midX() ? currentPage_ - 1 : currentPage_ + 1;
  // A tap past either end changes nothing and sends nothing.
  if (next < 0 || next >= numberOfPages_) return;
  // Assigned directly, because setCurrentPage would also move the lit dot and defeat the deferral.
  currentPage_ = next;
  if (!defersDisplay_) displayedPage_ = next;
  setNeedsDisplay();
  // Sent last, so a handler that reads currentPage() gets the new page.
  sendActionsForControlEvents(kControlEventValueChanged);
}

void PageControl::draw(RenderContext& context) {
  if (!showsIndicators()) return;
  const auto dots = indicatorRects();
  for (size_t i = 0; i < dots.size(); ++i) {
    const bool current = static_cast<long>(i) == displayedPage_;
    context.setFillColor(current ? currentTint_.value_or(Color::white())
                                 : pageTint_.value_or(Color::white().withAlpha(0.2)));
    context.fillEllipse(dots[i]);
  }
}

}  // namespace platform::ui
