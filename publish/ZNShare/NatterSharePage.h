// A page that lists what the app can hand to a friend in the chat app when the chat app asks for
// something to send: the charge rating, a free-for-now app and the maker's battery app, as one
// section of a dark grouped table, with a cancel button that goes back to the chat app. Only the
// battery app's row sends anything: it answers the chat app's request with a media message
// carrying the app's store link.
//
// The list is data: sections of rows, each row naming its look by a type (1: a row with the
// disclosure picture, 3: a row with a right-hand text, 4: a cell made by a cell maker named in
// the row, anything else: a plain row) and the page action a tap runs by name. The page turns
// only to portrait, and while its view is loaded it goes back to the root of its navigation
// stack when the app enters the background.
//
// Identities made by create(). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Image;
}  // namespace platform::ui

namespace tidora {

struct NatterShareRow {
  std::string title;
  int type = 0;
  // The page action a tap runs ("intoShareRank", ...); a name the page lacks runs nothing.
  std::string action;
  std::shared_ptr<platform::ui::Image> image;
  // Type 3: the right-hand text.
  std::string text;
  // Type 4: the cell maker's name.
  std::string viewcellcreate;
};

struct NatterShareSection {
  std::string title;
  std::vector<NatterShareRow> list;
};

class NatterSharePage : public platform::ui::ViewController,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate {
 public:
  // The reuse identifier of the page's own cells.
  static constexpr char kCellIdentifier[] = "NatterSharePage";
  // The row types with a look of their own.
  static constexpr int kRowTypeDisclosure = 1;
  static constexpr int kRowTypeText = 3;
  static constexpr int kRowTypeMadeCell = 4;

  // A page with its list built (initSettingList).
  static std::shared_ptr<NatterSharePage> create();
  ~NatterSharePage() override;

  // Replaces the list by the page's one section, localized "分享给纳特好友", of three type-1
  // rows: "分享我的充电评分" (intoShareRank, "natter_rating.png"), "分享限时免费应用"
  // (intoShareApp, "natter_app.png") and "分享Ampvale" (intoShareAmpvaleRx,
  // "natter_battery.png"), their titles localized.
  void initSettingList();
  // The list the table shows; the owner may change it and reload the table.
  std::vector<NatterShareSection>& arrayListUI() { return arrayListUI_; }
  // Null until the view is loaded.
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  // The navigation bar's cancel button; null until the view is loaded.
  const std::shared_ptr<platform::ui::Button>& cancelButton() const { return cancelButton_; }

  // Observes the app entering the background; a grouped table of 320 x (screen height - 64)
  // without separators on a dark background, the page its delegate and data source; the
  // localized title and the cancel button.
  void viewDidLoad() override;

  // Goes back to the chat app (NTApi::openNTApp).
  void cancelButtonClick();

  // ---- The table ----
  int numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
  int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
  // A type-4 row's cell comes from its cell maker (given the empty string); when the maker makes
  // none, and for every other type, the page's own cell shows the row.
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  // Runs the row's action, then deselects the row with animation. Rows out of range do nothing.
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                               const platform::ui::IndexPath& indexPath) override;

  // ---- The row actions ----
  // Nothing: the rating and the free app have nothing to send yet.
  void intoShareRank() {}
  void intoShareApp() {}
  // When the chat app is installed and takes requests: answers its get-message request with a
  // media message (localized "natter_setting_title" and "natter_setting_body", the app's icon as
  // thumbnail) carrying an app-extend object linking to the store page of the maker's battery
  // app. Nothing otherwise.
  void intoShareAmpvaleRx();
  // The app entered the background: back to the navigation stack's root, without animation.
  void applicationWillEnterBackground();

  // The store id of the maker's battery app that intoShareAmpvaleRx links to.
  static constexpr uint64_t kMakerBatteryAppId = 587215338;

 protected:
  NatterSharePage();

  // Runs the page action named `action`; false when the page has none of that name.
  virtual bool performAction(const std::string& action);
  // The cell a type-4 row's maker `maker` makes, given `argument`; null when the page has no
  // maker of that name (the page itself has none: a page that lists such rows provides them).
  virtual std::shared_ptr<platform::ui::TableViewCell> makeCell(const std::string& maker,
                                                                const std::string& argument);

 private:
  const NatterShareRow* rowAt(const platform::ui::IndexPath& indexPath) const;
  std::shared_ptr<platform::ui::TableViewCell> pageCell(platform::ui::TableView& tableView,
                                                        const NatterShareRow& row);

  std::vector<NatterShareSection> arrayListUI_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<platform::ui::Button> cancelButton_;
  platform::ObserverToken backgroundObserver_;
};

}  // namespace tidora
