/*
 * Cuts strips from images, redraws them at another size and picks a JPEG quality. The strip
 * functions turn a share of the height into points, then points into bitmap pixels, and end in one
 * crop; scaling ends in resizeTo, which draws through cairo. No state is shared between calls.
 */
#include <cmath>

#include "platform/ui/CairoSupport.h"
#include "platform/ui/RenderContext.h"
#include "publish/ZNCommon/UIImage+ZNExtensions.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::Rect;

namespace {

// The target size of the quality search.
constexpr double kTargetJpegBytes = 50000;

}  // namespace

std::shared_ptr<Image> clip(const Image& image, const Rect& pixelRect) {
  return image.crop(pixelRect);
}

std::shared_ptr<Image> clipFromTop(const Image& image, double height) {
  const double scale = image.scale();
  // At scale 2, a height of 10 points keeps the top 20 pixel rows.
  return clip(image, Rect::make(0, 0, image.pixelWidth(), height * scale));
}

std::shared_ptr<Image> clipFromTopRate(const Image& image, double rate) {
  return clipFromTop(image, rate * image.size().height);
}

std::shared_ptr<Image> clipFromBottom(const Image& image, double height) {
  const double scale = image.scale();
  // Computes the part to keep: 200 pixel rows at scale 2, less 30 points, leave 140.
  return clip(image, Rect::make(0, 0, image.pixelWidth(), image.pixelHeight() - height * scale));
}

std::shared_ptr<Image> clipFromBottomRate(const Image& image, double rate) {
  return clipFromBottom(image, rate * image.size().height);
}

std::shared_ptr<Image> resizeTo(const Image& image, platform::ui::Size size) {
  // Must precede the rounding, because lround has no defined result for NaN or infinity.
  if (image.isMissing() || !std::isfinite(size.width) || !std::isfinite(size.height)) {
    return nullptr;
  }
  const auto width = static_cast<long>(std::lround(size.width));
  const auto height = static_cast<long>(std::lround(size.height));
  // Checked after rounding, so 0.5 becomes 1 and passes while 0.4 becomes 0 and gives null.
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  platform::ui::CairoSurfacePtr surface =
      platform::ui::createImageSurface(static_cast<int>(width), static_cast<int>(height));
  if (!surface) return nullptr;
  {
    // The inner scope ends the drawing context before the surface is flushed and read.
    platform::ui::CairoPtr cr(cairo_create(surface.get()));
    platform::ui::RenderContext context(cr.get(), 1);
    context.drawImage(image,
                      Rect::make(0, 0, static_cast<double>(width), static_cast<double>(height)));
  }
  cairo_surface_flush(surface.get());
  return platform::ui::imageFromSurface(surface.get(), 1);
}

std::shared_ptr<Image> scaleTo(const Image& image, double factor) {
  const platform::ui::Size size = image.size();
  return resizeTo(image, {size.width * factor, size.height * factor});
}

platform::Data compressedToQuality(const Image& image, double quality) {
  // Written as a negation so that NaN is refused too.
  if (!(quality >= 0 && quality <= 1)) return {};
  return image.jpegData(quality);
}

double compressionQuality(const Image& image) {
  const auto length = static_cast<double>(image.jpegData(1.0).size());
  if (length <= kTargetJpegBytes) return 1.0;
  // One encoding is enough: 100,000 bytes give 0.5. The length is above 50,000 here, so the result
  // stays between 0 and 1.
  return 1.0 - kTargetJpegBytes / length;
}

}  // namespace tidora
