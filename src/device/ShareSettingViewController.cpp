/*
 * Builds a table with one row per listed share account and keeps each row's button in step with
 * that account's bind state. Loading the view filters the framework's items into a list, and a row
 * number is an index into that list everywhere else. No bind state is cached here: drawing a row
 * asks the share object, so every change is shown by reloading the table. A tap travels back
 * through the button's tag to the row, then to the account's name, and on to the share object.
 */
#include "src/device/ShareSettingViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/ZNNetwork.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShare.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::TableViewCell;

namespace {

// The row's button among the cell's views.
std::shared_ptr<Button> shareSettingButtonOf(const TableViewCell& cell) {
  // The button is found by its type, so the first Button among the content view's direct subviews
  // is taken. A second button added to the cell before this one would be picked instead.
  for (const auto& view : cell.contentView()->subviews()) {
    if (auto button = std::dynamic_pointer_cast<Button>(view)) return button;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<ShareSettingViewController> ShareSettingViewController::create() {
  return std::make_shared<ShareSettingViewController>();
}

ShareSettingViewController::ShareSettingViewController()
    : connectCloser_(SDKUtility::closeOpenPlatform) {
  // The rows start below the navigation bar, not under it.
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
}

ShareSettingViewController::~ShareSettingViewController() = default;

const std::shared_ptr<ZNShare>& ShareSettingViewController::_getZNShare() {
  // Made on first use, so a caller can reach the share object and change its operations before the
  // view loads.
  if (!znshare_) znshare_ = ZNShare::createDefault();
  return znshare_;
}

void ShareSettingViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  tableView_ = std::make_shared<platform::ui::TableView>(
      Rect::make(0, 0, view()->bounds().width(), view()->bounds().height()),
      platform::ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(Color::rgb(239, 239, 244));
  tableView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleHeight);
  // Needs the screen to be owned by a shared_ptr already, as create() arranges. The screen owns
  // the table, so the table gets weak pointers back; strong ones would form a cycle that keeps
  // both alive.
  auto self = std::dynamic_pointer_cast<ShareSettingViewController>(shared_from_this());
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self));
  view()->addSubview(tableView_);

  // Cleared first so that loading the view again does not list the accounts twice. Null items are
  // dropped here, so the stored entries can be used without a check.
  shareItemArray_.clear();
  for (const auto& item : _getZNShare()->allItems()) {
    if (item && item->showInShareSetting()) shareItemArray_.push_back(item);
  }

  // A web login or post that ended may have bound an account, or left its connect screen up.
  std::weak_ptr<ShareSettingViewController> weak = self;
  // The handler holds the screen weakly, so being registered does not keep it alive, and a report
  // that arrives after its end does nothing.
  microblogObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(SDKUtility::kNotification), nullptr, [weak](const platform::Notification& n) {
        if (auto screen = weak.lock()) screen->refreshMicroblog(&n);
      });
}

void ShareSettingViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  std::weak_ptr<ShareSettingViewController> weak =
      std::dynamic_pointer_cast<ShareSettingViewController>(shared_from_this());
  NavigationBarConfig::configNavigationBar(
      *this,
      [weak] {
        if (auto self = weak.lock()) self->pressBackBarButton();
      },
      platform::Bundle::main().localizedString(kTitleKey));
  refreshMicroblog();
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
}

void ShareSettingViewController::refreshMicroblog(const platform::Notification* result) {
  // A compose page's login is not the slot's: the settings' own screen stays up for it.
  if (connectCloser_ && (!result || SDKUtility::concernsOpenPlatform(*result))) connectCloser_();
  if (tableView_) tableView_->reloadData();
}

void ShareSettingViewController::pressBackBarButton() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int ShareSettingViewController::numberOfRowsInSection(platform::ui::TableView&, int) {
  return static_cast<int>(shareItemArray_.size());
}

void ShareSettingViewController::styleShareSettingButton(Button& button, bool bound) {
  // Binding is the row's call to action: white on a green dark enough to read. Unbinding takes
  // an account away: red on white inside a red outline, so that the two never look alike.
  const Color fill = bound ? Color::white() : kBindColor;
  const Color ink = bound ? kUnbindColor : Color::white();
  button.setBackgroundColor(fill);
  button.setTitleColor(ink, platform::ui::kControlStateNormal);
  // Width and colour are written in both states because a reused button may still carry the
  // outline of the row it served before.
  button.layer().setBorderWidth(bound ? 1 : 0);
  button.layer().setBorderColor(bound ? kUnbindColor : fill);
}

std::shared_ptr<TableViewCell> ShareSettingViewController::cellForRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  std::shared_ptr<Button> button = cell ? shareSettingButtonOf(*cell) : nullptr;
  // A dequeued cell without a button is replaced by a new one, so the code below can rely on both.
  // What is set inside this block is the same for every row; whatever depends on the row is set
  // after it, on each call.
  if (!cell || !button) {
    cell =
        std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Value1, kCellIdentifier);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    button =
        std::make_shared<Button>(Rect::make(255, 10, 55, 30), platform::ui::ButtonType::Custom);
    button->layer().setCornerRadius(5);
    button->setClipsToBounds(true);
    button->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(14));
    std::weak_ptr<ShareSettingViewController> weak =
        std::dynamic_pointer_cast<ShareSettingViewController>(shared_from_this());
    // Attached once per button and never again on reuse, so it captures no row. The tapped
    // button's current tag tells which row it stands for.
    button->addTarget(
        nullptr,
        [weak](platform::ui::Control& control) {
          auto self = weak.lock();
          if (auto* tapped = dynamic_cast<Button*>(&control); self && tapped) {
            self->onClickCellButton(*tapped);
          }
        },
        platform::ui::kControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
  }
  const auto row = static_cast<size_t>(indexPath.row);
  // A negative row turns into a huge size_t and fails the same check as one past the end. Such a
  // row gets an empty text and the bind look.
  const auto& item = row < shareItemArray_.size() ? shareItemArray_[row] : nullptr;
  button->setTag(kButtonTagBase + indexPath.row);
  const bool bound = item && _getZNShare()->isAccountBinded(item->opName());
  button->setTitle(std::string(bound ? kUnbindTitle : kBindTitle),
                   platform::ui::kControlStateNormal);
  styleShareSettingButton(*button, bound);
  cell->textLabel()->setText(item ? item->title() : std::string());
  return cell;
}

void ShareSettingViewController::onClickCellButton(Button& button) {
  if (!ZNNetwork::isNetEnable()) {
    kAppToastView::showText(platform::Bundle::main().localizedString(ZNShare::kNoNetworkTextKey));
    return;
  }
  // Reverses the tag set when the row was drawn: 6668 - 6666 gives row 2. Tags outside the list
  // are ignored.
  const int index = button.tag() - kButtonTagBase;
  if (index < 0 || static_cast<size_t>(index) >= shareItemArray_.size()) return;
  const std::string name = shareItemArray_[static_cast<size_t>(index)]->opName();
  // Asked again at the tap instead of being read from the title, which may be older than the
  // account's state.
  const bool bound = _getZNShare()->isAccountBinded(name);
  if (bound) kAppToastView::showText(kUnboundToast);
  // Unbinding is done at once; a login ends later and shows at the next refresh.
  _getZNShare()->bindAccount(name, !bound);
  if (tableView_) tableView_->reloadData();
}

std::shared_ptr<Button> ShareSettingViewController::buttonForRow(int row) {
  if (!tableView_) return nullptr;
  const auto cell = tableView_->cellForRowAtIndexPath(platform::ui::IndexPath{0, row});
  return cell ? shareSettingButtonOf(*cell) : nullptr;
}

}  // namespace tidora
