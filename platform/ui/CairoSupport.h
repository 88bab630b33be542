// Ownership of cairo objects inside platform/ui (so that every surface, context and pattern is
// released on every path), and the bridge between Image's pixels and cairo image surfaces.
// Internal to the toolkit's drawing code; screens never see cairo.
#pragma once

#include <cairo.h>

#include <memory>

namespace platform::ui {

class Image;

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct CairoPatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;

// A cairo surface that reads `image`'s pixels in place (no copy). The image must outlive the
// surface and nobody may draw into the surface. Null for a placeholder or an image without
// pixels.
CairoSurfacePtr surfaceForImage(const Image& image);

// A new ARGB32 image surface of `width` x `height` pixels, cleared to transparent; null when the
// sizes are not positive or cairo cannot allocate it.
CairoSurfacePtr createImageSurface(int width, int height);

// Copies an image surface of any format into a new Image at `scale`; null when the surface is
// not a usable image surface.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale);

}  // namespace platform::ui
