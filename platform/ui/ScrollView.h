// A view that shows a window onto content larger than itself. The content lives in the scroll
// view's own coordinates and the visible part is its bounds: bounds.origin is the content offset,
// so subviews are placed in content coordinates and scrolling only moves the bounds.
//
// Motion happens three ways, each telling the delegate in the order the phone's toolkit did:
//  - setContentOffset(offset, false): the offset changes at once; didScroll.
//  - setContentOffset(offset, true) and scrollRectToVisible(rect, true): the offset reaches its
//    target kScrollAnimationDuration later on the main run loop (the virtual clock drives it);
//    then didScroll, then didEndScrollingAnimation. A later move of any kind replaces a pending
//    one, which then never reports its end.
//  - a finger drag (the scroll view's pan recognizer, or the dragBy driver): willBeginDragging,
//    didScroll as the content follows the finger, then didEndDragging(willDecelerate). When the
//    content must still move after the finger lifts (back inside its edges, or onto a page boundary
//    with paging on) willDecelerate is true, willBeginDecelerating follows, and
//    kDecelerationDuration later didScroll and didEndDecelerating.
//
// Main thread only. Scroll views are identities held by std::shared_ptr, like every view.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class PanGestureRecognizer;
class ScrollView;

enum class ScrollViewIndicatorStyle { Default, Black, White };

// What a scroll view tells about its motion. Held weakly; every method is optional.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  // Asked before a status-bar tap scrolls to the top; false keeps the content where it is.
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
  // The content landed at the top after a status-bar tap (instead of
  // didEndScrollingAnimation).
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
  // The subview that zooming scales; null (the default) means the view does not zoom.
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) {
    return nullptr;
  }
  virtual void scrollViewDidZoom(ScrollView& scrollView) {}
  virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {}
};

class ScrollView : public View {
 public:
  // How long an animated offset change takes.
  static constexpr double kScrollAnimationDuration = 0.3;
  // How long the content takes to settle after a drag that ends off its resting place.
  static constexpr double kDecelerationDuration = 0.4;

  explicit ScrollView(const Rect& frame = Rect{});
  ~ScrollView() override;

  // The size of the content, in points; zero by default.
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);

  // The point of the content shown at the top left of the bounds (the bounds' origin).
  Point contentOffset() const { return bounds().origin; }
  // Moves the content at once, whatever the edges (a program may scroll anywhere); cancels a
  // pending animated move or deceleration. didScroll when the offset changed. Non-finite
  // offsets are ignored.
  void setContentOffset(Point offset) { setContentOffset(offset, false); }
  // Animated: see the top of this file; a target equal to the current offset does nothing.
  void setContentOffset(Point offset, bool animated);

  // Extra room around the content that scrolling may reveal (under a bar, for instance).
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }

  // The least and greatest offsets at which the content (with its inset) still fills the
  // bounds; the greatest is never below the least.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  // Paging: a drag comes to rest on a multiple of the bounds size. Off by default.
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  // Bounces: a drag may pull the content past its edges (it follows the finger at half speed
  // there) and springs back on release. On by default; off keeps a drag inside the edges.
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  // A drag moves the content along an axis only when the content is larger than the bounds
  // that way, or when the axis always bounces. Off by default.
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool always) { alwaysBounceVertical_ = always; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool always) { alwaysBounceHorizontal_ = always; }
  // Off: drags do nothing; programs may still set the offset. On by default.
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  // Whether the indicators are drawn; on by default.
  bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
  void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
  bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
  ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(ScrollViewIndicatorStyle style) { indicatorStyle_ = style; }

  // Zooming scales the delegate's viewForZoomingInScrollView about its top left corner, which
  // stays at the content's origin, and makes the content its scaled size. The scale stays
  // between the minimum and the maximum, both 1 by default (no zooming).
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double scale);
  double zoomScale() const { return zoomScale_; }
  // Clamps the scale and applies it at once (`animated` is accepted); the delegate hears
  // didZoom and didEndZooming. Nothing happens without a view for zooming or for a scale that is
  // not a positive number.
  void setZoomScale(double scale, bool animated = false);
  // Zooms so that `rect` (in the zooming view's own coordinates) fills the bounds as far as the
  // scale limits allow, and scrolls it to the top left.
  void zoomToRect(const Rect& rect, bool animated);

  // Whether a tap on the status bar scrolls this view to its top (when it is the only such
  // view on screen). On by default.
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }

  // Driver: the user taps the status bar over the tree of `root` (usually the key window). When
  // exactly one shown scroll view in the tree has scrollsToTop on and its delegate agrees, it
  // scrolls, animated, to its top (the least offset, x kept) and its delegate hears
  // scrollViewDidScrollToTop when it lands. Answers whether a scroll view started moving.
  static bool scrollToTopForStatusBarTap(View& root);

  // True while a drag is under way, and while the content settles after it.
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  // True while an animated offset change is pending.
  bool isScrollAnimating() const { return animating_; }

  // Scrolls just enough for `rect` (content coordinates) to show, kept within the edges; a rect
  // already in view does nothing. A rect larger than the bounds shows its top left.
  void scrollRectToVisible(const Rect& rect, bool animated);

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // The recognizer that turns finger drags on the scroll view (and on its subviews) into
  // scrolling. Touches that become a drag are taken from the view they began on (it hears
  // touchesCancelled), so a row that was touched and then dragged is not tapped.
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

  // Driver: a finger drags the content by `translation` (positive x moves the content right,
  // towards smaller offsets) and lifts without flicking. Answers false and does nothing when
  // scrolling is disabled.
  bool dragBy(Point translation);

 protected:
  // Runs after every change of the content offset, before the delegate hears didScroll:
  // subclasses place the content that came into view here. The default does nothing.
  virtual void contentOffsetDidChange() {}

 private:
  // The three steps of a drag, shared by the pan recognizer and dragBy.
  void beginDrag();
  void moveDrag(Point translation);
  void endDrag();
  void handlePan();
  // Moves to `offset` after kScrollAnimationDuration; `toTop` says which end the delegate hears.
  void animateTo(Point offset, bool toTop);
  // Sets the offset, runs the hook and tells the delegate, if it changed.
  void applyOffset(Point offset);
  // Drops a pending animated move or deceleration without reporting its end.
  void stopMotion();
  // The offset a drag that ends at `offset` comes to rest at.
  Point restingOffset(Point offset) const;
  bool scrollsHorizontally() const;
  bool scrollsVertically() const;

  Size contentSize_;
  EdgeInsets contentInset_;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool scrollEnabled_ = true;
  bool showsHorizontalIndicator_ = true;
  bool showsVerticalIndicator_ = true;
  ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
  bool scrollsToTop_ = true;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  double zoomScale_ = 1;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool animating_ = false;
  Point dragStart_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  // The owner key of this view's delayed calls (the address of a member, so that subclasses can
  // use `this` for their own).
  char motionOwner_ = 0;
};

}  // namespace platform::ui
