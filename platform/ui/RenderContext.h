// The drawing surface a view draws its own content on (View::draw), in the view's bounds
// coordinates and in points: paths and colours, images (with content modes and stretchable caps),
// text laid out exactly as TextMetrics measures it, and the marked placeholder of an image that
// was not found. It is what a graphics context was to the phone's views; the renderer makes one
// per drawing and hands it down the view tree.
//
// A RenderContext does not own the cairo context it draws on. Main thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// A hard shadow under drawn text, as labels and button titles drew theirs: the text again in
// `color`, moved by `offset` points.
struct TextShadow {
  Color color;
  Size offset;
};

class RenderContext {
 public:
  // Draws on `cr`, whose current transformation maps points to device pixels at `scale` pixels
  // per point. The caller keeps `cr` alive longer than this object.
  RenderContext(cairo_t* cr, double scale);
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // Device pixels per point of the target (2 on the Retina screen).
  double scale() const { return scale_; }
  // The cairo context, for drawing the primitives below do not cover.
  cairo_t* cairo() const { return cr_; }

  // ---- State: transformation, clip, colours and line style are saved and restored together.
  void saveState();
  void restoreState();
  void translate(double dx, double dy);
  void scaleBy(double sx, double sy);
  // Positive angles turn clockwise on the y-down screen.
  void rotate(double radians);
  void concat(const AffineTransform& transform);
  // Draws everything until endTransparencyLayer() as one layer, then blends it at `alpha`, so
  // overlapping shapes inside do not show through each other. Calls must pair.
  void beginTransparencyLayer(double alpha);
  void endTransparencyLayer();

  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);

  // ---- Shapes, with the fill or stroke colour.
  void fillRect(const Rect& rect);
  void strokeRect(const Rect& rect);
  // Makes the rectangle transparent.
  void clearRect(const Rect& rect);
  void fillEllipse(const Rect& rect);
  void strokeEllipse(const Rect& rect);

  // ---- Paths: build with the add/move/line calls, then fill, stroke or clip (each of which
  // consumes the path).
  void beginPath();
  void moveTo(Point point);
  void lineTo(Point point);
  void addCurve(Point control1, Point control2, Point end);
  // An arc around `center` from `startAngle` to `endAngle` (radians, 0 pointing right),
  // clockwise as seen on the screen when `clockwise` is true. A line joins it to the current
  // point, if there is one.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addRect(const Rect& rect);
  // A rectangle with quarter-circle corners of `radius` (limited to half the shorter side).
  void addRoundedRect(const Rect& rect, double radius);
  void addEllipse(const Rect& rect);
  void closePath();
  void fillPath(bool evenOdd = false);
  void strokePath();
  // Intersects the clip with the path.
  void clip(bool evenOdd = false);
  void clipToRect(const Rect& rect);

  // ---- Content.
  // Draws `image` into `rect`. An image with cap insets keeps its caps at their size and
  // stretches the rest (nine-patch); others are scaled to the rectangle. A missing placeholder
  // draws its marker over `rect`.
  void drawImage(const Image& image, const Rect& rect, double alpha = 1);
  // Draws `image` in `bounds` the way a view with `mode` shows it (scaled to fill, fitted,
  // filled, or at its own size at a side, corner or the centre), clipped to nothing: callers that
  // clip do so themselves.
  void drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha = 1);
  // Covers the opaque parts of `image`, drawn as the call above draws it, with `color` (a
  // translucent black darkens a highlighted button's image).
  void tintImage(const Image& image, const Rect& bounds, ContentMode mode, const Color& color);
  // The rectangle `mode` gives an image of `imageSize` points in `bounds`.
  static Rect imageRect(Size imageSize, const Rect& bounds, ContentMode mode);
  // Fills `rect` with the tiles of `image` repeated from `origin` (a pattern colour).
  void fillWithPattern(const Image& image, const Rect& rect, Point origin = {});
  // The marked placeholder of an image that was not found: a magenta cross-hatched box with a
  // border and the name.
  void drawMissingImage(std::string_view name, const Rect& rect);

  // Lays `text` out with `options` (its width defaults to the rectangle's, its height to the
  // rectangle's when maxLines is 0) and draws it in `color` from the top of `rect`, aligned in
  // its width; with a shadow first when one is given. Answers the laid-out box.
  TextBox drawText(std::string_view text, const Rect& rect, TextOptions options, const Color& color,
                   const TextShadow* shadow = nullptr);
  // The same, centred vertically in `rect` as labels and buttons show their text.
  TextBox drawTextCentered(std::string_view text, const Rect& rect, TextOptions options,
                           const Color& color, const TextShadow* shadow = nullptr);

 private:
  // Fills or strokes the current path with `color` (a pattern colour tiles from the origin) and
  // consumes the path.
  void paintPath(const Color& color, bool stroke, bool evenOdd);

  cairo_t* cr_;
  double scale_;
  Color fill_ = Color::black();
  Color stroke_ = Color::black();
  // The alphas of the open transparency layers, innermost last.
  std::vector<double> alphas_;
};

}  // namespace platform::ui
