// The row that shows one reminder plan in the settings list: the plan's clock time large, the
// morning or afternoon word beside it (nothing on a 24-hour clock), the kind of reminder and its
// repeat days below, and a switch that turns the plan on and off.
//
// The row reads its plan through the plan manager when it has one (a registration pass on
// another thread may change the plan meanwhile) and switches the plan through
// ZNChargePlanManager::updatePlan. Filling the row never reports a switch change.
//
// Held by std::shared_ptr. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "publish/ZNCommon/KTableViewCell.h"
#include "src/device/ZNChargePlanItem.h"

namespace tidora {

class ZNChargePlanManager;

class ZNTableViewChargePlanCell : public KTableViewCell {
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
  // Fills the row again from the kept plan: switch = enable, title = clock time, am/pm word,
  // detail = type title + three blanks + repeat description, colours, and in 12-hour mode the
  // arrangement of title and word (word first for a Chinese interface). No event is sent.
  void refresh();

  const std::string& title() const;
  void setTitle(const std::string& title);

  // The switch. on() reads it; setOn moves it without an event and recolours the title.
  bool on() const;
  void setOn(bool on);
  const std::shared_ptr<platform::ui::Switch>& switchControl() const { return switch_; }

  // Called after the user flipped the switch and the plan (through the manager when there is
  // one) took the new state. Not called while the row is being filled.
  void setOnValueChanged(Action action) { onValueChanged_ = std::move(action); }

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& timeAmpmLabel() const { return timeAmpmLabel_; }
  const std::shared_ptr<platform::ui::Label>& detailLabel() const { return detailLabel_; }

  // Grey 69/255 for the title of a plan that is on; grey 167/255 for everything else.
  static platform::ui::Color onTitleColor();
  static platform::ui::Color offTextColor();

  // A pressed or selected row drops the system selection look and takes the pale grey
  // background (selectedBackgroundColor); an idle row takes white (unselectedBackgroundColor).
  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  using KTableViewCell::setHighlighted;
  using KTableViewCell::setSelected;

  // While between beginInit and endInit the row sends no value-changed event.
  void beginInit() { ++initDepth_; }
  void endInit() {
    if (initDepth_ > 0) --initDepth_;
  }
  bool isInitializing() const { return initDepth_ > 0; }

 private:
  void onInitControls(const std::string& title);
  void paintPressed(bool pressed);
  void switchChanged();
  void applyColours();
  ZNChargePlanItem readPlan() const;

  std::shared_ptr<ZNChargePlanItem> plan_;
  ZNChargePlanManager* manager_ = nullptr;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> timeAmpmLabel_;
  std::shared_ptr<platform::ui::Label> detailLabel_;
  std::shared_ptr<platform::ui::Switch> switch_;
  Action onValueChanged_;
  int initDepth_ = 0;
};

}  // namespace tidora
