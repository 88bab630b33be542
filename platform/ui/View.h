// A rectangle on screen that owns ordered subviews: the node of every screen's tree. It keeps the
// geometry (frame, bounds, center, transform), the look (alpha, hidden, background colour, the
// layer's rounding and shadow), takes part in hit testing and touch handling, and gives
// subclasses the layout and tree-change hooks the screens override.
//
// Geometry follows the phone's toolkit: `center` is the middle of the view in its superview's
// coordinates, `bounds` is the view's own coordinate space (its origin scrolls the content), and
// `transform` turns and scales the view about its center. `frame` is derived: the box the
// transformed bounds cover in the superview. Setting the frame moves the center to its middle and
// sizes the bounds so that the transformed view covers it; bounds, center and transform are
// never changed by each other.
//
// Views are identities held by std::shared_ptr (make them with std::make_shared): a view retains
// its subviews, and knows its superview without retaining it (a superview clears the link when it
// goes), so a view may build its subviews in its own constructor. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

class GestureRecognizer;
class RenderContext;
class View;
class Window;

// The animatable properties; the hook below hears which one a setter is about to change.
enum class ViewProperty { Frame, Bounds, Center, Transform, Alpha, BackgroundColor };

// Called by setFrame, setBounds, setCenter, setTransform, setAlpha and setBackgroundColor BEFORE
// the value changes (also when the new value equals the old), so that the animation engine can
// read the old value. Only the setter's own property is reported, not the ones it changes with
// it. Null: no hook. Main thread only.
using PropertyChangeHook = void (*)(View& view, ViewProperty property);
void setPropertyChangeHook(PropertyChangeHook hook);
PropertyChangeHook propertyChangeHook();

// How a view draws its content (an image, a layer's contents) in its bounds.
enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Bit flags: which of a view's margins and sizes follow its superview's size changes.
using AutoresizingMask = uint32_t;
inline constexpr AutoresizingMask kAutoresizingNone = 0;
inline constexpr AutoresizingMask kAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr AutoresizingMask kAutoresizingFlexibleWidth = 1 << 1;
inline constexpr AutoresizingMask kAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr AutoresizingMask kAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr AutoresizingMask kAutoresizingFlexibleHeight = 1 << 4;
inline constexpr AutoresizingMask kAutoresizingFlexibleBottomMargin = 1 << 5;

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  // A view covering `frame` in its future superview, with an identity transform.
  explicit View(const Rect& frame = Rect{});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- Geometry ----

  // The box the transformed bounds cover, in the superview's coordinates.
  Rect frame() const;
  // Moves the center to the middle of `frame` and sizes the bounds so that the transformed view
  // covers `frame` (for a transform that turns the view, the size that fits is solved for; if no
  // size fits, the bounds keep their size). The bounds origin is kept.
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  // Changes the view's own coordinate space; the center stays, so the frame grows about it.
  // A new size lays out the subviews (autoresizing, then setNeedsLayout).
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  // Turns or scales the view about its center; center and bounds stay.
  void setTransform(const AffineTransform& transform);

  // Converts a point or rectangle in this view's bounds coordinates to `view`'s, or the reverse.
  // A null view, or one in another tree, means the coordinates of this view's root (its window).
  // A rectangle converts to the box its transformed corners cover.
  Point convertPoint(Point point, const View* toView) const;
  Point convertPointFromView(Point point, const View* fromView) const;
  Rect convertRect(const Rect& rect, const View* toView) const;
  Rect convertRectFromView(const Rect& rect, const View* fromView) const;

  // ---- Look ----

  double alpha() const { return alpha_; }
  // Clamped to 0..1.
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden);
  // Clear by default. A pattern colour tiles its image.
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  // The same flag as layer().masksToBounds(); it affects drawing only, not hit testing.
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }
  Layer& layer() { return *layer_; }
  const Layer& layer() const { return *layer_; }

  // Draws the view's own content, in its bounds coordinates, after the renderer has drawn the
  // background and layer decorations and before the subviews. The default draws nothing; views
  // with custom drawing override it. RenderContext belongs to the renderer (Renderer.h).
  virtual void draw(RenderContext& context) {}

  // Marks the view for redrawing; the renderer clears the mark once it has drawn the view.
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }

  // ---- The tree ----

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view if its tag matches, else the first match of its subviews' trees depth first, in
  // subview order; null when none matches.
  std::shared_ptr<View> viewWithTag(int tag);

  // Back to front: the last subview is drawn on top and hit first.
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Null for a view that is not in a tree (and while the superview is still being constructed).
  std::shared_ptr<View> superview() const;
  // The window at the root of this view's tree (the view itself if it is a window); null when the
  // tree has no window.
  std::shared_ptr<Window> window() const;

  // Adds `view` on top of the subviews (taking it from its old superview first; adding a subview
  // again moves it to the top). Does nothing (and answers false) for null, for this view itself
  // and for one of this view's ancestors, which would make a cycle.
  bool addSubview(const std::shared_ptr<View>& view);
  // Inserts at `index` (clamped to 0..count; the index counts the subviews without `view`). Same
  // refusals as addSubview.
  bool insertSubview(const std::shared_ptr<View>& view, long index);
  // Inserts just below / above `sibling`. Refused (false, nothing changes) when `sibling` is not a
  // subview of this view or is `view` itself, and for the same cases as addSubview.
  bool insertSubviewBelowSubview(const std::shared_ptr<View>& view,
                                 const std::shared_ptr<View>& sibling);
  bool insertSubviewAboveSubview(const std::shared_ptr<View>& view,
                                 const std::shared_ptr<View>& sibling);
  // Reorders an existing subview; false when `view` is not a subview.
  bool bringSubviewToFront(const std::shared_ptr<View>& view);
  bool sendSubviewToBack(const std::shared_ptr<View>& view);
  // Swaps two subviews by index; false when either index is out of range.
  bool exchangeSubviewAtIndex(long index1, long index2);
  // Leaves the superview (which releases it); nothing when there is none.
  void removeFromSuperview();
  // True when `view` is this view or one of its ancestors. False for null.
  bool isDescendantOfView(const View* view) const;

  // Tree-change hooks for subclasses; the defaults do nothing. The window hooks run on every view
  // of a subtree whose window changes, parents before children.
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}
  virtual void willRemoveSubview(View* subview) {}

  // ---- Layout ----

  // The size the view would like within `size`; the default is its current bounds size.
  virtual Size sizeThatFits(Size size) const;
  // Resizes the view to sizeThatFits(bounds size), keeping the frame's origin.
  void sizeToFit();
  // Asks for layoutSubviews before the view is next drawn or laid out (layoutIfNeeded), and, for
  // a view in a window, on the next turn of the main run loop. The toolkit asks for it itself
  // when a view's size changes (for the view and its superview) and when a view is added (for
  // the view and its new superview).
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // True while the view's layoutSubviews runs.
  bool isLayingOut() const { return inLayout_; }
  // Runs layoutSubviews now if the view needs it, then does the same for its subviews. Subviews
  // that layoutSubviews adds, removes or resizes do not make the view need layout again.
  void layoutIfNeeded();
  // Override to place the subviews; the default does nothing.
  virtual void layoutSubviews() {}

  AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool resizes) { autoresizesSubviews_ = resizes; }

  // ---- Touches ----

  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  bool userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

  // The deepest view at `point` (this view's bounds coordinates) that takes touches: null when
  // this view is hidden, nearly transparent (alpha < 0.01), has interaction off or does not
  // contain the point; else the first hit among the subviews from the top one down, else this
  // view. Subviews outside this view's bounds are never hit, whether or not it clips.
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr);
  // True when `point` (bounds coordinates) lies in the bounds.
  virtual bool pointInside(Point point, const Event* event = nullptr) const;

  // The controller that owns this view comes between it and its superview in the responder
  // chain; not retained.
  void setOwningResponder(std::weak_ptr<Responder> responder) {
    owningResponder_ = std::move(responder);
  }
  // The owning controller, else the superview; null at the root.
  Responder* nextResponder() const override;

  // The recognizers attached to this view, in the order added. Adding one that is attached to
  // another view moves it here; adding it twice does nothing.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }
  // Asked when a recognizer attached to this view is about to begin; false makes it fail.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
  // True for a view whose own tap handling wins over single-tap recognizers of its ancestors
  // (an enabled control).
  virtual bool handlesOwnTaps() const { return false; }

 protected:
  // For a subclass with its own kind of layer: `makeLayer` builds the layer for the view under
  // construction (it must not touch the view beyond keeping the pointer). A null factory or a
  // null result gives a plain Layer.
  using LayerFactory = std::unique_ptr<Layer> (*)(View* view);
  View(const Rect& frame, LayerFactory makeLayer);

  // For subclasses that keep derived state in step with the size (the frame is already new).
  virtual void boundsSizeDidChange(Size oldSize) {}
  // The alpha setAlpha stores for `alpha` (before clamping): for subclasses that allow only some
  // values. The default keeps it.
  virtual double alphaForSetting(double alpha) const { return alpha; }

 private:
  friend class Window;

  enum class Insert { Top, Index, Below, Above };
  bool canAdopt(const std::shared_ptr<View>& view) const;
  // Takes `view` from its current place and puts it at `index` among this view's subviews,
  // running the tree hooks when it changes superview.
  void placeSubview(const std::shared_ptr<View>& view, size_t index);
  long indexOfSubview(const View* view) const;
  // Tells the subtree that its window is about to change / has changed.
  static void notifyWillMoveToWindow(View& root, Window* newWindow);
  static void notifyDidMoveToWindow(View& root);
  void resizeSubviews(Size oldSize);
  void autoresize(Size oldSuperSize, Size newSuperSize);
  void applyBoundsSizeChange(Size oldSize);
  // A subview was added, removed or resized: lay out again, unless this view's own layout did it.
  void subviewsChanged();
  // This view's bounds coordinates to the superview's, and back.
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;
  // The chain from this view up to its root, this view first.
  std::vector<const View*> ancestry() const;

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  Color backgroundColor_ = Color::clear();
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  int tag_ = 0;
  bool needsDisplay_ = true;
  bool needsLayout_ = false;
  // True while layoutSubviews runs: what it does to the subviews does not ask for another pass.
  bool inLayout_ = false;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  AutoresizingMask autoresizingMask_ = kAutoresizingNone;
  bool autoresizesSubviews_ = true;
  std::unique_ptr<Layer> layer_;
  View* superview_ = nullptr;  // not retained; the superview clears it when it goes
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<Responder> owningResponder_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

}  // namespace platform::ui
