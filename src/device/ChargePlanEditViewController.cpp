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
#include "src/device/ZNChargePlan.h"
#include "src/device/ZNChargePlanTextManager.h"
#include "src/device/ZNChargePlanUI.h"

namespace tidora {

using platform::Date;
using platform::Value;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::TableViewCell;

namespace {

constexpr double kDay = 86400;
// The time-of-day panel's height (the picker above its two buttons).
constexpr double kDatePanelHeight = 320;

std::shared_ptr<TableViewCell> makeFormRow(const std::string& title, std::string_view image) {
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Value1, "body");
  // The row's look (white with its separator line) is its stretchable picture; without the
  // picture the row keeps the plain white.
  if (const auto picture = platform::ui::Image::named(image)) {
    cell->setBackgroundView(
        std::make_shared<platform::ui::ImageView>(picture->stretchableImage(10, 10)));
    cell->setBackgroundColor(Color::clear());
  }
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->textLabel()->setFont(platform::ui::Font::systemFontOfSize(16));
  cell->textLabel()->setText(title);
  return cell;
}

// Forwards the panel's buttons to the editor without keeping it (the panel keeps this).
class DatePanelListener : public ActionSheetWithDatePickerDelegate {
 public:
  explicit DatePanelListener(std::weak_ptr<ChargePlanEditViewController> editor)
      : editor_(std::move(editor)) {}
  void confirmButtonClicked() override {
    auto editor = editor_.lock();
    if (!editor || !editor->datePanel()) return;
    const Date chosen = editor->datePanel()->datePicker()->date();
    editor->dismissDatePanel();
    editor->updateNotifyTime(chosen);
  }
  void cancelButtonClicked() override {
    if (auto editor = editor_.lock()) editor->dismissDatePanel();
  }

 private:
  std::weak_ptr<ChargePlanEditViewController> editor_;
};

}  // namespace

ChargePlanEditViewController::ChargePlanEditViewController()
    : notifyTimeCell_(makeFormRow(platform::Bundle::main().localizedString("alarm_time_title"),
                                  "state_cell_separatorsingle_first.png")),
      intervalCell_(makeFormRow(platform::Bundle::main().localizedString("alarm_repeat_title"),
                                "state_cell_separator.png")) {
  // The form starts below the navigation bar, not under it.
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
}

ChargePlanEditViewController::~ChargePlanEditViewController() {
  if (datePanel_) datePanel_->setDelegate(nullptr);
}

void ChargePlanEditViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  tableView_ = std::make_shared<platform::ui::TableView>(view()->bounds());
  ZNChargePlanUI::initTableView(*tableView_, *view());
  auto self = std::dynamic_pointer_cast<ChargePlanEditViewController>(shared_from_this());
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self));
  tableView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                  platform::ui::kAutoresizingFlexibleHeight);
  view()->addSubview(tableView_);
  std::weak_ptr<ChargePlanEditViewController> weak = self;
  backgroundToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidEnterBackgroundNotification, nullptr,
      [weak](const platform::Notification&) {
        if (auto editor = weak.lock()) editor->appEnterBackground();
      });
}

void ChargePlanEditViewController::viewWillAppear(bool) {
  std::weak_ptr<ChargePlanEditViewController> weak =
      std::dynamic_pointer_cast<ChargePlanEditViewController>(shared_from_this());
  NavigationBarConfig::configNavigationBar(
      *this,
      [weak] {
        if (auto self = weak.lock()) self->pressBackBarButton();
      },
      platform::Bundle::main().localizedString("alarm_controller_title"));
}

void ChargePlanEditViewController::setPlan(std::shared_ptr<ZNChargePlanItem> plan, int mode) {
  plan_ = std::move(plan);
  editMode_ = mode;
  if (!plan_) return;
  const ZNChargePlanItem current = snapshot();
  pendingTime_ = current.notifyTime.value_or(platform::Clock::now());
  pendingInterval_ =
      current.interval ? current.interval : ZNChargePlanWeekInterval::intervalWithNoDay();
  notifyTimeCell_->detailTextLabel()->setText(
      current.notifyTime ? current.description2()
                         : ZNChargePlanTextManager::getNotifyTimeText(pendingTime_));
  intervalCell_->detailTextLabel()->setText(pendingInterval_->description());
  if (tableView_) tableView_->reloadData();
}

ChargePlanEditCallbackArgs ChargePlanEditViewController::editedArgs(bool nextOccurrence) const {
  if (!plan_) return ChargePlanEditCallbackArgs(nullptr, editMode_);
  auto edited = std::make_shared<ZNChargePlanItem>(snapshot());
  if (editMode_ == ChargePlanEditCallbackArgs::kAdd ||
      editMode_ == ChargePlanEditCallbackArgs::kEdit) {
    const Date now = platform::Clock::now();
    Date time = combineDate(now, truncatedSeconds(pendingTime_));
    if (nextOccurrence && time.secondsSince1970 < now.secondsSince1970) {
      time = time.addingTimeInterval(kDay);
    }
    edited->notifyTime = time;
    edited->interval = pendingInterval_ ? pendingInterval_->clone()
                                        : ZNChargePlanWeekInterval::intervalWithNoDay();
    edited->enable = true;
    // No vibration row on the form: the plan keeps its own flag (copied above).
  }
  return ChargePlanEditCallbackArgs(std::move(edited), editMode_);
}

void ChargePlanEditViewController::notifyTimeRowPressed() {
  if (!plan_) return;
  dismissDatePanel();
  const Rect bounds = view()->bounds();
  datePanel_ = std::make_shared<ActionSheetWithDateOicker>(
      Rect::make(0, bounds.size.height - kDatePanelHeight, bounds.size.width, kDatePanelHeight),
      platform::ui::DatePickerMode::Time, pendingTime_);
  datePanel_->setBackgroundColor(Color::white());
  datePanel_->setDelegate(std::make_shared<DatePanelListener>(
      std::dynamic_pointer_cast<ChargePlanEditViewController>(shared_from_this())));
  view()->addSubview(datePanel_);
}

void ChargePlanEditViewController::dismissDatePanel() {
  if (!datePanel_) return;
  auto panel = std::move(datePanel_);
  datePanel_.reset();
  panel->removeFromSuperview();
  panel->setDelegate(nullptr);
}

void ChargePlanEditViewController::updateNotifyTime(Date time) {
  pendingTime_ = time;
  notifyTimeCell_->detailTextLabel()->setText(ZNChargePlanTextManager::getNotifyTimeText(time));
}

std::shared_ptr<ChargePlanEditIntervalViewController>
ChargePlanEditViewController::intervalRowPressed() {
  const auto navigation = navigationController();
  if (!navigation || !plan_) return nullptr;
  auto picker = UIViewControllerBase::create<ChargePlanEditIntervalViewController>();
  picker->setInterval(pendingInterval_ ? pendingInterval_->clone()
                                       : ZNChargePlanWeekInterval::intervalWithNoDay());
  picker->setDelegate(std::dynamic_pointer_cast<ChargePlanEditViewController>(shared_from_this()));
  navigation->pushViewController(picker, true);
  return picker;
}

std::optional<bool> ChargePlanEditViewController::controllerWillCloseWithArgs(
    UIViewControllerBase& controller, const Value&) {
  const auto* picker = dynamic_cast<const ChargePlanEditIntervalViewController*>(&controller);
  if (!picker || !picker->interval()) return std::nullopt;
  pendingInterval_ = picker->interval()->clone();
  intervalCell_->detailTextLabel()->setText(pendingInterval_->description());
  return true;
}

bool ChargePlanEditViewController::isOnTop() const {
  const auto navigation = navigationController();
  return navigation && navigation->topViewController().get() == this;
}

bool ChargePlanEditViewController::closeSelf(const Value& args) {
  return isOnTop() && _doControllWillCloseWithArgs(args);
}

void ChargePlanEditViewController::commit(const ChargePlanEditCallbackArgs& args) {
  if (!plan_ || !args.plan || args.mode == ChargePlanEditCallbackArgs::kDelete) return;
  const ZNChargePlanItem edited = args.plan->copyWithOwnRule();
  if (planManager_) {
    planManager_->updatePlan(plan_, [&](ZNChargePlanItem& item) { item = edited; });
  } else {
    *plan_ = edited;
  }
}

ZNChargePlanItem ChargePlanEditViewController::snapshot() const {
  if (!planManager_) return plan_->copyWithOwnRule();
  std::optional<ZNChargePlanItem> copy;
  planManager_->updatePlan(plan_, [&](ZNChargePlanItem& item) { copy = item.copyWithOwnRule(); });
  return copy ? *copy : plan_->copyWithOwnRule();
}

bool ChargePlanEditViewController::pressBackBarButton() {
  if (!plan_) return close();
  dismissDatePanel();
  const ChargePlanEditCallbackArgs args = editedArgs(true);
  const bool closed = close(args.toValue());
  if (closed) commit(args);
  recordSave(*args.plan);
  platform::NotificationCenter::defaultCenter().post(kChangedNotification);
  return closed;
}

void ChargePlanEditViewController::appEnterBackground() {
  if (!plan_) return;
  const bool ringing =
      alarmPlaying_ ? alarmPlaying_() : ZNChargePlan::sharedInstance().isAlarmPlaying();
  const ChargePlanEditCallbackArgs args = editedArgs(!ringing);
  if (closeSelf(args.toValue())) commit(args);
  view()->setUserInteractionEnabled(true);
}

void ChargePlanEditViewController::recordSave(const ZNChargePlanItem& saved) const {
  const std::shared_ptr<QVStat> stat = QVStat::sharedInstance();
  if (!stat) return;
  const std::string time = saved.notifyTime
                               ? platform::formatDate(*saved.notifyTime, "yyyy-MM-dd HH:mm:ss Z",
                                                      platform::CalendarZone::Utc)
                               : "(null)";
  const char* kind = saved.notifyType == ZNChargePlanItem::kStorageClean ? "Storage" : "Memory";
  stat->trackAlarmFuncUsing(time, std::string("SaveAlarm[") + kind + "]",
                            saved.interval ? saved.interval->description() : "(null)");
}

std::shared_ptr<TableViewCell> ChargePlanEditViewController::cellForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& indexPath) {
  if (indexPath.row == kTimeRow) return notifyTimeCell_;
  if (indexPath.row == kIntervalRow) return intervalCell_;
  return nullptr;
}

std::shared_ptr<platform::ui::View> ChargePlanEditViewController::viewForHeaderInSection(
    platform::ui::TableView&, int) {
  auto header = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, kHeaderHeight));
  header->setBackgroundColor(Color::clear());
  return header;
}

void ChargePlanEditViewController::didSelectRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row == kTimeRow) {
    notifyTimeRowPressed();
  } else if (indexPath.row == kIntervalRow) {
    intervalRowPressed();
  }
}

}  // namespace tidora
