// The share operations' registry, the compose page's user info, the short-message composer's
// statuses and the browser shares' addresses and statuses.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNShare/ZNShareFacebookOperation.h"
#include "publish/ZNShare/ZNShareLirraMicroblogOperation.h"
#include "publish/ZNShare/ZNShareNatterFriendOperation.h"
#include "publish/ZNShare/ZNShareNatterOperation.h"
#include "publish/ZNShare/ZNShareOperationManager.h"
#include "publish/ZNShare/ZNShareOperationUtility.h"
#include "publish/ZNShare/ZNSharePennonMicroblogOperation.h"
#include "publish/ZNShare/ZNShareShortMessageOperation.h"
#include "publish/ZNShare/ZNShareTunoSpaceOperation.h"
#include "publish/ZNShare/ZNShareTwitterOperation.h"

namespace tidora {
namespace {

using platform::ui::MessageComposeResult;
using platform::ui::MessageComposeViewController;

// An operation of the test's own with any name (or none).
class NamedOperation : public ZNShareOperationBase {
 public:
  // Only the name is the test's own. Sharing and binding stay the base's defaults, so the registry
  // tests have no side effects.
  explicit NamedOperation(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> getOperationName() const override { return name_; }

 private:
  std::optional<std::string> name_;
};

// What one share heard: every status with the tag it came with.
struct HeardStatuses {
  // The returned function keeps a pointer to this object. The object must therefore stay where it
  // is and outlive any share that can still answer; a copy of it would not hear later answers.
  ZNShareOperationCallback callback() {
    return [this](int status, const std::shared_ptr<void>& tag) {
      statuses.push_back(status);
      tags.push_back(tag);
    };
  }
  // Both vectors grow together, so statuses[i] came with tags[i].
  std::vector<int> statuses;
  std::vector<std::shared_ptr<void>> tags;
};

// ---- Registry ----

template <typename Operation>
bool isA(const std::shared_ptr<ZNShareOperation>& operation) {
  // Casting a null pointer gives null, so a missing operation counts as the wrong kind.
  return std::dynamic_pointer_cast<Operation>(operation) != nullptr;
}

TEST(ShareOperationRegistry, DefaultHoldsEachOperationUnderItsName) {
  const auto registry = ZNShareOperationManager::createDefault();
  struct Case {
    const char* name;
    // Each row names a different template instance of isA. A plain function pointer lets the table
    // hold a type check as an ordinary value.
    bool (*isRightKind)(const std::shared_ptr<ZNShareOperation>&);
    // False only for the short message, which the share object may start without a network.
    bool needsNetwork;
  };
  const Case cases[] = {
      {"LirraMicroblog", isA<ZNShareLirraMicroblogOperation>, true},
      {"Natter", isA<ZNShareNatterOperation>, true},
      {"TunoSpace", isA<ZNShareTunoSpaceOperation>, true},
      {"PennonMicroblog", isA<ZNSharePennonMicroblogOperation>, true},
      {"ShortMessage", isA<ZNShareShortMessageOperation>, false},
      {"NatterFriend", isA<ZNShareNatterFriendOperation>, true},
      {"Facebook", isA<ZNShareFacebookOperation>, true},
      {"Twitter", isA<ZNShareTwitterOperation>, true},
  };
  for (const Case& c : cases) {
    const auto operation = registry->getOperationByName(c.name);
    ASSERT_TRUE(operation) << c.name;
    EXPECT_TRUE(c.isRightKind(operation)) << c.name;
    // The operation's own name must equal the key it was found under; an operation without a name
    // would fail here too.
    EXPECT_EQ(operation->getOperationName(), c.name);
    EXPECT_EQ(operation->isNeedNetwork(), c.needsNetwork) << c.name;
  }
  // Each registry has operations of its own, so their state is never shared.
  const auto other = ZNShareOperationManager::createDefault();
  for (const Case& c : cases) {
    // Compares addresses, so one shared instance in both registries would fail even though its
    // name and kind are right.
    EXPECT_NE(other->getOperationByName(c.name), registry->getOperationByName(c.name)) << c.name;
  }
}

// Names match exactly, including case: "natter" does not find "Natter". The empty string is an
// ordinary key which the default registry does not hold.
TEST(ShareOperationRegistry, LookupsOfNoNameOrAnUnknownOneAnswerNull) {
  const auto registry = ZNShareOperationManager::createDefault();
  for (const std::optional<std::string>& name :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("natter"), std::optional<std::string>("Mail")}) {
    EXPECT_FALSE(registry->getOperationByName(name)) << name.value_or("(none)");
  }
}

// Two operations share the name "Natter" and a third is named with the empty string. This
// separates three cases that are easy to mix up: no name, an empty name and a name used twice.
TEST(ShareOperationRegistry, AddReplacesByNameAndIgnoresNamelessOnes) {
  ZNShareOperationManager registry;
  registry.addOperation(nullptr);
  registry.addOperation(std::make_shared<NamedOperation>(std::nullopt));
  EXPECT_FALSE(registry.getOperationByName(std::nullopt));

  const auto first = std::make_shared<NamedOperation>("Natter");
  const auto second = std::make_shared<NamedOperation>("Natter");
  const auto empty = std::make_shared<NamedOperation>("");
  registry.addOperation(first);
  registry.addOperation(empty);
  // Adding the operation named "" in between must not disturb this entry.
  EXPECT_EQ(registry.getOperationByName("Natter"), first);
  registry.addOperation(second);
  EXPECT_EQ(registry.getOperationByName("Natter"), second);
  EXPECT_EQ(registry.getOperationByName(""), empty);

  registry.removeOperationByName(std::nullopt);
  // Removing an unknown name, like removing nullopt before it, must leave the held operations
  // alone.
  registry.removeOperationByName("Twitter");
  EXPECT_EQ(registry.getOperationByName("Natter"), second);
  registry.removeOperationByName("Natter");
  EXPECT_FALSE(registry.getOperationByName("Natter"));
  // Removal takes out one key only, so the operation named "" is still found.
  EXPECT_EQ(registry.getOperationByName(""), empty);
}

// The base overrides every pure virtual function, so it can be created and used by itself. An
// operation that forgets to override shareWithData would therefore stay silent, as this test
// shows.
TEST(ShareOperationRegistry, TheBaseNeitherSharesNorBinds) {
  const auto base = std::make_shared<ZNShareOperationBase>();
  HeardStatuses heard;
  base->shareWithData(ZNShareData::dataWithBody("x"), nullptr, heard.callback(), nullptr);
  base->bindAccount(true);
  EXPECT_FALSE(base->getOperationName());
  EXPECT_FALSE(base->isAccountBinded());
  EXPECT_TRUE(base->isNeedNetwork());
  EXPECT_TRUE(heard.statuses.empty());
}

// ---- The compose page's user info ----

TEST(ShareOperationUserInfo, EveryKeyFromThePayloadOrItsDefault) {
  using Info = kDailyAppSharePageUserInfo;
  // The payload's own title, "Title", is in none of the expected values: kTitle takes the title
  // passed by the operation.
  ZNShareData full = ZNShareData::dataWithTitle("Title", "Body text", "http://app.test/x");
  full.imageName = "card.jpg";
  full.imageUrl = "http://img.test/card.jpg";
  full.appName = "Tidora2.0";
  full.siteName = "Tidora";
  full.siteFromUrl = "http://www.tidora.test";
  // A 2 by 2 picture needs 4 pixel values.
  full.image = platform::ui::Image::withPixels(2, 2, std::vector<uint32_t>(4, 0xFF112233u));
  const ZNShareData empty;

  struct Case {
    const char* label;
    // Refers to `full` or `empty` above, which both outlive the table.
    const ZNShareData& data;
    std::string title;
    int channel;
    std::vector<std::pair<std::string_view, platform::Value>> expected;
    bool image;
  };
  const Case cases[] = {
      {"full",
       full,
       "丽拉微博分享",
       1,
       {{Info::kTitle, "丽拉微博分享"},
        {Info::kImageName, "card.jpg"},
        {Info::kImageUrl, "http://img.test/card.jpg"},
        {Info::kAppName, "Tidora2.0"},
        {Info::kMicroblogClass, int64_t{1}},
        {Info::kBodyText, "Body text"},
        {Info::kSiteName, "Tidora"},
        {Info::kSiteFromUrl, "http://www.tidora.test"},
        {Info::kUrl, "http://app.test/x"}},
       true},
      {"empty",
       empty,
       "Tuno空间分享",
       3,
       {{Info::kTitle, "Tuno空间分享"},
        {Info::kImageName, "_AppSelfDefaultImage"},
        {Info::kImageUrl, ""},
        {Info::kAppName, ""},
        {Info::kMicroblogClass, int64_t{3}},
        {Info::kBodyText, ""},
        {Info::kSiteName, ""},
        {Info::kSiteFromUrl, ""},
        {Info::kUrl, ""}},
       false},
  };
  for (const Case& c : cases) {
    // Each row needs a user info of its own. assignDictForDailyAppShare leaves the old picture in
    // place when the payload has none, so with a shared one the "empty" row would still hold the
    // picture of "full".
    Info info;
    ZNShareOperationUtility::assignDictForDailyAppShare(info, c.data, c.title, c.channel);
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(info.values[key], value) << c.label << " " << key;
      // The page reads strings as strings and the channel as a number.
      EXPECT_EQ(info.values[key].type(), value.type()) << c.label << " " << key;
    }
    // The nine expected keys must be the only ones, so a new key has to be added to both rows.
    EXPECT_EQ(info.values.size(), c.expected.size()) << c.label;
    EXPECT_EQ(info.image != nullptr, c.image) << c.label;
    if (c.image) {
      // The page gets the payload's own picture object, not a copy.
      EXPECT_EQ(info.image, c.data.image);
    }
  }
}

// ---- Short message ----

// A screen to present the composer on, a main loop on a virtual clock and a device that can
// send text unless a test says otherwise.
class ShortMessageOperationTest : public ::testing::Test {
 protected:
  // The process-wide profile is saved before setCanSendText changes it, so the destructor can give
  // later tests the original back.
  ShortMessageOperationTest() : profile_(platform::DeviceProfile::current()) {
    setCanSendText(true);
  }
  // Composers a test left open are cancelled, and the loop then runs for a second so that their
  // dismissals end here. clock_ is still alive at that point because members are destroyed after
  // this body.
  ~ShortMessageOperationTest() override {
    platform::DeviceProfile::setCurrent(profile_);
    for (const auto& composer : MessageComposeViewController::visibleComposers()) {
      composer->finish(MessageComposeResult::Cancelled);
    }
    platform::RunLoop::main().runFor(1);
  }

  // Copies the current profile and changes one field, so the other properties of the device stay
  // as they were.
  static void setCanSendText(bool can) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.canSendText = can;
    platform::DeviceProfile::setCurrent(profile);
  }

  // Runs the loop until the composer's dismissal is over.
  static void settle() { platform::RunLoop::main().runFor(1); }

  const platform::DeviceProfile profile_;
  platform::testing::ScopedVirtualClock clock_{1700000000};
  std::shared_ptr<platform::ui::ViewController> screen_ =
      std::make_shared<platform::ui::ViewController>();
  // The only reference the fixture holds. Tests reset it to see what happens when the operation's
  // owner goes away.
  std::shared_ptr<ZNShareShortMessageOperation> operation_ = ZNShareShortMessageOperation::create();
};

// One operation and one screen serve all three results in turn. Each round must end with the
// composer dismissed, since a screen that still presents something would make the next share fail.
TEST_F(ShortMessageOperationTest, EachResultGivesItsStatusOnceWithTheTag) {
  struct Case {
    MessageComposeResult result;
    int status;
  };
  const Case cases[] = {{MessageComposeResult::Cancelled, 1},
                        {MessageComposeResult::Failed, 2},
                        {MessageComposeResult::Sent, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    HeardStatuses heard;
    const auto tag = std::make_shared<int>(7);
    operation_->shareWithData(ZNShareData::dataWithBody("Boosted 120 MB"), screen_,
                              heard.callback(), tag);
    // Found through the screen and not through the operation, which proves that the composer was
    // presented on the controller that was passed in.
    const auto composer =
        std::dynamic_pointer_cast<MessageComposeViewController>(screen_->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "Boosted 120 MB");
    // Nothing is reported while the composer is open; the status waits for the user's choice.
    EXPECT_TRUE(heard.statuses.empty());

    // The status and the tag arrive inside finish(), so they are checked before the loop runs.
    ASSERT_TRUE(composer->finish(c.result));
    EXPECT_EQ(heard.statuses, std::vector<int>{c.status});
    EXPECT_EQ(heard.tags, std::vector<std::shared_ptr<void>>{tag});
    // The composer told again, or its delegate called again, reports nothing more.
    EXPECT_FALSE(composer->finish(MessageComposeResult::Sent));
    // Calls the delegate method directly, past the composer's own refusal to finish twice. The
    // operation must know by itself that this composer has already been answered.
    operation_->messageComposeViewController(*composer, MessageComposeResult::Sent);
    // The dismissal takes loop time, so the screen is checked only after this.
    settle();
    EXPECT_EQ(heard.statuses, std::vector<int>{c.status});
    EXPECT_FALSE(screen_->presentedViewController()) << "dismissed";
    EXPECT_TRUE(operation_->composers().empty());
  }
}

// Three reasons for having no composer lead to the same result: status 2, given from the main loop
// and not from inside shareWithData. A caller can thus rely on its own call having returned first.
TEST_F(ShortMessageOperationTest, NoComposerToShowReportsFailureOnTheNextTurn) {
  struct Case {
    const char* label;
    bool canSendText;
    bool withScreen;
    bool screenBusy;
  };
  const Case cases[] = {
      {"device cannot send text", false, true, false},
      {"no screen to present on", true, false, false},
      {"the screen already presents another", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setCanSendText(c.canSendText);
    // Each row gets its own screens, so the busy one cannot affect the others.
    const auto screen = std::make_shared<platform::ui::ViewController>();
    const auto other = std::make_shared<platform::ui::ViewController>();
    if (c.screenBusy) {
      ASSERT_TRUE(screen->presentViewController(other, false));
    }
    HeardStatuses heard;
    const auto tag = std::make_shared<std::string>("tag");
    // `screen` exists even when null is passed, so the check below can show that nothing was
    // presented on it.
    operation_->shareWithData(ZNShareData::dataWithBody("hi"), c.withScreen ? screen : nullptr,
                              heard.callback(), tag);
    EXPECT_TRUE(heard.statuses.empty()) << "never inside the share's own call";
    // The busy screen must still present `other`, and the two remaining rows must present nothing.
    EXPECT_EQ(screen->presentedViewController() != nullptr, c.screenBusy);
    EXPECT_TRUE(operation_->composers().empty());
    settle();
    EXPECT_EQ(heard.statuses, std::vector<int>{2});
    EXPECT_EQ(heard.tags, std::vector<std::shared_ptr<void>>{tag});
    // Frees the screen again, because `other` would otherwise still be presented when both go out
    // of scope.
    if (c.screenBusy) screen->dismissViewControllerAnimated(false);
  }
}

// The failure is already waiting for the next turn when the operation is dropped. No status may
// come afterwards, so the waiting work must not keep the operation alive or call back without it.
TEST_F(ShortMessageOperationTest, AnOperationLetGoBeforeItsTurnReportsNothing) {
  setCanSendText(false);
  HeardStatuses heard;
  operation_->shareWithData(ZNShareData::dataWithBody("hi"), screen_, heard.callback(), nullptr);
  operation_.reset();
  settle();
  EXPECT_TRUE(heard.statuses.empty());
}

// One operation can have several composers open at once, each with its own callback and tag.
TEST_F(ShortMessageOperationTest, TwoSharesOnTwoScreensEachHearTheirOwnComposer) {
  const auto second = std::make_shared<platform::ui::ViewController>();
  HeardStatuses first;
  HeardStatuses later;
  const auto firstTag = std::make_shared<int>(1);
  const auto laterTag = std::make_shared<int>(2);
  operation_->shareWithData(ZNShareData::dataWithBody("one"), screen_, first.callback(), firstTag);
  operation_->shareWithData(ZNShareData::dataWithBody("two"), second, later.callback(), laterTag);
  const auto composers = operation_->composers();
  ASSERT_EQ(composers.size(), 2u);

  // The composers finish in the reverse of the order they were opened. composers[1] sends, so
  // `later` hears 0; composers[0] is cancelled, so `first` hears 1. Matching answers by order of
  // arrival would swap them.
  ASSERT_TRUE(composers[1]->finish(MessageComposeResult::Sent));
  ASSERT_TRUE(composers[0]->finish(MessageComposeResult::Cancelled));
  settle();
  EXPECT_EQ(first.statuses, std::vector<int>{1});
  EXPECT_EQ(first.tags, std::vector<std::shared_ptr<void>>{firstTag});
  EXPECT_EQ(later.statuses, std::vector<int>{0});
  EXPECT_EQ(later.tags, std::vector<std::shared_ptr<void>>{laterTag});
}

// Covers two hazards of the answer: having no callback to call, and a callback that drops the
// operation while its delegate method is still running.
TEST_F(ShortMessageOperationTest, AShareWithoutCallbackStillShowsAndDismissesTheComposer) {
  operation_->shareWithData(ZNShareData::dataWithBody("quiet"), screen_, nullptr, nullptr);
  const auto composers = operation_->composers();
  ASSERT_EQ(composers.size(), 1u);
  ASSERT_TRUE(composers[0]->finish(MessageComposeResult::Sent));
  settle();
  EXPECT_FALSE(screen_->presentedViewController());
  // The answer lets go of the registry that held the operation: nothing is touched after.
  HeardStatuses heard;
  operation_->shareWithData(
      ZNShareData::dataWithBody("last"), screen_,
      [&](int status, const std::shared_ptr<void>& tag) {
        // Gives up the fixture's reference in the middle of the answer. The operation must not
        // depend on its owner keeping it alive until the callback returns.
        operation_.reset();
        heard.callback()(status, tag);
      },
      nullptr);
  // Guards the index on the next line. The composer is taken from the global list because
  // operation_ is null once the callback has run.
  ASSERT_EQ(MessageComposeViewController::visibleComposers().size(), 1u);
  MessageComposeViewController::visibleComposers()[0]->finish(MessageComposeResult::Failed);
  EXPECT_EQ(heard.statuses, std::vector<int>{2});
}

// ---- Browser shares ----

// The roles the browser shares read, pointed at fixed test addresses, and a fresh application.
class BrowserOperationTest : public ::testing::Test {
 protected:
  // The overrides fix the host part of each address, so the tests can compare whole URLs.
  BrowserOperationTest() {
    platform::ui::Application::shared().reset();
    auto& roles = platform::HostRoles::shared();
    roles.setOverride("sharer", "https://share.example.test");
    // This role ends with a slash, yet the expected store link has a single slash before "app", so
    // joining the parts must not double it.
    roles.setOverride("appstore", "https://store.example.test/");
    roles.setOverride("webintent", "https://intent.example.test");
  }
  // Runs the loop before the application is reset, so that reports still waiting are used up in
  // this test and not in the next one.
  ~BrowserOperationTest() override {
    auto& roles = platform::HostRoles::shared();
    for (const char* role : {"sharer", "appstore", "webintent"}) roles.clearOverride(role);
    platform::RunLoop::main().runFor(1);
    platform::ui::Application::shared().reset();
  }

  platform::testing::ScopedVirtualClock clock_{1700000000};
};

// Compares complete addresses. In the tweet a space becomes %20, "%" becomes %25, "&" becomes %26
// and "#" becomes %23, while 好 becomes its three UTF-8 bytes, %E5%A5%BD. An "&" or "#" left as it
// is would cut the text short.
TEST_F(BrowserOperationTest, AddressesAreExactWithTheirTextsEncoded) {
  ZNShareData data = ZNShareData::dataWithBody("Boosted 50% & freed 好 #tidora");
  // Shows up only in the store link of the Facebook share, as "id987654321"; the tweet carries the
  // body alone.
  data.appId = 987654321;
  struct Case {
    std::shared_ptr<ZNShareOperation> operation;
    std::string address;
  };
  const Case cases[] = {
      // The store link stays whole inside "u=": its "&mt=8" is no parameter of the sharer's.
      {ZNShareFacebookOperation::create(),
       "https://share.example.test/sharer/sharer.php?u=https%3A%2F%2Fstore.example.test%2Fapp%"
       "2Fid987654321%3Fls%3D1%26mt%3D8"},
      {ZNShareTwitterOperation::create(),
       "https://intent.example.test/intent/tweet?text=Boosted%2050%25%20%26%20freed%20%E5%A5%BD%"
       "20%23tidora"},
  };
  for (const Case& c : cases) {
    // The list of opened addresses is compared as a whole, so the previous row's address has to go
    // first.
    platform::ui::Application::shared().reset();
    HeardStatuses heard;
    const auto tag = std::make_shared<int>(3);
    // The controller is null because these shares open an address and present no screen of their
    // own.
    c.operation->shareWithData(data, nullptr, heard.callback(), tag);
    EXPECT_EQ(platform::ui::Application::shared().openedURLs(),
              std::vector<std::string>{c.address});
    EXPECT_TRUE(heard.statuses.empty()) << "never inside the share's own call";
    // The address is opened inside the share's call, but the status follows on a later turn of the
    // loop.
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(heard.statuses, std::vector<int>{0}) << c.address;
    EXPECT_EQ(heard.tags, std::vector<std::shared_ptr<void>>{tag});
  }
}

TEST_F(BrowserOperationTest, AnAddressThatDoesNotOpenReportsFailure) {
  auto& application = platform::ui::Application::shared();
  // A device whose browser takes no address.
  application.setInstalledURLSchemes({});
  const std::shared_ptr<ZNShareOperation> operations[] = {ZNShareFacebookOperation::create(),
                                                          ZNShareTwitterOperation::create()};
  // A failure travels the same way as a success: one status, from the loop, with the tag
  // unchanged. Only the 2 in place of 0 differs.
  for (const auto& operation : operations) {
    HeardStatuses heard;
    const auto tag = std::make_shared<int>(4);
    operation->shareWithData(ZNShareData::dataWithBody("x"), nullptr, heard.callback(), tag);
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(heard.statuses, std::vector<int>{2}) << *operation->getOperationName();
    EXPECT_EQ(heard.tags, std::vector<std::shared_ptr<void>>{tag});
  }
  // Confirms that the 2 stands for an address that was really not opened.
  EXPECT_TRUE(application.openedURLs().empty());
}

// Shows that opening and reporting are separate: a lost operation or a missing callback silences
// the report but does not take back the address.
TEST_F(BrowserOperationTest, ALetGoOperationOrNoCallbackReportsNothing) {
  HeardStatuses heard;
  auto operation = ZNShareTwitterOperation::create();
  operation->shareWithData(ZNShareData::dataWithBody("x"), nullptr, heard.callback(), nullptr);
  // Dropped after the address was opened but before the loop turns, so its callback is never
  // called.
  operation.reset();
  // The temporary operation is gone at the end of this statement, and it had no callback to begin
  // with.
  ZNShareFacebookOperation::create()->shareWithData(ZNShareData(), nullptr, nullptr, nullptr);
  platform::RunLoop::main().runFor(0.1);
  EXPECT_TRUE(heard.statuses.empty());
  // Both shares count, because each address was opened before its operation was let go.
  EXPECT_EQ(platform::ui::Application::shared().openedURLs().size(), 2u);
}

}  // namespace
}  // namespace tidora
