// The share-account settings: one row per social-network account of the share framework that the
// settings offer to bind, each with a button that binds the account when it is not bound
// ("绑定") and unbinds it when it is ("解除"). The login itself is the share framework's; this
// screen only starts it and shows the state, which it reads again whenever it appears and
// whenever a web login or post reports its end, closing an account-connect screen left over from
// that login.
//
// The settings screen makes it with create() and pushes it; it hands nothing back. Main thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNShare/ZNShareItem.h"
#include "publish/ZNShare/ZNShareSelectUI.h"

namespace platform::ui {
class Button;
}  // namespace platform::ui

namespace tidora {

class ZNShare;

class ShareSettingViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 50;
  // Row r's button carries the tag kButtonTagBase + r.
  static constexpr int kButtonTagBase = 6666;
  static constexpr char kBindTitle[] = "绑定";
  static constexpr char kUnbindTitle[] = "解除";
  static constexpr char kUnboundToast[] = "绑定已解除";
  static constexpr char kCellIdentifier[] = "ShareSettingCell";
  static constexpr char kPageName[] = "/ShareSettingPage";
  static constexpr char kTitleKey[] = "setting_share_setting_title";
  // The button's two looks: white on green offers a bind; red on white, outlined, an unbind.
  static inline const platform::ui::Color kBindColor = platform::ui::Color::rgb(32, 128, 48);
  static inline const platform::ui::Color kUnbindColor = platform::ui::Color::rgb(204, 51, 51);

  static std::shared_ptr<ShareSettingViewController> create();
  ShareSettingViewController();
  ~ShareSettingViewController() override;

  // The screen's one share framework object, made by ZNShare::createDefault on first use and
  // kept for the screen's life.
  const std::shared_ptr<ZNShare>& _getZNShare();

  // The accounts listed, in the framework's order: its items that show in the share settings,
  // taken when the view loads.
  const ZNShareItemList& shareItems() const { return shareItemArray_; }

  // Closes an account-connect screen still shown and shows the bind states anew. With `result`
  // (a web login or post that ended) the slot's screen is closed only when the result may be
  // its own (SDKUtility::concernsOpenPlatform).
  void refreshMicroblog(const platform::Notification* result = nullptr);
  // A row's button: without a network only the network tip shows; otherwise a bound account is
  // unbound at once (with the "绑定已解除" toast), an unbound one starts its login, and the rows
  // show the states again.
  void onClickCellButton(platform::ui::Button& button);
  // The bar's back button: the screen leaves, animated.
  void pressBackBarButton();
  // Gives a row's button the look of its state: `bound` shows the unbind look.
  static void styleShareSettingButton(platform::ui::Button& button, bool bound);

  // What refreshMicroblog calls to close a leftover account-connect screen:
  // SDKUtility::closeOpenPlatform by default; tests watch it.
  void setConnectCloser(std::function<void()> closer) { connectCloser_ = std::move(closer); }

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  // The button of the row shown at `row`; null when that row is not on screen.
  std::shared_ptr<platform::ui::Button> buttonForRow(int row);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 1; }
  int numberOfRowsInSection(platform::ui::TableView&, int) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&,
                                                const platform::ui::IndexPath&) override {
    return kRowHeight;
  }

 private:
  std::shared_ptr<platform::ui::TableView> tableView_;
  ZNShareItemList shareItemArray_;
  std::shared_ptr<ZNShare> znshare_;
  platform::ObserverToken microblogObserver_;
  std::function<void()> connectCloser_;
};

}  // namespace tidora
