// The settings screen: the reminder plans with their switches (storage clean reminders, then
// memory boost reminders and, on a version-7 system, the low-memory alert switch), and the
// feature rows below them: the quick-boost shortcut guide, feedback, share accounts, the
// feature introduction, the store rating and the version.
//
// A switched plan is saved and its reminders registered on the next turn of the main loop. On
// the slow model (a model text beginning "iPod4,") that work waits 10 s so the switch stays
// responsive; a pending save still runs when the screen is popped, when the app goes to the
// background and when it ends, so a quick switch is never lost.
//
// Main thread only. Make with std::make_shared; the view loads on first use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "publish/ZNCommon/ZNTableViewCellCollection.h"
#include "publish/ZNCommon/ZNTableViewTextCell.h"
#include "src/device/ZNChargePlan.h"
#include "src/device/ZNChargePlanItem.h"
#include "src/device/ZNTableViewChargePlanCell.h"

namespace tidora {

class SettingViewController : public platform::ui::ViewController,
                              public UIViewControllerBaseDelegate,
                              public platform::ui::MailComposeViewControllerDelegate {
 public:
  static constexpr char kCleanPlansGroup[] = "ChargePlans";
  static constexpr char kAcceleratePlansGroup[] = "AlarmPlans";
  static constexpr char kFeatureGroup[] = "SettingFeature";
  static constexpr char kRefreshViewNotification[] = "chargePlanRefreshView";
  static constexpr char kPageName[] = "/SettingPage";
  // The Info.plist key of the feedback recipient.
  static constexpr char kFeedbackAddressKey[] = "ZNFeedbackAddress";
  static constexpr int kFeatureTagBase = 7777;
  static constexpr double kPlanRowHeight = 69.0;
  static constexpr double kFeatureRowHeight = 43.0;
  static constexpr double kHeaderHeight = 36.0;
  // The row press: un-highlight after 0.2 s, the action after 0.3 s, touches back 0.3 s later.
  static constexpr double kPressUpDelay = 0.2;
  static constexpr double kPressActionDelay = 0.3;
  static constexpr double kSlowModelSaveDelay = 10.0;
  static constexpr double kPushGuardSeconds = 1.0;
  // The mail composer's results.
  enum MailResult : int { kMailCancelled = 0, kMailSaved = 1, kMailSent = 2, kMailFailed = 3 };

  // `chargePlan`: the reminders this screen shows and switches (null: the shared ones); it
  // must outlive the screen.
  explicit SettingViewController(ZNChargePlan* chargePlan = nullptr);
  ~SettingViewController() override;

  // The feature keys shown, in row order: "boost_guide", "feedback", "share_setting",
  // "introduction", "star", "version"; "share_setting" only for a Simplified Chinese interface,
  // and "share_setting", "boost_guide" and "introduction" only with the clean module shown.
  static std::vector<std::string> featureKeys(const std::string& language, bool showClearModule);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- What the screen shows ----
  const std::shared_ptr<platform::ui::TableView>& settingTableView() const { return table_; }
  const std::shared_ptr<ZNTableViewCellCollection>& cellCollection() const { return collection_; }
  const std::vector<std::string>& featureKeyArray() const { return featureKeys_; }
  // The plan rows of both groups, storage first (the low-memory row is not among them).
  std::vector<std::shared_ptr<ZNTableViewChargePlanCell>> planRows() const;
  // The feature row with view tag 7777 + index, or null.
  std::shared_ptr<ZNTableViewTextTitleCell> featureRow(const std::string& key) const;
  bool isNeedSavePlansAndRegisterNotifications() const { return needSave_; }
  bool isPushViewing() const { return pushViewing_; }
  // The bars' background image kept while the mail composer shows (null: none was set).
  const std::shared_ptr<platform::ui::Image>& navigationImage() const { return navigationImage_; }
  void setNavigationImage(std::shared_ptr<platform::ui::Image> image) {
    navigationImage_ = std::move(image);
  }

  // ---- Plan rows ----
  // A plan row's switch was flipped: the one-shot rule moves a past time one day on, once; the
  // save follows on the next turn. Ignored while rows follow a notification.
  void planCellValueChanged(ZNTableViewChargePlanCell& row);
  // A plan row was touched: the editor opens on its plan (mode edit) unless one opened less
  // than 1 s ago.
  void planCellPressed(ZNTableViewChargePlanCell& row);
  void editChargePlan(const std::shared_ptr<ZNChargePlanItem>& plan, int mode);
  // The plan editor closes: mode 2 removes the plan and its row (row deleted 0.5 s later,
  // table reloaded 1.0 s later, 1.3 s when that type has no plan left), mode 1 rebuilds the
  // rows, mode 0 lists the plan and adds its row (inserted 0.5 s later, reload 0.8 s later);
  // the save follows on the next turn. Always YES, at once for arguments of another kind.
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                  const platform::Value& args) override;
  // Lists every plan again in both groups (and the low-memory row on a version-7 system).
  void refreshData();

  // Marks the save pending and runs the check at once, or 10 s later on the slow model.
  void savePlansAndRegisterNotifications();
  // A pending save: the plans file written and the reminders registered; then nothing pends.
  void checkSavePlansAndRegisterNotifications();

  // ---- Feature rows ----
  // A touch on a feature row: highlight and ignore touches (not for the version row), the
  // row's look back after 0.2 s, its action after 0.3 s.
  void featureCellPressed(ZNTableViewCell& row);
  void onClickFeature(const std::string& key);
  void showBoostNowGuide();
  void showShareSetting();
  void featureIntroduction();
  void starUS();
  void sendFeedback();

  // ---- Feedback ----
  // The recipient from the bundle's Info.plist ("ZNFeedbackAddress"); "" when none is given.
  static std::string feedbackRecipient();
  static std::string feedbackSubject();
  static std::string feedbackBody();
  // "mailto:<recipient>?subject=...&body=..." with subject and body escaped as UTF-8.
  static std::string mailtoAddress(const std::string& recipient, const std::string& subject,
                                   const std::string& body);
  // The mail composer with the one recipient (none when `recipient` is empty), the subject and
  // the plain body, presented from the navigation controller. The bars' background image of the
  // moment is kept in navigationImage() first, because the composer's look changes it: on a
  // version-7 system the composer's bar title is black system 15; on version 6 its bar and every
  // bar made from now on get "navBarBackgroundStorage_email.png"; on version 5 its bar shows no
  // background image.
  void displayMailComposerSheet(const std::string& recipient, const std::string& subject,
                                const std::string& body);
  void sendMailWithMailApp(const std::string& recipient, const std::string& subject,
                           const std::string& body);
  // The composer finished: an alert for sent and failed, nothing else.
  void mailComposeControllerDidFinish(int result);
  // As the composer's delegate: the alert above, then the composer is dismissed and, on a
  // version-6 system, the kept navigationImage() is the bars' background image again.
  void mailComposeController(platform::ui::MailComposeViewController& controller,
                             platform::ui::MailComposeResult result) override;

  // The bottom tab panel under a hidden clean module (the hook's), else nothing.
  void configBottomTabPanel();

  // The observers, as the app posts them (tests may call them directly).
  void chargePlanInterForeground();
  void planChangeNeedRefreshViewWithPlanName(const platform::Notification& notification);

 private:
  // The reminders given, else the shared ones (looked up when first needed).
  ZNChargePlan& chargePlan() const {
    return chargePlan_ ? *chargePlan_ : ZNChargePlan::sharedInstance();
  }
  ZNChargePlanManager& manager() const { return chargePlan().planManger(); }
  std::shared_ptr<SettingViewController> self();
  void buildPlanGroups();
  void addPlanRow(const std::shared_ptr<ZNChargePlanItem>& plan, bool first);
  std::shared_ptr<platform::ui::TableViewCell> makeLowMemoryRow() const;
  void initBodySettingOtherGroup();
  void setPushViewingDone();
  void performAfter(double seconds, std::function<void(SettingViewController&)> step);
  void performNextTurn(std::function<void(SettingViewController&)> step);
  void onRefreshViewOnMain(const std::string& planName);

  ZNChargePlan* chargePlan_;
  std::shared_ptr<ZNTableViewCellCollection> collection_;
  std::shared_ptr<ZNTableViewCellGroup> cleanGroup_;
  std::shared_ptr<ZNTableViewCellGroup> accelerateGroup_;
  std::shared_ptr<ZNTableViewCellGroup> featureGroup_;
  std::vector<std::shared_ptr<ZNChargePlanItem>> cleanPlans_;
  std::vector<std::shared_ptr<ZNChargePlanItem>> acceleratePlans_;
  std::vector<std::string> featureKeys_;
  std::shared_ptr<platform::ui::TableView> table_;
  bool showClearModule_ = true;
  bool refreshView_ = false;
  bool needSave_ = false;
  bool pushViewing_ = false;
  std::shared_ptr<platform::ui::Image> navigationImage_;
  // The owner of this screen's delayed steps on the main loop (cancelled when it goes).
  std::shared_ptr<int> timers_ = std::make_shared<int>(0);
  platform::ObserverToken foregroundToken_;
  platform::ObserverToken refreshToken_;
  platform::ObserverToken backgroundToken_;
  platform::ObserverToken terminateToken_;
};

}  // namespace tidora
