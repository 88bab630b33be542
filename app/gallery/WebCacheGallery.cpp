// The web-cache view's gallery page: an app icon that the image cache already holds, shown by the
// rounded web-cache view at the list's size and larger, beside a square image view showing the
// same cached picture, and the placeholder a traffic-saving view keeps for a picture it does not
// have. The icon is put in the shared cache's memory first, so the page sends no request.
#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIImageView+WebCache.h"
#include "publish/ZNCommon/UIView_WebCache.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Loopback addresses on the discard port: even a picture missing from the cache would never
// leave the machine.
constexpr const char* kIconUrl = "http://127.0.0.1:9/gallery/app-icon.png";
constexpr const char* kUncachedUrl = "http://127.0.0.1:9/gallery/not-cached.png";

// A square app icon that fills its whole square, so that the corners the view rounds show: a
// blue-to-teal face with a white ring and an orange dot.
std::shared_ptr<platform::ui::Image> appIcon() {
  constexpr double kSide = 60;
  return platform::ui::Renderer::imageWithDrawing(
      platform::ui::Size{kSide, kSide}, 2, true, [](platform::ui::RenderContext& context) {
        const Color top = Color::hex(0x1565C0);
        const Color bottom = Color::hex(0x00897B);
        constexpr int kBands = 30;
        for (int i = 0; i < kBands; ++i) {
          const double t = static_cast<double>(i) / (kBands - 1);
          context.setFillColor(Color(top.red() + (bottom.red() - top.red()) * t,
                                     top.green() + (bottom.green() - top.green()) * t,
                                     top.blue() + (bottom.blue() - top.blue()) * t));
          context.fillRect(Rect::make(0, kSide * i / kBands, kSide, kSide / kBands + 1));
        }
        context.setStrokeColor(Color::white());
        context.setLineWidth(6);
        context.strokeEllipse(Rect::make(14, 14, 32, 32));
        context.setFillColor(Color::hex(0xF57C00));
        context.fillEllipse(Rect::make(24, 24, 12, 12));
      });
}

// The grey square a list shows until a picture comes.
std::shared_ptr<platform::ui::Image> placeholder() {
  return platform::ui::Renderer::imageWithDrawing(platform::ui::Size{60, 60}, 2, true,
                                                  [](platform::ui::RenderContext& context) {
                                                    context.setFillColor(Color::hex(0xB0BEC5));
                                                    context.fillRect(Rect::make(0, 0, 60, 60));
                                                    context.setFillColor(Color::hex(0xECEFF1));
                                                    context.fillEllipse(Rect::make(18, 18, 24, 24));
                                                  });
}

void addCaption(platform::ui::View& parent, const Rect& frame, const std::string& text) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  label->setFont(platform::ui::Font::systemFontOfSize(14));
  label->setTextColor(Color::rgb(40, 44, 52));
  label->setNumberOfLines(2);
  parent.addSubview(label);
}

std::shared_ptr<tidora::UIView_WebCache> addWebCacheView(platform::ui::Window& window,
                                                         const Rect& frame) {
  auto view = std::make_shared<tidora::UIView_WebCache>(frame);
  view->setBackgroundColor(Color::clear());
  window.addSubview(view);
  return view;
}

void renderWebCache(const std::filesystem::path& dir) {
  platform::ui::WebImageManager::sharedManager().imageCache().storeImage(appIcon(), kIconUrl);
  auto window = tidora::app::galleryWindow(480);

  addCaption(*window, Rect::make(100, 40, 200, 60), "Web-cache view, 60 x 60, from the cache");
  addWebCacheView(*window, Rect::make(20, 40, 60, 60))->setImageWithURL(kIconUrl, placeholder());

  addCaption(*window, Rect::make(100, 120, 200, 60), "Image view, same cached picture");
  auto square = std::make_shared<platform::ui::ImageView>(Rect::make(20, 120, 60, 60));
  window->addSubview(square);
  tidora::setCachedImageWithURL(*square, kIconUrl, placeholder());

  addCaption(*window, Rect::make(100, 200, 200, 60), "Saving traffic, not cached: placeholder");
  addWebCacheView(*window, Rect::make(20, 200, 60, 60))
      ->setImageWithURL(kUncachedUrl, placeholder(), true);

  addCaption(*window, Rect::make(20, 280, 280, 30), "Web-cache view, 120 x 120");
  addWebCacheView(*window, Rect::make(100, 320, 120, 120))->setImageWithURL(kIconUrl);

  tidora::app::writeGalleryPng(*window, dir, "webCacheView-cached.png");
}

TIDORA_GALLERY_ENTRY(webCache, renderWebCache);

}  // namespace
