#include "src/device/ShareSettingViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/ZNShareOperation.h"
#include "publish/ZNShare/ZNShareOperationManager.h"

namespace tidora {
namespace {

// An account whose bound state the test sets and whose bind calls it reads.
class ShareSettingAccount : public ZNShareOperationBase {
 public:
  explicit ShareSettingAccount(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> getOperationName() const override { return name_; }
  bool isAccountBinded() override { return bound; }
  // An unbind takes effect at once; a login only ends later, when the test says.
  void bindAccount(bool bind) override {
    binds.push_back(bind);
    if (!bind) bound = false;
  }

  bool bound = false;
  std::vector<bool> binds;

 private:
  std::string name_;
};

// The bundle's item list: two accounts the settings list, one they do not, one with an empty
// title.
constexpr char kShareSettingTexts[] = R"(
"share_items" = "name=Alpha, title=Alpha Net, showInShareSetting=1; name=Hidden, title=Hidden Net; name=Beta, title=Beta Net, showInShareSetting=1; name=Untitled, title=, showInShareSetting=1";
"share_net_work_tip" = "No network";
"setting_share_setting_title" = "Share accounts";
)";

class ShareSettingTest : public platform::ui::testing::ControllerTest {
 protected:
  ShareSettingTest() { useTexts(kShareSettingTexts); }

  ~ShareSettingTest() override {
    platform::RunLoop::main().runUntil([] { return kAppToastView::sharedeInstance().isIdle(); },
                                       60);
    kAppToastView::setShownObserver({});
    platform::Reachability::setOverride(std::nullopt);
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
  }

  void useTexts(const std::string& texts) {
    bundle_.write("en.lproj/Localizable.strings", texts);
    platform::Bundle::setMainPath(bundle_.path());
    platform::Bundle::setLanguage("en");
  }

  // The screen, its share object's operations replaced by the test's accounts, pushed on a
  // navigation controller in the window with the network `up`.
  std::shared_ptr<ShareSettingViewController> showScreen(bool up = true) {
    platform::Reachability::setOverride(up ? platform::NetworkStatus::ReachableViaWiFi
                                           : platform::NetworkStatus::NotReachable);
    kAppToastView::setShownObserver([this](const std::string& text) { toasts.push_back(text); });
    auto screen = ShareSettingViewController::create();
    auto operations = std::make_shared<ZNShareOperationManager>();
    for (const char* name : {"Alpha", "Hidden", "Beta", "Untitled"}) {
      accounts[name] = std::make_shared<ShareSettingAccount>(name);
      operations->addOperation(accounts[name]);
    }
    screen->_getZNShare()->setOperationManager(operations);
    screen->setConnectCloser([this] { ++closes; });
    navigation_ = std::make_shared<platform::ui::NavigationController>(controller("settings"));
    EXPECT_TRUE(window->setRootViewController(navigation_));
    navigation_->pushViewController(screen, false);
    runFor(1);
    return screen;
  }

  // Each listed row's text and button title, as drawn now.
  static std::vector<std::string> rows(ShareSettingViewController& screen) {
    std::vector<std::string> shown;
    const int count = screen.tableView()->numberOfRowsInSection(0);
    for (int row = 0; row < count; ++row) {
      const auto cell = screen.tableView()->cellForRowAtIndexPath(platform::ui::IndexPath{0, row});
      const auto button = screen.buttonForRow(row);
      if (!cell || !button) return {"row " + std::to_string(row) + " not shown"};
      shown.push_back(cell->textLabel()->text() + " | " + button->currentTitle().value_or(""));
    }
    return shown;
  }

  // Waits for every toast to have come up.
  static void drainToasts() {
    platform::RunLoop::main().runUntil([] { return kAppToastView::sharedeInstance().isIdle(); },
                                       60);
  }

  std::map<std::string, std::shared_ptr<ShareSettingAccount>> accounts;
  std::vector<std::string> toasts;
  int closes = 0;

 private:
  platform::testing::ScopedTempDir bundle_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
};

using Rows = std::vector<std::string>;

// The listed accounts are the ones the settings show, in the framework's order; each button says
// what a tap would do, and a missing title leaves the row's text empty.
TEST_F(ShareSettingTest, RowsListTheSettingsAccountsWithTheirBindState) {
  struct Case {
    const char* name;
    bool alphaBound, betaBound;
    Rows expected;
  };
  const Case cases[] = {
      {"none bound", false, false, {"Alpha Net | 绑定", "Beta Net | 绑定", " | 绑定"}},
      {"one bound", false, true, {"Alpha Net | 绑定", "Beta Net | 解除", " | 绑定"}},
      {"both bound", true, true, {"Alpha Net | 解除", "Beta Net | 解除", " | 绑定"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = showScreen();
    accounts["Alpha"]->bound = c.alphaBound;
    accounts["Beta"]->bound = c.betaBound;
    screen->refreshMicroblog();
    EXPECT_EQ(rows(*screen), c.expected);
    ASSERT_EQ(screen->shareItems().size(), 3u);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(screen->buttonForRow(row)->tag(), ShareSettingViewController::kButtonTagBase + row);
    }
  }
}

// The contrast of two colours as a reader's eye weighs it: 1 for the same colour, 21 for black on
// white.
double contrast(const platform::ui::Color& a, const platform::ui::Color& b) {
  const auto luminance = [](const platform::ui::Color& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A bind and an unbind never look alike, each title reads clearly on its button, and a row takes
// its new look as soon as its state changes (a reused button included).
TEST_F(ShareSettingTest, BindAndUnbindButtonsLookDifferentAndRead) {
  struct Look {
    std::string title;
    platform::ui::Color fill;
    platform::ui::Color ink;
    double border;
  };
  const auto look = [](const platform::ui::Button& button) {
    return Look{button.currentTitle().value_or(""), button.backgroundColor(),
                button.currentTitleColor().value_or(platform::ui::Color::clear()),
                button.layer().borderWidth()};
  };
  auto screen = showScreen();
  accounts["Alpha"]->bound = true;
  screen->refreshMicroblog();
  const Look unbind = look(*screen->buttonForRow(0));
  const Look bind = look(*screen->buttonForRow(1));
  EXPECT_EQ(unbind.title, "解除");
  EXPECT_EQ(bind.title, "绑定");
  for (const Look& l : {unbind, bind}) {
    SCOPED_TRACE(l.title);
    EXPECT_GE(contrast(l.ink, l.fill), 4.5);
  }
  EXPECT_NE(unbind.fill, bind.fill);
  EXPECT_NE(unbind.ink, bind.ink);
  // The outlined look stands out from the table's ground too.
  EXPECT_GT(unbind.border, 0);

  screen->buttonForRow(0)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  const Look after = look(*screen->buttonForRow(0));
  EXPECT_EQ(after.title, "绑定");
  EXPECT_EQ(after.fill, bind.fill);
  EXPECT_EQ(after.ink, bind.ink);
  EXPECT_EQ(after.border, bind.border);
}

TEST_F(ShareSettingTest, NoItemListedLeavesTheTableEmpty) {
  for (const char* texts :
       {R"("share_items" = "name=Alpha, title=Alpha Net; name=Beta, showInShareSetting=0";)",
        R"("other" = "x";)"}) {
    SCOPED_TRACE(texts);
    useTexts(texts);
    auto screen = showScreen();
    EXPECT_TRUE(screen->shareItems().empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(screen->buttonForRow(0), nullptr);
  }
}

// A tap unbinds a bound account at once (saying so) and starts the login of an unbound one, whose
// row keeps "绑定" until the login ends and the screen refreshes.
TEST_F(ShareSettingTest, ATapUnbindsOrStartsTheLogin) {
  auto screen = showScreen();
  accounts["Beta"]->bound = true;
  screen->refreshMicroblog();
  screen->buttonForRow(1)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(accounts["Beta"]->binds, std::vector<bool>{false});
  EXPECT_EQ(rows(*screen)[1], "Beta Net | 绑定") << "reloaded at once";

  screen->buttonForRow(0)->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(accounts["Alpha"]->binds, std::vector<bool>{true});
  EXPECT_EQ(rows(*screen)[0], "Alpha Net | 绑定") << "the login has not ended";
  drainToasts();
  EXPECT_EQ(toasts, std::vector<std::string>{"绑定已解除"}) << "a login starts without a toast";

  // The login ends: its report refreshes the rows and closes the connect screen left up.
  accounts["Alpha"]->bound = true;
  const int before = closes;
  SDKUtility::authMicroblogSuccessWithData();
  EXPECT_EQ(closes, before + 1);
  EXPECT_EQ(rows(*screen), (Rows{"Alpha Net | 解除", "Beta Net | 绑定", " | 绑定"}));
  EXPECT_TRUE(accounts["Hidden"]->binds.empty());
}

TEST_F(ShareSettingTest, WithoutANetworkATapOnlyShowsTheTip) {
  auto screen = showScreen(false);
  accounts["Alpha"]->bound = true;
  screen->refreshMicroblog();
  for (int row = 0; row < 3; ++row) {
    screen->buttonForRow(row)->sendActionsForControlEvents(
        platform::ui::kControlEventTouchUpInside);
  }
  drainToasts();
  // The toast drops a repeat of the text it is showing, so three taps show the tip once.
  EXPECT_EQ(toasts, std::vector<std::string>{"No network"});
  for (const auto& [name, account] : accounts) EXPECT_TRUE(account->binds.empty()) << name;
  EXPECT_EQ(rows(*screen)[0], "Alpha Net | 解除");
}

// Each appearance and each report of a web login or post closes a leftover connect screen and
// reads the states again; a screen that is gone hears no more.
TEST_F(ShareSettingTest, AppearingAndTheMicroblogReportRefresh) {
  auto screen = showScreen();
  EXPECT_EQ(closes, 1) << "the first appearance";
  accounts["Beta"]->bound = true;
  platform::NotificationCenter::defaultCenter().post(std::string(SDKUtility::kNotification));
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(rows(*screen)[1], "Beta Net | 解除");
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
  EXPECT_EQ(closes, 3);

  // Back from a screen above it: it appears again.
  accounts["Beta"]->bound = false;
  screen->navigationController()->pushViewController(controller("above"), false);
  runFor(1);
  screen->navigationController()->popViewControllerAnimated(false);
  runFor(1);
  EXPECT_EQ(closes, 4);
  EXPECT_EQ(rows(*screen)[1], "Beta Net | 绑定");

  std::weak_ptr<ShareSettingViewController> weak = screen;
  screen->pressBackBarButton();
  runFor(1);
  screen.reset();
  EXPECT_TRUE(weak.expired());
  SDKUtility::authMicroblogFailedWithError();
  EXPECT_EQ(closes, 4);
}

}  // namespace
}  // namespace tidora
