#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

LayerAnimationHook gAnimationHook = nullptr;

}  // namespace

void setLayerAnimationHook(LayerAnimationHook hook) {
  gAnimationHook = hook;
}

LayerAnimationHook layerAnimationHook() {
  return gAnimationHook;
}

void Layer::setShadowOpacity(double opacity) {
  shadowOpacity_ = std::isnan(opacity) ? 0 : std::clamp(opacity, 0.0, 1.0);
}

void Layer::setNeedsDisplay() {
  view_->setNeedsDisplay();
}

void Layer::setContentsScale(double scale) {
  if (std::isfinite(scale) && scale > 0) contentsScale_ = scale;
}

std::string Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
  if (!animation) return "";
  std::string stored = key;
  if (stored.empty()) {
    // Generated keys cannot collide with one the app chose: they start with a character no
    // key path holds.
    do {
      stored = "#anim" + std::to_string(nextGeneratedKey_++);
    } while (animationForKey(stored));
  }
  removeAnimationForKey(stored);
  animations_.emplace_back(stored, animation);
  if (gAnimationHook) gAnimationHook(*this, stored, animation, LayerAnimationChange::Added);
  return stored;
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
  for (const auto& [k, a] : animations_) {
    if (k == key) return a;
  }
  return nullptr;
}

bool Layer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(animations_.begin(), animations_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == animations_.end()) return false;
  // Out of the store before the hook runs, so that the hook sees the store as it now is (and may
  // add a follow-up animation under the same key).
  auto removed = std::move(*it);
  animations_.erase(it);
  if (gAnimationHook) {
    gAnimationHook(*this, removed.first, removed.second, LayerAnimationChange::Removed);
  }
  return true;
}

void Layer::removeAllAnimations() {
  auto removed = std::move(animations_);
  animations_.clear();
  if (!gAnimationHook) return;
  for (const auto& [key, animation] : removed) {
    gAnimationHook(*this, key, animation, LayerAnimationChange::Removed);
  }
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  keys.reserve(animations_.size());
  for (const auto& entry : animations_) keys.push_back(entry.first);
  return keys;
}

}  // namespace platform::ui
