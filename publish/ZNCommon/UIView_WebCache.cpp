/*
 * Shows a web picture in a view by registering the view with the shared manager as the one to
 * notify. A new request withdraws the old one, puts up the placeholder and then asks; the
 * manager's callback swaps in the picture and requests a redraw. image_ is reached through the
 * locked accessors, so draw() can work on its own reference.
 */
#include "publish/ZNCommon/UIView_WebCache.h"

#include <utility>

namespace tidora {

using platform::ui::Image;
using platform::ui::WebImageManager;

UIView_WebCache::~UIView_WebCache() {
  cancelCurrentImageLoad();
}

std::shared_ptr<Image> UIView_WebCache::image() const {
  std::lock_guard lock(imageLock_);
  return image_;
}

void UIView_WebCache::setImage(std::shared_ptr<Image> image) {
  std::lock_guard lock(imageLock_);
  image_ = std::move(image);
}

void UIView_WebCache::setImageWithURL(std::string_view url) {
  setImageWithURL(url, nullptr);
}

void UIView_WebCache::setImageWithURL(std::string_view url, std::shared_ptr<Image> placeholder) {
  // Withdrawing comes first, so that an earlier load cannot later cover the new placeholder with
  // its picture.
  cancelCurrentImageLoad();
  setImage(std::move(placeholder));
  if (url.empty()) return;
  askedForURL_ = true;
  WebImageManager::sharedManager().downloadWithURL(
      url, std::static_pointer_cast<UIView_WebCache>(shared_from_this()));
}

void UIView_WebCache::setImageWithURL(std::string_view url, std::shared_ptr<Image> placeholder,
                                      bool saveNetWorkTraffic) {
  if (saveNetWorkTraffic) {
    setCachedImageWithURL(url, std::move(placeholder));
  } else {
    setImageWithURL(url, std::move(placeholder));
  }
}

void UIView_WebCache::setCachedImageWithURL(std::string_view url,
                                            std::shared_ptr<Image> placeholder) {
  setImage(std::move(placeholder));
  if (auto cached = WebImageManager::sharedManager().imageWithURL(url)) setImage(std::move(cached));
}

void UIView_WebCache::cancelCurrentImageLoad() {
  // Takes a plain pointer because the destructor also comes through here, where shared_from_this()
  // no longer works.
  if (askedForURL_) WebImageManager::sharedManager().cancelForDelegate(this);
}

void UIView_WebCache::webImageManagerDidFinishWithImage(WebImageManager& manager,
                                                        const std::shared_ptr<Image>& image) {
  setImage(image);
  setNeedsDisplay();
}

void UIView_WebCache::draw(platform::ui::RenderContext& context) {
  // This reference keeps the picture alive while drawing, even if another thread replaces it.
  const auto picture = image();
  if (!picture) return;
  // Restoring this state at the end removes the rounded clip again.
  context.saveState();
  context.beginPath();
  context.addRoundedRect(bounds(), kCornerRadius);
  context.clip();
  context.drawImage(*picture, bounds());
  context.restoreState();
}

}  // namespace tidora
