/*
 * Runs the settings screen: two groups of charge-plan rows and one of feature rows, served to the
 * table by a single cell collection. Changes to a plan go through the plan manager and raise a
 * save flag; one shared step then saves the plans, registers their notifications and lowers the
 * flag. Delayed work, observers and row callbacks hold the screen weakly and do nothing once it is
 * gone. Two more flags keep a second editor from being pushed too soon and keep switches moved by
 * the program from counting as the user's changes.
 */
#include "src/device/SettingViewController.h"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "src/common/IntroductionViewController.h"
#include "src/common/ZNApp.h"
#include "src/device/ChargePlanEditCallbackArgs.h"
#include "src/device/ChargePlanEditViewController.h"
#include "src/device/SettingScreenHooks.h"
#include "src/device/ShareSettingViewController.h"
#include "src/device/UITableView+ZNChargePlanExtension.h"

namespace tidora {

using platform::Value;
using platform::ui::Color;
using platform::ui::Rect;

namespace {

constexpr char kRowSeparator[] = "state_cell_separator.png";
constexpr char kRowSeparatorFirst[] = "state_cell_separatorsingle_first.png";
constexpr char kMailBarBackground[] = "navBarBackgroundStorage_email.png";
constexpr double kDay = 86400;

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// The major and minor number of a version text ("7.1.2" gives 7.1).
double versionNumber(const std::string& version) {
  // Text without a leading number gives 0, which lies below each version threshold used here.
  return std::strtod(version.c_str(), nullptr);
}

// The low-memory alert row belongs to the version-7 look only.
bool listsLowMemoryRow() {
  const double version = versionNumber(ZNApp::systemVersion());
  return version >= 7 && version < 8;
}

std::shared_ptr<platform::ui::View> separatorView(const char* image, const Rect& frame) {
  auto view = std::make_shared<platform::ui::ImageView>(frame);
  // A picture that cannot be found leaves the view without an image, and the row still gets its
  // background view.
  if (auto picture = platform::ui::Image::named(image)) {
    view->setImage(picture->stretchableImage(10, 10));
  }
  return view;
}

// The version row: no arrow follows its value, which stands 13 points further right and on the
// title's line. The kit centres the value's box on the row but keeps the title at its own fixed
// place, which on these 43-point rows would leave the value a little above the title.
class VersionRow : public ZNTableViewTextTitleCell {
 public:
  using ZNTableViewTextTitleCell::ZNTableViewTextTitleCell;

  // The base layout runs first because this corrects its result. The title's bounds are converted
  // into the coordinates of the value's parent, since the two labels may sit in different views.
  // Only the vertical place and the height are replaced; the horizontal place stays as the base
  // layout left it.
  void layoutSubviews() override {
    ZNTableViewTextTitleCell::layoutSubviews();
    const auto box = label()->superview();
    if (!box) return;
    const Rect title = titleLabel()->convertRect(titleLabel()->bounds(), box.get());
    Rect frame = label()->frame();
    frame.origin.y = title.origin.y;
    frame.size.height = title.size.height;
    label()->setFrame(frame);
  }
};

}  // namespace

SettingViewController::SettingViewController(ZNChargePlan* chargePlan)
    : chargePlan_(chargePlan) {
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
}

// Drops the steps still waiting in the run loop. performAfter posts them under the same timers_
// key, so this one call reaches them all.
SettingViewController::~SettingViewController() {
  platform::RunLoop::main().cancel(timers_.get());
}

// Needs an object already held by a shared_ptr, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<SettingViewController> SettingViewController::self() {
  return std::static_pointer_cast<SettingViewController>(shared_from_this());
}

// The step receives the screen as an argument and should not capture it strongly, or the waiting
// step would keep a closed screen alive. The weak pointer is locked only when the time comes, and
// the resulting shared pointer holds the screen while the step runs.
void SettingViewController::performAfter(double seconds,
                                         std::function<void(SettingViewController&)> step) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::RunLoop::main().postAfter(timers_.get(), seconds, [weak, step = std::move(step)] {
    if (auto screen = std::static_pointer_cast<SettingViewController>(weak.lock())) step(*screen);
  });
}

// Even with a delay of zero the step is posted, not called in place, so the caller's own work
// finishes first.
void SettingViewController::performNextTurn(std::function<void(SettingViewController&)> step) {
  performAfter(0, std::move(step));
}

// With the clear module shown, "zh-Hans-CN" gives all six keys and "en" gives five, without
// "share_setting". With it hidden, "feedback", "star" and "version" remain for either language.
// "version" has to stay last: the row builder and the press handler both recognise the version row
// by its position at the end.
std::vector<std::string> SettingViewController::featureKeys(const std::string& language,
                                                            bool showClearModule) {
  std::vector<std::string> keys;
  const bool simplifiedChinese = language.starts_with("zh-Hans");
  for (const char* key : {"boost_guide", "feedback", "share_setting", "introduction", "star",
                          "version"}) {
    const std::string_view k = key;
    if (k == "share_setting" && !simplifiedChinese) continue;
    if (!showClearModule && (k == "share_setting" || k == "boost_guide" || k == "introduction")) {
      continue;
    }
    keys.emplace_back(key);
  }
  return keys;
}

// ---- Loading -------------------------------------------------------------------------------

void SettingViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  // Comes before buildPlanGroups, so the rows are built from the plans as this call leaves them.
  manager().checkAllPleansEnable();
  // Read once and kept: the visibility of the plan groups, the list of features, the title of the
  // feature group and the bottom panel all follow this one answer.
  showClearModule_ = IntroductionViewController::isShowClearModule();
  featureKeys_ = featureKeys(ZNApp::currentLanguage(), showClearModule_);

  collection_ = ZNTableViewCellCollection::create();
  cleanGroup_ = collection_->addGroupWithName(kCleanPlansGroup,
                                              localized("setting_alarm_section_title"));
  cleanGroup_->setNameText(std::string(kCleanPlansGroup));
  cleanGroup_->setCellHeight(kPlanRowHeight);
  cleanGroup_->setHeaderHeight(kHeaderHeight);
  cleanGroup_->setFooterHeight(0);
  // A hidden group still exists and is still filled with rows. Code that needs a group's place in
  // the table asks for its visible index and checks for a negative answer.
  cleanGroup_->setVisible(showClearModule_);

  accelerateGroup_ = collection_->addGroupWithName(kAcceleratePlansGroup);
  accelerateGroup_->setNameText(std::string(kAcceleratePlansGroup));
  accelerateGroup_->setCellHeight(kPlanRowHeight);
  // With no header height, the boost plans follow the storage plans directly, under the title of
  // the first group.
  accelerateGroup_->setHeaderHeight(0);
  accelerateGroup_->setFooterHeight(0);
  accelerateGroup_->setVisible(showClearModule_);
  buildPlanGroups();

  featureGroup_ = collection_->addGroupWithName(
      kFeatureGroup, showClearModule_
                         ? std::optional<std::string>(localized("setting_other_feature_section_title"))
                         : std::nullopt);
  featureGroup_->setNameText(std::string(kFeatureGroup));
  featureGroup_->setCellHeight(kFeatureRowHeight);
  featureGroup_->setHeaderHeight(kHeaderHeight);
  featureGroup_->setFooterHeight(0);
  initBodySettingOtherGroup();

  table_ = std::make_shared<platform::ui::TableView>(view()->bounds(),
                                                     platform::ui::TableViewStyle::Plain);
  table_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  table_->setBackgroundColor(Color::rgb(239, 239, 244));
  table_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleHeight);
  table_->setScrollEnabled(true);
  // The groups are filled before the table is given its data source, so its first load finds all
  // the rows.
  table_->setDataSource(collection_);
  table_->setDelegate(collection_);
  view()->addSubview(table_);
}

// Rebuilds both plan groups from the manager's list. The row groups and the plan lists are cleared
// together because they describe the same plans and must stay in step. Both groups must exist
// already.
void SettingViewController::buildPlanGroups() {
  cleanPlans_.clear();
  acceleratePlans_.clear();
  cleanGroup_->removeAllCells();
  accelerateGroup_->removeAllCells();
  for (const auto& plan : manager().planArray()) {
    ZNChargePlanItem copy = plan->copyWithOwnRule();
    // The callback changes nothing in the plan; updatePlan serves here only to copy the item out.
    manager().updatePlan(plan, [&copy](ZNChargePlanItem& item) { copy = item.copyWithOwnRule(); });
    if (copy.notifyType == ZNChargePlanItem::kStorageClean) {
      // cleanPlans_ is empty only until the first storage plan is stored, so the test has to come
      // before the push_back. That first row alone gets the first-row separator.
      addPlanRow(plan, cleanPlans_.empty());
      cleanPlans_.push_back(plan);
    } else if (copy.notifyType == ZNChargePlanItem::kMemoryBoost) {
      // Boost rows never count as first, because they continue the list begun by the storage
      // plans. A plan of any other type gets no row.
      addPlanRow(plan, false);
      acceleratePlans_.push_back(plan);
    }
  }
  // Added after the loop, so the alert row stands below the boost plans.
  if (listsLowMemoryRow()) {
    if (auto row = makeLowMemoryRow()) accelerateGroup_->addCell(row);
  }
}

// Builds one plan row, connects its touches to the screen and appends it to the group of the
// plan's type. The caller keeps cleanPlans_ and acceleratePlans_ up to date, since this touches
// the group only.
void SettingViewController::addPlanRow(const std::shared_ptr<ZNChargePlanItem>& plan,
                                       bool first) {
  std::string name;
  int32_t type = 0;
  manager().updatePlan(plan, [&](ZNChargePlanItem& item) {
    name = item.name;
    type = item.notifyType;
  });
  auto row = std::make_shared<ZNTableViewChargePlanCell>(name);
  row->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  row->beginInit();
  row->setUserInfo(Value(name));
  row->setPlan(plan, &manager());
  row->endInit();
  row->setBackgroundView(separatorView(first ? kRowSeparatorFirst : kRowSeparator,
                                       Rect::make(0, 0, 320, kPlanRowHeight)));
  // The screen owns the row through its groups, so a strong pointer in the row's callbacks would
  // form a cycle and keep both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto screen = [weak] {
    return std::static_pointer_cast<SettingViewController>(weak.lock());
  };
  std::weak_ptr<const void> target = std::static_pointer_cast<const void>(shared_from_this());
  // The cast to the plan cell type holds because this handler is attached only to the row made
  // above.
  row->addTouchDownTarget(target, [screen](ZNTableViewCell& pressed) {
    if (auto self = screen()) self->planCellPressed(static_cast<ZNTableViewChargePlanCell&>(pressed));
  });
  // Touch down selects the row, and a lifted finger and a cancelled touch both have to undo that,
  // so they share one handler.
  auto deselect = [](ZNTableViewCell& released) { released.setSelected(false, true); };
  row->addTouchUpTarget(target, deselect);
  row->addTouchCancelTarget(target, deselect);
  row->addValueChangedTarget(target, [screen](ZNTableViewCell& changed) {
    if (auto self = screen()) {
      self->planCellValueChanged(static_cast<ZNTableViewChargePlanCell&>(changed));
    }
  });
  (type == ZNChargePlanItem::kStorageClean ? cleanGroup_ : accelerateGroup_)->addCell(row);
}

std::shared_ptr<platform::ui::TableViewCell> SettingViewController::makeLowMemoryRow() const {
  // An empty hook and a hook that returns null end the same way: buildPlanGroups adds no row.
  const auto& hook = SettingScreenHooks::shared().makeLowMemoryAlertRow;
  return hook ? hook() : nullptr;
}

// Builds one row for each key in featureKeys_, in that order. The position in that list also
// becomes the row's tag, so the list must not change while these rows are in use.
void SettingViewController::initBodySettingOtherGroup() {
  const auto grey = Color::white(69.0 / 255);
  for (size_t i = 0; i < featureKeys_.size(); ++i) {
    const std::string& key = featureKeys_[i];
    // With the six keys, only index 5 passes: 5 + 1 equals the size and the key is "version".
    const bool version = i + 1 == featureKeys_.size() && key == "version";
    constexpr auto kStyle = platform::ui::TableViewCellStyle::Value1;
    std::shared_ptr<ZNTableViewTextTitleCell> row;
    if (version) {
      row = std::make_shared<VersionRow>(kStyle);
    } else {
      row = std::make_shared<ZNTableViewTextTitleCell>(kStyle);
    }
    row->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    row->setTitle(localized(fmt::format("setting_{}_title", key)));
    for (const auto& label : {row->titleLabel(), row->label()}) {
      label->setFont(platform::ui::Font::systemFontOfSize(16));
      label->setTextColor(grey);
    }
    row->setBackgroundColor(Color::white(1));
    row->setSelectedBackgroundColor(Color::rgb(217, 217, 217));
    row->setUnselectedBackgroundColor(Color::white(1));
    row->setCanHightBackground(true);
    if (version) {
      row->setIsShowImage(false);
      row->setValue(Value(ZNApp::sharedInstance().appVersion()));
      auto frame = row->label()->frame();
      frame.origin.x += 13;
      row->label()->setFrame(frame);
      // The version row takes the other separator picture; the rows above it use the first-row
      // one.
      row->setBackgroundView(separatorView(kRowSeparator, Rect::make(0, 0, 320, kFeatureRowHeight)));
    } else {
      row->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
      row->setIsShowImage(true);
      row->setBackgroundView(
          separatorView(kRowSeparatorFirst, Rect::make(0, 0, 320, kFeatureRowHeight)));
    }
    // featureCellPressed subtracts the base again to find the key: the row at index 2 carries
    // kFeatureTagBase + 2.
    row->setTag(kFeatureTagBase + static_cast<int>(i));
    std::weak_ptr<const void> target = std::static_pointer_cast<const void>(shared_from_this());
    std::weak_ptr<ViewController> weak = weak_from_this();
    row->addTouchDownTarget(target, [weak](ZNTableViewCell& pressed) {
      if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock())) {
        self->featureCellPressed(pressed);
      }
    });
    // The row is stored under its key as well, which is how featureRow finds it.
    featureGroup_->addCell(row, key);
  }
}

// ---- Appearance ----------------------------------------------------------------------------

void SettingViewController::viewWillAppear(bool animated) {
  // The shared instance can be null, and the page view is then not counted.
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
  std::weak_ptr<ViewController> weak = weak_from_this();
  NavigationBarConfig::configNavigationBar(
      *this,
      [weak] {
        auto screen = weak.lock();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation) navigation->popViewControllerAnimated(true);
      },
      localized("setting_controller_title"));
  // The screen appears again each time a pushed screen closes, and this check keeps the observers
  // from being added twice. They are not dropped in viewWillDisappear, so a waiting save is also
  // flushed while the plan editor covers this screen.
  if (!backgroundToken_.isActive()) {
    // A save waiting out the slow model's delay must not be lost to the background or the end.
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto flush = [weakSelf](const platform::Notification&) {
      if (auto screen = std::static_pointer_cast<SettingViewController>(weakSelf.lock())) {
        screen->checkSavePlansAndRegisterNotifications();
      }
    };
    backgroundToken_ =
        center.addObserver(platform::ui::kApplicationDidEnterBackgroundNotification, nullptr, flush);
    terminateToken_ =
        center.addObserver(platform::ui::kApplicationWillTerminateNotification, nullptr, flush);
  }
}

void SettingViewController::viewDidAppear(bool animated) {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto screen = [weak] { return std::static_pointer_cast<SettingViewController>(weak.lock()); };
  // These two observers serve only the time the screen is showing; viewWillDisappear lets go of
  // both tokens, and the next appearance takes new ones.
  foregroundToken_ = center.addObserver(
      platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
      [screen](const platform::Notification&) {
        if (auto self = screen()) self->chargePlanInterForeground();
      });
  refreshToken_ = center.addObserver(kRefreshViewNotification, nullptr,
                                     [screen](const platform::Notification& notification) {
                                       if (auto self = screen()) {
                                         self->planChangeNeedRefreshViewWithPlanName(notification);
                                       }
                                     });
}

void SettingViewController::viewWillDisappear(bool animated) {
  foregroundToken_ = {};
  refreshToken_ = {};
}

void SettingViewController::viewDidDisappear(bool animated) {
  // Without a navigation controller the screen has left the stack and is not merely covered. A
  // waiting save has to run now, because the destructor cancels the delayed one. Under a pushed
  // screen the controller is still there, and the delayed save keeps its time.
  if (!navigationController()) checkSavePlansAndRegisterNotifications();
}

// ---- Plans ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<ZNTableViewChargePlanCell>> SettingViewController::planRows() const {
  std::vector<std::shared_ptr<ZNTableViewChargePlanCell>> rows;
  for (const auto& group : {cleanGroup_, accelerateGroup_}) {
    // The groups are null until the view has loaded, and the result is then empty.
    if (!group) continue;
    for (const auto& cell : group->allCells()) {
      // The boost group can also hold the low-memory alert row, which is no plan row; the cast
      // leaves it out.
      if (auto row = std::dynamic_pointer_cast<ZNTableViewChargePlanCell>(cell)) {
        rows.push_back(row);
      }
    }
  }
  return rows;
}

// Handles a switch moved by the user: writes the new state into the plan, moves a past one-shot
// time forward and queues a save. While refreshView_ is set the switch was moved by
// onRefreshViewOnMain, and handling it here would write and save the plan a second time.
void SettingViewController::planCellValueChanged(ZNTableViewChargePlanCell& row) {
  if (refreshView_ || !row.plan()) return;
  const bool enable = row.on();
  const double now = platform::Clock::now().secondsSince1970;
  manager().updatePlan(row.plan(), [enable, now](ZNChargePlanItem& item) {
    item.enable = enable;
    const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(item.interval.get());
    // A plan counts as one-shot when it has no interval, or when it has a week interval whose
    // entry 0 equals kOnce. An interval of another type is treated as repeating.
    const bool oneShot = !item.interval || (week && week->isSelected(0) ==
                                                        ZNChargePlanWeekInterval::kOnce);
    // Only switching on moves the time, and only for a one-shot plan: a time one hour past becomes
    // one 23 hours ahead. A repeating plan keeps its time.
    if (enable && oneShot && item.notifyTime && item.notifyTime->secondsSince1970 < now) {
      item.notifyTime = item.notifyTime->addingTimeInterval(kDay);
    }
  });
  // Posted, so the row finishes handling its own change before the plans are saved.
  performNextTurn([](SettingViewController& self) { self.savePlansAndRegisterNotifications(); });
}

// Raises the flag and then saves, at once or after a delay on models whose name starts with
// "iPod4,". Two quick changes on such a model post two delayed checks: the first saves both
// changes and lowers the flag, and the second finds nothing to do.
void SettingViewController::savePlansAndRegisterNotifications() {
  needSave_ = true;
  if (platform::DeviceProfile::current().model.starts_with("iPod4,")) {
    performAfter(kSlowModelSaveDelay,
                 [](SettingViewController& self) { self.checkSavePlansAndRegisterNotifications(); });
  } else {
    checkSavePlansAndRegisterNotifications();
  }
}

// The single place where plans are saved, reached from the direct path, the delayed path, the
// application notices and the closing of the screen. The flag makes extra calls harmless.
void SettingViewController::checkSavePlansAndRegisterNotifications() {
  if (needSave_) {
    // Lowered before the work, so a save requested while these calls run raises it again and is
    // not lost.
    needSave_ = false;
    chargePlan().save();
    chargePlan().asyncRegisterAllNotifications();
  }
}

void SettingViewController::planCellPressed(ZNTableViewChargePlanCell& row) {
  row.setSelected(true, true);
  editChargePlan(row.plan(), ChargePlanEditCallbackArgs::kEdit);
  // The rows may be rebuilt before the delay ends, so the row is held weakly and is left alone if
  // it has gone.
  std::weak_ptr<platform::ui::View> weakRow =
      std::static_pointer_cast<platform::ui::View>(row.shared_from_this());
  performAfter(kPressUpDelay, [weakRow](SettingViewController&) {
    if (auto pressed = std::static_pointer_cast<ZNTableViewChargePlanCell>(weakRow.lock())) {
      pressed->setSelected(false, true);
    }
  });
}

// Pushes the editor for one plan and makes this screen its delegate, so the result comes back
// through controllerWillCloseWithArgs. A null plan, a missing navigation controller or a push
// still guarded by pushViewing_ makes the call do nothing.
void SettingViewController::editChargePlan(const std::shared_ptr<ZNChargePlanItem>& plan,
                                           int mode) {
  if (pushViewing_ || !plan) return;
  auto navigation = navigationController();
  if (!navigation) return;
  // Raised only after the early returns, so an attempt that pushes nothing does not block the next
  // one. A timer lowers it again, not the closing of the editor.
  pushViewing_ = true;
  performAfter(kPushGuardSeconds, [](SettingViewController& self) { self.setPushViewingDone(); });
  auto editor = UIViewControllerBase::create<ChargePlanEditViewController>();
  editor->setPlanManager(&manager());
  editor->setPlan(plan, mode);
  editor->setDelegate(std::static_pointer_cast<UIViewControllerBaseDelegate>(self()));
  navigation->pushViewController(editor, true);
}

void SettingViewController::setPushViewingDone() {
  pushViewing_ = false;
}

// Applies the editor's result to the manager, the plan lists, the row groups and the table, then
// queues a save. Each path returns true, so the editor may close even when its arguments cannot be
// read, and nothing is changed in that case.
std::optional<bool> SettingViewController::controllerWillCloseWithArgs(
    UIViewControllerBase& /*controller*/, const Value& args) {
  const auto parsed = ChargePlanEditCallbackArgs::fromValue(args);
  if (!parsed) return true;
  // The editor hands back a copy: the listed plan of that name is the one this screen shows.
  std::shared_ptr<ZNChargePlanItem> plan = parsed->plan;
  // A plan being added is not listed yet, so it is used as it came. For an edit or a deletion the
  // listed object matters, because the search below compares pointers and a copy would match no
  // row.
  if (parsed->mode != ChargePlanEditCallbackArgs::kAdd) {
    if (auto listed = manager().planForName(plan->name)) plan = listed;
  }

  // The row of the plan, storage group first; the section is that of the group searched last.
  std::shared_ptr<ZNTableViewCellGroup> searched = cleanGroup_;
  auto findIn = [&plan](const std::shared_ptr<ZNTableViewCellGroup>& group) {
    return group->find([&plan](const ZNTableViewCellGroup::Row& cell) {
      auto row = std::dynamic_pointer_cast<ZNTableViewChargePlanCell>(cell);
      return row && row->plan() == plan;
    });
  };
  auto found = findIn(cleanGroup_);
  if (!found) {
    searched = accelerateGroup_;
    found = findIn(accelerateGroup_);
  }
  // Taken before a deletion changes the groups; a negative index means that the group is not
  // visible and there is no table row to animate.
  const int section = collection_->indexOfVisibleGroup(searched);
  const bool storage = plan->notifyType == ZNChargePlanItem::kStorageClean;
  // References, so the changes below reach the screen's own group and list.
  auto& group = storage ? cleanGroup_ : accelerateGroup_;
  auto& plans = storage ? cleanPlans_ : acceleratePlans_;

  switch (parsed->mode) {
    case ChargePlanEditCallbackArgs::kDelete: {
      manager().removePlan(plan);
      // Gives the index the row had, which the table needs after the row has left the group, or -1
      // when no row was found.
      const int removed = found ? group->removeCell(found) : -1;
      std::erase(plans, plan);
      // The group has lost the row by now, so the table's animated removal agrees with its data
      // source. With no index or no visible section, the later reload alone brings the table up to
      // date.
      if (removed >= 0 && section >= 0) {
        deleteRowAtSection(table_, static_cast<unsigned>(section), static_cast<unsigned>(removed),
                           0.5);
      }
      // The plan is already out of the list, so an empty list means that the last plan of its type
      // was deleted; the reload then waits 1.3 seconds, not 1.0.
      const double reloadDelay = plans.empty() ? 1.3 : 1.0;
      performAfter(reloadDelay, [](SettingViewController& self) { self.table_->reloadData(); });
      break;
    }
    case ChargePlanEditCallbackArgs::kEdit:
      refreshData();
      // The editor writes its choice into the plan only once this close is accepted: the rows
      // are built again after it has, or they would keep showing the plan as it was.
      performNextTurn([](SettingViewController& self) { self.refreshData(); });
      break;
    case ChargePlanEditCallbackArgs::kAdd: {
      manager().addPlan(plan);
      plans.push_back(plan);
      // The count is read before the row is added, so zero means that this becomes the first
      // storage row and gets the first-row separator.
      addPlanRow(plan, storage && group->cellCount() == 0);
      const int groupSection = collection_->indexOfVisibleGroup(group);
      if (groupSection >= 0) {
        // The new row is already in the group, so its index is the count less one: a third row is
        // inserted at 2.
        insertRowAtSection(table_, static_cast<unsigned>(groupSection),
                           static_cast<unsigned>(group->cellCount() - 1), 0.5);
      }
      performAfter(0.8, [](SettingViewController& self) { self.table_->reloadData(); });
      break;
    }
    default:
      break;
  }
  // Waiting a turn also lets the editor write its choice into the plan, which it does only after
  // this close is accepted. Saving here would store the plan as it was before the edit.
  performNextTurn([](SettingViewController& self) { self.savePlansAndRegisterNotifications(); });
  return true;
}

void SettingViewController::refreshData() {
  // Before the view has loaded there are no groups and no table to refresh.
  if (!collection_) return;
  buildPlanGroups();
  table_->reloadData();
}

void SettingViewController::chargePlanInterForeground() {
  manager().checkAllPleansEnable();
}

// Passes the plan's name on to onRefreshViewOnMain, directly when already on the main thread and
// through a posted task otherwise. A notification without a text name is ignored.
void SettingViewController::planChangeNeedRefreshViewWithPlanName(
    const platform::Notification& notification) {
  const auto name = notification.userInfo[kChargePlanUserInfoPlanName].asString();
  if (!name) return;
  if (platform::isMainThread()) {
    onRefreshViewOnMain(*name);
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The name is copied into the task because the notification is only borrowed for the length of
  // this call.
  platform::runOnMain(
      [weak, planName = *name] {
        if (auto screen = std::static_pointer_cast<SettingViewController>(weak.lock())) {
          screen->onRefreshViewOnMain(planName);
        }
      },
      true);
}

// Shows the named plan as switched off, on each plan row that carries the name. refreshView_ stays
// set for the whole loop, so planCellValueChanged ignores switch changes made here and no save
// follows from them.
void SettingViewController::onRefreshViewOnMain(const std::string& planName) {
  refreshView_ = true;
  for (const auto& row : planRows()) {
    if (!row->plan()) continue;
    std::string name;
    manager().updatePlan(row->plan(), [&name](ZNChargePlanItem& item) { name = item.name; });
    if (name != planName) continue;
    // Only the row follows: the registration that posted this has switched the plan itself.
    row->beginInit();
    row->setOn(false);
    row->endInit();
    row->titleLabel()->setTextColor(ZNTableViewChargePlanCell::offTextColor());
    row->timeAmpmLabel()->setTextColor(ZNTableViewChargePlanCell::offTextColor());
    row->detailLabel()->setTextColor(ZNTableViewChargePlanCell::offTextColor());
  }
  refreshView_ = false;
}

// ---- Feature rows --------------------------------------------------------------------------

std::shared_ptr<ZNTableViewTextTitleCell> SettingViewController::featureRow(
    const std::string& key) const {
  // Null before the view has loaded, and also for a key that this language or setup does not list.
  if (!featureGroup_) return nullptr;
  return std::dynamic_pointer_cast<ZNTableViewTextTitleCell>(featureGroup_->cellForName(key));
}

// Finds the feature from the row's tag, shows the press and runs the action after a short delay.
// The version row goes through the same steps without the highlight or the pause in interaction,
// since onClickFeature has no action for it.
void SettingViewController::featureCellPressed(ZNTableViewCell& row) {
  const int index = row.tag() - kFeatureTagBase;
  if (index < 0 || index >= static_cast<int>(featureKeys_.size())) return;
  // The same test as index == size - 1: with six features it is true for the tag kFeatureTagBase +
  // 5.
  const bool version = row.tag() == kFeatureTagBase - 1 + static_cast<int>(featureKeys_.size());
  std::weak_ptr<platform::ui::View> weakRow =
      std::static_pointer_cast<platform::ui::View>(row.shared_from_this());
  if (!version) {
    // The separator is taken off while the row is highlighted, and the press-up step below puts a
    // new one in its place.
    row.setBackgroundView(nullptr);
    row.setHighlighted(true, false);
    platform::ui::Application::shared().beginIgnoringInteractionEvents();
  }
  performAfter(kPressUpDelay, [weakRow, version](SettingViewController&) {
    auto pressed = std::static_pointer_cast<ZNTableViewCell>(weakRow.lock());
    if (!pressed || version) return;
    pressed->setHighlighted(false, false);
    pressed->setBackgroundView(
        separatorView(kRowSeparatorFirst, Rect::make(0, 0, 320, 44)));
  });
  // A copy, because the action runs later, when the row and this call may be gone.
  const std::string key = featureKeys_[static_cast<size_t>(index)];
  performAfter(kPressActionDelay, [key, version](SettingViewController& self) {
    self.onClickFeature(key);
    if (version) return;
    self.performAfter(kPressActionDelay, [](SettingViewController&) {
      platform::ui::Application::shared().endIgnoringInteractionEvents();
    });
  });
}

// A key without a branch, "version" among them, does nothing.
void SettingViewController::onClickFeature(const std::string& key) {
  if (key == "introduction") {
    featureIntroduction();
  } else if (key == "feedback") {
    sendFeedback();
  } else if (key == "star") {
    starUS();
  } else if (key == "boost_guide") {
    showBoostNowGuide();
  } else if (key == "share_setting") {
    showShareSetting();
  }
}

void SettingViewController::showBoostNowGuide() {
  const auto& hook = SettingScreenHooks::shared().showBoostNowGuide;
  auto navigation = navigationController();
  // The screen's own view stands in when there is no navigation controller.
  if (hook) hook(navigation ? navigation->view() : view());
}

void SettingViewController::showShareSetting() {
  auto navigation = navigationController();
  if (navigation) navigation->pushViewController(ShareSettingViewController::create(), true);
}

// Presents from the navigation controller when there is one and from this screen otherwise. The
// mail composer is presented and dismissed by the same choice.
void SettingViewController::featureIntroduction() {
  auto introduction = IntroductionViewController::create();
  auto navigation = navigationController();
  (navigation ? std::static_pointer_cast<ViewController>(navigation) : self())
      ->presentViewController(introduction, true);
}

// Systems from version 7 open the app's page and older ones the address of its user reviews. For
// example, "6.1.3" reads as 6.1 and takes the older form.
void SettingViewController::starUS() {
  const std::string host = ZNApp::appStoreHost();
  const auto appId = ZNApp::sharedInstance().appId();
  const std::string url =
      versionNumber(ZNApp::systemVersion()) >= 7
          ? fmt::format("itms-apps://{}/app/id{}?mt=8", host, appId)
          : fmt::format(
                "itms-apps://{}/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+"
                "Software&id={}",
                host, appId);
  platform::ui::Application::shared().openURL(url);
}

// ---- Feedback ------------------------------------------------------------------------------

std::string SettingViewController::feedbackRecipient() {
  return platform::Bundle::main().infoDictionary()[kFeedbackAddressKey].asString().value_or("");
}

std::string SettingViewController::feedbackSubject() {
  return fmt::format("{} {}", localized("have_a_question"), ZNApp::sharedInstance().appVersion());
}

std::string SettingViewController::feedbackBody() {
  // The blank lines at the top leave room for the user's own words above the device details.
  return fmt::format("\n\n\n\n---------\n{}\n\nDeviceModel: {}\nSystemVersion: {}\n",
                     localized("setting_feedback_text"), ZNApp::sharedInstance().deviceModel(),
                     ZNApp::systemVersion());
}

// The subject and body are percent-encoded so that their characters cannot end a field early: "&"
// becomes %26 and a line break %0A. The recipient goes in as it is, so it has to be in a form that
// suits the address already.
std::string SettingViewController::mailtoAddress(const std::string& recipient,
                                                 const std::string& subject,
                                                 const std::string& body) {
  const auto allowed = platform::AsciiSet::unreserved();
  return fmt::format("mailto:{}?subject={}&body={}", recipient,
                     platform::percentEncode(subject, allowed),
                     platform::percentEncode(body, allowed));
}

void SettingViewController::sendFeedback() {
  const std::string recipient = feedbackRecipient();
  const std::string subject = feedbackSubject();
  const std::string body = feedbackBody();
  // The composer inside the app reports its result to this screen, which can then show an alert.
  // The mail app gets everything in one address and no result is handled here.
  if (platform::ui::MailComposeViewController::canSendMail()) {
    displayMailComposerSheet(recipient, subject, body);
  } else {
    sendMailWithMailApp(recipient, subject, body);
  }
}

void SettingViewController::displayMailComposerSheet(const std::string& recipient,
                                                     const std::string& subject,
                                                     const std::string& body) {
  using platform::ui::NavigationBar;
  // Read before the version 6 branch below replaces it, so that mailComposeController can put it
  // back.
  navigationImage_ = NavigationBar::appearanceBackgroundImage();
  auto composer = platform::ui::MailComposeViewController::create();
  composer->setMailComposeDelegate(
      std::static_pointer_cast<platform::ui::MailComposeViewControllerDelegate>(self()));
  composer->setSubject(subject);
  // Without an address the composer opens with no recipient set.
  if (!recipient.empty()) composer->setToRecipients({recipient});
  composer->setMessageBody(body);
  // Each system draws the composer's bar its own way; these keep it readable under our bars.
  composer->view();
  const auto& bar = composer->navigationBar();
  const double version = versionNumber(ZNApp::systemVersion());
  // The tests run from the newest version down, so 6.1 takes the second branch and 5.1 the third;
  // below 5 the bar is left as it is.
  if (version >= 7) {
    bar->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(15));
    bar->titleLabel()->setTextColor(Color::black());
  } else if (version >= 6) {
    auto image = platform::ui::Image::namedOrMissing(kMailBarBackground);
    bar->setBackgroundImage(image);
    // The appearance image applies to navigation bars in general and not to this composer alone,
    // which is why the earlier one is kept and restored.
    NavigationBar::setAppearanceBackgroundImage(image);
  } else if (version >= 5) {
    bar->setBackgroundImage(nullptr);
  }
  auto navigation = navigationController();
  (navigation ? std::static_pointer_cast<ViewController>(navigation) : self())
      ->presentViewController(composer, true);
}

// Called when the user is done with the composer: shows the outcome, dismisses the sheet and
// undoes the change to the bars' appearance.
void SettingViewController::mailComposeController(
    platform::ui::MailComposeViewController& controller, platform::ui::MailComposeResult result) {
  mailComposeControllerDidFinish(static_cast<int>(result));
  auto navigation = navigationController();
  (navigation ? std::static_pointer_cast<ViewController>(navigation) : self())
      ->dismissViewControllerAnimated(true);
  const double version = versionNumber(ZNApp::systemVersion());
  // The same range in which displayMailComposerSheet replaced the image: 6.1 gets it back, while
  // 7.0 and 5.1 never had it changed.
  if (version >= 6 && version < 7) {
    platform::ui::NavigationBar::setAppearanceBackgroundImage(navigationImage_);
  }
}

void SettingViewController::sendMailWithMailApp(const std::string& recipient,
                                                const std::string& subject,
                                                const std::string& body) {
  platform::ui::Application::shared().openURL(mailtoAddress(recipient, subject, body));
}

void SettingViewController::mailComposeControllerDidFinish(int result) {
  // Any other result closes the composer without a message.
  if (result != kMailSent && result != kMailFailed) return;
  // The delegate is an empty weak pointer, because nothing has to happen when the button is
  // tapped.
  auto alert = std::make_shared<platform::ui::AlertView>(
      localized("software_name"),
      localized(result == kMailSent ? "mail_send_success" : "mail_send_fail"),
      std::weak_ptr<platform::ui::AlertViewDelegate>(), localized("sure"));
  alert->setTag(9999);
  alert->show();
}

// ---- Bottom tabs ---------------------------------------------------------------------------

void SettingViewController::configBottomTabPanel() {
  if (showClearModule_) return;
  const auto& hook = SettingScreenHooks::shared().makeBottomTabPanel;
  if (!hook) return;
  // The bounds are read at the time of the call, so the view needs its final size by then. In a
  // view 480 points high the panel starts at 480 - 48 = 432.
  const auto bounds = view()->bounds();
  constexpr double kPanelHeight = 48;
  if (auto panel = hook(Rect::make(0, bounds.size.height - kPanelHeight, bounds.size.width,
                                   kPanelHeight))) {
    // Added as the last subview, so when the table is already in place the panel lies over its
    // lower end.
    view()->addSubview(panel);
  }
}

}  // namespace tidora
