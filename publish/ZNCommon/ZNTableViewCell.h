// The base row of the table-cell kit, from which the settings and reminder screens build their
// tables. A row is made once by its screen and kept for the life of the table (never dequeued);
// it carries a title, a value, an identifying userInfo and a scratch object, and tells the screen
// what happens to it through named events rather than through the table's delegate:
//   "ValueChanged"  an accepted value change (see setValue); muted between beginInit and endInit
//   "TouchDown", "TouchUp", "TouchCancel"  the finger on the row
// Each event has a list of target-action registrations, called in registration order. Targets
// are held weakly: a target that is gone is skipped, so a screen may go before its rows.
//
// A row keeps its touches to itself (the table neither highlights nor selects it) and turns them
// into the touch hooks, which raise the touch events. Subclasses build their views in their
// constructors, after the base's, and override the hooks.
//
// Rows are views: held by std::shared_ptr and used on the main thread. raiseEvent alone may be
// called on any thread: the actions always run on the main thread, and a caller on another thread
// waits until they have run.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace tidora {

class ZNTableViewCell;

// One registration for an event of a row: a weakly held target and the action run for it.
class ZNTableViewCellEvent {
 public:
  using Action = std::function<void(ZNTableViewCell& row)>;

  ZNTableViewCellEvent(std::weak_ptr<const void> target, Action action, std::string event)
      : target_(std::move(target)), action_(std::move(action)), event_(std::move(event)) {}

  const std::weak_ptr<const void>& target() const { return target_; }
  const Action& action() const { return action_; }
  const std::string& event() const { return event_; }

 private:
  std::weak_ptr<const void> target_;
  Action action_;
  std::string event_;
};

class ZNTableViewCell : public platform::ui::TableViewCell {
 public:
  using Action = ZNTableViewCellEvent::Action;

  static constexpr std::string_view kValueChanged = "ValueChanged";
  static constexpr std::string_view kTouchDown = "TouchDown";
  static constexpr std::string_view kTouchUp = "TouchUp";
  static constexpr std::string_view kTouchCancel = "TouchCancel";

  // The kit's text colours by kind: 1, dark grey (RGB 69 69 69), for titles; 2, light grey
  // (RGB 167 167 167), for the text row's value. nullopt for any other kind.
  static std::optional<platform::ui::Color> getColor(int kind);

  // A row with no selection look, no accessory, a white background and its title in Arial 14,
  // dark grey; canHightBackground off. The style and reuse identifier are the system cell's.
  explicit ZNTableViewCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());
  ~ZNTableViewCell() override;

  // The system text label's text. The button row reads and writes its button's title instead;
  // the title rows show their own title label: their setTitle writes that label, while title()
  // still reads the system one.
  virtual std::string title() const;
  virtual void setTitle(const std::string& title);

  // ---- Events ----

  // Appends a registration to the list of `event` (any name; the four above are the ones the
  // kit raises). Registrations accumulate: the same pair added twice runs twice; nothing removes
  // one. `target` is not retained and is locked for the length of each call; an empty or expired
  // target skips the action.
  void addTarget(std::weak_ptr<const void> target, Action action, std::string_view event);
  // The same with a member function of the target, called on the target while it lives.
  template <typename T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(ZNTableViewCell& row),
                 std::string_view event) {
    T* raw = target.get();
    addTarget(
        std::weak_ptr<const void>(target),
        [raw, method](ZNTableViewCell& row) { (raw->*method)(row); }, event);
  }
  void addValueChangedTarget(std::weak_ptr<const void> target, Action action) {
    addTarget(std::move(target), std::move(action), kValueChanged);
  }
  void addTouchDownTarget(std::weak_ptr<const void> target, Action action) {
    addTarget(std::move(target), std::move(action), kTouchDown);
  }
  void addTouchUpTarget(std::weak_ptr<const void> target, Action action) {
    addTarget(std::move(target), std::move(action), kTouchUp);
  }
  void addTouchCancelTarget(std::weak_ptr<const void> target, Action action) {
    addTarget(std::move(target), std::move(action), kTouchCancel);
  }
  // The registrations of `event`, in order; empty for a name without any.
  std::vector<ZNTableViewCellEvent> registrations(std::string_view event) const;

  // Runs the actions of `event` with this row, in registration order, each on the main thread;
  // from another thread the call returns once they have run. "ValueChanged" is dropped (not
  // deferred) while the row is between beginInit and endInit; the touch events never are. A name
  // without registrations does nothing. Actions registered by an action run from the next raise.
  void raiseEvent(std::string_view event);
  void raiseValueChanged() { raiseEvent(kValueChanged); }
  void raiseTouchDown() { raiseEvent(kTouchDown); }
  void raiseTouchUp() { raiseEvent(kTouchUp); }
  void raiseTouchCancel() { raiseEvent(kTouchCancel); }

  // Brackets the screen's filling of the row: "ValueChanged" is muted until every beginInit has
  // had its endInit. An endInit without a beginInit is ignored.
  void beginInit() { ++initDepth_; }
  void endInit() {
    if (initDepth_ > 0) --initDepth_;
  }
  bool isInitializing() const { return initDepth_ > 0; }

  // ---- Value ----

  // The row's value; null (nil) for a new row.
  const platform::Value& value() const { return value_; }
  // Accepts `value` unless it equals the current one and a value was accepted before: so the
  // first call always counts, and a null value, which equals nothing, always does. An accepted
  // value is stored, counted and handed to onValueChanged.
  void setValue(platform::Value value);
  // How many values were accepted; never goes down.
  int valueChangedTimes() const { return valueChangedTimes_; }

  // ---- What the screen keeps with the row ----

  // Identifies the row in its group (ZNTableViewCellGroup::findWithUserInfo). Null at first.
  const platform::Value& userInfo() const { return userInfo_; }
  void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }
  // Whatever the screen wants to keep with the row. Empty at first.
  const std::any& tmpData() const { return tmpData_; }
  void setTmpData(std::any data) { tmpData_ = std::move(data); }

  // Whether selecting or pressing the row switches its background (the rows that paint their
  // own selection read it).
  bool canHightBackground() const { return canHightBackground_; }
  void setCanHightBackground(bool can) { canHightBackground_ = can; }

  // ---- Hooks ----

  // An accepted value; the base raises "ValueChanged".
  virtual void onValueChanged(const platform::Value& value);
  // The base raises the matching touch event.
  virtual void onTouchDown();
  virtual void onTouchUp();
  virtual void onTouchCancel();

  // Turned into the touch hooks; the table does not hear these touches.
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches,
                        const platform::ui::Event& event) override;

 protected:
  // The title label of the title rows at `frame`: black text on clear, its shadow one point
  // down.
  static std::shared_ptr<platform::ui::Label> makeTitleLabel(const platform::ui::Rect& frame);

 private:
  void raiseOnMain(std::string_view event);

  int initDepth_ = 0;
  std::map<std::string, std::vector<ZNTableViewCellEvent>, std::less<>> events_;
  platform::Value value_;
  int valueChangedTimes_ = 0;
  platform::Value userInfo_;
  std::any tmpData_;
  bool canHightBackground_ = false;
};

}  // namespace tidora
