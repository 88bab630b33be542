// Ways to set an image view's web picture that spare the network: a list showing app icons on a
// metered connection takes only what the image cache already holds.
//
// Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace tidora {

// With `saveNetWorkTraffic`, setCachedImageWithURL; without, the view's own setImageWithURL,
// which withdraws from its pending load, shows the placeholder and downloads the picture. The
// view must be held by a std::shared_ptr.
void setImageWithURL(platform::ui::ImageView& view, std::string_view url,
                     std::shared_ptr<platform::ui::Image> placeholder, bool saveNetWorkTraffic);

// Shows `placeholder`, then the image the shared WebImageManager has cached for `url` (memory or
// disk) when there is one. Never sends a request, and leaves any pending load of the view alone.
void setCachedImageWithURL(platform::ui::ImageView& view, std::string_view url,
                           std::shared_ptr<platform::ui::Image> placeholder);

}  // namespace tidora
