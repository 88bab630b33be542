/*
 * Builds and lays out one row of a table: a content view holding an image and one or two labels,
 * an accessory at the right edge, optional backgrounds and a separator line. The constructors
 * create the subviews once for the cell's style; later setters store state and mostly ask for a
 * layout, and layoutSubviews turns that state into frames. Selection and highlighting share one
 * path, updateSelectionLook, which recolours the labels and puts the selected background in or
 * takes it out. Touches are handed to the enclosing table, which decides about selection.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

namespace platform::ui {
namespace {

// The phone's cell colours: the grey of a selected row, the blue of the old selection style, the
// grey of detail text and of the disclosure chevron.
Color selectedGrey() {
  return Color::rgb(217, 217, 217);
}
Color selectionBlue() {
  return Color::rgb(0, 122, 255);
}
Color detailGrey() {
  return Color::rgb(142, 142, 147);
}
Color chevronGrey() {
  return Color::rgb(199, 199, 204);
}

// Side of the square box for the built-in accessories; a custom accessory view keeps its own size
// instead.
constexpr double kAccessorySize = 20;
// The width of the text column of a Value2 cell.
constexpr double kValue2TextWidth = 67;
// The space between a Value2 cell's two labels, and around a cell's image.
constexpr double kGap = 6;

// The white highlighted colour is what updateSelectionLook switches to while the selected
// background shows.
std::shared_ptr<Label> makeLabel(const Font& font, const Color& color) {
  auto label = std::make_shared<Label>();
  label->setFont(font);
  label->setTextColor(color);
  label->setHighlightedTextColor(Color::white());
  return label;
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect::make(0, 0, kDefaultWidth, kDefaultHeight)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)) {
  build();
}

TableViewCell::TableViewCell(const Rect& frame) : View(frame) {
  build();
}

TableViewCell::~TableViewCell() = default;

// Runs from both constructors, after style_ is set, since the style decides which labels exist.
// Default makes no detail label, so code shared by the styles must test detailTextLabel_ for null,
// while textLabel_ and imageView_ can be used without a test.
void TableViewCell::build() {
  setBackgroundColor(Color::white());
  setClipsToBounds(true);
  contentView_ = std::make_shared<View>(bounds());
  imageView_ = std::make_shared<ImageView>();
  switch (style_) {
    case TableViewCellStyle::Default:
      textLabel_ = makeLabel(Font::systemFontOfSize(18), Color::black());
      break;
    case TableViewCellStyle::Value1:
      textLabel_ = makeLabel(Font::systemFontOfSize(17), Color::black());
      detailTextLabel_ = makeLabel(Font::systemFontOfSize(17), detailGrey());
      detailTextLabel_->setTextAlignment(TextAlignment::Right);
      break;
    case TableViewCellStyle::Value2:
      textLabel_ = makeLabel(Font::boldSystemFontOfSize(12), selectionBlue());
      textLabel_->setTextAlignment(TextAlignment::Right);
      detailTextLabel_ = makeLabel(Font::boldSystemFontOfSize(15), Color::black());
      break;
    case TableViewCellStyle::Subtitle:
      textLabel_ = makeLabel(Font::systemFontOfSize(18), Color::black());
      detailTextLabel_ = makeLabel(Font::systemFontOfSize(12), Color::black());
      break;
  }
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  if (detailTextLabel_) contentView_->addSubview(detailTextLabel_);
  separatorView_ = std::make_shared<View>();
  // Stays hidden until setSeparator turns it on, so a cell used outside a table draws no line.
  separatorView_->setHidden(true);
  addSubview(contentView_);
  addSubview(separatorView_);
  setNeedsLayout();
}

// Finds the table only when the cell is its direct subview; otherwise the cast gives null. The
// pointer does not own the table.
TableView* TableViewCell::tableView() const {
  return dynamic_cast<TableView*>(superview().get());
}

// ---- Accessory ----

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  // The old view has to go before the member is overwritten, or it would stay on screen with
  // nothing here pointing to it. accessoryType_ is already the new type because
  // standardAccessory() reads it.
  if (standardAccessory_) standardAccessory_->removeFromSuperview();
  standardAccessory_ = standardAccessory();
  // A custom accessory view takes precedence: the new standard one is kept but not attached until
  // the custom view is cleared.
  if (standardAccessory_ && !accessoryView_) addSubview(standardAccessory_);
  setNeedsLayout();
}

// Makes a fresh, unattached view on each call; None gives null.
std::shared_ptr<View> TableViewCell::standardAccessory() const {
  const Rect box = Rect::make(0, 0, kAccessorySize, kAccessorySize);
  switch (accessoryType_) {
    case TableViewCellAccessoryType::None:
      return nullptr;
    case TableViewCellAccessoryType::DisclosureIndicator: {
      auto chevron = std::make_shared<Label>(box);
      chevron->setText("\xE2\x80\xBA");  // U+203A, a single right-pointing angle quote
      chevron->setFont(Font::boldSystemFontOfSize(20));
      chevron->setTextColor(chevronGrey());
      chevron->setTextAlignment(TextAlignment::Center);
      return chevron;
    }
    case TableViewCellAccessoryType::DetailDisclosureButton: {
      auto info = std::make_shared<Label>(box);
      info->setText("i");
      info->setFont(Font::boldSystemFontOfSize(14));
      info->setTextColor(selectionBlue());
      info->setTextAlignment(TextAlignment::Center);
      info->layer().setBorderWidth(1);
      info->layer().setBorderColor(selectionBlue());
      // Half of the 20-point side gives a radius of 10, which turns the bordered square into a
      // circle.
      info->layer().setCornerRadius(kAccessorySize / 2);
      return info;
    }
    case TableViewCellAccessoryType::Checkmark: {
      auto check = std::make_shared<Label>(box);
      check->setText("\xE2\x9C\x93");  // U+2713, a check mark
      check->setFont(Font::boldSystemFontOfSize(17));
      check->setTextColor(selectionBlue());
      check->setTextAlignment(TextAlignment::Center);
      return check;
    }
  }
  return nullptr;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (view == accessoryView_) return;
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) {
    if (standardAccessory_) standardAccessory_->removeFromSuperview();
    addSubview(accessoryView_);
  } else if (standardAccessory_) {
    // Clearing the custom view brings back the standard accessory that was set aside for it.
    addSubview(standardAccessory_);
  }
  setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::currentAccessoryView() const {
  return accessoryView_ ? accessoryView_ : standardAccessory_;
}

// ---- Backgrounds and states ----

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  updateSelectionLook();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (view == backgroundView_) return;
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    // Index 0 puts it beneath everything, including a selected background that is already showing.
    insertSubview(backgroundView_, 0);
  }
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (view == selectedBackgroundView_) return;
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateSelectionLook();
}

// Clears just the highlight and the selection. Texts, image, accessory and editing state survive
// from the previous row, so whoever reuses the cell must set each of those it relies on.
void TableViewCell::prepareForReuse() {
  setHighlighted(false, false);
  setSelected(false, false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
  selected_ = selected;
  updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  highlighted_ = highlighted;
  updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool animated) {
  // The indent itself is applied in layoutSubviews, so an unchanged value needs no new layout.
  if (editing == editing_) return;
  editing_ = editing;
  setNeedsLayout();
}

// Works out the look from selected_, highlighted_ and selectionStyle_ together, so every setter
// that changes one of them calls it. Ending a highlight on a selected cell therefore leaves the
// selected look in place.
void TableViewCell::updateSelectionLook() {
  const bool show =
      (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  textLabel_->setHighlighted(show);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(show);
  imageView_->setHighlighted(show);
  if (!show) {
    // Detached but still retained, so the same view returns at the next selection.
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    return;
  }
  if (!selectedBackgroundView_) {
    selectedBackgroundView_ = std::make_shared<View>();
    selectedBackgroundView_->setBackgroundColor(
        selectionStyle_ == TableViewCellSelectionStyle::Blue ? selectionBlue() : selectedGrey());
  }
  selectedBackgroundView_->setFrame(bounds());
  // Inserted only when not already a child, so repeated calls keep its place: above the background
  // view if there is one, otherwise at the bottom, and in both cases behind the content.
  if (selectedBackgroundView_->superview().get() != this) {
    if (backgroundView_) {
      insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_);
    } else {
      insertSubview(selectedBackgroundView_, 0);
    }
  }
}

// ---- Separator ----

void TableViewCell::setSeparator(bool visible, const Color& color, const EdgeInsets& inset) {
  separatorView_->setHidden(!visible);
  separatorView_->setBackgroundColor(color);
  separatorInset_ = inset;
  setNeedsLayout();
  // Lays out at once, so the new inset shows in the separator's frame without waiting for the next
  // layout pass.
  layoutIfNeeded();
}

bool TableViewCell::showsSeparator() const {
  return !separatorView_->isHidden();
}

// ---- Layout ----

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

  double contentRight = b.width();
  if (auto accessory = currentAccessoryView()) {
    const Rect f = accessory->frame();
    const double x = b.width() - kMargin - f.width();
    // Moves the accessory without resizing it, centred vertically on a whole point: a 20-high
    // accessory in a 44-high cell gets y = 12. The content then ends kGap to its left.
    accessory->setFrame(
        Rect::make(x, std::round((b.height() - f.height()) / 2), f.width(), f.height()));
    contentRight = std::max(0.0, x - kGap);
  }
  // Editing shifts and narrows the content view alone; the accessory and separator stay where they
  // are.
  const double contentLeft = editing_ ? kEditingIndent : 0;
  contentView_->setFrame(
      Rect::make(contentLeft, 0, std::max(0.0, contentRight - contentLeft), b.height()));
  layOutLabels(contentView_->bounds().size);

  constexpr double kLine = 0.5;
  // Hugs the bottom edge: a 320 by 44 cell with a left inset of 15 and no right inset gets a line
  // at x 15, y 43.5, 305 wide.
  separatorView_->setFrame(
      Rect::make(separatorInset_.left, b.height() - kLine,
                 std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), kLine));
  // Repeated on each layout because accessories added later would otherwise lie above the line.
  bringSubviewToFront(separatorView_);
}

// Works in the content view's coordinates, so the accessory and the editing indent are already
// accounted for in the size passed in.
void TableViewCell::layOutLabels(Size content) {
  double x = kMargin;
  if (const auto& image = imageView_->image()) {
    const Size s = image->size();
    imageView_->setFrame(
        Rect::make(kMargin, std::round((content.height - s.height) / 2), s.width, s.height));
    x = kMargin + s.width + kMargin;
  } else {
    imageView_->setFrame(Rect{});
  }
  // Never less than x, which keeps right - x from going negative in a narrow cell or beside a wide
  // image.
  const double right = std::max(x, content.width - kMargin);
  const double h = content.height;
  switch (style_) {
    case TableViewCellStyle::Default:
      textLabel_->setFrame(Rect::make(x, 0, right - x, h));
      break;
    case TableViewCellStyle::Value1: {
      // The detail text gets its width first and the main text takes the rest. With x 15, right
      // 285 and a detail 100 wide, the detail spans 185 to 285 and the text 15 to 179. A detail
      // that needs the whole span leaves the text a width of 0.
      const double detailWidth =
          std::min(detailTextLabel_->sizeThatFits(Size{0, 0}).width, right - x);
      detailTextLabel_->setFrame(Rect::make(right - detailWidth, 0, detailWidth, h));
      const double textRight = std::max(x, right - detailWidth - kGap);
      textLabel_->setFrame(Rect::make(x, 0, textRight - x, h));
      break;
    }
    case TableViewCellStyle::Value2: {
      textLabel_->setFrame(Rect::make(x, 0, kValue2TextWidth, h));
      const double detailX = x + kValue2TextWidth + kGap;
      detailTextLabel_->setFrame(Rect::make(detailX, 0, std::max(0.0, right - detailX), h));
      break;
    }
    case TableViewCellStyle::Subtitle: {
      const double textHeight = textLabel_->font().lineHeight();
      // An empty detail counts as no height, so the main text is centred alone. With line heights
      // of 22 and 15 in a 44-high cell, top is round(3.5) = 4 and the detail starts at 26.
      const double detailHeight =
          detailTextLabel_->text().empty() ? 0 : detailTextLabel_->font().lineHeight();
      const double top = std::round((h - textHeight - detailHeight) / 2);
      textLabel_->setFrame(Rect::make(x, top, right - x, textHeight));
      detailTextLabel_->setFrame(Rect::make(x, top + textHeight, right - x, detailHeight));
      break;
    }
  }
}

// ---- Touches ----

void TableViewCell::touchesBegan(const TouchSet& touches, const Event& event) {
  // Passes the cell rather than the touches, leaving the table to work out the row. A cell outside
  // a table ignores the touch.
  if (TableView* table = tableView()) table->cellTouchBegan(*this);
}

void TableViewCell::touchesEnded(const TouchSet& touches, const Event& event) {
  if (TableView* table = tableView()) table->cellTouchEnded(*this);
}

void TableViewCell::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (TableView* table = tableView()) table->cellTouchCancelled(*this);
}

}  // namespace platform::ui
