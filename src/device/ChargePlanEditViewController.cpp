/*
 * Edits one charge plan's time and repeat rule on a two-row form and offers the result to the
 * close delegate. setPlan() loads a copy of the plan into the rows, whose tmpData holds the
 * pending values; the time panel and the weekday picker change those values, not the plan.
 * editedArgs() builds a fresh plan from them when the editor closes or the app goes to the
 * background. commit() writes that plan back after the close question was answered with yes. When
 * planManager_ is set, reads and writes of the plan go through its updatePlan().
 */
#include "src/device/ChargePlanEditViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "src/device/ZNChargePlan.h"
#include "src/device/ZNChargePlanTextManager.h"
#include "src/device/ZNChargePlanUI.h"

namespace tidora {

using platform::Date;
using platform::Value;
using platform::ui::Color;
using platform::ui::Rect;

namespace {

constexpr double kDay = 86400;

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

// Called from the constructor's initializer list, so it must not depend on the state of the editor
// being built.
std::shared_ptr<ZNTableViewTextTitleCell> makeFormRow(const std::string& title,
                                                      std::string_view image) {
  auto row = std::make_shared<ZNTableViewTextTitleCell>(
      platform::ui::TableViewCellStyle::Value1, ChargePlanEditViewController::kBodyGroup);
  row->setTitle(title);
  row->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(16));
  row->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // The row's look (white with its separator line) is its stretchable picture; without the
  // picture the row keeps the plain white.
  if (const auto picture = platform::ui::Image::named(image)) {
    row->setBackgroundView(
        std::make_shared<platform::ui::ImageView>(picture->stretchableImage(10, 10)));
    row->setUnselectedBackgroundColor(Color::clear());
    row->setBackgroundColor(Color::clear());
  }
  return row;
}

}  // namespace

ChargePlanEditViewController::ChargePlanEditViewController()
    : cellCollection_(ZNTableViewCellCollection::create()),
      notifyTimeCell_(makeFormRow(localized("alarm_time_title"),
                                  "state_cell_separatorsingle_first.png")),
      intervalCell_(makeFormRow(localized("alarm_repeat_title"), "state_cell_separator.png")),
      shackCell_(std::make_shared<ZNTableViewSwitchCell>()) {
  // The form starts below the navigation bar, not under it.
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  const auto body = cellCollection_->addGroupWithName(std::string(kBodyGroup));
  body->setHeaderHeight(kHeaderHeight);
  body->setCellHeight(kRowHeight);
  body->addCell(notifyTimeCell_);
  body->addCell(intervalCell_);
}

ChargePlanEditViewController::~ChargePlanEditViewController() = default;

// shared_from_this() needs a shared_ptr that already owns the editor, so this cannot be called
// from the constructor. Wiring that needs it waits for viewDidLoad() or later.
std::shared_ptr<ChargePlanEditViewController> ChargePlanEditViewController::self() {
  return std::dynamic_pointer_cast<ChargePlanEditViewController>(shared_from_this());
}

void ChargePlanEditViewController::wireRow(ZNTableViewTextTitleCell& row,
                                           std::function<void()> pressed) {
  const std::weak_ptr<const void> target = std::weak_ptr<ChargePlanEditViewController>(self());
  row.addTouchUpTarget(target, [pressed = std::move(pressed)](ZNTableViewCell& cell) {
    // The highlight is cleared before the action runs, so the row is not left selected when the
    // action pushes a screen or opens a panel.
    cell.setSelected(false, true);
    pressed();
  });
  row.addTouchDownTarget(target, [](ZNTableViewCell& cell) { cell.setSelected(true, true); });
  row.addTouchCancelTarget(target, [](ZNTableViewCell& cell) { cell.setSelected(false, true); });
}

void ChargePlanEditViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  tableView_ = std::make_shared<platform::ui::TableView>(view()->bounds());
  ZNChargePlanUI::initTableView(*tableView_, *view());
  auto me = self();
  // The editor is the table's delegate because it supplies the section header; the rows come from
  // the cell collection.
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(cellCollection_));
  tableView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                  platform::ui::kAutoresizingFlexibleHeight);
  view()->addSubview(tableView_);
  // The rows' actions run only while the editor lives (the kit holds targets weakly).
  wireRow(*notifyTimeCell_, [this] { notifyTimeRowPressed(); });
  wireRow(*intervalCell_, [this] { intervalRowPressed(); });
  // The notification block holds the editor weakly, so being registered does not prolong the
  // editor's life.
  std::weak_ptr<ChargePlanEditViewController> weak = me;
  backgroundToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidEnterBackgroundNotification, nullptr,
      [weak](const platform::Notification&) {
        if (auto editor = weak.lock()) editor->appEnterBackground();
      });
}

void ChargePlanEditViewController::viewWillAppear(bool) {
  std::weak_ptr<ChargePlanEditViewController> weak = self();
  NavigationBarConfig::configNavigationBar(
      *this,
      [weak] {
        if (auto editor = weak.lock()) editor->pressBackBarButton();
      },
      localized("alarm_controller_title"));
}

void ChargePlanEditViewController::setPlan(std::shared_ptr<ZNChargePlanItem> plan, int mode) {
  plan_ = std::move(plan);
  editMode_ = mode;
  // snapshot() dereferences plan_, so a null plan must leave here. The rows then keep what they
  // showed before.
  if (!plan_) return;
  const ZNChargePlanItem current = snapshot();
  // A plan without a time starts from the current one, and one without a rule from a rule with no
  // days, so both rows have a value to save.
  const Date time = current.notifyTime.value_or(platform::Clock::now());
  std::shared_ptr<ZNChargePlanInterval> rule =
      current.interval ? current.interval : ZNChargePlanWeekInterval::intervalWithNoDay();
  notifyTimeCell_->beginInit();
  notifyTimeCell_->setValue(Value(current.notifyTime
                                      ? current.description2()
                                      : ZNChargePlanTextManager::getNotifyTimeText(time)));
  notifyTimeCell_->setTmpData(time);
  notifyTimeCell_->endInit();
  intervalCell_->beginInit();
  intervalCell_->setValue(Value(rule->description()));
  // The rule is moved away here, so its description has to be read first, as above.
  intervalCell_->setTmpData(std::move(rule));
  intervalCell_->endInit();
  shackCell_->beginInit();
  shackCell_->setOn(current.shake);
  shackCell_->endInit();
  // The plan may be set before the view is loaded, when there is no table yet; the rows already
  // carry the values by then.
  if (tableView_) tableView_->reloadData();
}

Date ChargePlanEditViewController::pendingTime() const {
  // The pointer form of any_cast gives null instead of throwing when nothing, or another type, is
  // stored. Before setPlan() has run, the answer is therefore a default Date.
  const auto* time = std::any_cast<Date>(&notifyTimeCell_->tmpData());
  return time ? *time : Date{};
}

std::shared_ptr<ZNChargePlanInterval> ChargePlanEditViewController::pendingInterval() const {
  // any_cast matches the exact type. Whoever fills this tmpData must store a shared_ptr to
  // ZNChargePlanInterval; a shared_ptr to the week rule class would be read back as no rule.
  const auto* rule = std::any_cast<std::shared_ptr<ZNChargePlanInterval>>(&intervalCell_->tmpData());
  return rule ? *rule : nullptr;
}

ChargePlanEditCallbackArgs ChargePlanEditViewController::editedArgs(bool nextOccurrence) const {
  return editedArgs(editMode_, nextOccurrence);
}

// Builds the result without touching the plan. For a mode other than add or edit, such as delete,
// the plan's stored values go out unchanged and the pending ones are ignored.
ChargePlanEditCallbackArgs ChargePlanEditViewController::editedArgs(int mode,
                                                                    bool nextOccurrence) const {
  if (!plan_) return ChargePlanEditCallbackArgs(nullptr, mode);
  auto edited = std::make_shared<ZNChargePlanItem>(snapshot());
  if (mode == ChargePlanEditCallbackArgs::kAdd || mode == ChargePlanEditCallbackArgs::kEdit) {
    const Date now = platform::Clock::now();
    Date time = combineDate(now, truncatedSeconds(pendingTime()));
    // Moves a time already past to the next day. At 22:00 a pending 07:30 becomes tomorrow's
    // 07:30, while 23:00 stays today. Since the seconds are dropped, picking 10:15 at 10:15:40
    // also means tomorrow. Without nextOccurrence the time stays on today's date even if it has
    // passed.
    if (nextOccurrence && time.secondsSince1970 < now.secondsSince1970) {
      time = time.addingTimeInterval(kDay);
    }
    edited->notifyTime = time;
    const auto rule = pendingInterval();
    // Cloned so that the result and the form do not share one rule object.
    edited->interval = rule ? rule->clone() : ZNChargePlanWeekInterval::intervalWithNoDay();
    // Saving an add or an edit turns the plan on, even if it was switched off before.
    edited->enable = true;
    // No vibration row on the form: the hidden switch holds the plan's own flag.
    edited->shake = shackCell_->on();
  }
  return ChargePlanEditCallbackArgs(std::move(edited), mode);
}

void ChargePlanEditViewController::notifyTimeRowPressed() {
  // A second tap while the panel is showing is ignored, so two panels cannot be open at once.
  if (!plan_ || datePanel()) return;
  std::weak_ptr<ChargePlanEditViewController> weak = self();
  view()->setUserInteractionEnabled(false);
  datePanel_ = showDatePickerWithInitDate(
      pendingTime(), view(), platform::ui::DatePickerMode::Time,
      [weak](const std::shared_ptr<platform::ui::DatePicker>&, Date date, const std::any&) {
        if (auto editor = weak.lock()) editor->updateNotifyTime(date);
      });
  view()->setUserInteractionEnabled(true);
}

std::shared_ptr<ActionSheetWithDateOicker> ChargePlanEditViewController::datePanel() const {
  auto panel = datePanel_.lock();
  // A panel that has left the screen but is still owned elsewhere counts as closed, so the row can
  // open a new one.
  return panel && panel->superview() ? panel : nullptr;
}

void ChargePlanEditViewController::dismissDatePanel() {
  if (auto panel = datePanel()) panel->cancelButtonWasClicked();
  datePanel_.reset();
}

// The text is what the user sees and tmpData is what gets saved, so the two must change together.
void ChargePlanEditViewController::updateNotifyTime(Date time) {
  notifyTimeCell_->setValue(Value(ZNChargePlanTextManager::getNotifyTimeText(time)));
  notifyTimeCell_->setTmpData(time);
}

std::shared_ptr<ChargePlanEditIntervalViewController>
ChargePlanEditViewController::intervalRowPressed() {
  const auto navigation = navigationController();
  if (!navigation || !plan_) return nullptr;
  auto picker = UIViewControllerBase::create<ChargePlanEditIntervalViewController>();
  const auto rule = pendingInterval();
  // The picker works on a clone. The pending rule changes when controllerWillCloseWithArgs() takes
  // the picker's answer, not while days are being ticked.
  picker->setInterval(rule ? rule->clone() : ZNChargePlanWeekInterval::intervalWithNoDay());
  // Without the delegate the picker's choice would never reach intervalCell_.
  picker->setDelegate(self());
  navigation->pushViewController(picker, true);
  return picker;
}

std::shared_ptr<platform::ui::ActionSheet> ChargePlanEditViewController::onNotifyTypeCellPressedUp(
    ZNTableViewCell& row) {
  const std::vector<ZNChargePlanNotifyTypeEntity> entities = ZNChargePlanNotifyTypeEntity::all();
  std::vector<Value> items;
  items.reserve(entities.size());
  for (const auto& entity : entities) items.emplace_back(entity.description());
  // The row is a view the editor's table keeps; a row gone by the time of the answer is skipped.
  const std::weak_ptr<platform::ui::View> weakRow = row.shared_from_this();
  return showActionSheetWithTitle(
      localized("alarm_tip_title"), std::move(items), localized("cancel"), view(),
      [entities, weakRow](platform::ui::ActionSheet&, const Value& item, const std::any&) {
        const auto chosen = item.asString();
        auto target = std::dynamic_pointer_cast<ZNTableViewCell>(weakRow.lock());
        if (!chosen || !target) return;
        for (const auto& entity : entities) {
          // The closure does not capture `this`, so updateNotifyType() has to stay static.
          if (entity.title == *chosen) return updateNotifyType(entity, *target);
        }
      });
}

void ChargePlanEditViewController::updateNotifyType(const ZNChargePlanNotifyTypeEntity& entity,
                                                    ZNTableViewCell& row) {
  row.setValue(Value(entity.title));
  row.setTmpData(entity.type);
}

std::shared_ptr<platform::ui::AlertView> ChargePlanEditViewController::onDeleteCellProcessed() {
  std::weak_ptr<ChargePlanEditViewController> weak = self();
  return showConfirmAlertWithTitle(
      "", localized("charge_plan_delete_confirm"), Value(localized("cancel")),
      Value(localized("ok")),
      [weak](platform::ui::AlertView&, bool confirmed, const std::any&) {
        auto editor = weak.lock();
        if (!confirmed || !editor) return;
        // commit() skips a delete, so taking the plan off the list is left to the close delegate.
        editor->closeWithMode(ChargePlanEditCallbackArgs::kDelete);
        platform::NotificationCenter::defaultCenter().post(kChangedNotification);
      });
}

std::optional<bool> ChargePlanEditViewController::controllerWillCloseWithArgs(
    UIViewControllerBase& controller, const Value&) {
  const auto* picker = dynamic_cast<const ChargePlanEditIntervalViewController*>(&controller);
  // Other controllers, and a picker without a rule, get nullopt, and the row keeps its pending
  // rule. The arguments are ignored because the rule is read from the picker itself.
  if (!picker || !picker->interval()) return std::nullopt;
  // Declared with the base type on purpose of storage: pendingInterval() finds the rule in tmpData
  // by exactly this pointer type.
  std::shared_ptr<ZNChargePlanInterval> rule = picker->interval()->clone();
  intervalCell_->setValue(Value(rule->description()));
  intervalCell_->setTmpData(std::move(rule));
  return true;
}

bool ChargePlanEditViewController::isOnTop() const {
  const auto navigation = navigationController();
  return navigation && navigation->topViewController().get() == this;
}

bool ChargePlanEditViewController::closeSelf(const Value& args) {
  // With the weekday picker above the editor, the first test fails and the close question is not
  // put, so appEnterBackground() commits nothing.
  return isOnTop() && _doControllWillCloseWithArgs(args);
}

void ChargePlanEditViewController::commit(const ChargePlanEditCallbackArgs& args) {
  if (!plan_ || !args.plan || args.mode == ChargePlanEditCallbackArgs::kDelete) return;
  // The plan gets a rule of its own, so a delegate that kept the arguments does not share it.
  const ZNChargePlanItem edited = args.plan->copyWithOwnRule();
  if (planManager_) {
    planManager_->updatePlan(plan_, [&](ZNChargePlanItem& item) { item = edited; });
  } else {
    *plan_ = edited;
  }
}

// plan_ must not be null here; the callers check it first.
ZNChargePlanItem ChargePlanEditViewController::snapshot() const {
  if (!planManager_) return plan_->copyWithOwnRule();
  std::optional<ZNChargePlanItem> copy;
  // updatePlan() serves as a read here: the callback copies the plan and changes nothing. If the
  // manager does not run the callback, the copy stays empty and the plan is read directly below.
  planManager_->updatePlan(plan_, [&](ZNChargePlanItem& item) { copy = item.copyWithOwnRule(); });
  return copy ? *copy : plan_->copyWithOwnRule();
}

bool ChargePlanEditViewController::closeWithMode(int mode) {
  if (!plan_) return close();
  // The arguments are built once, so the delegate and commit() get the same time even if the clock
  // moves on between them. A refused close leaves the plan as it was.
  const ChargePlanEditCallbackArgs args = editedArgs(mode, true);
  const bool closed = close(args.toValue());
  if (closed) commit(args);
  return closed;
}

bool ChargePlanEditViewController::pressBackBarButton() {
  if (!plan_) return close();
  // The panel goes first, so it is not left open over a closing editor.
  dismissDatePanel();
  const bool closed = closeWithMode(editMode_);
  // The plan was checked above, so editedArgs() returns one and the dereference holds. This result
  // is built anew from the rows, after the close attempt.
  recordSave(*editedArgs(true).plan);
  platform::NotificationCenter::defaultCenter().post(kChangedNotification);
  return closed;
}

void ChargePlanEditViewController::appEnterBackground() {
  if (!plan_) return;
  // A callback in alarmPlaying_ takes precedence over asking the shared plan object.
  const bool ringing =
      alarmPlaying_ ? alarmPlaying_() : ZNChargePlan::sharedInstance().isAlarmPlaying();
  // While the alarm rings, its time is not moved on. If the app leaves the screen at 07:01 with a
  // 07:00 alarm ringing, the plan keeps today's 07:00; when silent, it would become tomorrow's.
  const ChargePlanEditCallbackArgs args = editedArgs(!ringing);
  if (closeSelf(args.toValue())) commit(args);
  view()->setUserInteractionEnabled(true);
}

void ChargePlanEditViewController::recordSave(const ZNChargePlanItem& saved) const {
  const std::shared_ptr<QVStat> stat = QVStat::sharedInstance();
  if (!stat) return;
  // Formatted in UTC, so the recorded text does not depend on the device's time zone.
  const std::string time = saved.notifyTime
                               ? platform::formatDate(*saved.notifyTime, "yyyy-MM-dd HH:mm:ss Z",
                                                      platform::CalendarZone::Utc)
                               : "(null)";
  // Any type other than kStorageClean is recorded as "Memory".
  const char* kind = saved.notifyType == ZNChargePlanItem::kStorageClean ? "Storage" : "Memory";
  stat->trackAlarmFuncUsing(time, std::string("SaveAlarm[") + kind + "]",
                            saved.interval ? saved.interval->description() : "(null)");
}

std::shared_ptr<platform::ui::View> ChargePlanEditViewController::viewForHeaderInSection(
    platform::ui::TableView&, int) {
  // Uses the same height constant as the group in the constructor, so the view fits the space
  // reserved for it.
  auto header = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, kHeaderHeight));
  header->setBackgroundColor(Color::clear());
  return header;
}

}  // namespace tidora
