// The row that shows one reminder plan in the settings list: the plan's clock time large, the
// morning or afternoon word beside it (nothing on a 24-hour clock), the kind of reminder and its
// repeat days below, and the kit's switch that turns the plan on and off.
//
// The row is the table-cell kit's switch row: the switch is the row's value, a flip raises
// "ValueChanged" (muted while the row is filled between beginInit and endInit), and the screen
// listens through the kit's events. Before the event goes out the row writes the new state into
// its plan, through the plan manager when it has one (a registration pass on another thread may
// change the plan meanwhile), so every listener sees the plan already switched.
//
// Held by std::shared_ptr. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "publish/ZNCommon/CellSelectionColours.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"
#include "src/device/ZNChargePlanItem.h"

namespace tidora {

class ZNChargePlanManager;

class ZNTableViewChargePlanCell : public ZNTableViewSwitchCell {
 public:
  using Action = std::function<void(ZNTableViewChargePlanCell& cell)>;

  static constexpr double kRowWidth = 320;
  static constexpr double kRowHeight = 69;
  // Where the labels stand before the 12-hour arrangement moves them.
  static constexpr double kLeftMargin = 14;

  // A row showing `title` (the settings screen passes the plan's name; the first setPlan
  // replaces it by the clock time) with its labels, separator line, switch and colours built.
  explicit ZNTableViewChargePlanCell(const std::string& title,
                                     std::string reuseIdentifier = std::string());

  // Keeps the plan and fills the row from it (see refresh). `manager`, when given, is the list
  // the plan belongs to: it is not owned and must outlive the row's use of it; the plan is read
  // and switched through it. A null plan empties the texts and turns the switch off.
  void setPlan(std::shared_ptr<ZNChargePlanItem> plan, ZNChargePlanManager* manager = nullptr);
  const std::shared_ptr<ZNChargePlanItem>& plan() const { return plan_; }
  // Fills the row again from the kept plan, between beginInit and endInit so nothing is raised:
  // switch = enable, title = clock time, am/pm word, detail = type title + three blanks + repeat
  // description, colours, and in 12-hour mode the arrangement of title and word (word first for
  // a Chinese interface).
  void refresh();

  // The big title label's text (not the system text label's).
  std::string title() const override;
  void setTitle(const std::string& title) override;

  // A shorthand for one value-changed listener that lives as long as the row: called after the
  // plan took the new state and before the kit's "ValueChanged" listeners; not called while the
  // row is being filled. A second call replaces the first action.
  void setOnValueChanged(Action action) { onValueChangedAction_ = std::move(action); }

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& timeAmpmLabel() const { return timeAmpmLabel_; }
  const std::shared_ptr<platform::ui::Label>& detailLabel() const { return detailLabel_; }

  // Grey 69/255 for the title of a plan that is on; grey 167/255 for everything else.
  static platform::ui::Color onTitleColor();
  static platform::ui::Color offTextColor();

  // Unset at first; a pressed row fills in pale grey (239, 239, 244), an idle one white.
  const std::optional<platform::ui::Color>& selectedBackgroundColor() const {
    return colours_.selected();
  }
  void setSelectedBackgroundColor(std::optional<platform::ui::Color> color) {
    colours_.setSelected(color);
  }
  const std::optional<platform::ui::Color>& unselectedBackgroundColor() const {
    return colours_.unselected();
  }
  void setUnselectedBackgroundColor(std::optional<platform::ui::Color> color) {
    colours_.setUnselected(color);
  }

  // A pressed or selected row drops the system selection look and takes selectedBackgroundColor;
  // an idle row takes unselectedBackgroundColor.
  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  using ZNTableViewSwitchCell::setHighlighted;
  using ZNTableViewSwitchCell::setSelected;

  // Recolours the title; outside filling, switches the plan and tells setOnValueChanged's
  // action; then the switch row's behaviour (the switch follows, "ValueChanged" is raised).
  void onValueChanged(const platform::Value& value) override;

 private:
  void onInitControls(const std::string& title);
  void paintPressed(bool pressed);
  void applyColours();
  ZNChargePlanItem readPlan() const;

  std::shared_ptr<ZNChargePlanItem> plan_;
  ZNChargePlanManager* manager_ = nullptr;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> timeAmpmLabel_;
  std::shared_ptr<platform::ui::Label> detailLabel_;
  CellSelectionColours colours_;
  Action onValueChangedAction_;
};

}  // namespace tidora
