/*
 * Drives the list through whole runs and looks at it just before and after the moments when
 * something is due. runTo moves the time to a given second counted from the test's start, and what
 * a row shows is read from the table's own cell. The first fixture works with a screen profile and
 * a sound log that outlive a test, so it puts both in a known state. The second gives single cells
 * good and broken icons from a local server and a temporary directory.
 */
#include "src/clean/MemoryClearTableView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/WebImageManager.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/ClearAppCell.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::DeviceProfile;
using platform::Value;
using platform::ui::IndexPath;
using platform::ui::Rect;
using testing::isImage;

std::vector<MBAppInfo> apps(int count) {
  std::vector<MBAppInfo> list;
  for (int i = 0; i < count; ++i) {
    list.emplace_back(Value::Dictionary{{"df", "App " + std::to_string(i)}}, MBAppInfo::kIconFile);
  }
  return list;
}

class MemoryClearTableViewTest : public testing::MainWidgetTest {
 protected:
  // The sound log is shared by the whole process, so sounds of an earlier test would be counted by
  // endSounds.
  void SetUp() override {
    MainWidgetTest::SetUp();
    platform::ui::SoundSink::shared().reset();
  }
  // The profile and the cached screen outlive the test. The cache is dropped after the profile is
  // restored, so that the next lookup reads the restored one.
  void TearDown() override {
    MainWidgetTest::TearDown();
    DeviceProfile::setCurrent(saved_);
    common::resetScreenCacheForTesting();
  }

  // A list on a screen `height` points high (568: the 4-inch screen) holding `rows` apps.
  std::shared_ptr<MemoryClearTableView> list(double height, int rows) {
    // The profile and the cache reset come before create, which picks the height once. The frame's
    // height of 10 matches neither screen, so a list that used it would fail the height test.
    DeviceProfile profile = saved_;
    profile.screenHeight = height;
    DeviceProfile::setCurrent(profile);
    common::resetScreenCacheForTesting();
    auto view = MemoryClearTableView::create(Rect::make(0, 252, 320, 10));
    view->setProgressAppInfoArray(apps(rows));
    view->reloadData();
    return view;
  }

  static std::shared_ptr<ClearAppCell> cell(MemoryClearTableView& view, int row) {
    return std::dynamic_pointer_cast<ClearAppCell>(
        view.myTableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  // False for a row out of view, so an expected true also says that the row has a cell.
  static bool rowShows(MemoryClearTableView& view, int row, const char* image) {
    auto shown = cell(view, row);
    return shown && isImage(shown->imageTick()->image(), image);
  }
  static double offset(MemoryClearTableView& view) { return view.myTableView()->contentOffset().y; }
  static int endSounds() {
    int count = 0;
    for (const auto& event : platform::ui::SoundSink::shared().log()) {
      if (std::filesystem::path(event.file).filename() == "memoryFinished.wav") ++count;
    }
    return count;
  }

  const DeviceProfile saved_ = DeviceProfile::current();
};

TEST_F(MemoryClearTableViewTest, HeightFollowsTheScreen) {
  EXPECT_EQ(list(568, 0)->frame(), Rect::make(0, 252, 320, 206));
  EXPECT_EQ(list(480, 0)->frame(), Rect::make(0, 252, 320, 140));
  EXPECT_EQ(list(480, 0)->myTableView()->frame(), Rect::make(0, 0, 320, 140));
}

// Six rows take 240 points in a list of 206 and the last begins at 200, so even before the scroll
// each row has a cell that can be marked.
TEST_F(MemoryClearTableViewTest, SixRowsAreMarkedOneASecondAndTheRunEndsAtSixSeconds) {
  auto view = list(568, 6);
  view->scrollToBottomWithTimeInterval(6);
  EXPECT_FALSE(view->myTableView()->isUserInteractionEnabled());
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    // Row 0 is due at delay 0, so there is no moment before it to look at.
    if (row > 0) {
      runTo(row - 0.01);
      EXPECT_TRUE(rowShows(*view, row, ClearAppCell::kWaitingImage));
    }
    runTo(row + 0.001);
    EXPECT_TRUE(rowShows(*view, row, ClearAppCell::kScannedImage));
  }
  runTo(5.99);
  EXPECT_EQ(view->status(), MemoryClearTableView::kStatusNone);
  EXPECT_FALSE(view->isCleanFinished());
  runTo(6.001);
  EXPECT_EQ(view->status(), MemoryClearTableView::kStatusScanned);
  EXPECT_TRUE(view->isCleanFinished());
  EXPECT_TRUE(view->myTableView()->isUserInteractionEnabled());
  EXPECT_EQ(endSounds(), 0);
}

TEST_F(MemoryClearTableViewTest, TheListScrollsInStepsFromTOverNToTheBottom) {
  // Six rows of 40 in a list of 140: 100 points to scroll, from 1 s to 4 s.
  auto view = list(480, 6);
  view->scrollToBottomWithTimeInterval(6);
  // At 2.5 s half of the 3 s are over: 50 points. At 3.9 s it is 2.9 / 3 of 100, 96.67, cut to 96.
  const struct {
    double at;
    double low, high;
  } cases[] = {{0.99, 0, 0},      {1.001, 0, 0},    {2.5, 49, 51},  {3.9, 96, 97},
               {4.001, 100, 100}, {5.99, 100, 100}, {6.5, 100, 100}};
  double last = 0;
  for (const auto& c : cases) {
    runTo(c.at);
    SCOPED_TRACE(c.at);
    EXPECT_GE(offset(*view), c.low);
    EXPECT_LE(offset(*view), c.high);
    EXPECT_EQ(offset(*view), static_cast<int>(offset(*view))) << "offsets are whole points";
    EXPECT_GE(offset(*view), last);
    last = offset(*view);
  }
}

TEST_F(MemoryClearTableViewTest, CancellingDropsEveryPendingStepAtOnce) {
  auto view = list(480, 6);
  view->scrollToBottomWithTimeInterval(6);
  runTo(2);
  // One second of three into the scroll, about 33 points. The call that sets the end offset is in
  // the same group as the steps; left pending, it would show as 100 at 7 s.
  const double stopped = offset(*view);
  view->cancelAnimationing();
  runTo(7);
  EXPECT_EQ(offset(*view), stopped);
  // The marks and the end of the run are not part of the scroll.
  EXPECT_EQ(view->status(), MemoryClearTableView::kStatusScanned);
}

TEST_F(MemoryClearTableViewTest, AnEmptyListMarksAndScrollsNothingAndStillEndsAfterT) {
  for (const bool scan : {true, false}) {
    SCOPED_TRACE(scan);
    auto view = list(480, 0);
    // Both rounds use one clock, so the second starts about 6 s in and its times are counted from
    // here.
    const double start = elapsed();
    if (scan) {
      view->scrollToBottomWithTimeInterval(6);
    } else {
      view->tickAndScrollTableViewWithTimeInterval(6);
    }
    runTo(start + 5.99);
    EXPECT_FALSE(view->isCleanFinished());
    EXPECT_EQ(offset(*view), 0);
    runTo(start + 6.01);
    EXPECT_TRUE(view->isCleanFinished());
    EXPECT_EQ(view->status(),
              scan ? MemoryClearTableView::kStatusScanned : MemoryClearTableView::kStatusCleared);
    EXPECT_EQ(offset(*view), 0);
  }
  EXPECT_EQ(endSounds(), 1);
}

TEST_F(MemoryClearTableViewTest, AClearRunMarksRowsAsCleanedAndEndsWithTheSound) {
  auto view = list(568, 4);
  view->scrollToBottomWithTimeInterval(6);
  runTo(6.5);
  // The reload builds the cells anew, so this shows the look of the status and not the marks left
  // by the run.
  view->reloadData();
  EXPECT_TRUE(rowShows(*view, 3, ClearAppCell::kScannedImage)) << "scanned rows redraw scanned";

  view->tickAndScrollTableViewWithTimeInterval(2);  // rows at 6.5, 7, 7.5, 8
  runTo(7.2);
  EXPECT_TRUE(rowShows(*view, 1, ClearAppCell::kClearedImage));
  EXPECT_TRUE(rowShows(*view, 2, ClearAppCell::kScannedImage));
  view->reloadData();
  EXPECT_TRUE(rowShows(*view, 3, ClearAppCell::kScannedImage))
      << "the clear does not reset the status: redrawn rows stay scanned until marked";
  EXPECT_EQ(endSounds(), 0);
  runTo(8.6);
  EXPECT_EQ(view->status(), MemoryClearTableView::kStatusCleared);
  EXPECT_EQ(endSounds(), 1);
  view->reloadData();
  EXPECT_TRUE(rowShows(*view, 0, ClearAppCell::kWaitingImage));

  view->resetTableView();
  EXPECT_EQ(view->status(), MemoryClearTableView::kStatusNone);
  EXPECT_FALSE(view->isCleanFinished());
  EXPECT_EQ(offset(*view), 0);
  view->scrollToBottomWithTimeInterval(6);
  EXPECT_TRUE(rowShows(*view, 0, ClearAppCell::kWaitingImage)) << "a new scan reloads first";
  // The first mark has a delay of 0 but still runs from the loop, so it shows only now; row 1 is
  // due 6 / 4 = 1.5 s after the start.
  runTo(elapsed() + 0.001);
  EXPECT_TRUE(rowShows(*view, 0, ClearAppCell::kScannedImage));
  EXPECT_TRUE(rowShows(*view, 1, ClearAppCell::kWaitingImage));
}

TEST_F(MemoryClearTableViewTest, ARowOutOfViewAtItsTimeKeepsTheLookOfTheCurrentStatus) {
  // A list of 140 shows rows 0 to 3 at the top; the ten rows take 400 points, so 260 is the
  // bottom.
  auto view = list(480, 10);
  view->scrollToBottomWithTimeInterval(10);
  view->cancelAnimationing();  // the list stays at the top: rows 4 to 9 are never in view
  runTo(9.5);
  view->setIntegerNumberObject(260);
  // Row 9 was due at 9 s, while out of view, and the run has not ended yet.
  EXPECT_TRUE(rowShows(*view, 9, ClearAppCell::kWaitingImage));
  runTo(10.1);
  // A cell that stays in view keeps its old look. Going to the top and back makes the table build
  // row 8 again, now with the status scanned.
  view->setIntegerNumberObject(0);
  view->setIntegerNumberObject(260);
  EXPECT_TRUE(rowShows(*view, 8, ClearAppCell::kScannedImage)) << "drawn after the run ended";
}

TEST_F(MemoryClearTableViewTest, AListItsScreenLetsGoStopsItsRuns) {
  auto view = list(480, 6);
  // Counted after the list is made, so that only what the run adds has to disappear with it.
  const size_t pendingBefore = platform::RunLoop::main().pendingCount();
  view->scrollToBottomWithTimeInterval(6);
  std::weak_ptr<MemoryClearTableView> weak = view;
  view.reset();
  EXPECT_TRUE(weak.expired()) << "pending marks and steps must not keep the list alive";
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), pendingBefore) << "and they go with it";
  runTo(7);
}

TEST_F(MemoryClearTableViewTest, AScrollWithoutFiniteTimesDoesNothing) {
  auto view = list(480, 6);
  // 30 is neither end of the 100 points, so a scroll that jumped to its start would show: the
  // first to 0, the second to 100.
  view->setIntegerNumberObject(30);
  view->scrollTableViewWithInterVal(std::numeric_limits<double>::infinity(), 1, false);
  view->scrollTableViewWithInterVal(6, std::nan(""), true);
  runTo(10);
  EXPECT_EQ(offset(*view), 30);
}

// The cell's icons from the records the app lists hold, good and bad.
class ClearAppCellTest : public testing::MainWidgetTest {
 protected:
  void SetUp() override {
    MainWidgetTest::SetUp();
    ASSERT_TRUE(server_.isRunning());
    // The image manager is shared between tests; a picture it still holds could be shown without
    // asking the server.
    platform::ui::WebImageManager::sharedManager().imageCache().clearMemory();
    const auto png =
        platform::ui::Image::withPixels(2, 2, std::vector<uint32_t>(4, 0xff2050c0))->pngData();
    pngBytes_.assign(png.begin(), png.end());
    server_.route("GET", "/icon.png", [this](const platform::FakeRequest&) {
      return platform::FakeResponse::text(pngBytes_);
    });
    // Answers normally but with no picture, unlike /gone.png, which has no route at all.
    server_.route("GET", "/page.html", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("<html>not a picture</html>");
    });
    ASSERT_TRUE(platform::writeFileAtomically(dir_ / "good.png", pngBytes_));
    ASSERT_TRUE(platform::writeFileAtomically(dir_ / "text.png", std::string("not a picture")));
  }
  void TearDown() override {
    platform::ui::WebImageManager::sharedManager().imageCache().waitForDiskWrites();
    MainWidgetTest::TearDown();
  }

  platform::FakeServer server_;
  platform::testing::ScopedTempDir dir_;
  std::string pngBytes_;
};

TEST_F(ClearAppCellTest, IconsByTypeWithThePlaceholderOrNoneWhenThePictureFails) {
  enum Shown { kNone, kPicture, kPlaceholder, kAsBefore };
  const struct {
    const char* name;
    int type;
    std::string icon;
    Shown shown;
  } cases[] = {
      {"file", MBAppInfo::kIconFile, (dir_ / "good.png").string(), kPicture},
      {"missing file", MBAppInfo::kIconFile, (dir_ / "gone.png").string(), kNone},
      {"text file", MBAppInfo::kIconFile, (dir_ / "text.png").string(), kNone},
      {"no file", MBAppInfo::kIconFile, "", kNone},
      {"web", MBAppInfo::kIconUrl, server_.url("/icon.png"), kPicture},
      {"web page", MBAppInfo::kIconUrl, server_.url("/page.html"), kPlaceholder},
      {"web 404", MBAppInfo::kIconUrl, server_.url("/gone.png"), kPlaceholder},
      {"APP", MBAppInfo::kIconUrl, "APP", kPlaceholder},
      {"no URL", MBAppInfo::kIconUrl, "", kPlaceholder},
      {"other type", 7, (dir_ / "good.png").string(), kAsBefore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = ClearAppCell::create("kAppMarketCell");
    // A picture set beforehand tells a cell that cleared its icon from one that left it alone. It
    // is 1 pixel wide and the loaded one 2, so they cannot be mixed up.
    const auto before = platform::ui::Image::withPixels(1, 1, {0xff000000});
    cell->iconImage()->setImage(before);
    // The cases share one server, so a new request is seen only against the count from before.
    const size_t asked = server_.requestCount();
    cell->valueWithAPPInfo(MBAppInfo(Value::Dictionary{{"icon", c.icon}, {"df", c.name}}, c.type));
    // Ends early once a picture other than the placeholder shows. Where none should, the full
    // second gives a wrong one time to appear; for the unknown type the picture set above ends it
    // at once.
    platform::RunLoop::main().runUntil(
        [&] {
          return cell->iconImage()->image() &&
                 !isImage(cell->iconImage()->image(), ClearAppCell::kPlaceholderImage);
        },
        c.shown == kPicture ? 10 : 1);
    // A failing load is judged once the server has answered it and the answer had its turn.
    if (c.icon.starts_with("http")) {
      platform::RunLoop::main().runUntil([&] { return server_.requestCount() > asked; }, 10);
      platform::RunLoop::main().runFor(1);
    }
    EXPECT_EQ(cell->labelAppName()->text(), c.name);
    const auto& shown = cell->iconImage()->image();
    switch (c.shown) {
      case kNone:
        EXPECT_EQ(shown, nullptr);
        break;
      case kPicture:
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->pixelWidth(), 2);
        break;
      case kPlaceholder:
        EXPECT_TRUE(isImage(shown, ClearAppCell::kPlaceholderImage));
        break;
      case kAsBefore:
        EXPECT_EQ(shown, before);
        break;
    }
  }
}

TEST_F(ClearAppCellTest, LooksOfARow) {
  auto cell = ClearAppCell::create("kAppMarketCell");
  EXPECT_EQ(cell->labelAppName()->text(), "Line");
  EXPECT_TRUE(cell->labelMB()->text().empty());
  EXPECT_TRUE(isImage(cell->imageTick()->image(), ClearAppCell::kWaitingImage));
  cell->setScanTickImage();
  EXPECT_TRUE(isImage(cell->imageTick()->image(), ClearAppCell::kScannedImage));
  cell->showClearTickImage(true);
  EXPECT_TRUE(isImage(cell->imageTick()->image(), ClearAppCell::kClearedImage));
  // False puts the waiting image back rather than hiding the tick; the list relies on this when it
  // reuses a cell.
  cell->showClearTickImage(false);
  EXPECT_TRUE(isImage(cell->imageTick()->image(), ClearAppCell::kWaitingImage));
}

}  // namespace
}  // namespace tidora
