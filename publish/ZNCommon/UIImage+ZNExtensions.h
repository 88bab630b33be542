// Cutting, resizing and JPEG compression of images, for pictures the app shares or uploads.
// Every function answers a new image (or bytes) and leaves its argument alone; a placeholder
// image (Image::missing) gives null or empty results. Any thread.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace tidora {

// The part of the image's bitmap inside `pixelRect` (bitmap pixels, not points), at the image's
// scale; null when nothing of the image lies inside.
std::shared_ptr<platform::ui::Image> clip(const platform::ui::Image& image,
                                          const platform::ui::Rect& pixelRect);

// The top strip of `height` points, the whole width. Measured in points at every scale, so a
// Retina image gives the same strip as its single-scale twin.
std::shared_ptr<platform::ui::Image> clipFromTop(const platform::ui::Image& image, double height);
// clipFromTop of `rate` times the image's height.
std::shared_ptr<platform::ui::Image> clipFromTopRate(const platform::ui::Image& image, double rate);
// The image without its bottom strip of `height` points.
std::shared_ptr<platform::ui::Image> clipFromBottom(const platform::ui::Image& image,
                                                    double height);
// clipFromBottom of `rate` times the image's height.
std::shared_ptr<platform::ui::Image> clipFromBottomRate(const platform::ui::Image& image,
                                                        double rate);

// The whole image drawn into a new bitmap of `size` (scale 1, so `size` is also the pixel
// size, rounded to whole pixels); null for a size below one pixel.
std::shared_ptr<platform::ui::Image> resizeTo(const platform::ui::Image& image,
                                              platform::ui::Size size);
// resizeTo of the image's size times `factor`.
std::shared_ptr<platform::ui::Image> scaleTo(const platform::ui::Image& image, double factor);

// JPEG bytes at `quality`, which must lie in 0..1; empty for a quality outside that range (the
// caller broke the contract) and when the image cannot be encoded.
platform::Data compressedToQuality(const platform::ui::Image& image, double quality);

// The JPEG quality that aims at about 50,000 bytes: 1 when the best-quality JPEG has at most
// 50,000 bytes, otherwise 1 - 50,000 / its length (200,000 bytes give 0.75).
double compressionQuality(const platform::ui::Image& image);

}  // namespace tidora
