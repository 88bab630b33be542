#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/OnScreenKeyboard.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Below this the view is invisible and its subtree is not drawn at all.
constexpr double kInvisibleAlpha = 0.0;

Rect localBounds(const View& view) {
  const Rect b = view.bounds();
  return Rect::make(b.minX(), b.minY(), b.width(), b.height());
}

// The values a drawing uses: the model's, or those on screen at this moment of the animations.
struct Shown {
  Point center;
  Rect bounds;
  AffineTransform transform;
  double alpha;
  Color background;
};

Shown shownValues(const View& view, RenderValues values) {
  if (values == RenderValues::Presentation) {
    return Shown{presentationCenter(view), presentationBounds(view), presentationTransform(view),
                 presentationAlpha(view), presentationBackgroundColor(view)};
  }
  return Shown{view.center(), view.bounds(), view.transform(), view.alpha(),
               view.backgroundColor()};
}

bool hasContentForShadow(const View& view, const Color& background) {
  return !background.isClear() || view.layer().contents() != nullptr;
}

// A soft shadow of the rounded bounds: a few widening rounded rectangles whose alphas add up to
// the shadow's opacity. A real blur costs far more and the screens only need the impression.
void drawShadow(const View& view, const Shown& shown, RenderContext& context) {
  const Layer& layer = view.layer();
  if (layer.shadowOpacity() <= 0 || layer.shadowColor().isClear() ||
      !hasContentForShadow(view, shown.background)) {
    return;
  }
  const Rect shape = shown.bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
  const double radius = layer.shadowRadius();
  const int steps = radius > 0 ? 4 : 1;
  const double alpha = layer.shadowColor().alpha() * layer.shadowOpacity();
  for (int i = 0; i < steps; ++i) {
    const double grow = steps == 1 ? 0 : radius * (1.0 - static_cast<double>(i) / (steps - 1));
    context.setFillColor(layer.shadowColor().withAlpha(alpha / steps));
    context.beginPath();
    context.addRoundedRect(shape.insetBy(-grow, -grow), layer.cornerRadius() + grow);
    context.fillPath();
  }
}

void drawBackground(const View& view, const Shown& shown, RenderContext& context) {
  if (shown.background.isClear()) return;
  context.setFillColor(shown.background);
  context.beginPath();
  context.addRoundedRect(shown.bounds, view.layer().cornerRadius());
  context.fillPath();
}

void drawBorder(const View& view, const Shown& shown, RenderContext& context) {
  const Layer& layer = view.layer();
  const double width = layer.borderWidth();
  if (width <= 0 || layer.borderColor().isClear()) return;
  // The border lies inside the bounds, over the content and the subviews.
  const Rect inner = shown.bounds.insetBy(width / 2, width / 2);
  context.setStrokeColor(layer.borderColor());
  context.setLineWidth(width);
  context.beginPath();
  context.addRoundedRect(inner, std::max(0.0, layer.cornerRadius() - width / 2));
  context.strokePath();
}

// Labels centre their lines vertically in the bounds, as the phone's did.
void drawLabel(const Label& label, RenderContext& context) {
  if (label.text().empty()) return;
  TextOptions options = label.textOptions();
  // A label that shrinks to fit without a minimum shrinks as far as it must.
  if (label.adjustsFontSizeToFitWidth() && label.numberOfLines() == 1 &&
      options.minimumFontSize <= 0) {
    options.minimumFontSize = 1;
  }
  std::optional<TextShadow> shadow;
  if (label.shadowColor()) shadow = TextShadow{*label.shadowColor(), label.shadowOffset()};
  context.drawTextCentered(label.text(), localBounds(label), options, label.currentTextColor(),
                           shadow ? &*shadow : nullptr);
}

// The phone's rounded-rect button: a white rounded box with a thin grey edge, under its title.
void drawRoundedRectButton(const Button& button, RenderContext& context) {
  const Rect box = localBounds(button).insetBy(0.5, 0.5);
  context.setFillColor(button.isHighlighted() ? Color::rgb(22, 109, 240) : Color::white());
  context.setStrokeColor(Color::rgb(168, 168, 168));
  context.setLineWidth(1);
  context.beginPath();
  context.addRoundedRect(box, 8);
  context.fillPath();
  context.beginPath();
  context.addRoundedRect(box, 8);
  context.strokePath();
}

// A button darkens the image and background image it shows while highlighted, and fades them
// while disabled, when it has no image of its own for that state (and the flag for it is on).
std::optional<Color> buttonImageTint(const ImageView& imageView) {
  const auto* button = dynamic_cast<const Button*>(imageView.superview().get());
  if (!button) return std::nullopt;
  const bool background = button->backgroundImageView().get() == &imageView;
  if (!background && button->imageView().get() != &imageView) return std::nullopt;
  auto imageFor = [&](ControlState state) {
    return background ? button->backgroundImageForState(state) : button->imageForState(state);
  };
  const auto normal = imageFor(kControlStateNormal);
  if (!button->isEnabled()) {
    if (button->adjustsImageWhenDisabled() && imageFor(kControlStateDisabled) == normal) {
      return Color::white().withAlpha(0.4);
    }
  } else if (button->isHighlighted()) {
    if (button->adjustsImageWhenHighlighted() && imageFor(kControlStateHighlighted) == normal) {
      return Color::black().withAlpha(0.33);
    }
  }
  return std::nullopt;
}

// What the toolkit's own view classes show, drawn before a view's draw() override.
void drawBuiltInContent(View& view, RenderContext& context) {
  if (const auto* label = dynamic_cast<const Label*>(&view)) {
    drawLabel(*label, context);
  } else if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
    if (auto image = imageView->currentImage()) {
      context.drawImage(*image, localBounds(view), view.contentMode());
      if (auto tint = buttonImageTint(*imageView)) {
        context.tintImage(*image, localBounds(view), view.contentMode(), *tint);
      }
    }
  } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
    if (button->buttonType() == ButtonType::RoundedRect) drawRoundedRectButton(*button, context);
  }
}

}  // namespace

namespace {

void drawContentsShown(View& view, const Shown& shown, RenderContext& context,
                       RenderValues values) {
  const Layer& layer = view.layer();
  drawShadow(view, shown, context);
  drawBackground(view, shown, context);

  context.saveState();
  if (layer.masksToBounds()) {
    context.beginPath();
    context.addRoundedRect(shown.bounds, layer.cornerRadius());
    context.clip();
  }
  // The layer's contents fill the bounds shown; the view's own drawing lays out for the bounds
  // it has (its model) and is stretched over the bounds shown, as a view's drawing was cached
  // and then shown by its layer: while an animation resizes a view, its picture or text grows
  // with it instead of standing at the size it will end at.
  if (const auto& contents = layer.contents()) context.drawImage(*contents, shown.bounds);
  context.saveState();
  const Rect model = localBounds(view);
  if (model.width() > 0 && model.height() > 0 &&
      (model.width() != shown.bounds.width() || model.height() != shown.bounds.height())) {
    context.translate(shown.bounds.minX(), shown.bounds.minY());
    context.scaleBy(shown.bounds.width() / model.width(), shown.bounds.height() / model.height());
    context.translate(-model.minX(), -model.minY());
  }
  drawBuiltInContent(view, context);
  view.draw(context);
  context.restoreState();
  view.clearNeedsDisplay();
  // Copy the list: a subview's draw may not change the tree, but a copy keeps us safe if it does.
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  for (const auto& subview : subviews) Renderer::drawView(*subview, context, values);
  context.restoreState();

  drawBorder(view, shown, context);
}

}  // namespace

void Renderer::drawContents(View& view, RenderContext& context, RenderValues values) {
  Shown shown = shownValues(view, values);
  shown.bounds = Rect::make(shown.bounds.minX(), shown.bounds.minY(), shown.bounds.width(),
                            shown.bounds.height());
  drawContentsShown(view, shown, context, values);
}

void Renderer::drawView(View& view, RenderContext& context, RenderValues values) {
  Shown shown = shownValues(view, values);
  if (view.isHidden() || shown.alpha <= kInvisibleAlpha) return;
  const Rect& b = shown.bounds;
  context.saveState();
  context.translate(shown.center.x, shown.center.y);
  context.concat(shown.transform);
  context.translate(-b.origin.x - b.size.width / 2, -b.origin.y - b.size.height / 2);
  shown.bounds = Rect::make(b.minX(), b.minY(), b.width(), b.height());
  const bool layered = shown.alpha < 1;
  if (layered) context.beginTransparencyLayer(shown.alpha);
  drawContentsShown(view, shown, context, values);
  if (layered) context.endTransparencyLayer();
  context.restoreState();
}

std::shared_ptr<Image> Renderer::imageWithDrawing(Size size, double scale, bool opaque,
                                                  const std::function<void(RenderContext&)>& draw) {
  if (!(scale > 0) || !std::isfinite(scale) || !(size.width > 0) || !(size.height > 0) ||
      !std::isfinite(size.width) || !std::isfinite(size.height)) {
    return nullptr;
  }
  // A size that is not a whole number of pixels gets the pixel that is partly covered.
  const int width = static_cast<int>(std::ceil(size.width * scale - 1e-9));
  const int height = static_cast<int>(std::ceil(size.height * scale - 1e-9));
  CairoSurfacePtr surface = createImageSurface(width, height);
  if (!surface) return nullptr;
  {
    CairoPtr cr(cairo_create(surface.get()));
    if (opaque) {
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      cairo_paint(cr.get());
    }
    cairo_scale(cr.get(), scale, scale);
    RenderContext context(cr.get(), scale);
    if (draw) draw(context);
  }
  cairo_surface_flush(surface.get());
  return imageFromSurface(surface.get(), scale);
}

std::shared_ptr<Image> Renderer::snapshot(View& view, double scale, bool opaque,
                                          RenderValues values) {
  view.layoutIfNeeded();
  const Shown shown = shownValues(view, values);
  const Rect bounds = shown.bounds;
  return imageWithDrawing(Size{bounds.width(), bounds.height()}, scale, opaque,
                          [&](RenderContext& context) {
                            context.translate(-bounds.minX(), -bounds.minY());
                            // The view asked for is drawn even when it is hidden itself (a
                            // window before it is made visible); hidden views inside it are not.
                            if (shown.alpha <= kInvisibleAlpha) return;
                            const bool layered = shown.alpha < 1;
                            if (layered) context.beginTransparencyLayer(shown.alpha);
                            drawContents(view, context, values);
                            if (layered) context.endTransparencyLayer();
                          });
}

bool Renderer::renderToPng(View& view, const std::filesystem::path& path, double scale,
                           std::string* error, RenderValues values) {
  auto image = snapshot(view, scale, true, values);
  // A window is drawn as the screen shows it: with the keyboard over it while the keyboard is up.
  const std::optional<Rect> keyboard = shownKeyboardFrame();
  if (image && keyboard && dynamic_cast<Window*>(&view)) {
    const Rect window = view.frame();
    const Rect bounds = shownValues(view, values).bounds;
    image = imageWithDrawing(
        Size{bounds.width(), bounds.height()}, scale, true, [&](RenderContext& context) {
          context.drawImage(*image, Rect::make(0, 0, bounds.width(), bounds.height()));
          drawOnScreenKeyboard(context, keyboard->offsetBy(-window.minX(), -window.minY()),
                               Application::shared().statusBarOrientation());
        });
  }
  if (!image) {
    if (error) *error = "the view has nothing to draw (empty bounds or a bad scale)";
    return false;
  }
  return image->writePng(path, error);
}

}  // namespace platform::ui
