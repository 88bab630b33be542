/*
 * Drives a table page from an in-memory list of sections and rows, and turns a tap into a member
 * call looked up by name. The constructor fills the list, so it exists before any view does;
 * viewDidLoad then builds the table and the cancel button and subscribes to the background
 * notification. Cell and tap callbacks reach a row through rowAt, which checks the index path
 * against the list as it stands at that moment. Cells then come from makeCell or pageCell, while
 * taps go to performAction, where only intoShareAmpvaleRx builds a response and hands it to NTApi.
 */
#include "publish/ZNShare/NatterSharePage.h"

#include <map>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "publish/ZNCommon/KTableViewCell.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTBaseResp.h"
#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"
#include "publish/ZNShare/ZNShareHost.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

namespace {

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// Falls back to the unstretched image when no stretchable one can be made, so the button still
// gets a background.
std::shared_ptr<platform::ui::Image> buttonBackground(const char* name) {
  auto image = platform::ui::Image::namedOrMissing(name);
  auto stretchable = image->stretchableImage(10, 15);
  return stretchable ? stretchable : image;
}

}  // namespace

// The constructor is protected, so std::make_shared cannot reach it. The page must be owned by a
// shared_ptr before its view loads, because viewDidLoad calls shared_from_this.
std::shared_ptr<NatterSharePage> NatterSharePage::create() {
  return std::shared_ptr<NatterSharePage>(new NatterSharePage());
}

NatterSharePage::NatterSharePage() {
  initSettingList();
}

NatterSharePage::~NatterSharePage() = default;

void NatterSharePage::initSettingList() {
  // The title is a lookup key and gets localized; the action stays as written because
  // performAction compares it letter by letter. text and viewcellcreate remain empty, as a
  // disclosure row reads neither.
  auto row = [](std::string_view title, std::string action, const char* image) {
    NatterShareRow made;
    made.title = localized(title);
    made.type = kRowTypeDisclosure;
    made.action = std::move(action);
    made.image = platform::ui::Image::named(image);
    return made;
  };
  NatterShareSection section;
  section.title = localized("分享给纳特好友");
  section.list = {
      row("分享我的充电评分", "intoShareRank", "natter_rating.png"),
      row("分享限时免费应用", "intoShareApp", "natter_app.png"),
      row("分享Ampvale", "intoShareAmpvaleRx", "natter_battery.png"),
  };
  // Assigns rather than appends, so a second call drops sections the owner has added and leaves
  // pointers from rowAt dangling.
  arrayListUI_ = {std::move(section)};
}

void NatterSharePage::viewDidLoad() {
  // Both handlers below capture this weak pointer. A strong one would close a cycle through the
  // button (page, button, handler, page) and keep the page alive after it is popped.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  backgroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidEnterBackgroundNotification, nullptr,
      [weakSelf](const platform::Notification&) {
        // Holds the page for the length of the call: the pop inside may release the navigation
        // stack's reference while the page's own method is still running.
        if (auto self = std::static_pointer_cast<NatterSharePage>(weakSelf.lock())) {
          self->applicationWillEnterBackground();
        }
      });

  tableView_ = std::make_shared<platform::ui::TableView>(
      Rect::make(0, 0, 320, common::screenHeight() - 64), platform::ui::TableViewStyle::Grouped);
  // shared_from_this gives the ViewController base, which does not convert to the delegate and
  // data source interfaces, hence the cast. The table receives weak pointers because the page owns
  // the table.
  auto self = std::static_pointer_cast<NatterSharePage>(shared_from_this());
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self));
  tableView_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  tableView_->setSeparatorColor(Color::rgb(17, 17, 21));
  // Cells and their labels have clear backgrounds, so this view supplies the dark colour seen
  // behind the rows.
  auto background = std::make_shared<platform::ui::View>(tableView_->bounds());
  background->setBackgroundColor(Color::rgb(48, 50, 58));
  tableView_->setBackgroundView(background);
  view()->addSubview(tableView_);

  setTitle(localized("分享给纳特好友"));
  cancelButton_ = std::make_shared<platform::ui::Button>(Rect::make(0, 0, 60, 30),
                                                         platform::ui::ButtonType::Custom);
  cancelButton_->setBackgroundImage(buttonBackground("kNavigationButton.png"),
                                    platform::ui::kControlStateNormal);
  cancelButton_->setBackgroundImage(buttonBackground("kNavigationButton1.png"),
                                    platform::ui::kControlStateHighlighted);
  cancelButton_->setTitle(localized("取消"), platform::ui::kControlStateNormal);
  cancelButton_->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  cancelButton_->setTitleShadowColor(Color::white(), platform::ui::kControlStateNormal);
  cancelButton_->titleLabel()->setFont(Font::systemFontOfSize(14));
  cancelButton_->titleLabel()->setShadowOffset({0, 0.5});
  cancelButton_->addTarget(
      this,
      [weakSelf](platform::ui::Control&) {
        if (auto page = std::static_pointer_cast<NatterSharePage>(weakSelf.lock())) {
          page->cancelButtonClick();
        }
      },
      platform::ui::kControlEventTouchUpInside);
  navigationItem()->setRightBarButtonItem(std::make_shared<platform::ui::BarButtonItem>(
      std::shared_ptr<platform::ui::View>(cancelButton_)));
  view()->setBackgroundColor(Color::clear());
}

// Does not pop the page itself. If the switch puts this app in the background, the observer set in
// viewDidLoad does that.
void NatterSharePage::cancelButtonClick() {
  NTApi::openNTApp();
}

// Does nothing when the page is not in a navigation stack. Otherwise it removes every screen above
// the root, not just this page.
void NatterSharePage::applicationWillEnterBackground() {
  if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(false);
}

int NatterSharePage::numberOfSectionsInTableView(platform::ui::TableView& /*tableView*/) {
  return static_cast<int>(arrayListUI_.size());
}

int NatterSharePage::numberOfRowsInSection(platform::ui::TableView& /*tableView*/, int section) {
  if (section < 0 || section >= static_cast<int>(arrayListUI_.size())) return 0;
  return static_cast<int>(arrayListUI_[section].list.size());
}

// The result points into arrayListUI_ and is good only until the list changes. With the default
// list, section 0 with rows 0 to 2 gives a row; row 3 or section 1 gives null.
const NatterShareRow* NatterSharePage::rowAt(const platform::ui::IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(arrayListUI_.size())) {
    return nullptr;
  }
  const auto& list = arrayListUI_[indexPath.section].list;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return nullptr;
  return &list[indexPath.row];
}

std::shared_ptr<platform::ui::TableViewCell> NatterSharePage::cellForRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  const NatterShareRow* row = rowAt(indexPath);
  // The table still needs a cell for an index path outside the list, so it gets a blank one: type
  // 0, no title, no picture. pageCell keeps no reference to the temporary row.
  if (!row) return pageCell(tableView, NatterShareRow{});
  // A cell from the maker is returned as it is, without the fonts and colours that pageCell
  // applies.
  if (row->type == kRowTypeMadeCell) {
    if (auto cell = makeCell(row->viewcellcreate, "")) return cell;
  }
  return pageCell(tableView, *row);
}

std::shared_ptr<platform::ui::TableViewCell> NatterSharePage::pageCell(
    platform::ui::TableView& tableView, const NatterShareRow& row) {
  // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
  // another class; either way a new cell is made.
  auto cell = std::dynamic_pointer_cast<KTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<KTableViewCell>(platform::ui::TableViewCellStyle::Default,
                                            kCellIdentifier);
  }
  const Font arial = Font::fontWithName("Arial", 14);
  cell->textLabel()->setTextColor(Color::white());
  cell->textLabel()->setFont(arial);
  cell->textLabel()->setBackgroundColor(Color::clear());
  cell->setBackgroundColor(Color::clear());
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // Written for new and reused cells alike, even when empty or null, so the previous row's title
  // and picture do not linger.
  cell->textLabel()->setText(row.title);
  cell->imageView()->setImage(row.image);
  // A reused cell may carry another type's accessory.
  cell->setAccessoryView(nullptr);
  // A type that matches neither branch, including a type-4 row whose maker gave nothing, keeps the
  // null accessory set above.
  if (row.type == kRowTypeDisclosure) {
    cell->setAccessoryView(std::make_shared<platform::ui::ImageView>(
        platform::ui::Image::namedOrMissing("accessory.png")));
    cell->setCanHightBackground(true);
  } else if (row.type == kRowTypeText) {
    auto label = std::make_shared<platform::ui::Label>(Rect::make(0, 0, 120, 40));
    label->setTextAlignment(platform::ui::TextAlignment::Right);
    label->setTextColor(Color::white());
    label->setFont(arial);
    label->setBackgroundColor(Color::clear());
    label->setText(row.text);
    cell->setAccessoryView(label);
    cell->setCanHightBackground(false);
  }
  return cell;
}

void NatterSharePage::didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                              const platform::ui::IndexPath& indexPath) {
  const NatterShareRow* row = rowAt(indexPath);
  if (!row) return;
  // The action may change the list: take the name first.
  const std::string action = row->action;
  // The row pointer is not used past this point. The result is ignored, so a row with an unknown
  // action is deselected too.
  performAction(action);
  tableView.deselectRowAtIndexPath(indexPath, true);
}

bool NatterSharePage::performAction(const std::string& action) {
  // Built once, on the first call, and shared by all pages. A new row action needs an entry here
  // under the same name as in the row; a subclass with actions of its own overrides performAction
  // instead.
  static const std::map<std::string, void (NatterSharePage::*)()> kActions = {
      {"intoShareRank", &NatterSharePage::intoShareRank},
      {"intoShareApp", &NatterSharePage::intoShareApp},
      {"intoShareAmpvaleRx", &NatterSharePage::intoShareAmpvaleRx},
  };
  const auto found = kActions.find(action);
  if (found == kActions.end()) return false;
  (this->*found->second)();
  return true;
}

std::shared_ptr<platform::ui::TableViewCell> NatterSharePage::makeCell(
    const std::string& /*maker*/, const std::string& /*argument*/) {
  return nullptr;
}

void NatterSharePage::intoShareAmpvaleRx() {
  if (!NTApi::isNTAppInstalled() || !NTApi::isNTAppSupportApi()) return;
  // Assembled from the inside out: the link goes into the message, the message into the response,
  // and sending comes last, when everything is filled in.
  auto link = NTAppExtendObject::object();
  link->setUrl(ZNShareHost::current().storePage(kMakerBatteryAppId));
  auto message = NTMediaMessage::message();
  message->setTitle(localized("natter_setting_title"));
  message->setDescription(localized("natter_setting_body"));
  message->setThumbImage(platform::ui::Image::named("icon.png"));
  message->setMediaObject(link);
  auto response = std::make_shared<GetMessageFromNTResp>();
  response->setBText(false);
  response->setMessage(message);
  NTApi::sendResp(response);
}

}  // namespace tidora
