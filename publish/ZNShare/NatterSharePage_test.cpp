// The chat-app share list: the list it builds, the cells each row type gets, the rows' actions by
// name, the answer it gives the chat app, the way back to the chat app and the pop to the root
// when the app leaves.
#include "publish/ZNShare/NatterSharePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/KTableViewCell.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "tools/peers/NatterPeer.h"

namespace tidora {
namespace {

using platform::ui::IndexPath;
using platform::ui::TableViewCell;

// The tests register this id and build the expected chat-app URLs from it.
constexpr char kChatListAppId[] = "nt7c41d09e5ab3f286";

// A page that lists rows of its own: it records every action run and makes the "scoreCell" of
// type-4 rows, writing down the argument each was made with.
class RecordingSharePage : public NatterSharePage {
 public:
  // create() would return a plain NatterSharePage without the overrides below. The base
  // constructor still fills the default section, so a section a test appends has index 1.
  static std::shared_ptr<RecordingSharePage> make() {
    return std::shared_ptr<RecordingSharePage>(new RecordingSharePage());
  }
  std::vector<std::string> actions;
  std::vector<std::string> makerArguments;

 protected:
  // Records the name before the lookup, so names the page lacks are recorded too, and then lets
  // the real action run.
  bool performAction(const std::string& action) override {
    actions.push_back(action);
    return NatterSharePage::performAction(action);
  }
  std::shared_ptr<TableViewCell> makeCell(const std::string& maker,
                                          const std::string& argument) override {
    // Other maker names return before anything is recorded, and the null makes the page fall back
    // to its own cell.
    if (maker != "scoreCell") return nullptr;
    makerArguments.push_back(argument);
    // Deliberately a TableViewCell and not a KTableViewCell: a failed cast then tells a made cell
    // from the page's own.
    auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Value1, "score");
    cell->textLabel()->setText("made");
    return cell;
  }
};

// Gives each test a window, a virtual clock, a fixed system version and cleared shared state.
// Members are initialized before the constructor body, so reset() runs with the window already
// made.
class ChatShareListTest : public ::testing::Test {
 protected:
  ChatShareListTest() { reset(); }
  ~ChatShareListTest() override {
    // The window goes first, then the main loop runs so that queued work can finish before reset()
    // wipes the state it might use. navigation_ is released later, with the other members.
    window_.reset();
    platform::RunLoop::main().runFor(5);
    reset();
  }
  // Clears state that outlives a single test, such as the registered app id. Left in place, a
  // registration from one test would spoil another's check that an unregistered app sends nothing.
  // Also called inside a test to start a new round.
  static void reset() {
    NTApi::resetForTesting();
    NTCommunicate::resetForTesting();
    platform::Pasteboard::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  // Shows `page` pushed over a root screen in a navigation controller on the key window.
  void show(const std::shared_ptr<NatterSharePage>& page) {
    // The page goes on top of a root screen so that a pop to the root has something to remove.
    navigation_ = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    navigation_->pushViewController(page, false);
    // Relies on the push having loaded the view, since tableView() is null before that. The layout
    // pass makes the table build its cells now.
    page->tableView()->layoutIfNeeded();
  }

  // Asks the page rather than the table, so the row need not be on screen. Gives null when the
  // cell is not a KTableViewCell. Call show() first, as the table must exist.
  static std::shared_ptr<KTableViewCell> pageCellAt(NatterSharePage& page, int row,
                                                    int section = 0) {
    return std::dynamic_pointer_cast<KTableViewCell>(
        page.cellForRowAtIndexPath(*page.tableView(), IndexPath::forRow(row, section)));
  }

  static std::string localized(const char* key) {
    return platform::Bundle::main().localizedString(key);
  }

  // Members are built from top to bottom and destroyed in reverse, so the sandbox, clock, system
  // version and share host are in place before the window and outlast it.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  const testing::ScopedSystemVersion system_{"7.1.2"};
  const testing::ScopedShareHost host_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  platform::ui::AppDriver driver_;
};

TEST_F(ChatShareListTest, TheListIsOneSectionOfThreeDisclosureRowsWithTheirPictures) {
  auto page = NatterSharePage::create();
  // The page has not been shown yet, so this also proves that the list is ready without a loaded
  // view.
  ASSERT_EQ(page->arrayListUI().size(), 1u);
  // Refers into the page's own list; it stays valid for the later picture check because nothing
  // here changes the list.
  const NatterShareSection& section = page->arrayListUI()[0];
  EXPECT_EQ(section.title, localized("分享给纳特好友"));
  struct Expected {
    const char* title;
    const char* action;
  };
  const Expected rows[] = {{"分享我的充电评分", "intoShareRank"},
                           {"分享限时免费应用", "intoShareApp"},
                           {"分享Ampvale", "intoShareAmpvaleRx"}};
  ASSERT_EQ(section.list.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].action);
    EXPECT_EQ(section.list[i].title, localized(rows[i].title));
    // The comparison above would also pass if both lookups came back empty.
    EXPECT_NE(section.list[i].title, "") << "every title has its text";
    EXPECT_EQ(section.list[i].type, NatterSharePage::kRowTypeDisclosure);
    EXPECT_EQ(section.list[i].action, rows[i].action);
    ASSERT_TRUE(section.list[i].image) << "the row's picture is in the bundle";
    EXPECT_EQ(section.list[i].image->size().width, 30);
  }

  show(page);
  const auto& table = page->tableView();
  EXPECT_EQ(table->style(), platform::ui::TableViewStyle::Grouped);
  // The height comes to 504 for the 568-point screen.
  EXPECT_EQ(table->frame(), platform::ui::Rect::make(0, 0, 320, 568 - 64));
  EXPECT_EQ(table->separatorStyle(), platform::ui::TableViewCellSeparatorStyle::None);
  ASSERT_TRUE(table->backgroundView());
  EXPECT_EQ(table->backgroundView()->backgroundColor(), platform::ui::Color::rgb(48, 50, 58));
  EXPECT_EQ(page->title(), localized("分享给纳特好友"));
  EXPECT_EQ(page->cancelButton()->currentTitle(), localized("取消"));
  // Compares pointers: the bar must hold the very button that the page exposes, or the taps sent
  // to it in the cancel test would prove nothing.
  EXPECT_EQ(page->navigationItem()->rightBarButtonItem()->customView(), page->cancelButton());
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);

  const auto cell = pageCellAt(*page, 2);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), NatterSharePage::kCellIdentifier);
  EXPECT_EQ(cell->textLabel()->text(), localized("分享Ampvale"));
  EXPECT_EQ(cell->textLabel()->font(), platform::ui::Font::fontWithName("Arial", 14));
  EXPECT_EQ(cell->textLabel()->textColor(), platform::ui::Color::white());
  EXPECT_EQ(cell->selectionStyle(), platform::ui::TableViewCellSelectionStyle::None);
  EXPECT_EQ(cell->imageView()->image(), section.list[2].image);
  EXPECT_TRUE(cell->canHightBackground());
  // The cast fails for a text row's label, so it shows which branch of pageCell ran.
  const auto accessory = std::dynamic_pointer_cast<platform::ui::ImageView>(cell->accessoryView());
  ASSERT_TRUE(accessory);
  EXPECT_EQ(accessory->image(), platform::ui::Image::named("accessory.png"));
}

// Each row type gets its look; a type-4 row's maker makes its cell (given ""), and a maker the
// page lacks, or an unknown type, leaves the row to the page's plain cell. A cell reused for a
// row of another type carries no accessory of the type before.
TEST_F(ChatShareListTest, EachRowTypeGetsItsCellAndNoneKeepsAnotherTypesAccessory) {
  auto page = RecordingSharePage::make();
  auto row = [](int type, std::string title) {
    NatterShareRow made;
    made.type = type;
    made.title = std::move(title);
    return made;
  };
  NatterShareRow text = row(NatterSharePage::kRowTypeText, "Rating");
  text.text = "98";
  NatterShareRow made = row(NatterSharePage::kRowTypeMadeCell, "Made");
  made.viewcellcreate = "scoreCell";
  NatterShareRow unknownMaker = row(NatterSharePage::kRowTypeMadeCell, "No maker");
  unknownMaker.viewcellcreate = "noSuchCell";
  // Lands in section 1, after the default section. Its rows are 0 text, 1 made, 2 unknown maker
  // and 3 unknown type. Added before show(), so no reload is needed.
  page->arrayListUI().push_back({"Mine", {text, made, unknownMaker, row(7, "Plain")}});
  show(page);

  const auto textCell = pageCellAt(*page, 0, 1);
  ASSERT_TRUE(textCell);
  const auto label = std::dynamic_pointer_cast<platform::ui::Label>(textCell->accessoryView());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "98");
  EXPECT_EQ(label->frame().size, (platform::ui::Size{120, 40}));
  EXPECT_EQ(label->textAlignment(), platform::ui::TextAlignment::Right);
  EXPECT_FALSE(textCell->canHightBackground());

  // Calls the page directly because pageCellAt would turn this cell into null.
  const auto madeCell = page->cellForRowAtIndexPath(*page->tableView(), IndexPath::forRow(1, 1));
  ASSERT_TRUE(madeCell);
  EXPECT_EQ(madeCell->textLabel()->text(), "made");
  EXPECT_FALSE(std::dynamic_pointer_cast<KTableViewCell>(madeCell));
  // Without this check the loop below would pass on an empty list. The exact count is left open,
  // since the table's layout may ask for the cell as well as the call above.
  ASSERT_FALSE(page->makerArguments.empty());
  for (const auto& argument : page->makerArguments) EXPECT_EQ(argument, "");

  // Row 2 reaches pageCell after makeCell returns null; row 3 goes there directly. Neither type
  // matches an accessory branch, so both must end up bare.
  for (int plainRow : {2, 3}) {
    const auto plain = pageCellAt(*page, plainRow, 1);
    ASSERT_TRUE(plain) << plainRow;
    EXPECT_EQ(plain->accessoryView(), nullptr) << plainRow;
    EXPECT_EQ(plain->textLabel()->text(), plainRow == 2 ? "No maker" : "Plain");
  }

  // The shown rows turn into one plain and one disclosure row: their reused cells follow.
  auto& mine = page->arrayListUI()[1].list;
  // Section 1 shrinks from four rows to two. Row 0 had a label as its accessory and now has type
  // 0, so a label left over from reuse would show up in the null check below.
  mine = {row(0, "Now plain"), row(NatterSharePage::kRowTypeDisclosure, "Now disclosed")};
  // Changing the list does not touch the table by itself; the reload and the layout pass make it
  // fetch cells again.
  page->tableView()->reloadData();
  page->tableView()->layoutIfNeeded();
  // Asked of the table this time, to examine the cells it really shows after reuse rather than
  // freshly requested ones.
  const auto nowPlain = page->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 1));
  const auto nowDisclosed = page->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 1));
  ASSERT_TRUE(nowPlain && nowDisclosed);
  EXPECT_EQ(nowPlain->accessoryView(), nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::ui::ImageView>(nowDisclosed->accessoryView()));
}

// A tap runs the row's action by name and leaves the row deselected; names the page lacks run
// nothing, and only the battery app's row reaches the chat app.
TEST_F(ChatShareListTest, ATapRunsTheRowsActionByNameThenDeselectsIt) {
  platform::NatterPeer peer(driver_, {.answer = 0, .sdkVersion = std::nullopt});
  driver_.launch();
  // Registration has to come before the taps, because an unregistered app sends nothing and the
  // message count below would be 0.
  ASSERT_TRUE(NTApi::registerApp(std::string(kChatListAppId)));
  auto page = RecordingSharePage::make();
  NatterShareRow odd;
  odd.title = "Odd";
  odd.action = "noSuchAction";
  // Becomes row 3 of section 0, behind the three default rows.
  page->arrayListUI()[0].list.push_back(odd);
  show(page);

  for (int row = 0; row < 4; ++row) {
    ASSERT_TRUE(page->tableView()->tapRowAtIndexPath(IndexPath::forRow(row, 0))) << row;
    // Checked right after the tap, for the row with the unknown action too, since deselection does
    // not depend on the action being found.
    EXPECT_EQ(page->tableView()->indexPathForSelectedRow(), std::nullopt) << row;
  }
  // Lets the exchange with the peer run before its messages are counted, so an extra one would be
  // noticed.
  platform::RunLoop::main().runFor(1);
  // The unknown name appears here because the recording override notes it before the lookup fails.
  EXPECT_EQ(page->actions, (std::vector<std::string>{"intoShareRank", "intoShareApp",
                                                     "intoShareAmpvaleRx", "noSuchAction"}));
  EXPECT_EQ(peer.messages().size(), 1u) << "only the battery app's row sends";
}

// The battery app's row answers the chat app's request with the app's link and texts, on each
// road of the exchange; without the chat app, or before registration, nothing is sent.
TEST_F(ChatShareListTest, TheBatteryAppsRowAnswersTheChatAppWithItsStoreLink) {
  for (const char* version : {"7.1.2", "6.1"}) {
    SCOPED_TRACE(version);
    // The previous round leaves a registration behind, and the check for the unregistered case
    // needs a clean start.
    reset();
    // Overrides the fixture's version for this round only; it is undone at the end of the loop
    // body.
    const testing::ScopedSystemVersion system(version);
    platform::NatterPeer peer(driver_, {.answer = 0, .sdkVersion = std::nullopt});
    driver_.launch();
    auto page = NatterSharePage::create();
    // The page is never shown here: the action uses nothing that viewDidLoad creates.
    page->intoShareAmpvaleRx();
    EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty()) << "not registered";

    ASSERT_TRUE(NTApi::registerApp(std::string(kChatListAppId)));
    page->intoShareAmpvaleRx();
    // Delivery needs the main loop, so this waits up to 5 on the virtual clock. The assertion also
    // guards the access to the first message below.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !peer.messages().empty(); }, 5));
    const auto& message = peer.messages()[0];
    EXPECT_EQ(message.url, "natter://app/" + std::string(kChatListAppId) + "/sendresp/?");
    const auto& wire = message.dictionary;
    EXPECT_EQ(wire.at("objectType"), platform::Value("7"));
    // The link must be built from the page's own app id through the share host that the fixture
    // installs.
    EXPECT_EQ(wire.at("mediaUrl"),
              platform::Value(testing::fixtureStorePage(NatterSharePage::kMakerBatteryAppId)));
    EXPECT_EQ(wire.at("title"), platform::Value(localized("natter_setting_title")));
    EXPECT_EQ(wire.at("description"), platform::Value(localized("natter_setting_body")));
    // If the lookup merely handed back its key, the description check above would still pass; this
    // shows that a real text exists.
    EXPECT_NE(localized("natter_setting_body"), "natter_setting_body");
    EXPECT_EQ(peer.answers(), 0);
  }

  reset();
  platform::NatterPeer absent(driver_, {.installed = false, .answer = 0, .sdkVersion = {}});
  driver_.launch();
  // Registration succeeds even with the chat app absent, so a missing registration cannot be what
  // keeps the page silent here.
  ASSERT_TRUE(NTApi::registerApp(std::string(kChatListAppId)));
  NatterSharePage::create()->intoShareAmpvaleRx();
  EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty());
  EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kChatListAppId)) << "nothing stored";
}

TEST_F(ChatShareListTest, CancelGoesBackToTheChatAppAndLeavingTheAppPopsToTheRoot) {
  platform::NatterPeer peer(driver_, {.answer = 0, .sdkVersion = std::nullopt});
  driver_.launch();
  ASSERT_TRUE(NTApi::registerApp(std::string(kChatListAppId)));
  // Declared outside the block so that it can be examined after the last local strong reference is
  // gone.
  std::weak_ptr<NatterSharePage> weak;
  {
    auto page = NatterSharePage::create();
    weak = page;
    show(page);
    page->cancelButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    platform::RunLoop::main().runFor(1);
    // A bare address without the "sendresp" part: cancelling opens the chat app but answers
    // nothing. The exact comparison also rules out a second URL.
    EXPECT_EQ(peer.otherURLs(),
              std::vector<std::string>{"natter://app/" + std::string(kChatListAppId) + "/"});

    driver_.enterBackground();
    // One controller left means that only the root screen from show() remains.
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_NE(navigation_->topViewController(), page);
  }
  // The navigation controller is still alive here, so the page can only be gone because the pop
  // released it. A button or observer handler holding it strongly would make this fail.
  EXPECT_TRUE(weak.expired()) << "the page is let go once popped";
  // The page gone, leaving the app again reaches nobody.
  driver_.enterForeground();
  // No expectation follows: the step passes if the notification does not run into the destroyed
  // page.
  driver_.enterBackground();
}

}  // namespace
}  // namespace tidora
