// The drawing side of a view: corner rounding, border, shadow, masking, contents, and the keyed
// animations running on it. Every view owns exactly one layer (View::layer()); a layer never
// outlives its view. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Image;
class LayerAnimation;
class View;

class Layer;

// What happened to an animation in a layer's store.
enum class LayerAnimationChange {
  Added,    // stored under its key (after any previous one under that key was removed)
  Removed,  // taken out: removed by key, by removeAllAnimations, or replaced under its key
};

// Called after every change to any layer's animation store, so that the animation engine can
// start and stop the animations it drives. Null: no hook.
using LayerAnimationHook = void (*)(Layer& layer, const std::string& key,
                                    const std::shared_ptr<LayerAnimation>& animation,
                                    LayerAnimationChange change);
void setLayerAnimationHook(LayerAnimationHook hook);
LayerAnimationHook layerAnimationHook();

class Layer {
 public:
  // Made by the view that owns it; `view` is not retained and outlives the layer.
  explicit Layer(View* view) : view_(view) {}
  // Views may own a subclass of Layer (View's LayerFactory constructor).
  virtual ~Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The view this layer draws; never null.
  View* view() const { return view_; }

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius < 0 ? 0 : radius; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width < 0 ? 0 : width; }
  // Opaque black by default, as the phone's layers had it.
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color) { borderColor_ = color; }

  // The shadow is drawn only when shadowOpacity > 0. Defaults: black, offset (0, -3), radius 3,
  // opacity 0.
  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& color) { shadowColor_ = color; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius) { shadowRadius_ = radius < 0 ? 0 : radius; }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);

  // Clips the view's content and subviews to its bounds (with the corner radius). The same flag
  // as View::clipsToBounds.
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

  // Asks for the layer's view to be drawn again (the same mark as View::setNeedsDisplay).
  void setNeedsDisplay();
  // Pixels per point of the layer's backing; 1 by default (a view sets the screen's scale when it
  // draws at it).
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale);

  // An image drawn to fill the bounds, under the subviews; null by default.
  const std::shared_ptr<Image>& contents() const { return contents_; }
  void setContents(std::shared_ptr<Image> image) { contents_ = std::move(image); }

  // Stores `animation` under `key`; an animation already under that key is removed first (the
  // hook hears Removed, then Added). An empty key stores it under a generated unique key, which
  // the result returns; otherwise the result is `key`. A null animation stores nothing and
  // returns "".
  std::string addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
  // The animation under `key`, or null.
  std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
  // Removes the animation under `key`; false when there was none.
  bool removeAnimationForKey(const std::string& key);
  // Removes every animation, in the order they were added.
  void removeAllAnimations();
  // The keys of the stored animations, in the order they were added.
  std::vector<std::string> animationKeys() const;

 private:
  View* view_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  Color shadowColor_ = Color::black();
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  double shadowOpacity_ = 0;
  bool masksToBounds_ = false;
  double contentsScale_ = 1;
  std::shared_ptr<Image> contents_;
  std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> animations_;
  unsigned nextGeneratedKey_ = 0;
};

}  // namespace platform::ui
