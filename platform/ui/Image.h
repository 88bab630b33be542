// A bitmap image as the screens use it: loaded by name from the app bundle (preferring the
// "@2x" file of the Retina screen), from a file or from PNG or JPEG bytes; measured in points at
// its scale; cut, made stretchable with cap insets, and encoded back to PNG or JPEG.
//
// Images are immutable identities held by std::shared_ptr; every "change" answers a new image.
// Pixels are kept as premultiplied 32-bit ARGB in native byte order (cairo's ARGB32 layout), so
// the renderer draws them without conversion.
//
// A missing bundle image is a null pointer from named(), as the phone answered nil. So that a
// screen asking for an image that we have not drawn yet still shows where it would be, the
// renderer draws a marked placeholder for images made by missing() (namedOrMissing() gives one
// when the name is not found).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// One pixel without premultiplication, 0-255 per channel.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

class Image {
 public:
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The bundle image `name` ("icon", "icon.png" or "photo.jpg"; no extension means PNG): the
  // main bundle's "<stem>@2x.<ext>" (scale 2) when it exists, else "<stem>.<ext>" (scale 1),
  // looked up with Bundle::pathForResource. Found images are cached by name for the process (the
  // same pointer is answered again); null when neither file exists or the file is not a PNG or
  // JPEG. Any thread.
  static std::shared_ptr<Image> named(std::string_view name);
  // Starts decoding the bundle images `names` on threads of their own into named()'s cache, so
  // that a screen asking for a large image later finds it decoded, or waits for the decode under
  // way instead of starting another. Names already cached or decoding are left alone. Any
  // thread.
  static void prefetchNamed(const std::vector<std::string>& names);
  // named(), or a missing() placeholder with an empty size (the renderer then fills the view
  // that shows it) when the image cannot be found.
  static std::shared_ptr<Image> namedOrMissing(std::string_view name);
  // Forgets the images named() has cached (tests that swap the bundle). Any thread.
  static void clearNamedCache();

  // The PNG or JPEG file at `path`, at scale 2 when its stem ends in "@2x", else 1. Null when it
  // cannot be read or decoded; `error` then says why.
  static std::shared_ptr<Image> withContentsOfFile(const std::filesystem::path& path,
                                                   std::string* error = nullptr);
  // The largest bitmap that PNG or JPEG data may declare: more than any screen can show, and
  // the bound on what one decode allocates.
  static constexpr int kMaxPixelSide = 8192;
  static constexpr uint64_t kMaxPixelCount = uint64_t{32} << 20;

  // Decodes PNG or JPEG bytes (recognised by their signature) at `scale` (values <= 0 mean 1).
  // Null for empty, truncated, damaged or unknown data, and for a declared size above
  // kMaxPixelSide on a side or kMaxPixelCount pixels, which is refused from the header before
  // any pixel memory is claimed ("image too large: WxH ..." in `error`).
  static std::shared_ptr<Image> withData(std::span<const uint8_t> bytes, double scale = 1,
                                         std::string* error = nullptr);
  // An image of `width` x `height` pixels from premultiplied ARGB32 values, row by row. Null
  // when the sizes are not positive or `pixels` does not hold width * height values.
  static std::shared_ptr<Image> withPixels(int width, int height, std::vector<uint32_t> pixels,
                                           double scale = 1);
  // The placeholder for the bundle image `name` that could not be found: no pixels, size()
  // `size` in points (an empty size means "as large as the view that shows it").
  static std::shared_ptr<Image> missing(std::string name, Size size = {});

  // Size in points: pixel size divided by scale (the placeholder's given size).
  Size size() const;
  double scale() const { return scale_; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // Premultiplied ARGB32, pixelWidth() * pixelHeight() values, row by row; empty for a
  // placeholder.
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  // The pixel at (x, y) of the bitmap, unpremultiplied; transparent black outside it.
  Rgba8 pixelAt(int x, int y) const;

  // True for a missing() placeholder; missingName() is then the name that was asked for.
  bool isMissing() const { return missing_; }
  const std::string& missingName() const { return name_; }

  // Cap insets in points: the parts of the image that keep their size when it is drawn larger or
  // smaller; the middle stretches. All zero for an image that was not made stretchable.
  const EdgeInsets& capInsets() const { return caps_; }
  bool hasCapInsets() const;
  // The old phone call: a left cap of `leftCapWidth` points with a right cap of
  // width - left - 1, and likewise from the top (so the middle is one point). A cap of 0 leaves
  // that direction stretching as a whole.
  std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
  int leftCapWidth() const { return static_cast<int>(caps_.left); }
  int topCapHeight() const { return static_cast<int>(caps_.top); }
  // The same pixels with the given cap insets (negative insets count as 0).
  std::shared_ptr<Image> resizableImage(EdgeInsets capInsets) const;

  // The part of the bitmap inside `pixelRect` (bitmap pixels, not points, as the phone cut
  // images), at this image's scale and without cap insets. The rectangle is rounded outwards to
  // whole pixels and cut to the bitmap; null when nothing of it is left or this is a
  // placeholder.
  std::shared_ptr<Image> crop(const Rect& pixelRect) const;
  // The same bitmap at another scale (so another size in points); null for scale <= 0.
  std::shared_ptr<Image> withScale(double scale) const;

  // PNG bytes of the bitmap; empty for a placeholder or when encoding fails.
  Data pngData() const;
  // JPEG bytes at `quality` in 0..1 (clamped); transparent pixels come out over black, as the
  // phone's encoder wrote them. Empty for a placeholder or when encoding fails.
  Data jpegData(double quality) const;
  // Writes pngData() to `path` atomically. False (with `error`) when there is nothing to write
  // or the file cannot be written.
  bool writePng(const std::filesystem::path& path, std::string* error = nullptr) const;

 private:
  struct Token {};

 public:
  // For the factory functions above only (make_shared needs a public constructor).
  Image(Token, int width, int height, std::vector<uint32_t> pixels, double scale);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  double scale_ = 1;
  EdgeInsets caps_;
  bool missing_ = false;
  std::string name_;
  Size missingSize_;
};

}  // namespace platform::ui
