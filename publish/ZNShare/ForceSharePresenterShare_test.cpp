// The presenter's share side: the milestone texts, the payload, the card it slides in, and the
// milestone share it runs for a card's notification on a registry of its own.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ForceShareView.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// Stands in for a channel: keeps what it was asked to share and the callback, which the test
// answers.
class MilestoneRecordingOperation : public ZNShareOperationBase {
 public:
  explicit MilestoneRecordingOperation(std::string name) : name_(std::move(name)) {}

  std::optional<std::string> getOperationName() const override { return name_; }
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override {
    ++shares;
    // The parameters hide the fields of the same names, hence this->. A plain assignment to tag or
    // callback would touch only the parameter.
    this->data = data;
    this->controller = controller;
    this->tag = std::move(tag);
    this->callback = std::move(callback);
  }

  int shares = 0;
  ZNShareData data;
  std::shared_ptr<platform::ui::ViewController> controller;
  std::shared_ptr<void> tag;
  // Left unanswered until a test calls it, which keeps the presenter's share pending in the
  // meantime.
  ZNShareOperationCallback callback;

 private:
  std::string name_;
};

// Runs the shared presenter with a factory whose registry holds one recording channel, "Natter".
// The presenter, host roles, toast view, language and device profile are process-wide, so what
// SetUp or a test changes in them has to be put back in TearDown, or later tests would inherit it.
class MilestoneShareTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    platform::Bundle::setLanguage("en");
    roles().setOverride("appstore", "https://store.test");
    roles().setOverride("makersite", "http://maker.test");
    // The factory runs anew for each share, so operation_ and registry_ refer to the objects of
    // the latest one.
    presenter().setRegistryFactory([this] {
      auto registry = std::make_shared<ZNShareOperationManager>();
      operation_ = std::make_shared<MilestoneRecordingOperation>("Natter");
      registry->addOperation(operation_);
      registry_ = registry;
      return registry;
    });
    kAppToastView::setShownObserver([this](const std::string& text) { toasts_.push_back(text); });
    controller_ = std::make_shared<platform::ui::ViewController>();
  }

  void TearDown() override {
    // The factory captures the fixture, so it must be gone before the fixture is destroyed.
    presenter().setRegistryFactory({});
    // A share the test left unanswered would stay with the presenter for the next test.
    if (operation_ && operation_->callback) operation_->callback(1, nullptr);
    operation_.reset();
    // Gives the loop time to run the registry releases that shareDidEnd posted, so they happen
    // within this test.
    runFor(1);
    EXPECT_EQ(presenter().pendingShareCount(), 0u);
    // Waits until the toast view is idle before its observer is removed, so a toast of this test
    // is not still showing or queued when the next one starts.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [] { return kAppToastView::sharedeInstance().isIdle(); }, 60));
    kAppToastView::setShownObserver({});
    roles().clearOverride("appstore");
    roles().clearOverride("makersite");
    platform::Bundle::setLanguage(savedLanguage_);
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::Default);
    ViewTest::TearDown();
  }

  static ForceSharePresenter& presenter() { return ForceSharePresenter::sharedInstance(); }
  static platform::HostRoles& roles() { return platform::HostRoles::shared(); }

  // Hands the presenter a notification directly, so no card has to be shown and no button pressed.
  void share(Value userInfo, std::shared_ptr<platform::ui::Image> image = nullptr) {
    presenter().presentOperationView(
        {ForceShareView::kStorageCleanNotification, nullptr, std::move(userInfo)}, std::move(image),
        *controller_);
  }

  // Takes both entries as Value so that tests can also pass wrong kinds, such as a number for the
  // source.
  static Value card(Value source, Value type) {
    return Value(Value::Dictionary{{"source", std::move(source)}, {"type", std::move(type)}});
  }

  void setSystemVersion(const char* version) {
    // Starts from the saved profile, so the version is the only thing that differs from it.
    platform::DeviceProfile profile = savedProfile_;
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }

  platform::testing::ScopedSandbox sandbox_;
  testing::ScopedShareHost host_;
  // The saved language and profile are member initialisers, which run before SetUp, so they hold
  // the state from before the test's own changes.
  const std::string savedLanguage_ = platform::Bundle::language();
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  std::shared_ptr<platform::ui::ViewController> controller_;
  std::shared_ptr<MilestoneRecordingOperation> operation_;
  // Weak on purpose: a strong reference would keep the registry alive and the expired() checks
  // could not succeed.
  std::weak_ptr<ZNShareOperationManager> registry_;
  std::vector<std::string> toasts_;
};

// Writes the presenter's kStoreAppId out as digits, so changing that constant makes these tests
// fail. The host is the "appstore" override from SetUp.
const std::string kFixedStoreLink = "https://store.test/app/id783421096?mt=8";

TEST_F(MilestoneShareTest, ShareStringJoinsTheTwoLinesOfTheType) {
  const platform::Bundle& bundle = platform::Bundle::main();
  // Asks the bundle directly rather than through forceShareLocalized. A missing translation then
  // appears here as its key but as an empty text in getShareString, so the comparison fails.
  const auto lines = [&](const char* key) {
    return bundle.localizedString(std::string(key) + "1") +
           bundle.localizedString(std::string(key) + "2");
  };
  EXPECT_EQ(ForceSharePresenter::getShareString(1), lines("forceShare_sc_firstInstalled"));
  // One text is spelled out, because the other expectations are built from the same bundle and
  // would accept whatever it holds.
  EXPECT_EQ(ForceSharePresenter::getShareString(1),
            "First storage clean done! Tidora swept the clutter off my phone.");
  EXPECT_EQ(ForceSharePresenter::getShareString(6), lines("forceShare_sc_sevenContinuousDays"));
  EXPECT_EQ(ForceSharePresenter::getShareString(10), lines("forceShare_mb_fiveContinuousDays"));
  EXPECT_EQ(ForceSharePresenter::getShareString(15), lines("forceShare_sc_totalOver300MB"));
  EXPECT_EQ(ForceSharePresenter::getShareString(22), lines("forceShare_mb_totalOver5GB"));
  platform::Bundle::setLanguage("zh-Hans");
  EXPECT_EQ(ForceSharePresenter::getShareString(9), lines("forceShare_mb_threeContinuousDays"));
  // 0 and 23 are the neighbours of the valid range 1 to 22. The two extremes make sure the range
  // is tested before an index is computed from the type.
  for (const int type : {0, 23, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(ForceSharePresenter::getShareString(type), "我爱Tidora") << type;
  }
}

TEST_F(MilestoneShareTest, ShareDataCarriesTheTextTheAppAndItsPages) {
  const auto image = platform::ui::Image::named("fsStar.png");
  const ZNShareData data = presenter().getShareData("Freed 12 MB", image);
  EXPECT_EQ(data.body, "Freed 12 MB");
  EXPECT_EQ(data.strDescirption, "Freed 12 MB");
  EXPECT_EQ(data.image, image);
  EXPECT_TRUE(data.thumbImage) << "the bundle has no icon.png";
  EXPECT_EQ(data.appName, std::string("Tidora ") + testing::kFixtureAppVersion);
  EXPECT_EQ(data.title, "Tidora");
  EXPECT_EQ(data.url,
            "https://store.test/app/id" + std::to_string(testing::kFixtureAppId) + "?mt=8");
  EXPECT_EQ(data.appId, testing::kFixtureAppId)
      << "a milestone's browser share would link to no app";
  EXPECT_EQ(data.strTitle, "Storage");
  EXPECT_EQ(data.siteName, "Tidora");
  EXPECT_EQ(data.siteFromUrl, "http://www.tidora.invalid/tidora/");
  EXPECT_EQ(data.urlOfficialWebSite, "http://maker.test/tidora/");
  EXPECT_FALSE(data.useNTOfficialWebSiteURL);
  platform::Bundle::setLanguage("zh-Hans");
  // The headline follows the new language, which shows that texts are looked up for each payload
  // and not kept from the first.
  EXPECT_EQ(presenter().getShareData("", nullptr).strTitle, "存储清理");
}

TEST_F(MilestoneShareTest, TheCardSlidesInOverTheControllersViewThenItsIconsJump) {
  // The starting x is 320 at both widths, as it is a fixed constant, while the card's size follows
  // the view.
  for (const auto& [width, height] : {std::pair{320.0, 480.0}, std::pair{414.0, 736.0}}) {
    SCOPED_TRACE(width);
    auto controller = std::make_shared<platform::ui::ViewController>();
    controller->view()->setFrame(platform::ui::Rect::make(0, 0, width, height));
    window_->addSubview(controller->view());
    presenter().showForceShareView(*controller, 13);
    const auto card =
        std::dynamic_pointer_cast<ForceShareView>(controller->view()->viewWithTag(444));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->shareType(), 13);
    EXPECT_EQ(card->superview(), controller->view());
    EXPECT_EQ(platform::ui::presentationFrame(*card),
              platform::ui::Rect::make(320, 0, width, height));
    // The icon is 55 wide at rest and 44 once its jump has begun, so the width tells whether the
    // jump waited for the slide.
    EXPECT_EQ(card->facebookButton()->iconButton()->frame().size.width, 55) << "jumped early";
    // Halfway through the 0.5 s slide. Only the open range between 0 and 320 is checked, so the
    // test does not depend on the animation's curve.
    runFor(0.25);
    const double x = platform::ui::presentationFrame(*card).origin.x;
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320);
    // Brings the total to 0.51 s, just past the slide, so the completion has run and started the
    // jump.
    runFor(0.26);
    EXPECT_EQ(platform::ui::presentationFrame(*card),
              platform::ui::Rect::make(0, 0, width, height));
    EXPECT_EQ(card->facebookButton()->iconButton()->frame().size.width, 44);
    controller->view()->removeFromSuperview();
  }
}

TEST_F(MilestoneShareTest, TypeZeroShowsNoCard) {
  auto controller = std::make_shared<platform::ui::ViewController>();
  presenter().showForceShareView(*controller, 0);
  EXPECT_TRUE(controller->view()->subviews().empty());
}

TEST_F(MilestoneShareTest, TheChosenChannelGetsTheMilestoneTextThePictureAndTheController) {
  const auto image = platform::ui::Image::named("fsStar.png");
  share(card("Natter", 3), image);
  ASSERT_TRUE(operation_);
  ASSERT_EQ(operation_->shares, 1);
  EXPECT_EQ(operation_->data.body, ForceSharePresenter::getShareString(3) + " " + kFixedStoreLink);
  EXPECT_EQ(operation_->data.strDescirption, operation_->data.body);
  EXPECT_EQ(operation_->data.image, image);
  // This link carries the fixture's app id, unlike the link inside the body, which carries the
  // fixed one.
  EXPECT_EQ(operation_->data.url,
            "https://store.test/app/id" + std::to_string(testing::kFixtureAppId) + "?mt=8");
  EXPECT_EQ(operation_->controller, controller_);
  EXPECT_EQ(operation_->tag, nullptr);
  // The recording operation has not answered yet, so the share still counts as pending.
  EXPECT_EQ(presenter().pendingShareCount(), 1u);
}

TEST_F(MilestoneShareTest, EachStatusShowsItsToastAndTheRegistryGoesAfterTheAnswer) {
  struct Case {
    int status;
    std::optional<std::string> toast;
  };
  const Case cases[] = {
      {0, std::nullopt},       {1, std::nullopt},
      {2, std::nullopt},       {3, platform::Bundle::main().localizedString("share_net_work_tip")},
      {5, "还没有安装纳特哦"},
  };
  // The bundle answers a missing text with its key. Without this check an untranslated tip would
  // match itself and the case for status 3 would prove nothing.
  ASSERT_NE(*cases[3].toast, "share_net_work_tip") << "the bundle has no no-network tip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    toasts_.clear();
    share(card("Natter", 8));
    ASSERT_TRUE(operation_ && operation_->callback);
    // Leaves operation_ null so that TearDown has nothing to answer, while the local pointer keeps
    // the operation alive for the second callback and past the end of its registry.
    auto operation = std::exchange(operation_, nullptr);
    // A full second of loop time without an answer shows that the registry waits for the callback
    // and not for a loop turn.
    runFor(1);
    EXPECT_FALSE(registry_.expired()) << "let go before the operation answered";
    operation->callback(c.status, nullptr);
    // Answered twice: the second answer is not a second result.
    operation->callback(c.status, nullptr);
    // The release is posted to the loop, so the registry goes only in this turn and not during the
    // callback itself.
    runFor(0);
    EXPECT_TRUE(registry_.expired()) << "kept after the answer";
    EXPECT_EQ(presenter().pendingShareCount(), 0u);
    if (c.toast) {
      EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !toasts_.empty(); }, 10));
    } else {
      // That no toast appears can only be shown by waiting a while and finding the list still
      // empty.
      runFor(3);
    }
    EXPECT_EQ(toasts_, c.toast ? std::vector<std::string>{*c.toast} : std::vector<std::string>{});
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [] { return kAppToastView::sharedeInstance().isIdle(); }, 60));
  }
}

TEST_F(MilestoneShareTest, TheStatusBarTurnsLightAfterTheAnswerOnlyOnVersion7) {
  using platform::ui::Application;
  using platform::ui::StatusBarStyle;
  // Versions on both sides of 7 leave the style alone, which shows that the rule is for major
  // version 7 and not for 7 and later.
  const struct {
    const char* version;
    StatusBarStyle after;
  } cases[] = {
      {"7.1.2", StatusBarStyle::LightContent},
      {"6.1", StatusBarStyle::Default},
      {"8.0", StatusBarStyle::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    setSystemVersion(c.version);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default);
    share(card("Natter", 2));
    ASSERT_TRUE(operation_);
    // Starting the share must leave the bar as it was; the change belongs to the answer.
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::Default);
    operation_->callback(2, nullptr);
    EXPECT_EQ(Application::shared().statusBarStyle(), c.after);
  }
}

TEST_F(MilestoneShareTest, NotificationsOfOtherShapesNeverCrashAndShareOnlyANamedChannel) {
  struct Case {
    const char* what;
    Value userInfo;
    bool shares;
    std::string text;
  };
  // The text for a type without a milestone. Such a share still goes to its channel; only a bad
  // source stops it.
  const std::string love = "我爱Tidora " + kFixedStoreLink;
  const std::string type13 = ForceSharePresenter::getShareString(13) + " " + kFixedStoreLink;
  // The type is read leniently: 13.9 is truncated to 13, " 13 MB" gives its leading 13 and true
  // counts as 1. Both numbers beyond int are clamped to INT_MAX, which has no milestone and so
  // gives the fallback text.
  const Case cases[] = {
      {"no user info", Value(), false, ""},
      {"user info not a dictionary", Value("Natter"), false, ""},
      {"no source", Value(Value::Dictionary{{"type", 13}}), false, ""},
      {"source not a text", card(7, 13), false, ""},
      {"empty source", card("", 13), false, ""},
      {"unknown source", card("Carrier pigeon", 13), false, ""},
      {"no type", Value(Value::Dictionary{{"source", "Natter"}}), true, love},
      {"type as a text", card("Natter", "13"), true, type13},
      {"type as a text with a tail", card("Natter", " 13 MB"), true, type13},
      {"type as a real", card("Natter", 13.9), true, type13},
      {"type as a bool", card("Natter", true), true,
       ForceSharePresenter::getShareString(1) + " " + kFixedStoreLink},
      {"type of another kind", card("Natter", Value(Value::Array{Value(13)})), true, love},
      {"type 0", card("Natter", 0), true, love},
      {"type 23", card("Natter", 23), true, love},
      {"type -1", card("Natter", -1), true, love},
      {"type beyond int", card("Natter", int64_t{1} << 40), true, love},
      {"type text beyond int", card("Natter", "99999999999999999999"), true, love},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The factory fills this in on each call, so clearing it first makes the check below prove
    // that this case, and not the one before, reached the factory.
    operation_.reset();
    share(c.userInfo);
    if (!c.shares) {
      // Nothing will answer: the registry goes at once.
      EXPECT_TRUE(registry_.expired());
      EXPECT_EQ(presenter().pendingShareCount(), 0u);
      continue;
    }
    ASSERT_TRUE(operation_);
    EXPECT_EQ(operation_->data.body, c.text);
    // Status 1 ends the share without a toast, so one loop turn is enough before the next case.
    operation_->callback(1, nullptr);
    runFor(0);
    EXPECT_EQ(presenter().pendingShareCount(), 0u);
  }
}

}  // namespace
}  // namespace tidora
