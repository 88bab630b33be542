// The share object: the checks a pick passes in their order, the result handed back once with the
// caller's tag, which picker each show asks and how, shows that find no picker, the items read
// from the bundle, account binding through the operations, and the two entries of the app's
// screens (the app's identity filled in, the no-network toast, the status bar) driven through
// the real pickers.
#include "publish/ZNShare/ZNShare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "publish/ZNShare/ZNShareItemButton.h"
#include "publish/ZNShare/ZNShareOperationManager.h"
#include "publish/ZNShare/ZNSharePanelSelectUI.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"
#include "publish/ZNShare/ZNShareUIManager.h"

namespace tidora {
namespace {

using platform::NetworkStatus;
using platform::RunLoop;

// A picker that remembers the selection it was asked for and delivers when the test says so.
class RecordingPicker : public ZNShareSelectUI {
 public:
  // One recorded request. `data` is filled by selectEX alone, so tests can tell from it whether
  // the payload was passed along. The tag leads back to the show and keeps it alive until
  // forget().
  struct Selection {
    bool extended = false;
    ZNShareItemList items;
    std::shared_ptr<platform::ui::View> view;
    std::optional<ZNShareData> data;
    ZNShareSelectCallback callback;
    ZNShareSelectTag tag;
  };

  void select(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
              ZNShareSelectCallback callback, ZNShareSelectTag tag) override {
    // The braces fill Selection in the order its members are declared, so reordering the struct
    // means changing both select methods.
    selections.push_back({false, items, view, std::nullopt, std::move(callback), std::move(tag)});
  }
  void selectEX(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
                const ZNShareData& data, ZNShareSelectCallback callback,
                ZNShareSelectTag tag) override {
    selections.push_back({true, items, view, data, std::move(callback), std::move(tag)});
  }

  // Hands `item` (null: a cancel) to the last selection's callback, keeping it: a faulty picker
  // can deliver again.
  void deliver(const std::shared_ptr<ZNShareItem>& item) {
    // A fatal assertion returns from this helper only and the calling test goes on, so a picker
    // that was never asked also shows up there as a result that did not come.
    ASSERT_FALSE(selections.empty());
    if (selections.back().callback) selections.back().callback(item, selections.back().tag);
  }
  // Lets go of what the selections hold, as a picker does once it has delivered.
  void forget() { selections.clear(); }

  // Grows with each request and is emptied only by forget(). Tests read its size to learn how
  // often this picker was asked.
  std::vector<Selection> selections;
};

// An operation that records what it is asked and answers when the test says so.
class RecordingOperation : public ZNShareOperationBase {
 public:
  RecordingOperation(std::string name, bool needsNetwork)
      : name_(std::move(name)), needsNetwork_(needsNetwork) {}

  std::optional<std::string> getOperationName() const override { return name_; }
  // Fixed when the operation is made, so a test chooses whether the network check applies by the
  // operation it picks.
  bool isNeedNetwork() const override { return needsNetwork_; }
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override {
    // The request is stored and not answered, so the share stays pending until the test calls
    // answer().
    ++shares;
    sharedData = data;
    sharedController = controller;
    callback_ = std::move(callback);
    tag_ = std::move(tag);
  }
  bool isAccountBinded() override { return bound; }
  // Requests are logged without touching `bound`. A test that needs a bound account sets that
  // field itself.
  void bindAccount(bool bind) override { binds.push_back(bind); }

  // Answers with `status` and the tag it was given; the callback and tag are kept so that a
  // faulty operation can answer again.
  void answer(int status) {
    // An operation that was never reached holds no callback. Stopping here avoids calling an empty
    // std::function, which would throw.
    ASSERT_TRUE(callback_);
    callback_(status, tag_);
  }
  // Callback and tag both go, so the operation no longer keeps the show alive. A later answer()
  // then fails its assertion until another share arrives.
  void forget() {
    callback_ = nullptr;
    tag_ = nullptr;
  }
  bool holdsTag() const { return tag_ != nullptr; }

  // The fixture's operations serve all rows of a table, so tests that count shares per row set
  // this back to 0 first.
  int shares = 0;
  ZNShareData sharedData;
  std::shared_ptr<platform::ui::ViewController> sharedController;
  bool bound = false;
  std::vector<bool> binds;

 private:
  std::string name_;
  bool needsNetwork_;
  ZNShareOperationCallback callback_;
  std::shared_ptr<void> tag_;
};

// What a show's callback heard.
struct Heard {
  // A list rather than the last result, so that silence reads as size 0 and a second delivery as
  // size 2.
  std::vector<ZNShareResult> results;
  ZNShareCallback callback() {
    // The lambda holds a plain pointer to this object, so a Heard must stay where it is and
    // outlive each show that could still answer.
    return [this](const ZNShareResult& result) { results.push_back(result); };
  }
};

// Drives a share object with recorded pickers and operations in place of real ones. Members are
// set up before the constructor body runs, so the window already exists when the body shows it.
class ZNShareObjectTest : public ::testing::Test {
 protected:
  ZNShareObjectTest() {
    // The reset has to come before the window is shown, because it empties the application's list
    // of windows and would take window_ out again.
    platform::ui::Application::shared().reset();
    window_->makeKeyAndVisible();
    // With a network by default, a test about something else can pick NeedsNet without ending at
    // status 3.
    platform::Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
  }
  ~ZNShareObjectTest() override {
    // The override and the application are shared by the whole process, so both are put back for
    // the next test. This body runs before the members are destroyed.
    platform::Reachability::setOverride(std::nullopt);
    platform::ui::Application::shared().reset();
  }

  // A share object with the recording pickers under 0, 1 and 2, the recording operations
  // "NeedsNet" (needs a network) and "Offline" (does not), and one item of each plus "Nobody",
  // which has no operation.
  std::shared_ptr<ZNShare> makeShare() {
    // Each call gives a new share and a new registry around the same pickers and operations. What
    // those have recorded carries over from row to row unless the test resets it.
    auto share = ZNShare::create();
    auto pickers = std::make_shared<ZNShareUIManager>();
    for (int type = 0; type < 3; ++type) pickers->addSelectUI(pickers_[type], type);
    share->setUIManager(pickers);
    auto operations = std::make_shared<ZNShareOperationManager>();
    operations->addOperation(needsNet_);
    operations->addOperation(offline_);
    share->setOperationManager(operations);
    for (const char* name : {"NeedsNet", "Offline", "Nobody"}) {
      share->addItem(ZNShareItem::itemWithOpName(name, name, nullptr, false, nullptr));
    }
    return share;
  }

  // Hands out the share's own item, so tests can compare results by pointer. An unknown name gives
  // null, which deliver() would pass on as a cancel.
  std::shared_ptr<ZNShareItem> itemNamed(const ZNShare& share, const std::string& name) {
    for (const auto& item : share.allItems()) {
      if (item->opName() == name) return item;
    }
    return nullptr;
  }

  // Uses the fixture's window and controller, so tests can check that these very objects reach the
  // picker and the operation.
  std::shared_ptr<ZNShareShowArgs> args() {
    return ZNShareShowArgs::argsWithSelectView(window_, controller_);
  }

  // Members are destroyed in reverse order, so the sandbox, the clock and the host outlive the
  // window, the pickers and the operations declared after them.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  const testing::ScopedShareHost host_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<platform::ui::ViewController> controller_ =
      std::make_shared<platform::ui::ViewController>();
  // The index is the type makeShare() registers the picker under, so pickers_[2] is the one a show
  // of type 2 asks.
  std::shared_ptr<RecordingPicker> pickers_[3] = {std::make_shared<RecordingPicker>(),
                                                  std::make_shared<RecordingPicker>(),
                                                  std::make_shared<RecordingPicker>()};
  std::shared_ptr<RecordingOperation> needsNet_ =
      std::make_shared<RecordingOperation>("NeedsNet", true);
  std::shared_ptr<RecordingOperation> offline_ =
      std::make_shared<RecordingOperation>("Offline", false);
};

// ---- Dispatch ----

struct DispatchCase {
  const char* what;
  const char* picked;  // nullptr: the picker was cancelled
  bool network;
  // Makes the share depend on a picture: with this set and no bytes given, a pick that passes the
  // earlier checks ends in status 4.
  bool wallpaper;
  // Puts two bytes into imageData, which is enough for the picture check to pass.
  bool pictureBytes;
  int status;  // -1: handed to the operation
};

// The first rows fail several checks at once, so the status tells which check comes first. Offline
// with a wallpaper and no bytes, Nobody still gives 1 and NeedsNet gives 3. Only when the network
// is back does NeedsNet give 4, and the Offline operation goes straight to 4 because the network
// check does not apply to it.
TEST_F(ZNShareObjectTest, APickPassesTheChecksInOrderAndOnlyThenReachesItsOperation) {
  const DispatchCase cases[] = {
      {"cancelled", nullptr, false, true, false, 1},
      {"no operation of that name", "Nobody", false, true, false, 1},
      {"no network comes before a missing picture", "NeedsNet", false, true, false, 3},
      {"a missing picture with a network", "NeedsNet", true, true, false, 4},
      {"an operation that needs no network never hears of it", "Offline", false, true, false, 4},
      {"offline share of a text", "Offline", false, false, false, -1},
      {"a wallpaper with its bytes", "NeedsNet", true, true, true, -1},
      {"a text with a network", "NeedsNet", true, false, false, -1},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Reachability::setOverride(c.network ? NetworkStatus::ReachableViaWiFi
                                                  : NetworkStatus::NotReachable);
    // Both counters start again, because the sum of the two is checked for the rows that must not
    // reach an operation.
    needsNet_->shares = offline_->shares = 0;
    auto share = makeShare();
    ZNShareData data = ZNShareData::dataWithBody("freed 300 MB");
    data.isWallpaper = c.wallpaper;
    if (c.pictureBytes) data.imageData = {0x89, 0x50};
    Heard heard;
    share->showWithData(data, args(), heard.callback(), nullptr, 2);
    // Looked up in this row's share, since each row has new items and the result is compared by
    // pointer below.
    const auto item = c.picked ? itemNamed(*share, c.picked) : nullptr;
    pickers_[2]->deliver(item);

    // A cancel and Nobody also end up with needsNet_ here. That has no effect, as `operation` is
    // read only in the rows with status -1, which pick Offline or NeedsNet.
    auto operation = c.picked && std::string(c.picked) == "Offline" ? offline_ : needsNet_;
    // These outcomes are decided within deliver(): the result has to be there already, without a
    // turn of the run loop.
    if (c.status >= 0) {
      ASSERT_EQ(heard.results.size(), 1u);
      EXPECT_EQ(heard.results[0].statusCode(), c.status);
      // After a cancel both sides are null. In the other rows the result names the item that was
      // picked, even though it was not shared.
      EXPECT_EQ(heard.results[0].shareItem(), item);
      EXPECT_EQ(heard.results[0].shareData().body, "freed 300 MB");
      // The sum covers both operations, so a share that went to the wrong one is noticed too.
      EXPECT_EQ(needsNet_->shares + offline_->shares, 0);
    } else {
      // Handing over is not a result. The caller hears nothing until the operation answers, and
      // then gets the operation's own status.
      EXPECT_TRUE(heard.results.empty());
      ASSERT_EQ(operation->shares, 1);
      EXPECT_EQ(operation->sharedData.body, "freed 300 MB");
      EXPECT_EQ(operation->sharedController, controller_);
      EXPECT_TRUE(share->uiManager()) << "the pickers stay until the operation answers";
      operation->answer(0);
      ASSERT_EQ(heard.results.size(), 1u);
      EXPECT_EQ(heard.results[0].statusCode(), 0);
      EXPECT_TRUE(heard.results[0].succeed());
      EXPECT_EQ(heard.results[0].shareItem(), item);
      // Otherwise the stored callback and tag would keep this row's share alive into the next row.
      operation->forget();
    }
    // Delivering a result drops the registry on both branches, so a share object serves one show
    // only.
    EXPECT_FALSE(share->uiManager());
    pickers_[2]->forget();
  }
}

// Covers the four combinations of a tag or null with an answer from the picker or from the
// operation. Tags are compared as pointers, so an equal int in another object would not pass.
TEST_F(ZNShareObjectTest, TheCallersTagComesBackUnchangedOnEveryPath) {
  for (bool withTag : {false, true}) {
    for (bool viaOperation : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "tag " << withTag << ", operation " << viaOperation);
      auto share = makeShare();
      const std::shared_ptr<void> tag = withTag ? std::make_shared<int>(7) : nullptr;
      Heard heard;
      share->showWithData(ZNShareData::dataWithBody("x"), args(), heard.callback(), tag, 2);
      pickers_[2]->deliver(viaOperation ? itemNamed(*share, "NeedsNet") : nullptr);
      if (viaOperation) {
        // Status 2 is a failure of the operation's own, which keeps it apart from the 1 of a
        // cancel. Neither counts as success.
        needsNet_->answer(2);
        needsNet_->forget();
      }
      ASSERT_EQ(heard.results.size(), 1u);
      EXPECT_EQ(heard.results[0].tag(), tag);
      EXPECT_EQ(heard.results[0].statusCode(), viaOperation ? 2 : 1);
      EXPECT_FALSE(heard.results[0].succeed());
      pickers_[2]->forget();
    }
  }
}

// The picker delivers twice in each row, and in the last one the operation answers twice as well:
// 0 and then 2. Only the first answer may be heard, so that row must end with a single 0.
TEST_F(ZNShareObjectTest, AResultIsDeliveredOnceAndTheShareThenGoes) {
  struct Case {
    const char* what;
    const char* picked;  // nullptr: a cancel
    bool operationAnswersTwice;
  };
  for (const Case& c : {Case{"a picker that delivers a cancel twice", nullptr, false},
                        Case{"a picker that delivers a pick twice", "NeedsNet", false},
                        Case{"an operation that answers twice", "NeedsNet", true}}) {
    SCOPED_TRACE(c.what);
    needsNet_->shares = 0;
    std::weak_ptr<ZNShare> weak;
    Heard heard;
    {
      // The inner block ends the test's own reference, so whatever keeps the share alive
      // afterwards is held by the picker or the operation.
      auto share = makeShare();
      weak = share;
      share->showWithData(ZNShareData::dataWithBody("x"), args(), heard.callback(), nullptr, 2);
      const auto item = c.picked ? itemNamed(*share, c.picked) : nullptr;
      pickers_[2]->deliver(item);
      pickers_[2]->deliver(item);
    }
    if (c.picked) {
      // The second delivery of the same item must not start another share, although the first has
      // not been answered yet.
      EXPECT_EQ(needsNet_->shares, 1) << "a pick is shared once";
      needsNet_->answer(0);
      if (c.operationAnswersTwice) needsNet_->answer(2);
    }
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0].statusCode(), c.picked ? 0 : 1);
    // The picker and the operation keep the show alive; once they let go of it, it is gone.
    EXPECT_FALSE(weak.expired());
    // Both have to let go before the last check. In the rows with a pick, the picker's selection
    // alone would still hold the show after the operation has dropped it.
    pickers_[2]->forget();
    needsNet_->forget();
    EXPECT_TRUE(weak.expired());
  }
}

// ---- Which picker a show asks ----

struct RouteCase {
  const char* what;
  // Wraps one overload per row. All lambdas take the same five arguments and ignore what their
  // overload has no use for, so one loop can drive calls of different shapes.
  std::function<void(ZNShare&, const ZNShareData&, std::shared_ptr<ZNShareShowArgs>,
                     ZNShareCallback, std::shared_ptr<RecordingPicker>)>
      show;
  int picker;  // the registry's picker that is asked; 3: the one passed in
  // True when selectEX is expected, with the payload; false for the plain select without it.
  bool extended;
};

// Two choices are checked for each show: which picker is asked and which of its two methods. Panel
// type 1 leads to the plain selection, while the other panel types tried, 0 and 2, and the shows
// that give none lead to the extended one.
TEST_F(ZNShareObjectTest, EachShowAsksItsPickerForItsSelection) {
  using Args = std::shared_ptr<ZNShareShowArgs>;
  using Picker = std::shared_ptr<RecordingPicker>;
  const RouteCase cases[] = {
      {"with a picker", [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c,
                           Picker p) { s.showWithData(d, a, c, nullptr, p); },
       3, true},
      {"type 0", [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c,
                    Picker) { s.showWithData(d, a, c, nullptr, 0); },
       0, true},
      {"type 2", [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c,
                    Picker) { s.showWithData(d, a, c, nullptr, 2); },
       2, true},
      {"no type: the panel", [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c,
                                Picker) { s.showWithData(d, a, c, nullptr); },
       1, true},
      {"panel type 1: the plain selection",
       [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c, Picker) {
         s.showWithDataPannelType(d, a, c, nullptr, 1);
       },
       1, false},
      {"another panel type: the extended one",
       [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c, Picker) {
         s.showWithDataPannelType(d, a, c, nullptr, 0);
       },
       1, true},
      {"a picker with panel type 1",
       [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c, Picker p) {
         // The last number is a panel type here and not a registry type. The picker passed in is
         // asked, and the 1 merely makes its selection plain.
         s.showWithData(d, a, c, nullptr, p, 1);
       },
       3, false},
      {"a picker with panel type 2",
       [](ZNShare& s, const ZNShareData& d, Args a, ZNShareCallback c, Picker p) {
         s.showWithData(d, a, c, nullptr, p, 2);
       },
       3, true},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Lies outside the registry and is handed to each row, though only the rows marked 3 pass it
    // on to the share.
    auto own = std::make_shared<RecordingPicker>();
    auto share = makeShare();
    Heard heard;
    ZNShareData data = ZNShareData::dataWithBody("text");
    c.show(*share, data, args(), heard.callback(), own);
    // 3 is past the end of pickers_, so it has to be mapped to `own` before the array is indexed.
    const auto& asked = c.picker == 3 ? own : pickers_[c.picker];
    for (int type = 0; type < 3; ++type) {
      // Compared by pointer. In the rows marked 3 none of the registry's pickers is left out, so
      // all three must be empty.
      if (pickers_[type] != asked) {
        EXPECT_TRUE(pickers_[type]->selections.empty()) << type;
      }
    }
    ASSERT_EQ(asked->selections.size(), 1u);
    const auto& selection = asked->selections[0];
    EXPECT_EQ(selection.extended, c.extended);
    // The payload has to be present exactly when the extended method was asked, so this also
    // catches a show that calls the right method of the wrong row.
    EXPECT_EQ(selection.data.has_value(), c.extended);
    if (selection.data) {
      EXPECT_EQ(selection.data->body, "text");
    }
    EXPECT_EQ(selection.items, share->allItems());
    EXPECT_EQ(selection.view, window_);
    // The picker's tag is the show's context.
    auto showTag = std::static_pointer_cast<ZNShareShowTag>(selection.tag);
    // A shared_ptr<void> carries no type that could be checked, so this catches null alone. The
    // cast above relies on the show passing a ZNShareShowTag.
    ASSERT_TRUE(showTag);
    EXPECT_EQ(showTag->owner(), share);
    EXPECT_EQ(showTag->data().body, "text");
    EXPECT_EQ(showTag->args()->showController(), controller_);
    // The cancel proves that the chosen picker's callback leads back to the caller, and it ends
    // the show before the next row.
    asked->deliver(nullptr);
    ASSERT_EQ(heard.results.size(), 1u);
    // A selection left behind would break the size and emptiness checks of the next row and keep
    // this row's share alive.
    for (auto& picker : pickers_) picker->forget();
    own->forget();
  }
}

// A show can fail to find its picker in two ways: the registry has no entry for the type, as with
// 3 and -1, or the share has given up its registry after an earlier result.
TEST_F(ZNShareObjectTest, AShowThatFindsNoPickerShowsNothingAndNeverAnswers) {
  struct Case {
    const char* what;
    int type;
    bool used;
  };
  for (const Case& c : {Case{"type 3", 3, false}, Case{"type -1", -1, false},
                        Case{"a used share object", 2, true}}) {
    SCOPED_TRACE(c.what);
    auto share = makeShare();
    Heard first;
    if (c.used) {
      share->showWithData(ZNShareData::dataWithBody("x"), args(), first.callback(), nullptr, 2);
      // This cancel uses the share up: its result drops the registry, so type 2 finds nothing
      // afterwards.
      pickers_[2]->deliver(nullptr);
      // Removes the first show's selection, so the emptiness check at the end sees only what the
      // later shows did. It also releases the hold on the share.
      pickers_[2]->forget();
      ASSERT_EQ(first.results.size(), 1u);
    }
    std::weak_ptr<ZNShare> weak = share;
    Heard heard;
    share->showWithData(ZNShareData::dataWithBody("x"), args(), heard.callback(), nullptr, c.type);
    if (c.used) {
      // Without a type the show would ask the panel, so this tries a second route to the registry
      // that is gone.
      share->showWithData(ZNShareData::dataWithBody("x"), args(), heard.callback(), nullptr);
    }
    share.reset();
    // Gives a late answer time to arrive. Without it, the empty list below would only prove that
    // nothing came at once.
    RunLoop::main().runFor(5);
    EXPECT_TRUE(heard.results.empty());
    for (auto& picker : pickers_) EXPECT_TRUE(picker->selections.empty());
    // Nothing holds on to a show that never began.
    EXPECT_TRUE(weak.expired());
  }
}

// A show with no view to lay the picker over would never be seen nor answer: it fails at once,
// through the caller's callback with its tag, and lets go of the share.
TEST_F(ZNShareObjectTest, AShowWithoutASelectViewFailsAtOnce) {
  struct Case {
    const char* what;
    std::shared_ptr<ZNShareShowArgs> args;
    // Selects the entry with panel type 1 instead of the typed show, so that the plain selection
    // is covered as well.
    bool panel;
  };
  const Case cases[] = {
      {"no args", nullptr, false},
      {"args without a view", ZNShareShowArgs::argsWithSelectView(nullptr, controller_), false},
      {"the plain panel without a view", ZNShareShowArgs::argsWithSelectView(nullptr, controller_),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto share = makeShare();
    std::weak_ptr<ZNShare> weak = share;
    const auto tag = std::make_shared<int>(3);
    Heard heard;
    if (c.panel) {
      share->showWithDataPannelType(ZNShareData::dataWithBody("x"), c.args, heard.callback(), tag,
                                    1);
    } else {
      share->showWithData(ZNShareData::dataWithBody("x"), c.args, heard.callback(), tag, 2);
    }
    // Read straight after the call: the failure is delivered before the show returns, not on a
    // later turn of the loop.
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0].statusCode(), ZNShareResult::kFailed);
    EXPECT_EQ(heard.results[0].shareItem(), nullptr);
    EXPECT_EQ(heard.results[0].tag(), tag);
    // The check for a view comes before the picker is asked, so no selection may exist that could
    // hold the share or answer a second time.
    for (auto& picker : pickers_) EXPECT_TRUE(picker->selections.empty());
    share.reset();
    EXPECT_TRUE(weak.expired());
  }
}

// The null item must not enter the list, since the loop further down reads each item's name.
// Removing a name takes all its entries and an unknown name changes nothing: A, B, A, C without A
// and Z leaves B, C.
TEST_F(ZNShareObjectTest, ItemsAreAddedAndRemovedByName) {
  auto share = ZNShare::create();
  EXPECT_TRUE(share->allItems().empty());
  share->addItem(nullptr);
  for (const char* name : {"A", "B", "A", "C"}) {
    share->addItem(ZNShareItem::itemWithOpName(name, name, nullptr, false, nullptr));
  }
  share->removeItemByName("A");
  share->removeItemByName("Z");
  std::vector<std::string> left;
  for (const auto& item : share->allItems()) left.push_back(item->opName());
  EXPECT_EQ(left, (std::vector<std::string>{"B", "C"}));
}

// Nobody has an item but no operation. Asking about it gives false, and binding it is passed to
// neither of the two operations.
TEST_F(ZNShareObjectTest, AccountsAreAskedAndBoundThroughTheOperationOfTheName) {
  auto share = makeShare();
  EXPECT_FALSE(share->isAccountBinded("NeedsNet"));
  needsNet_->bound = true;
  EXPECT_TRUE(share->isAccountBinded("NeedsNet"));
  EXPECT_FALSE(share->isAccountBinded("Offline"));
  EXPECT_FALSE(share->isAccountBinded("Nobody"));
  EXPECT_FALSE(share->isAccountBinded(""));
  share->bindAccount("NeedsNet", false);
  share->bindAccount("Offline", true);
  share->bindAccount("Nobody", true);
  share->bindAccount("", true);
  // One entry each, with the value that was given: calls for other names must not have ended up
  // here.
  EXPECT_EQ(needsNet_->binds, std::vector<bool>{false});
  EXPECT_EQ(offline_->binds, std::vector<bool>{true});
}

// ---- The items of the bundle ----

class ZNShareItemsTextTest : public ::testing::Test {
 protected:
  ~ZNShareItemsTextTest() override {
    // The destructor body runs before bundle_ is destroyed, so the main path stops pointing at the
    // temporary directory while its owner still exists.
    platform::Bundle::setMainPath({});
    platform::Bundle::setLanguage("");
  }

  // A bundle whose English table holds `line` and nothing else.
  void useStrings(const std::string& line) {
    // create_directories accepts a directory that already exists, so this helper can be called
    // again for each row of a table.
    std::filesystem::create_directories(bundle_.path() / "en.lproj");
    // Opening the file cuts off the previous row's line. The stream is a temporary that closes at
    // the end of the statement, so the text is written out before the bundle is pointed at it.
    std::ofstream(bundle_.path() / "en.lproj" / "Localizable.strings") << line << "\n";
    platform::Bundle::setMainPath(bundle_.path());
    platform::Bundle::setLanguage("en");
  }

  static std::vector<std::string> names(const ZNShare& share) {
    std::vector<std::string> out;
    // Joins name and title so that one comparison covers both. An entry without a title of its own
    // shows its name twice, as in Facebook/Facebook.
    for (const auto& item : share.allItems()) out.push_back(item->opName() + "/" + item->title());
    return out;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir bundle_;
};

TEST_F(ZNShareItemsTextTest, TheListIsReadEntryByEntryAndWhatNamesNoItemIsSkipped) {
  struct Case {
    const char* what;
    const char* strings;
    std::vector<std::string> items;
  };
  // Semicolons part the entries and commas the pairs inside one. In the long row `title=Lost`
  // gives no name and `=x, image=y` has a value without a key, so both are dropped, while the
  // spaces around ` name = Facebook ` are trimmed away.
  const Case cases[] = {
      {"no such text", "\"other\" = \"name=Twitter\";", {}},
      {"an empty text", "\"share_items\" = \"\";", {}},
      {"only separators", "\"share_items\" = \";;; ;\";", {}},
      {"no pairs", "\"share_items\" = \"Twitter; Facebook\";", {}},
      {"entries without a name among good ones",
       "\"share_items\" = \"title=Lost; name=Twitter, title=Post;; =x, image=y ;name = Facebook \";",
       {"Twitter/Post", "Facebook/Facebook"}},
      {"the bundle's order is kept",
       "\"share_items\" = \"name=B;name=A;name=C\";",
       {"B/B", "A/A", "C/C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useStrings(c.strings);
    // The list is read while createDefault() runs, so the strings have to be written first.
    EXPECT_EQ(names(*ZNShare::createDefault()), c.items);
  }
}

// Every language's list names operations the share object has: none of its items is a dead
// button that answers 1.
TEST_F(ZNShareItemsTextTest, EachLanguageOffersOperationsTheShareObjectHas) {
  for (const std::string& language : platform::Bundle::supportedLanguages()) {
    SCOPED_TRACE(language);
    platform::Bundle::setLanguage(language);
    auto share = ZNShare::createDefault();
    // An empty list would otherwise pass unnoticed, because the loop below would have nothing to
    // check.
    EXPECT_FALSE(share->allItems().empty());
    for (const auto& item : share->allItems()) {
      EXPECT_TRUE(share->operationManager()->getOperationByName(item->opName())) << item->opName();
    }
  }
}

// ---- The entries, through the real pickers ----

class ZNShareEntryTest : public ZNShareObjectTest {
 protected:
  ZNShareEntryTest() {
    // The base constructor has already reset the application, so the style is set afterwards to
    // give the status bar tests a known start.
    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::Default);
    kAppToastView::setShownObserver([this](const std::string& text) { toasts.push_back(text); });
  }
  ~ZNShareEntryTest() override {
    // The toast's run ends before the next test.
    RunLoop::main().runUntil([] { return kAppToastView::sharedeInstance().isIdle(); }, 30);
    // The observer writes into `toasts` through this fixture, so it has to be removed before the
    // members are destroyed.
    kAppToastView::setShownObserver({});
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  // Starts from the saved profile each time and changes only the version, so repeated calls do not
  // build on one another.
  void useSystemVersion(const std::string& version) {
    platform::DeviceProfile profile = savedProfile_;
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }

  // The pop-up's item button of the operation `name`, once the pop-up has slid in.
  static std::shared_ptr<ZNShareItemButton> popUpButtonOf(const std::string& name) {
    auto panel = ZNSharePopSelectUI::classPanelView();
    if (!panel) return nullptr;
    std::shared_ptr<ZNShareItemButton> found;
    // Has to be a std::function because it calls itself. It goes through the whole tree, parents
    // before their children, and `!found` keeps the first match.
    std::function<void(const platform::ui::View&)> walk = [&](const platform::ui::View& view) {
      for (const auto& child : view.subviews()) {
        auto button = std::dynamic_pointer_cast<ZNShareItemButton>(child);
        if (!found && button && button->item() && button->item()->opName() == name) found = button;
        walk(*child);
      }
    };
    walk(*panel);
    return found;
  }

  // Takes an enabled cancel button as the sign that the pop-up is ready for a tap. A null button
  // means that no pop-up is there, so this can be polled from the start.
  static bool popUpShown() {
    auto cancel = ZNSharePopSelectUI::classCancelButton();
    return cancel && cancel->isUserInteractionEnabled();
  }

  // Read while the fixture is being built, before a test changes the version, so the destructor
  // can restore it.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  std::vector<std::string> toasts;
};

// Name and id are looked at separately: Other 2.0 with id 0 keeps its name and gets just the id
// from the host, while Other 2.0 with 42 goes through unchanged.
TEST_F(ZNShareEntryTest, TheScreenEntryFillsOnlyWhatThePayloadLacks) {
  struct Case {
    const char* what;
    std::string appName;
    uint64_t appId;
    std::string wantName;
    uint64_t wantId;
  };
  // The fixture's host has a version and an id of its own: the filled values come through it.
  const Case cases[] = {
      {"both missing", "", 0, std::string("Tidora") + testing::kFixtureAppVersion,
       testing::kFixtureAppId},
      {"both given", "Other 2.0", 42, "Other 2.0", 42},
      {"a name without an id", "Other 2.0", 0, "Other 2.0", testing::kFixtureAppId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZNShareData data = ZNShareData::dataWithBody("freed");
    data.appName = c.appName;
    data.appId = c.appId;
    Heard heard;
    // A static entry that makes its own share, so the test can follow the show only through the
    // callback and the pop-up's class accessors.
    ZNShare::exshowWithData(data, args(), heard.callback(), nullptr, 2);
    ASSERT_TRUE(RunLoop::main().runUntil(popUpShown, 5));
    // A cancel is enough to get the payload back, and the result then shows what the entry had
    // filled in.
    ZNSharePopSelectUI::classCancelButton()->sendActionsForControlEvents(
        platform::ui::kControlEventTouchUpInside);
    ASSERT_EQ(heard.results.size(), 1u);
    EXPECT_EQ(heard.results[0].statusCode(), 1);
    EXPECT_EQ(heard.results[0].shareData().appName, c.wantName);
    EXPECT_EQ(heard.results[0].shareData().appId, c.wantId);
    EXPECT_EQ(heard.results[0].shareData().body, "freed");
    // The pop-up slides away and goes with its share.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return !ZNSharePopSelectUI::classPanelView(); }, 5));
  }
  // A cancel is no reason for a toast, so none of the rows may have shown one.
  EXPECT_TRUE(toasts.empty());
}

TEST_F(ZNShareEntryTest, NoNetworkShowsTheToastThenTheCallerHearsItWithItsTag) {
  platform::Reachability::setOverride(NetworkStatus::NotReachable);
  // The bundle's first item whose operation needs a network.
  auto probe = ZNShare::createDefault();
  // Searched for rather than written down, because the items come from the bundle's text and can
  // differ with it.
  std::string name;
  for (const auto& item : probe->allItems()) {
    auto operation = probe->operationManager()->getOperationByName(item->opName());
    if (operation && operation->isNeedNetwork()) {
      name = item->opName();
      break;
    }
  }
  // Stops here if no item needs a network, since there would be no button to press below.
  ASSERT_FALSE(name.empty());
  probe.reset();

  const auto tag = std::make_shared<std::string>("screen");
  Heard heard;
  ZNShare::exshowWithData(ZNShareData::dataWithBody("freed"), args(), heard.callback(), tag, 2);
  ASSERT_TRUE(RunLoop::main().runUntil(popUpShown, 5));
  auto button = popUpButtonOf(name);
  ASSERT_TRUE(button);
  button->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  // The tap itself delivers the result: no turn of the run loop lies between it and this check.
  ASSERT_EQ(heard.results.size(), 1u);
  EXPECT_EQ(heard.results[0].statusCode(), 3);
  EXPECT_EQ(heard.results[0].shareItem()->opName(), name);
  EXPECT_EQ(heard.results[0].tag(), tag);
  // The observer may hear of the toast later than the caller hears the result, so the loop runs
  // until the text is there.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !toasts.empty(); }, 5));
  EXPECT_EQ(toasts, std::vector<std::string>{platform::Bundle::main().localizedString(
                        ZNShare::kNoNetworkTextKey)});
  // The comparison above would also hold if both lookups gave back the bare key, so that case is
  // ruled out here.
  EXPECT_NE(toasts[0], ZNShare::kNoNetworkTextKey) << "the bundle has the text";
  ASSERT_TRUE(RunLoop::main().runUntil([] { return !ZNSharePopSelectUI::classPanelView(); }, 5));
}

// Versions 7.1.2 and 7.0 turn the bar light once a result is in, with or without a callback from
// the caller. 8.1 and 6.1 leave it as it was.
TEST_F(ZNShareEntryTest, TheScreenEntryLightensTheStatusBarAfterEachResultOnTheIos7Look) {
  struct Case {
    const char* version;
    bool callback;
    platform::ui::StatusBarStyle want;
  };
  using Style = platform::ui::StatusBarStyle;
  for (const Case& c : {Case{"7.1.2", true, Style::LightContent},
                        Case{"7.0", false, Style::LightContent},
                        Case{"8.1", true, Style::Default}, Case{"6.1", false, Style::Default}}) {
    SCOPED_TRACE(c.version);
    useSystemVersion(c.version);
    auto& application = platform::ui::Application::shared();
    // Set again for each row, since a row on version 7 leaves the bar light and the next would
    // start from that.
    application.setStatusBarStyle(Style::Default);
    Heard heard;
    // Begins with the value that fails the later check, so Default can only come from a callback
    // that ran and read the bar.
    Style styleHeard = Style::LightContent;
    // Stays empty in the rows without a callback. The entry has to cope with that and still change
    // the bar.
    ZNShareCallback callback;
    if (c.callback) {
      callback = [&](const ZNShareResult& result) {
        styleHeard = application.statusBarStyle();
        heard.results.push_back(result);
      };
    }
    ZNShare::exshowWithData(ZNShareData::dataWithBody("x"), args(), callback, nullptr, 2);
    ASSERT_TRUE(RunLoop::main().runUntil(popUpShown, 5));
    // Opening the pop-up must not change the bar: it happens on the result alone.
    EXPECT_EQ(application.statusBarStyle(), Style::Default);
    ZNSharePopSelectUI::classCancelButton()->sendActionsForControlEvents(
        platform::ui::kControlEventTouchUpInside);
    EXPECT_EQ(application.statusBarStyle(), c.want);
    if (c.callback) {
      EXPECT_EQ(heard.results.size(), 1u);
      EXPECT_EQ(styleHeard, Style::Default) << "the bar changes after the caller has heard";
    }
    // The next row waits for popUpShown, which this row's pop-up could still satisfy if it were
    // not gone.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return !ZNSharePopSelectUI::classPanelView(); }, 5));
  }
}

// On version 7.1.2 the other entry would lighten the bar, so finding it still Default at the end
// shows that this entry leaves it alone.
TEST_F(ZNShareEntryTest, TheControllerEntryShowsThePanelOverTheWindowAndLeavesTheBar) {
  useSystemVersion("7.1.2");
  auto& application = platform::ui::Application::shared();
  const auto tag = std::make_shared<int>(3);
  Heard heard;
  // exShowWithData takes a controller and shows the panel, while exshowWithData takes show args
  // and a type. The names differ only in the case of one letter, so check which one a call means.
  ZNShare::exShowWithData(ZNShareData::dataWithBody("freed"), controller_, heard.callback(), tag);
  auto cancel = ZNSharePanelSelectUI::classIconCancelButton();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->window(), window_);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancel->isUserInteractionEnabled(); }, 5));
  cancel->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  ASSERT_EQ(heard.results.size(), 1u);
  EXPECT_EQ(heard.results[0].statusCode(), 1);
  EXPECT_EQ(heard.results[0].tag(), tag);
  EXPECT_EQ(heard.results[0].shareData().appName,
            std::string("Ampvale") + testing::kFixtureAppVersion);
  EXPECT_EQ(application.statusBarStyle(), platform::ui::StatusBarStyle::Default);
  // Lets the panel finish hiding before the fixture is taken down, with one second to spare.
  RunLoop::main().runFor(ZNSharePanelSelectUI::kHideSeconds + 1);
}

// The panel opens over the window the app names through its host rather than the key window.
TEST_F(ZNShareEntryTest, TheControllerEntryShowsThePanelOverTheWindowTheHostNames) {
  // As large as the fixture's window and never made key, so only the host's answer can lead the
  // panel to it.
  const auto appWindow =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  // A copy of the fixture's host with one function replaced, so the rest of its answers stay the
  // same as in the other tests.
  ZNShareHost host = testing::fixtureShareHost();
  host.window = [appWindow]() -> std::shared_ptr<platform::ui::View> { return appWindow; };
  // Being a local, this is destroyed before the fixture's host_, so the two scoped hosts end in
  // the reverse order of their setup.
  const testing::ScopedShareHost named(std::move(host));
  Heard heard;
  ZNShare::exShowWithData(ZNShareData::dataWithBody("freed"), controller_, heard.callback(),
                          nullptr);
  auto cancel = ZNSharePanelSelectUI::classIconCancelButton();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->window(), appWindow);
  // window_ is still the key window at this point, so the host's window has to win over it.
  EXPECT_NE(cancel->window(), window_);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancel->isUserInteractionEnabled(); }, 5));
  cancel->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(heard.results.size(), 1u);
  RunLoop::main().runFor(ZNSharePanelSelectUI::kHideSeconds + 1);
}

// Where the app names no window of its own the controller entry lays its panel over the key
// window, else over the application's first window; with no window at all the caller hears a
// failure at once, with its tag.
TEST_F(ZNShareEntryTest, TheControllerEntryFallsBackToTheFirstWindowAndFailsWithoutAny) {
  ZNShareHost host = testing::fixtureShareHost();
  // The function is there but answers null, which sends the entry on to its fallbacks.
  host.window = []() -> std::shared_ptr<platform::ui::View> { return nullptr; };
  const testing::ScopedShareHost named(std::move(host));
  auto& application = platform::ui::Application::shared();

  // Takes away the key window and leaves window_ in the application's list, where the second
  // fallback has to find it.
  application.setKeyWindow(nullptr);
  Heard shown;
  ZNShare::exShowWithData(ZNShareData::dataWithBody("freed"), controller_, shown.callback(),
                          nullptr);
  auto cancel = ZNSharePanelSelectUI::classIconCancelButton();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->window(), window_);
  EXPECT_TRUE(shown.results.empty());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancel->isUserInteractionEnabled(); }, 5));
  cancel->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(shown.results.size(), 1u);
  // The first panel has to be gone before the second show, or its leftovers would mix with the
  // failure checked next.
  RunLoop::main().runFor(ZNSharePanelSelectUI::kHideSeconds + 1);

  // The fixture still owns window_, but the application no longer lists it, so neither fallback
  // has a window to offer.
  application.reset();
  ASSERT_TRUE(application.windows().empty());
  const auto tag = std::make_shared<int>(9);
  Heard failed;
  ZNShare::exShowWithData(ZNShareData::dataWithBody("freed"), controller_, failed.callback(), tag);
  // No turn of the run loop comes before this, so the failure must arrive during the call itself.
  ASSERT_EQ(failed.results.size(), 1u);
  EXPECT_EQ(failed.results[0].statusCode(), ZNShareResult::kFailed);
  EXPECT_EQ(failed.results[0].tag(), tag);
}

}  // namespace
}  // namespace tidora
