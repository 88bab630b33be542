/*
 * Stores a view's center, bounds and transform, derives the frame from them, and converts points
 * by climbing to the root and descending again. setFrame and setBounds both end in
 * applyBoundsSizeChange, which autoresizes the subviews and asks for layout. A view joins or
 * leaves a superview through placeSubview or removeFromSuperview, which run the "will" hooks
 * before the links change and the "did" hooks after. The superview's list owns the subview while
 * superview_ is a bare back pointer, so the two must change together. Overrides may edit the tree,
 * so the loops that call them walk copies of the list.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// One hook for all views: setting another replaces it, so a caller that wants to restore the
// earlier one must read it first.
PropertyChangeHook gPropertyHook = nullptr;

void willChange(View& view, ViewProperty property) {
  if (gPropertyHook) gPropertyHook(view, property);
}

// A NaN or infinite number would spread from the stored geometry into every later conversion, so
// the geometry setters drop such a value whole and keep the old one.
bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}
bool finite(const Rect& r) {
  return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}
bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The size whose transformed box is `box`: solves |a|w + |c|h = W and |b|w + |d|h = H.
std::optional<Size> untransformedSize(const AffineTransform& t, Size box) {
  // For a quarter turn a = d = 0 and b = c = 1, so det is -1 and a 100 x 40 box gives w = 40, h =
  // 100.
  const double a = std::fabs(t.a), b = std::fabs(t.b), c = std::fabs(t.c), d = std::fabs(t.d);
  const double det = a * d - c * b;
  // At 45 degrees all four factors are equal and det is 0: the box no longer determines one size,
  // so the caller keeps the old one.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double w = (box.width * d - c * box.height) / det;
  const double h = (a * box.height - b * box.width) / det;
  constexpr double kSlack = 1e-9;
  // A clearly negative side means no size can cover the box: turned 30 degrees, a 100 x 0 box
  // would need h = -100. Tiny negatives from rounding pass and become 0 below.
  if (w < -kSlack || h < -kSlack) return std::nullopt;
  return Size{std::max(w, 0.0), std::max(h, 0.0)};
}

// Spreads `delta` over the flexible ones of three extents (margin, size, margin) in proportion to
// their lengths, or evenly when the flexible ones are all zero long.
void distribute(double delta, double extent[3], const bool flexible[3]) {
  // With extents 20, 60, 20, the first two flexible and delta 80, total is 80 and they become 40
  // and 120 while the last stays 20. A negative extent weighs nothing.
  double total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    total += std::max(extent[i], 0.0);
    ++count;
  }
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    extent[i] += total > 0 ? delta * std::max(extent[i], 0.0) / total : delta / count;
  }
}

}  // namespace

void setPropertyChangeHook(PropertyChangeHook hook) {
  gPropertyHook = hook;
}

PropertyChangeHook propertyChangeHook() {
  return gPropertyHook;
}

View::View(const Rect& frame) : View(frame, nullptr) {}

View::View(const Rect& frame, LayerFactory makeLayer) {
  // The layer is made before center and bounds are set, and before a subclass's own constructor
  // body has run.
  if (makeLayer) layer_ = makeLayer(this);
  if (!layer_) layer_ = std::make_unique<Layer>(this);
  // The fields are written directly, so the property hook hears nothing of construction. A frame
  // that is not finite leaves center and bounds at their defaults.
  if (!finite(frame)) return;
  center_ = frame.center();
  bounds_ = Rect{Point{}, Size{frame.width(), frame.height()}};
}

View::~View() {
  // Others may still hold the subviews, which then outlive this view; their bare back pointers
  // would dangle if not cleared here.
  for (const auto& subview : subviews_) subview->superview_ = nullptr;
  for (const auto& recognizer : gestureRecognizers_) {
    if (recognizer->view_ == this) recognizer->view_ = nullptr;
  }
}

std::shared_ptr<View> View::superview() const {
  return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

// ---- Geometry ----

Rect View::frame() const {
  // The box is centered on zero because the transform works about the view's center. The bounds
  // origin plays no part, so scrolling leaves the frame alone: size 100 x 50 at center (200, 100)
  // gives origin (150, 75).
  const Rect local =
      Rect::make(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
  const Rect box = transform_.isIdentity() ? local : transform_.apply(local);
  return box.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
  willChange(*this, ViewProperty::Frame);
  if (!finite(frame)) return;
  const Size old = bounds_.size;
  const Size box{frame.width(), frame.height()};
  Size size = old;
  if (transform_.isIdentity()) {
    size = box;
  } else if (auto solved = untransformedSize(transform_, box)) {
    size = *solved;
  }
  // A translating transform moves the frame off the center by its offset.
  center_ = Point{frame.midX() - transform_.tx, frame.midY() - transform_.ty};
  bounds_.size = size;
  // Runs last because the overrides it reaches expect center and bounds to be final.
  applyBoundsSizeChange(old);
}

void View::setBounds(const Rect& bounds) {
  willChange(*this, ViewProperty::Bounds);
  if (!finite(bounds)) return;
  const Size old = bounds_.size;
  bounds_ = Rect{bounds.origin, Size{bounds.width(), bounds.height()}};
  applyBoundsSizeChange(old);
}

void View::setCenter(Point center) {
  willChange(*this, ViewProperty::Center);
  if (!finite(center)) return;
  center_ = center;
}

void View::setTransform(const AffineTransform& transform) {
  willChange(*this, ViewProperty::Transform);
  if (!finite(transform)) return;
  transform_ = transform;
}

void View::applyBoundsSizeChange(Size oldSize) {
  // A change of bounds origin alone, as in scrolling, stops here and costs no layout.
  if (oldSize == bounds_.size) return;
  if (autoresizesSubviews_) resizeSubviews(oldSize);
  // A view that changes size lays out again, and so does its superview, as on the phone.
  setNeedsLayout();
  if (superview_) superview_->subviewsChanged();
  setNeedsDisplay();
  boundsSizeDidChange(oldSize);
}

void View::resizeSubviews(Size oldSize) {
  // Resizing a subview runs its boundsSizeDidChange override, which may change the list; the copy
  // also keeps each subview alive through the loop.
  const auto subviews = subviews_;
  for (const auto& subview : subviews) subview->autoresize(oldSize, bounds_.size);
}

void View::autoresize(Size oldSuperSize, Size newSuperSize) {
  const AutoresizingMask m = autoresizingMask_;
  if (m == kAutoresizingNone) return;
  const Rect f = frame();
  // Left margin, width and right margin add up to the old superview width, so spreading the width
  // change over the flexible ones makes them add up to the new width. With none flexible on an
  // axis, that axis keeps its position and size.
  double h[3] = {f.minX(), f.width(), oldSuperSize.width - f.maxX()};
  const bool hFlex[3] = {(m & kAutoresizingFlexibleLeftMargin) != 0,
                         (m & kAutoresizingFlexibleWidth) != 0,
                         (m & kAutoresizingFlexibleRightMargin) != 0};
  double v[3] = {f.minY(), f.height(), oldSuperSize.height - f.maxY()};
  const bool vFlex[3] = {(m & kAutoresizingFlexibleTopMargin) != 0,
                         (m & kAutoresizingFlexibleHeight) != 0,
                         (m & kAutoresizingFlexibleBottomMargin) != 0};
  distribute(newSuperSize.width - oldSuperSize.width, h, hFlex);
  distribute(newSuperSize.height - oldSuperSize.height, v, vFlex);
  // Shrinking can take more than a lone flexible size has; it then stops at zero.
  const Rect next = Rect::make(h[0], v[0], std::max(h[1], 0.0), std::max(v[1], 0.0));
  if (next != f) setFrame(next);
}

Point View::toSuperview(Point p) const {
  // Measured from the middle of the bounds, so the bounds origin scrolls the content: with origin
  // (0, 30), size 100 x 100, center (50, 50) and no transform, point (0, 30) lands at (0, 0).
  const Point v{p.x - bounds_.midX(), p.y - bounds_.midY()};
  const Point t = transform_.apply(v);
  return Point{center_.x + t.x, center_.y + t.y};
}

Point View::fromSuperview(Point p) const {
  // Undoes toSuperview in reverse order: take off the center, undo the transform, add the middle
  // of the bounds. Keep the two in step, as conversion and hit testing rely on both.
  const Point v = transform_.invert().apply(Point{p.x - center_.x, p.y - center_.y});
  return Point{bounds_.midX() + v.x, bounds_.midY() + v.y};
}

std::vector<const View*> View::ancestry() const {
  std::vector<const View*> chain;
  // Every view in the chain is retained by the next one up (or by whoever holds the root).
  for (const View* v = this; v; v = v->superview_) chain.push_back(v);
  return chain;
}

Point View::convertPoint(Point point, const View* toView) const {
  const auto chain = ancestry();
  // Up to the coordinates the root sits in (the screen, for a window).
  for (const View* v : chain) point = v->toSuperview(point);
  // The target's chain is walked from its root down, each step entering one more view. For a null
  // target only the root's own step is undone, leaving the point in the root's bounds coordinates.
  const auto target = toView ? toView->ancestry() : std::vector<const View*>{chain.back()};
  for (auto it = target.rbegin(); it != target.rend(); ++it) point = (*it)->fromSuperview(point);
  return point;
}

Point View::convertPointFromView(Point point, const View* fromView) const {
  if (fromView) return fromView->convertPoint(point, this);
  const auto chain = ancestry();
  // The point is in the root's bounds coordinates, while the loop below starts outside the root,
  // so it is first taken out through the root.
  point = chain.back()->toSuperview(point);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point);
  return point;
}

Rect View::convertRect(const Rect& r, const View* toView) const {
  // All four corners are needed: under a rotation, two opposite corners alone would not span the
  // box.
  const Point p[4] = {
      convertPoint({r.minX(), r.minY()}, toView), convertPoint({r.maxX(), r.minY()}, toView),
      convertPoint({r.minX(), r.maxY()}, toView), convertPoint({r.maxX(), r.maxY()}, toView)};
  return boundingBox(p);
}

Rect View::convertRectFromView(const Rect& r, const View* fromView) const {
  const Point p[4] = {convertPointFromView({r.minX(), r.minY()}, fromView),
                      convertPointFromView({r.maxX(), r.minY()}, fromView),
                      convertPointFromView({r.minX(), r.maxY()}, fromView),
                      convertPointFromView({r.maxX(), r.maxY()}, fromView)};
  return boundingBox(p);
}

// ---- Look ----

void View::setAlpha(double alpha) {
  willChange(*this, ViewProperty::Alpha);
  // NaN fails every comparison, so the clamp could not bring it into range. Infinite values do
  // pass and end at 0 or 1.
  if (std::isnan(alpha)) return;
  alpha_ = std::clamp(alphaForSetting(alpha), 0.0, 1.0);
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  setNeedsDisplay();
}

void View::setBackgroundColor(const Color& color) {
  willChange(*this, ViewProperty::BackgroundColor);
  backgroundColor_ = color;
  setNeedsDisplay();
}

// ---- The tree ----

std::shared_ptr<View> View::viewWithTag(int tag) {
  // Tags start at 0, so a search for 0 stops at the first view that was given no other tag.
  if (tag_ == tag) return weak_from_this().lock();
  for (const auto& subview : subviews_) {
    if (auto found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

std::shared_ptr<Window> View::window() const {
  const auto chain = ancestry();
  for (const View* v : chain) {
    // The climb stops at the nearest window, so a window placed inside another tree still answers
    // itself.
    if (auto* w = dynamic_cast<const Window*>(v)) {
      return std::const_pointer_cast<Window>(
          std::static_pointer_cast<const Window>(w->weak_from_this().lock()));
    }
  }
  return nullptr;
}

bool View::canAdopt(const std::shared_ptr<View>& view) const {
  // Refusing ancestors (and this view) keeps the tree a tree.
  return view && !isDescendantOfView(view.get());
}

long View::indexOfSubview(const View* view) const {
  for (size_t i = 0; i < subviews_.size(); ++i) {
    if (subviews_[i].get() == view) return static_cast<long>(i);
  }
  return -1;
}

void View::notifyWillMoveToWindow(View& root, Window* newWindow) {
  root.willMoveToWindow(newWindow);
  // Copied after the root's own hook has run, so subviews that the hook adds or removes are taken
  // into account.
  const auto subviews = root.subviews_;
  for (const auto& subview : subviews) notifyWillMoveToWindow(*subview, newWindow);
}

void View::notifyDidMoveToWindow(View& root) {
  root.didMoveToWindow();
  const auto subviews = root.subviews_;
  for (const auto& subview : subviews) notifyDidMoveToWindow(*subview);
}

void View::placeSubview(const std::shared_ptr<View>& viewRef, size_t index) {
  // A copy: the caller's pointer may live in the old superview's list, which changes below.
  const std::shared_ptr<View> view = viewRef;
  View* const oldSuper = view->superview_;
  // A mere reorder: no hooks and no layout, only a redraw. The view is taken out before it is put
  // back, so `index` counts the others: moving A to 2 in A, B, C gives B, C, A.
  if (oldSuper == this) {
    subviews_.erase(subviews_.begin() + indexOfSubview(view.get()));
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())),
                     view);
    setNeedsDisplay();
    return;
  }
  // Both windows are looked up before any link changes, since window() climbs superview_. A window
  // is its own window wherever it sits, so placing one sends no window hooks.
  const auto oldWindow = view->window();
  const auto newWindow = dynamic_cast<Window*>(view.get()) ? nullptr : window();
  const bool windowChanges = !dynamic_cast<Window*>(view.get()) && oldWindow != newWindow;
  view->willMoveToSuperview(this);
  if (windowChanges) notifyWillMoveToWindow(*view, newWindow.get());
  if (oldSuper) {
    oldSuper->willRemoveSubview(view.get());
    // Looked up only after the hooks, which may have shifted or emptied the old list.
    const long at = oldSuper->indexOfSubview(view.get());
    if (at >= 0) oldSuper->subviews_.erase(oldSuper->subviews_.begin() + at);
  }
  // The index is limited again because the hooks may have shortened this list since the caller
  // chose it.
  subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
  // Must precede the "did" hooks, so that superview() and window() already give the new answers
  // there.
  view->superview_ = this;
  if (windowChanges) notifyDidMoveToWindow(*view);
  view->didMoveToSuperview();
  didAddSubview(view.get());
  // Both the new subview and its superview lay out again, as on the phone.
  view->setNeedsLayout();
  subviewsChanged();
  setNeedsDisplay();
}

bool View::addSubview(const std::shared_ptr<View>& view) {
  if (!canAdopt(view)) return false;
  // One too many when the view is already a subview here; placeSubview limits it after taking the
  // view out.
  placeSubview(view, subviews_.size());
  return true;
}

bool View::insertSubview(const std::shared_ptr<View>& view, long index) {
  if (!canAdopt(view)) return false;
  // The comparison counts as 1 when the view is already here: with three subviews including it,
  // the index is held to 0..2.
  const long others = static_cast<long>(subviews_.size()) - (view->superview_ == this);
  placeSubview(view, static_cast<size_t>(std::clamp(index, 0L, others)));
  return true;
}

bool View::insertSubviewBelowSubview(const std::shared_ptr<View>& view,
                                     const std::shared_ptr<View>& sibling) {
  if (!canAdopt(view) || !sibling || sibling == view) return false;
  // In A, B, C, putting A below C finds C at 2, drops to 1 because A leaves from below it, and
  // gives B, A, C. A view from elsewhere has index -1 and shifts nothing.
  long at = indexOfSubview(sibling.get());
  if (at < 0) return false;
  const long current = indexOfSubview(view.get());
  if (current >= 0 && current < at) --at;  // the sibling moves down once the view is taken out
  placeSubview(view, static_cast<size_t>(at));
  return true;
}

bool View::insertSubviewAboveSubview(const std::shared_ptr<View>& view,
                                     const std::shared_ptr<View>& sibling) {
  if (!canAdopt(view) || !sibling || sibling == view) return false;
  long at = indexOfSubview(sibling.get());
  if (at < 0) return false;
  const long current = indexOfSubview(view.get());
  if (current >= 0 && current < at) --at;
  // In A, B, C, putting A above B finds B at 1, drops to 0, and inserts at 1: B, A, C.
  placeSubview(view, static_cast<size_t>(at + 1));
  return true;
}

bool View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  // Being in the list already, the view takes placeSubview's reorder path, so no tree hooks run.
  if (!view || indexOfSubview(view.get()) < 0) return false;
  placeSubview(view, subviews_.size());
  return true;
}

bool View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  if (!view || indexOfSubview(view.get()) < 0) return false;
  placeSubview(view, 0);
  return true;
}

bool View::exchangeSubviewAtIndex(long index1, long index2) {
  const long count = static_cast<long>(subviews_.size());
  if (index1 < 0 || index2 < 0 || index1 >= count || index2 >= count) return false;
  // Equal indexes are allowed and leave the order as it was. Neither view changes superview, so no
  // hooks run.
  std::swap(subviews_[static_cast<size_t>(index1)], subviews_[static_cast<size_t>(index2)]);
  setNeedsDisplay();
  return true;
}

void View::removeFromSuperview() {
  View* const super = superview_;
  if (!super) return;
  // The superview's list may hold the last reference to this view, and a hook may drop the
  // app's reference to the superview.
  const auto self = weak_from_this().lock();
  const auto keepSuper = super->weak_from_this().lock();
  const auto oldWindow = dynamic_cast<Window*>(this) ? nullptr : window();
  // The "will" hooks run while the view is still in the tree and can reach its superview and
  // window; the "did" hooks run after both links are cut.
  super->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  if (oldWindow) notifyWillMoveToWindow(*this, nullptr);
  const long at = super->indexOfSubview(this);
  if (at >= 0) super->subviews_.erase(super->subviews_.begin() + at);
  superview_ = nullptr;
  if (oldWindow) notifyDidMoveToWindow(*this);
  didMoveToSuperview();
  super->subviewsChanged();
  super->setNeedsDisplay();
}

bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  // The chain starts with this view, so a view counts as its own descendant; canAdopt relies on
  // that to refuse adding a view to itself.
  for (const View* v : ancestry()) {
    if (v == view) return true;
  }
  return false;
}

// ---- Layout ----

Size View::sizeThatFits(Size) const {
  return bounds_.size;
}

void View::sizeToFit() {
  const Size fit = sizeThatFits(bounds_.size);
  const Rect f = frame();
  setFrame(Rect{f.origin, fit});
}

void View::subviewsChanged() {
  // A layout pass that arranges its own subviews must not ask for itself again, or a layout that
  // adds or sizes subviews would run on every turn of the loop.
  if (!inLayout_) setNeedsLayout();
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  // Without a window only the flag is set; it waits until a layoutIfNeeded call reaches this view.
  if (auto w = window()) w->scheduleLayout();
}

void View::layoutIfNeeded() {
  // Keeps this view alive should a layoutSubviews override remove it from its tree.
  const auto self = weak_from_this().lock();
  if (needsLayout_) {
    // Cleared before the override runs, so a setNeedsLayout that the override calls on this view
    // survives and asks for another pass.
    needsLayout_ = false;
    inLayout_ = true;
    layoutSubviews();
    inLayout_ = false;
  }
  // Taken after layoutSubviews, so subviews it has just added are laid out in this same pass, even
  // when this view itself needed nothing.
  const auto subviews = subviews_;
  for (const auto& subview : subviews) subview->layoutIfNeeded();
}

// ---- Touches ----

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  // Each refusal shuts out the whole subtree, because subviews are asked only further down. Alpha
  // is the view's own, not multiplied with that of its ancestors.
  if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
  // A view on the move takes no touches unless its animation allows them.
  if (ViewAnimation::blocksUserInteraction(*this)) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  const auto subviews = subviews_;
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    // Each subview expects the point in its own bounds coordinates, so it is converted one level
    // down before the call.
    if (auto hit = (*it)->hitTest((*it)->fromSuperview(point), event)) return hit;
  }
  return weak_from_this().lock();
}

bool View::pointInside(Point point, const Event*) const {
  // The bounds origin counts: with origin (0, 30), the point (0, 0) lies outside.
  return bounds_.contains(point);
}

Responder* View::nextResponder() const {
  // The owner is held weakly; once it is gone the chain falls through to the superview.
  if (auto owner = owningResponder_.lock()) return owner.get();
  return superview_;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) !=
      gestureRecognizers_.end()) {
    return;
  }
  // The old view must let go first: its removal ends with setView(nullptr), which would wipe out
  // the new link if it ran after setView(this).
  if (auto old = recognizer->view(); old && old.get() != this) {
    old->removeGestureRecognizer(recognizer);
  }
  gestureRecognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
  if (it == gestureRecognizers_.end()) return;
  // The argument may be a reference into this very list, so a copy is taken before the erase and
  // used afterwards.
  const auto keep = *it;
  gestureRecognizers_.erase(it);
  keep->setView(nullptr);
}

}  // namespace platform::ui
