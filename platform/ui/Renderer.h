// Draws a view tree so that a person can look at a screen: into an Image (the snapshot the app
// shares, as the phone rendered a view's layer into a bitmap) or into a PNG file.
//
// Each view is drawn at its model values (what its properties say now, as the phone's layer
// rendering did) or at its presentation values (what the screen shows at this moment of its
// running animations; see Animation.h): moved to its center, turned and scaled by its transform,
// blended at its alpha; its layer's shadow, its background colour (or tiled pattern) with rounded
// corners, its layer contents, its own content (a label's text, an image view's image, a
// rounded-rect button's box, then View::draw on a RenderContext), its subviews back to front
// (clipped to its rounded bounds when it clips), and finally its layer's border. Hidden views
// and views at alpha 0 are skipped with their subtrees. Layout that is pending runs first.
//
// Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/RenderContext.h"

namespace platform::ui {

class Image;
class View;

// Which values of the animatable properties (center, bounds, transform, alpha, background
// colour) a drawing uses.
enum class RenderValues { Model, Presentation };

class Renderer {
 public:
  // Device pixels per point of the phone's Retina screen, the default of every drawing.
  static constexpr double kScreenScale = 2;

  // Draws `view` (its bounds, from the top left, without its own position and transform, and
  // whether or not it is hidden itself) into a new image of its bounds size at `scale`. An opaque
  // snapshot starts from black, as the phone's opaque bitmaps did; otherwise from transparent. Null
  // when the view has an empty size, the scale is not positive, or the bitmap cannot be made.
  static std::shared_ptr<Image> snapshot(View& view, double scale = kScreenScale,
                                         bool opaque = false,
                                         RenderValues values = RenderValues::Model);

  // Runs `draw` on a new bitmap of `size` points at `scale` pixels per point (cleared to
  // transparent, or to black when `opaque`) and answers the bitmap: what an image context was on
  // the phone, for images made by drawing (resizing, compositing). Null when the size is empty,
  // the scale is not positive, or the bitmap cannot be made.
  static std::shared_ptr<Image> imageWithDrawing(Size size, double scale, bool opaque,
                                                 const std::function<void(RenderContext&)>& draw);

  // Writes an opaque snapshot of `view` (a window draws the whole screen) to a PNG file at
  // `path`, atomically, as a person would see it now: at presentation values unless `values`
  // says otherwise. False, with `error` set, when there is nothing to draw or the file cannot be
  // written.
  static bool renderToPng(View& view, const std::filesystem::path& path,
                          double scale = kScreenScale, std::string* error = nullptr,
                          RenderValues values = RenderValues::Presentation);

  // Draws `view` as a subview: in the coordinates of its superview's bounds, which `context`
  // is in. For views that draw other views themselves.
  static void drawView(View& view, RenderContext& context,
                       RenderValues values = RenderValues::Model);
  // Draws `view`'s layer, content and subviews in its own bounds coordinates.
  static void drawContents(View& view, RenderContext& context,
                           RenderValues values = RenderValues::Model);
};

}  // namespace platform::ui
