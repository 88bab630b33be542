/*
 * Picks between a cache-only path and the view's own loading call; on the cache-only path the
 * placeholder goes in first and gives way, within the same call, to a cached picture.
 */
#include <utility>

#include "platform/ui/WebImageManager.h"
#include "publish/ZNCommon/UIImageView+WebCache.h"

namespace tidora {

void setImageWithURL(platform::ui::ImageView& view, std::string_view url,
                     std::shared_ptr<platform::ui::Image> placeholder, bool saveNetWorkTraffic) {
  if (saveNetWorkTraffic) {
    setCachedImageWithURL(view, url, std::move(placeholder));
  } else {
    view.setImageWithURL(url, std::move(placeholder));
  }
}

void setCachedImageWithURL(platform::ui::ImageView& view, std::string_view url,
                           std::shared_ptr<platform::ui::Image> placeholder) {
  view.setImage(std::move(placeholder));
  // A null result skips the branch, so the placeholder set above stays.
  if (auto cached = platform::ui::WebImageManager::sharedManager().imageWithURL(url)) {
    view.setImage(std::move(cached));
  }
}

}  // namespace tidora
