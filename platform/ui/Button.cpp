/*
 * Keeps a table of content per control state and shows the entry for the current state through a
 * background view, an image view and a label. Content setters and state changes both end in
 * refreshContent(), which resolves each value through lookup(), fills the subviews and asks for
 * layout. Layout then runs layoutParts(), which sets image and title side by side and moves each
 * by its own insets. The public rectangle methods use the same calculation, so their answers match
 * the frames the subviews get.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Image.h"

namespace platform::ui {
namespace {

// The phone's tint blue, which a rounded-rect button's title takes unless told otherwise.
Color systemBlue() {
  return Color::rgb(0, 122, 255);
}

// Moves `r` (placed in its area by `h` and `v`) by edge insets the way the phone's buttons did: a
// centred part moves by half the difference of opposite insets, a part at an edge by that edge's
// inset, and a filling part shrinks by both.
Rect applyInsets(Rect r, const EdgeInsets& e, ContentHorizontalAlignment h,
                 ContentVerticalAlignment v) {
  // The size changes only for Fill. For example, a left inset of 10 with no right inset moves a
  // centred part by 5, a left-aligned part by 10 and a right-aligned part not at all.
  switch (h) {
    case ContentHorizontalAlignment::Center:
      r.origin.x += (e.left - e.right) / 2;
      break;
    case ContentHorizontalAlignment::Left:
      r.origin.x += e.left;
      break;
    case ContentHorizontalAlignment::Right:
      r.origin.x -= e.right;
      break;
    case ContentHorizontalAlignment::Fill:
      r.origin.x += e.left;
      // Insets wider than the part leave a width of 0, not a negative one.
      r.size.width = std::max(r.size.width - e.left - e.right, 0.0);
      break;
  }
  switch (v) {
    case ContentVerticalAlignment::Center:
      r.origin.y += (e.top - e.bottom) / 2;
      break;
    case ContentVerticalAlignment::Top:
      r.origin.y += e.top;
      break;
    case ContentVerticalAlignment::Bottom:
      r.origin.y -= e.bottom;
      break;
    case ContentVerticalAlignment::Fill:
      r.origin.y += e.top;
      r.size.height = std::max(r.size.height - e.top - e.bottom, 0.0);
      break;
  }
  return r;
}

}  // namespace

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame),
      type_(type),
      backgroundView_(std::make_shared<ImageView>()),
      imageView_(std::make_shared<ImageView>()),
      titleLabel_(std::make_shared<Label>()) {
  setOpaque(false);
  titleLabel_->setFont(Font::systemFontOfSize(15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
  backgroundView_->setContentMode(ContentMode::ScaleToFill);
  imageView_->setContentMode(ContentMode::Center);
  // Subviews draw in the order they are added, so the background must go in first to lie behind
  // the image and title.
  addSubview(backgroundView_);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // With no content set yet, this hides all three subviews.
  refreshContent();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  return std::make_shared<Button>(Rect{}, type);
}

// ---- Per-state content ----

template <typename T>
T Button::lookup(T StateContent::*field, ControlState state) const {
  // The state must match as a whole: highlighted and selected together do not find the value set
  // for highlighted alone. An entry may exist because another field was set for that state, so the
  // field itself is tested too. An empty title string counts as a value and does not fall back;
  // nullopt does.
  if (auto it = content_.find(state); it != content_.end() && it->second.*field) {
    return it->second.*field;
  }
  // The normal entry's field may itself be unset, which gives the same empty result as having no
  // entry.
  if (auto it = content_.find(kControlStateNormal); it != content_.end()) return it->second.*field;
  return T{};
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  // Creates the state's entry on first use. Setting nullopt clears the title for this state only,
  // so the normal title shows there again.
  content_[state].title = std::move(title);
  refreshContent();
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
  content_[state].titleColor = std::move(color);
  refreshContent();
}

void Button::setTitleShadowColor(std::optional<Color> color, ControlState state) {
  content_[state].titleShadowColor = std::move(color);
  refreshContent();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
  content_[state].image = std::move(image);
  refreshContent();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
  content_[state].backgroundImage = std::move(image);
  refreshContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
  return lookup(&StateContent::title, state);
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
  if (auto color = lookup(&StateContent::titleColor, state)) return color;
  // Reached when neither the state nor normal has a colour, so the answer is never nullopt. Every
  // type but Custom gets the blue.
  return type_ == ButtonType::Custom ? Color::white() : systemBlue();
}

std::optional<Color> Button::titleShadowColorForState(ControlState state) const {
  return lookup(&StateContent::titleShadowColor, state);
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
  return lookup(&StateContent::image, state);
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
  return lookup(&StateContent::backgroundImage, state);
}

void Button::refreshContent() {
  const std::string title = currentTitle().value_or("");
  titleLabel_->setText(title);
  titleLabel_->setHidden(title.empty());
  titleLabel_->setTextColor(currentTitleColor().value_or(Color::white()));
  titleLabel_->setShadowColor(currentTitleShadowColor());
  auto image = currentImage();
  // Hidden is set before the move on the next line, which leaves `image` null. The background
  // below follows the same order.
  imageView_->setHidden(!image);
  imageView_->setImage(std::move(image));
  auto background = currentBackgroundImage();
  backgroundView_->setHidden(!background);
  backgroundView_->setImage(std::move(background));
  // The new title or image may differ in size from the old, so the frames must be worked out
  // again.
  setNeedsLayout();
  setNeedsDisplay();
}

// ---- States ----

void Button::setEnabled(bool enabled) {
  // The base class goes first because refreshContent() reads state(), which must already hold the
  // new value. The same order matters in the next two setters.
  Control::setEnabled(enabled);
  refreshContent();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refreshContent();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refreshContent();
}

// ---- Insets and layout ----

void Button::setContentEdgeInsets(EdgeInsets insets) {
  contentEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
  titleEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
  imageEdgeInsets_ = insets;
  setNeedsLayout();
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
  return bounds.insetBy(contentEdgeInsets_);
}

void Button::layoutParts(const Rect& area, Rect* imageRect, Rect* titleRect) const {
  const auto image = currentImage();
  const Size imageSize = image ? image->size() : Size{};
  // The image keeps its full width and the title gets what is left, e.g. 80 in a 100 wide area
  // with a 20 wide image. An image wider than the area leaves the title no room.
  const double titleRoom = std::max(area.width() - imageSize.width, 0.0);
  Size titleSize = titleLabel_->text().empty()
                       ? Size{}
                       : titleLabel_->sizeThatFits(Size{titleRoom, area.height()});
  const auto h = contentHorizontalAlignment();
  const auto v = contentVerticalAlignment();
  // Under Fill the title takes all the room beside the image, and the image is not widened.
  // Otherwise the title keeps its own width, cut to the room.
  titleSize.width =
      h == ContentHorizontalAlignment::Fill ? titleRoom : std::min(titleSize.width, titleRoom);

  const double total = imageSize.width + titleSize.width;
  // Left and Fill both start at the left edge. Centre places image and title as one block: with a
  // 20 wide image and a 40 wide title in a 100 wide area, x is 50 - 30 = 20.
  double x = area.minX();
  if (h == ContentHorizontalAlignment::Center) x = area.midX() - total / 2;
  if (h == ContentHorizontalAlignment::Right) x = area.maxX() - total;
  // Vertical placement is worked out for each part by itself, so a short image and a taller title
  // each centre on the area's middle. Fill stretches the part to the area's height.
  auto place = [&](Size size, double left) {
    double height = size.height;
    double y = area.midY() - height / 2;
    if (v == ContentVerticalAlignment::Top || v == ContentVerticalAlignment::Fill) y = area.minY();
    if (v == ContentVerticalAlignment::Bottom) y = area.maxY() - height;
    if (v == ContentVerticalAlignment::Fill) height = area.height();
    return Rect::make(left, y, size.width, height);
  };
  // Either pointer may be null when the caller wants one part. The title's place comes from the
  // image's size and not its moved rectangle, so image insets never push the title.
  if (imageRect) *imageRect = applyInsets(place(imageSize, x), imageEdgeInsets_, h, v);
  if (titleRect) {
    *titleRect = applyInsets(place(titleSize, x + imageSize.width), titleEdgeInsets_, h, v);
  }
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
  Rect title;
  layoutParts(contentRect, nullptr, &title);
  return title;
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
  Rect image;
  layoutParts(contentRect, &image, nullptr);
  return image;
}

void Button::layoutSubviews() {
  // The background takes the whole bounds; content insets apply only to the image and title.
  backgroundView_->setFrame(bounds());
  Rect image;
  Rect title;
  layoutParts(contentRectForBounds(bounds()), &image, &title);
  imageView_->setFrame(image);
  titleLabel_->setFrame(title);
}

// The offered size is ignored. Widths add up because the parts sit side by side, while the height
// is that of the taller part. Title and image insets are not counted, as they only nudge parts.
Size Button::sizeThatFits(Size) const {
  const auto image = currentImage();
  const Size imageSize = image ? image->size() : Size{};
  const Size titleSize = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits(Size{});
  return Size{
      contentEdgeInsets_.left + contentEdgeInsets_.right + imageSize.width + titleSize.width,
      contentEdgeInsets_.top + contentEdgeInsets_.bottom +
          std::max(imageSize.height, titleSize.height)};
}

}  // namespace platform::ui
