// A plain view that shows a picture named by URL with 5-point rounded corners, loaded through the
// shared WebImageManager like the image views' pictures.
//
// Main thread only, except image() and setImage(), which any thread may call. Held by a
// std::shared_ptr (make it with std::make_shared): it hands itself to the manager as requester.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/View.h"
#include "platform/ui/WebImageManager.h"

namespace tidora {

class UIView_WebCache : public platform::ui::View, public platform::ui::WebImageManagerDelegate {
 public:
  // The corner radius of the drawn picture, in points.
  static constexpr double kCornerRadius = 5;

  using View::View;
  // Withdraws from the load it waits for.
  ~UIView_WebCache() override;

  // What draw() shows; null draws nothing. Setting it requests no redraw.
  std::shared_ptr<platform::ui::Image> image() const;
  void setImage(std::shared_ptr<platform::ui::Image> image);

  // setImageWithURL(url, nullptr).
  void setImageWithURL(std::string_view url);
  // Withdraws from the pending load, shows `placeholder` (which may be null) and, for a non-empty
  // `url`, asks the shared manager for its picture, shown when it comes: at once from memory,
  // else on a later turn of the main loop. A failed load leaves the placeholder.
  void setImageWithURL(std::string_view url, std::shared_ptr<platform::ui::Image> placeholder);
  // With `saveNetWorkTraffic`, setCachedImageWithURL; without, setImageWithURL(url, placeholder).
  void setImageWithURL(std::string_view url, std::shared_ptr<platform::ui::Image> placeholder,
                       bool saveNetWorkTraffic);
  // Shows `placeholder`, then the picture cached for `url` when there is one. Never sends a
  // request, and leaves a pending load alone.
  void setCachedImageWithURL(std::string_view url,
                             std::shared_ptr<platform::ui::Image> placeholder);
  // Withdraws from the pending load, if any; the image stays.
  void cancelCurrentImageLoad();

  // Shows the loaded picture and asks for a redraw.
  void webImageManagerDidFinishWithImage(
      platform::ui::WebImageManager& manager,
      const std::shared_ptr<platform::ui::Image>& image) override;

  // Draws image() scaled to the bounds, clipped to the bounds rounded by kCornerRadius.
  void draw(platform::ui::RenderContext& context) override;

 private:
  mutable std::mutex imageLock_;
  std::shared_ptr<platform::ui::Image> image_;
  // True once the view has asked the manager for a URL, so that a view that never did leaves the
  // manager alone when it goes.
  bool askedForURL_ = false;
};

}  // namespace tidora
