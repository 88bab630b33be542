#include "publish/ZNShare/ForceSharePresenter.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace tidora {
namespace {

// 2023-11-14 12:00:00 UTC.
constexpr double kNoonDay0 = 1699963200.0;

class ForceSharePresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter().resetStorageCleanForceShareType();
    presenter().resetMemoryBoostForceShareType();
  }

  static ForceSharePresenter& presenter() { return ForceSharePresenter::sharedInstance(); }
  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  // One storage clean as the screen and the engine run it, at `hour` of day `day`.
  int cleanOn(int day, double hour = 12) {
    clock_->set(kNoonDay0 + day * 86400.0 + (hour - 12) * 3600.0);
    presenter().resetStorageCleanForceShareType();
    presenter().judgeStorageCleanFirstInstalled();
    defaults().setBool("scFirstInstalled", true);
    presenter().updateStorageCleanContinuousCount();
    presenter().judgeStorageCleanTotal();
    return presenter().getStorageCleanForceShareType();
  }

  // Days are counted on the local clock; UTC keeps them where the table expects them.
  platform::testing::ScopedTimeZone zone_{"UTC"};
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNoonDay0};
};

TEST_F(ForceSharePresenterTest, CalendarDaysBetweenDates) {
  const platform::Date noon{kNoonDay0};
  const platform::Date lateEvening = noon.addingTimeInterval(11 * 3600 + 59 * 60);
  EXPECT_EQ(ForceSharePresenter::daysBetweenDate(lateEvening, lateEvening.addingTimeInterval(120)), 1);
  EXPECT_EQ(ForceSharePresenter::daysBetweenDate(noon, lateEvening), 0);
  EXPECT_EQ(ForceSharePresenter::daysBetweenDate(noon, noon.addingTimeInterval(-86400)), -1);
  EXPECT_EQ(ForceSharePresenter::daysBetweenDate(noon, noon.addingTimeInterval(10 * 86400)), 10);
}

TEST_F(ForceSharePresenterTest, StorageStreakMilestones) {
  struct Step {
    int day;
    int64_t count;
    int type;
  };
  const Step steps[] = {
      {0, 1, 1},   // first clean ever: the first-clean card, streak not judged
      {1, 2, 3},   // second day in a row
      {1, 2, 0},   // twice on one day: the counter stays, nothing offered again
      {2, 3, 4},
      {3, 4, 0},
      {4, 5, 5},
      {6, 0, 0},   // a day left out ends the streak
      {7, 1, 0},
      {8, 2, 3},   // the new streak's second day (the shown marker was 5)
      {5, 2, 0},   // the clock set back: the counter stays
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "day " << s.day);
    EXPECT_EQ(cleanOn(s.day), s.type);
    EXPECT_EQ(defaults().integerForKey("scContinuousCount"), s.count);
  }
}

TEST_F(ForceSharePresenterTest, StreakAcrossMidnightCountsAsNextDay) {
  cleanOn(0, 23.98);
  EXPECT_EQ(cleanOn(1, 0.02), 3);
}

TEST_F(ForceSharePresenterTest, StorageTotalsOfferEachStepOnce) {
  defaults().setBool("scFirstInstalled", true);
  struct Step {
    int64_t totalMB;
    int type;
  };
  const Step steps[] = {{99, 0}, {150, 13}, {180, 0}, {320, 15}, {499, 16}, {500, 17}, {900, 0}};
  int day = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.totalMB);
    defaults().setInteger("totalstorageMB", s.totalMB);
    // Runs three days apart: no streak milestone competes with the total.
    EXPECT_EQ(cleanOn(day += 3), s.type);
  }
}

TEST_F(ForceSharePresenterTest, StreakWinsOverTotalWhichComesLater) {
  cleanOn(0);
  defaults().setInteger("totalstorageMB", 150);
  EXPECT_EQ(cleanOn(1), 3);
  EXPECT_EQ(cleanOn(1), 13);
}

TEST_F(ForceSharePresenterTest, MemoryMilestones) {
  presenter().judgeMemoryBoostFirstInstalled();
  EXPECT_EQ(presenter().getMemoryBoostForceShareType(), 2);
  EXPECT_TRUE(defaults().boolForKey("mbFirstInstalled"));

  clock_->advance(86400);
  presenter().judgeMemoryBoostFirstInstalled();
  EXPECT_EQ(presenter().getMemoryBoostForceShareType(), 8);

  struct Step {
    int64_t totalMB;
    int type;
  };
  const Step steps[] = {{1023, 0}, {6000, 22}, {7000, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.totalMB);
    presenter().resetMemoryBoostForceShareType();
    defaults().setInteger("totalmemoryMB", s.totalMB);
    presenter().judgeMemoryBoostTotal();
    EXPECT_EQ(presenter().getMemoryBoostForceShareType(), s.type);
  }
}

}  // namespace
}  // namespace tidora
