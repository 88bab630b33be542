/*
 * Turns drags, program calls, status-bar taps and zooms into changes of the bounds' origin.
 * applyOffset is the one place here that writes that origin, followed by the subclass hook and
 * then the delegate. The pan recognizer and dragBy share beginDrag, moveDrag and endDrag; animated
 * moves and the settling after a drag are delayed calls queued under motionOwner_.
 * setContentOffset, a status-bar tap and beginDrag first run stopMotion, so a new motion replaces
 * the pending one. Since a delegate may release the view, the entry points that call it hold a
 * shared_ptr to the view meanwhile.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace platform::ui {
namespace {

bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Where a drag from `start` by `delta` leaves one axis: 1:1 inside [low, high], half speed past
// an edge when bouncing, stopped at the edge otherwise.
double dragAxis(double start, double delta, double low, double high, bool bounces) {
  const double wanted = start - delta;
  // Widening the limits to include `start` keeps content that a program placed outside the edges
  // from jumping when a drag begins.
  if (!bounces) return std::clamp(wanted, std::min(start, low), std::max(start, high));
  // With start 0, low 0 and a drag of 40, wanted is -40 and the result is -20.
  if (wanted < low) return std::min(start, low) - (std::min(start, low) - wanted) / 2;
  if (wanted > high) return std::max(start, high) + (wanted - std::max(start, high)) / 2;
  return wanted;
}

// The nearest page boundary to `offset` for pages of `page` points, within [low, high].
double snapAxis(double offset, double page, double low, double high) {
  // A view with no extent has no pages; this also avoids dividing by zero.
  if (page <= 0) return std::clamp(offset, low, high);
  // Offset 500 with 320-point pages is 1.56 pages, which rounds to 2 and gives 640; if high is 600
  // the clamp makes it 600.
  return std::clamp(std::round(offset / page) * page, low, high);
}

// The offset on one axis that shows [minEdge, maxEdge] in a window of `extent` at `offset`.
double revealAxis(double offset, double extent, double minEdge, double maxEdge) {
  // A span larger than the window cannot fit, so its near edge wins.
  if (minEdge < offset || maxEdge - minEdge > extent) return minEdge;
  // Edges 500 to 540 in a 480-point window at offset 0 give 60, the smallest move that shows the
  // far edge.
  if (maxEdge > offset + extent) return maxEdge - extent;
  return offset;
}

}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  // The recognizer lives no longer than this view, which retains it.
  pan_->addTarget(this, [this](GestureRecognizer&) { handlePan(); });
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
  // The queued calls and the recognizer's target both capture a raw `this`. The recognizer is
  // shared through panGestureRecognizer(), so it can outlive the view and must forget it here.
  cancelPerformRequests(&motionOwner_);
  pan_->removeTarget(this);
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

void ScrollView::setContentSize(Size size) {
  // One non-finite side rejects the whole size, whereas a negative side becomes zero. The current
  // offset is not adjusted to the new size.
  if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
  contentSize_ = Size{std::max(size.width, 0.0), std::max(size.height, 0.0)};
}

Point ScrollView::minimumContentOffset() const {
  return Point{-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const {
  const Point low = minimumContentOffset();
  const Size visible = bounds().size;
  // Content 1000 high with a bottom inset of 50 in a 480-point view gives 570. For content shorter
  // than the view the difference drops below low, and taking low keeps low <= high, which the
  // std::clamp calls in this code rely on.
  return Point{std::max(low.x, contentSize_.width + contentInset_.right - visible.width),
               std::max(low.y, contentSize_.height + contentInset_.bottom - visible.height)};
}

bool ScrollView::scrollsHorizontally() const {
  return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::scrollsVertically() const {
  return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!finite(offset)) return;
  const auto self = weak_from_this().lock();
  // Runs before the comparison below, so even an animated move to the current offset cancels a
  // pending motion.
  stopMotion();
  if (!animated) {
    applyOffset(offset);
    return;
  }
  if (offset == contentOffset()) return;
  animateTo(offset, false);
}

void ScrollView::animateTo(Point offset, bool toTop) {
  animating_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  // Callers have already run stopMotion, so one motion at most is queued under this key. The weak
  // pointer lets the call do nothing once the view is gone, and locking it keeps the view alive
  // through the delegate calls.
  performAfterDelay(&motionOwner_, kScrollAnimationDuration, [this, weak, offset, toTop] {
    const auto alive = weak.lock();
    if (!alive) return;
    // Cleared before applyOffset, so the delegate already sees the animation as over when it hears
    // didScroll.
    animating_ = false;
    applyOffset(offset);
    auto d = delegate();
    if (!d) return;
    if (toTop) {
      d->scrollViewDidScrollToTop(*this);
    } else {
      d->scrollViewDidEndScrollingAnimation(*this);
    }
  });
}

namespace {

// The scroll views in `view`'s tree that take a status-bar tap; hidden subtrees are skipped.
void collectScrollsToTop(View& view, std::vector<ScrollView*>& found) {
  if (view.isHidden()) return;
  if (auto* scroll = dynamic_cast<ScrollView*>(&view); scroll && scroll->scrollsToTop()) {
    found.push_back(scroll);
  }
  // The search continues below a scroll view that was found, so a nested pair counts as two and
  // the tap moves neither.
  for (const auto& subview : view.subviews()) collectScrollsToTop(*subview, found);
}

}  // namespace

bool ScrollView::scrollToTopForStatusBarTap(View& root) {
  std::vector<ScrollView*> found;
  collectScrollsToTop(root, found);
  if (found.size() != 1) return false;
  ScrollView& scroll = *found.front();
  const auto keep = scroll.weak_from_this().lock();
  if (auto d = scroll.delegate(); d && !d->scrollViewShouldScrollToTop(scroll)) return false;
  // The least y includes the inset: a top inset of 64 makes the target y -64.
  const Point top{scroll.contentOffset().x, scroll.minimumContentOffset().y};
  scroll.stopMotion();
  if (top == scroll.contentOffset()) return false;
  scroll.animateTo(top, true);
  return true;
}

void ScrollView::applyOffset(Point offset) {
  // An unchanged offset returns here, so neither the hook nor didScroll runs for it.
  if (offset == contentOffset()) return;
  Rect b = bounds();
  b.origin = offset;
  setBounds(b);
  contentOffsetDidChange();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::stopMotion() {
  cancelPerformRequests(&motionOwner_);
  animating_ = false;
  decelerating_ = false;
  // handlePan checks this flag, so a program that sets the offset in mid-drag takes over and the
  // rest of that gesture is ignored.
  dragging_ = false;
}

void ScrollView::setMinimumZoomScale(double scale) {
  if (std::isfinite(scale) && scale > 0) minimumZoomScale_ = scale;
}

void ScrollView::setMaximumZoomScale(double scale) {
  if (std::isfinite(scale) && scale > 0) maximumZoomScale_ = scale;
}

void ScrollView::setZoomScale(double scale, bool animated) {
  if (!std::isfinite(scale) || scale <= 0) return;
  const auto self = weak_from_this().lock();
  const auto d = delegate();
  const std::shared_ptr<View> zooming = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zooming) return;
  // Raising the upper limit to at least the minimum keeps std::clamp valid whichever limit was set
  // first: minimum 2 with maximum 1 gives 2.
  zoomScale_ = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
  zooming->setTransform(AffineTransform::scale(zoomScale_, zoomScale_));
  // The scale is absolute and the bounds size is unscaled, so repeated zooms do not compound.
  const Size size = zooming->bounds().size;
  const Size scaled{size.width * zoomScale_, size.height * zoomScale_};
  // A 100 x 80 view at scale 2 covers 200 x 160, and a centre of (100, 80) puts its top left
  // corner at the content's origin.
  zooming->setCenter(Point{scaled.width / 2, scaled.height / 2});
  setContentSize(scaled);
  d->scrollViewDidZoom(*this);
  d->scrollViewDidEndZooming(*this, zooming.get(), zoomScale_);
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  if (rect.isEmpty()) return;
  const Size visible = bounds().size;
  // The smaller ratio lets the whole rect fit: a 160 x 120 rect in 320 x 480 bounds gives min(2,
  // 4) = 2.
  setZoomScale(std::min(visible.width / rect.width(), visible.height / rect.height()), animated);
  // Uses zoomScale_ after the call above, since the limits may have changed the requested scale.
  // The edges are likewise read after zooming, when the content size is new.
  const Point target{rect.minX() * zoomScale_, rect.minY() * zoomScale_};
  const Point low = minimumContentOffset();
  const Point high = maximumContentOffset();
  setContentOffset(Point{std::clamp(target.x, low.x, high.x), std::clamp(target.y, low.y, high.y)},
                   animated);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  const Point offset = contentOffset();
  const Size visible = bounds().size;
  const Point low = minimumContentOffset();
  const Point high = maximumContentOffset();
  const Point target{
      std::clamp(revealAxis(offset.x, visible.width, rect.minX(), rect.maxX()), low.x, high.x),
      std::clamp(revealAxis(offset.y, visible.height, rect.minY(), rect.maxY()), low.y, high.y)};
  if (target == offset) return;
  setContentOffset(target, animated);
}

Point ScrollView::restingOffset(Point offset) const {
  const Point low = minimumContentOffset();
  const Point high = maximumContentOffset();
  if (!pagingEnabled_) {
    return Point{std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
  }
  // Both axes snap to multiples of the bounds size counted from offset zero, not from the inset
  // edge.
  const Size page = bounds().size;
  return Point{snapAxis(offset.x, page.width, low.x, high.x),
               snapAxis(offset.y, page.height, low.y, high.y)};
}

bool ScrollView::dragBy(Point translation) {
  if (!scrollEnabled_ || !finite(translation)) return false;
  const auto self = weak_from_this().lock();
  beginDrag();
  moveDrag(translation);
  endDrag();
  return true;
}

void ScrollView::handlePan() {
  const auto self = weak_from_this().lock();
  switch (pan_->state()) {
    case GestureRecognizerState::Began:
      beginDrag();
      // The recognizer may already carry a translation when it begins, so it is applied at once.
      moveDrag(pan_->translationInView(nullptr));
      break;
    case GestureRecognizerState::Changed:
      if (dragging_) moveDrag(pan_->translationInView(nullptr));
      break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
      if (dragging_) endDrag();
      break;
    default:
      break;
  }
}

void ScrollView::beginDrag() {
  stopMotion();
  dragging_ = true;
  // Read after stopMotion and kept for the whole drag, because moveDrag measures from it.
  dragStart_ = contentOffset();
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::moveDrag(Point translation) {
  if (!finite(translation)) return;
  const Point low = minimumContentOffset();
  const Point high = maximumContentOffset();
  // The translation is the total since the drag began, so each step starts from dragStart_ and the
  // half-speed pull is not halved again. An axis that does not scroll keeps its starting value.
  Point moved = dragStart_;
  if (scrollsHorizontally()) {
    moved.x = dragAxis(dragStart_.x, translation.x, low.x, high.x, bounces_);
  }
  if (scrollsVertically()) {
    moved.y = dragAxis(dragStart_.y, translation.y, low.y, high.y, bounces_);
  }
  applyOffset(moved);
}

void ScrollView::endDrag() {
  dragging_ = false;
  const Point rest = restingOffset(contentOffset());
  // Content pulled to -20 with a least offset of 0 rests at 0, so it still has to move; content
  // already at rest ends the drag here.
  const bool willDecelerate = rest != contentOffset();
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
  if (!willDecelerate) return;

  decelerating_ = true;
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  std::weak_ptr<View> weak = weak_from_this();
  // Shares its key with animated moves, so stopMotion cancels either kind. `rest` is fixed when
  // the finger lifts, and isDecelerating() stays true during the final didScroll.
  performAfterDelay(&motionOwner_, kDecelerationDuration, [this, weak, rest] {
    const auto alive = weak.lock();
    if (!alive) return;
    applyOffset(rest);
    decelerating_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
  });
}

}  // namespace platform::ui
