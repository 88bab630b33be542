/*
 * Draws a table row for one charge plan, with its time, AM/PM word, kind and repeat rule beside a
 * switch that turns the plan on or off. setPlan hands over the plan and refresh fills the row from
 * a copy of it, inside beginInit and endInit so that loading is not mistaken for a flip by the
 * user. A real flip goes the other way through onValueChanged, which writes the plan first and
 * then calls the row's action. Pressing and selecting both end in paintPressed.
 */
#include "src/device/ZNTableViewChargePlanCell.h"

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "src/device/ZNChargePlanManager.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

// The white text would not show on the row's white background; applyColours replaces it as soon as
// the labels exist.
std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(font);
  label->setBackgroundColor(Color::clear());
  label->setShadowOffset(platform::ui::Size{0, 1});
  label->setTextColor(Color::white());
  return label;
}

}  // namespace

ZNTableViewChargePlanCell::ZNTableViewChargePlanCell(const std::string& title,
                                                     std::string reuseIdentifier)
    : ZNTableViewSwitchCell(platform::ui::TableViewCellStyle::Default,
                            std::move(reuseIdentifier)) {
  setFrame(Rect::make(0, 0, kRowWidth, kRowHeight));
  onInitControls(title);
}

void ZNTableViewChargePlanCell::onInitControls(const std::string& title) {
  setBackgroundColor(Color::white());
  setBackgroundView(nullptr);
  setCanHightBackground(true);

  auto separator = std::make_shared<platform::ui::ImageView>(
      platform::ui::Image::namedOrMissing("setting_sep_line.png"));
  separator->setFrame(Rect::make(0, 0, kRowWidth, 0.5));
  contentView()->addSubview(separator);

  titleLabel_ = makeLabel(Rect::make(kLeftMargin, 8, 160, 30), Font::systemFontOfSize(25));
  titleLabel_->setText(title);
  detailLabel_ = makeLabel(Rect::make(kLeftMargin, 41, 240, 20), Font::fontWithName("Arial", 12));
  timeAmpmLabel_ = makeLabel(Rect::make(107, 18, 200, 20), Font::fontWithName("Arial", 12));
  contentView()->addSubview(titleLabel_);
  contentView()->addSubview(detailLabel_);
  contentView()->addSubview(timeAmpmLabel_);
  // Has to come last, since it uses all three labels.
  applyColours();
}

// Dark grey, about 0.27 of full white, against about 0.65 for the text of a plan that is off.
Color ZNTableViewChargePlanCell::onTitleColor() {
  return Color::white(69.0 / 255);
}
Color ZNTableViewChargePlanCell::offTextColor() {
  return Color::white(167.0 / 255);
}

void ZNTableViewChargePlanCell::paintPressed(bool pressed) {
  if (pressed) {
    // The row paints its own press, whatever selection look the list gave it.
    setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    setCanHightBackground(true);
  } else if (!colours_.unselected()) {
    // Idle rows stay white, not the kit's clear, so the list's grey never shows through a row.
    colours_.setUnselected(Color::white());
  }
  colours_.apply(*this, pressed, canHightBackground());
}

void ZNTableViewChargePlanCell::setSelected(bool selected, bool animated) {
  // The base class goes first, so the row's own paint is the last one applied.
  ZNTableViewSwitchCell::setSelected(selected, animated);
  paintPressed(selected);
}

void ZNTableViewChargePlanCell::setHighlighted(bool highlighted, bool animated) {
  ZNTableViewSwitchCell::setHighlighted(highlighted, animated);
  paintPressed(highlighted);
}

std::string ZNTableViewChargePlanCell::title() const {
  return titleLabel_->text();
}
void ZNTableViewChargePlanCell::setTitle(const std::string& title) {
  titleLabel_->setText(title);
}

void ZNTableViewChargePlanCell::applyColours() {
  titleLabel_->setTextColor(on() ? onTitleColor() : offTextColor());
  detailLabel_->setTextColor(offTextColor());
  timeAmpmLabel_->setTextColor(offTextColor());
}

// Needs a plan; refresh checks for null before calling. With a manager the copy is made inside
// updatePlan, the same way edits are made. If the manager never runs the callback, the copy stays
// empty and the plan is read directly.
ZNChargePlanItem ZNTableViewChargePlanCell::readPlan() const {
  if (!manager_) return plan_->copyWithOwnRule();
  std::optional<ZNChargePlanItem> copy;
  manager_->updatePlan(plan_, [&copy](ZNChargePlanItem& item) { copy = item.copyWithOwnRule(); });
  return copy ? *copy : plan_->copyWithOwnRule();
}

// The plan is shared, but the manager is only borrowed and must outlive its use by this row. A
// null manager means the plan is read and written directly, and a null plan blanks the row.
void ZNTableViewChargePlanCell::setPlan(std::shared_ptr<ZNChargePlanItem> plan,
                                        ZNChargePlanManager* manager) {
  plan_ = std::move(plan);
  manager_ = manager;
  refresh();
}

void ZNTableViewChargePlanCell::refresh() {
  beginInit();
  if (!plan_) {
    setOn(false);
    titleLabel_->setText("");
    timeAmpmLabel_->setText("");
    detailLabel_->setText("");
    // This early exit must close the init section too, or later flips by the user would be taken
    // for loading and not saved.
    endInit();
    return;
  }
  const ZNChargePlanItem item = readPlan();
  setOn(item.enable);
  titleLabel_->setText(item.description());
  timeAmpmLabel_->setText(item.getAmPmString());
  const std::string rule = item.interval ? item.interval->description() : std::string();
  detailLabel_->setText(ZNChargePlanTextManager::getNotifyTypeTitle(item.notifyType) + "   " +
                        rule);

  // The texts must be set before this step, because the positions come from their measured widths.
  // In Chinese the AM/PM word leads: a word 24 wide puts the title at kLeftMargin + 29. Otherwise
  // the title leads: a title 60 wide puts the word at kLeftMargin + 70. With a 24-hour clock both
  // frames stay as they are.
  if (!platform::DeviceProfile::current().uses24HourClock) {
    Rect title = titleLabel_->frame();
    Rect word = timeAmpmLabel_->frame();
    if (LanguageCheck::isChinese()) {
      word.origin.x = kLeftMargin;
      word.size.width =
          platform::ui::sizeWithFont(timeAmpmLabel_->text(), timeAmpmLabel_->font()).width;
      title.origin.x = word.origin.x + word.size.width + 5;
    } else {
      title.origin.x = kLeftMargin;
      word.origin.x = kLeftMargin + 10 +
                      platform::ui::sizeWithFont(titleLabel_->text(), titleLabel_->font()).width;
    }
    titleLabel_->setFrame(title);
    timeAmpmLabel_->setFrame(word);
  }
  endInit();
}

void ZNTableViewChargePlanCell::onValueChanged(const platform::Value& value) {
  // Runs while loading as well, so the title colour follows the switch in both cases.
  applyColours();
  if (!isInitializing()) {
    // The switch shows the new state before anyone hears of it; its answering event comes back
    // as an equal value and is dropped.
    switchControl()->setOn(on(), false);
    const bool enable = on();
    if (plan_) {
      if (manager_) {
        manager_->updatePlan(plan_, [enable](ZNChargePlanItem& item) { item.enable = enable; });
      } else {
        plan_->enable = enable;
      }
    }
    // Called after the plan has been written, so the handler already finds the new state in it.
    if (onValueChangedAction_) onValueChangedAction_(*this);
  }
  ZNTableViewSwitchCell::onValueChanged(value);
}

}  // namespace tidora
