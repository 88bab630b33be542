/*
 * Checks the figures and texts of BeatUsers at the points where its rules change. The plain tests
 * pass their inputs straight to the static functions, size class included, so the results do not
 * depend on the machine. The bundle tests write a small strings table under the test's home and
 * read the speed-up text through it. The defaults tests place the last run around the current
 * time, or fill the shared plan manager, and then ask for the answer.
 */
#include "src/clean/BeatUsers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "src/clean/CleanTestSupport.h"
#include "src/device/ZNChargePlan.h"

namespace tidora {
namespace {

using testing::CleanTest;

TEST(BeatUsersTest, ShareOfUsersBeatenBySizeClass) {
  struct Case {
    int sizeClass;
    int32_t releaseMB;
    float share;
  };
  // The rows stand at the ends of each range, where the integer division shows. For class 1, 190
  // MB gives (200 - 190) / 10 = 1 and 1 - 0.01 - 0.02 = 0.97; 151 MB gives 49 / 10 = 4 and 0.94.
  // At 99 MB the quotient 1 / 2 is 0, so the share is the same as at 100 MB.
  const Case cases[] = {
      // 512 MiB devices: the steepest table.
      {1, 250, 0.99f},
      {1, 201, 0.99f},
      {1, 200, 0.98f},
      {1, 190, 0.97f},
      {1, 151, 0.94f},
      {1, 150, 0.93f},
      {1, 101, 0.84f},
      {1, 100, 0.83f},
      {1, 99, 0.83f},
      {1, 0, 0.33f},
      // 256 MiB devices.
      {2, 151, 0.99f},
      {2, 150, 0.98f},
      {2, 0, 0.23f},
      // Larger devices.
      {0, 351, 0.99f},
      {0, 350, 0.98f},
      {0, 0, 0.28f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.sizeClass << ", " << c.releaseMB << " MB");
    // The function narrows to float, so the shares are compared with a small tolerance rather than
    // exactly.
    EXPECT_NEAR(BeatUsers::beatUsersWithReleaseMB(c.releaseMB, c.sizeClass), c.share, 1e-6);
  }
  // Extreme inputs must not overflow the table's arithmetic.
  EXPECT_LT(BeatUsers::beatUsersWithReleaseMB(INT32_MIN, 1), 0.0f);
  // At the upper end the first comparison settles the result before anything is subtracted. At the
  // lower end 100 - INT32_MIN is 2147483748, which needs the 64-bit arithmetic.
  EXPECT_FLOAT_EQ(BeatUsers::beatUsersWithReleaseMB(INT32_MAX, 0), 0.99f);
}

TEST(BeatUsersTest, SizeClassFromPhysicalMemory) {
  constexpr uint64_t kMiB = 1024 * 1024;
  EXPECT_EQ(BeatUsers::sizeClassForPhysicalMemory(256 * kMiB), 2);
  // The size is first shifted down to whole KiB, so 1024 bytes is the smallest excess that counts:
  // 262145 KiB is just over 256 MiB and moves to class 1.
  EXPECT_EQ(BeatUsers::sizeClassForPhysicalMemory(256 * kMiB + 1024), 1);
  EXPECT_EQ(BeatUsers::sizeClassForPhysicalMemory(512 * kMiB), 1);
  EXPECT_EQ(BeatUsers::sizeClassForPhysicalMemory(1024 * kMiB), 0);
  EXPECT_EQ(BeatUsers::sizeClassForPhysicalMemory(24ull * 1024 * kMiB), 0);
}

TEST(BeatUsersTest, SpeedUpTextTruncatesPercentagesBelowOneMultiple) {
  // (0.75 - 0.5) / 0.5 is exactly 0.5 in binary, so truncation loses nothing here.
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.75f, 0.5f), "50%");
  // (0.9 - 0.6) / 0.6 is just under 0.5 in single precision.
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.9f, 0.6f), "49%");
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.5f, 0.5f), "0%");
}

TEST(BeatUsersTest, ASpeedUpThatIsNotFiniteOrIsNegativeShowsZero) {
  // In order the quotients are infinite, not a number, about -0.33, -1, minus infinity, not a
  // number and -3. The last one shows that a negative after share is caught by the sign of the
  // result.
  const struct {
    float before, after;
  } cases[] = {{0.8f, 0.0f},  {0.0f, 0.0f},          {0.4f, 0.6f},  {0.0f, 0.5f},
               {0.5f, -0.0f}, {0.5f, std::nanf("")}, {0.5f, -0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " -> " << c.after);
    EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(c.before, c.after), "0%");
  }
}

// Points the main bundle at a directory the test can write to. Path and language are process-wide,
// so TearDown() puts both back before the base cleans up.
class BeatUsersBundleTest : public CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    // An output stream does not create directories, so the language folder must exist before
    // translate() writes into it.
    std::filesystem::create_directories(home_ / "bundle" / "en.lproj");
    platform::Bundle::setMainPath(home_ / "bundle");
    platform::Bundle::setLanguage("en");
  }
  void TearDown() override {
    platform::Bundle::setMainPath({});
    platform::Bundle::setLanguage("");
    CleanTest::TearDown();
  }
  void translate(const std::string& format) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle is told to read it again. The format goes in unescaped and must not
    // contain a double quote.
    std::ofstream(home_ / "bundle" / "en.lproj" / "Localizable.strings")
        << "\"memoryClean_percentage\" = \"" << format << "\";\n";
    platform::Bundle::setMainPath(home_ / "bundle");  // forget the table read before
  }
};

TEST_F(BeatUsersBundleTest, SpeedUpOfWholeMultiplesUsesTheTranslatedFormat) {
  translate("%.1f times faster");
  // 0.8f is exactly twice 0.4f, so the quotient is exactly 1, the smallest value that takes the
  // translated text instead of a percentage.
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.8f, 0.4f), "1.0 times faster");
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.9f, 0.3f), "2.0 times faster");
  // A translation with a broken format is shown as it stands rather than failing.
  translate("%d %s");
  // One double cannot fill these two conversions, so the formatting throws and the caught error
  // returns the format itself.
  EXPECT_EQ(BeatUsers::getAccelerateStringWithPercentageBefore(0.8f, 0.4f), "%d %s");
}

class BeatUsersDefaultsTest : public CleanTest {};

TEST_F(BeatUsersDefaultsTest, QuickBoostOfferedEveryThreeDaysEitherWay) {
  EXPECT_TRUE(BeatUsers::isShowQuickBoost());
  // Restarting the period before the quick boost ever ran leaves it on offer.
  BeatUsers::resetQuickBoost();
  EXPECT_TRUE(BeatUsers::isShowQuickBoost());

  auto& defaults = platform::UserDefaults::standard();
  // The rows at exactly 259200 s rely on the clock standing still between this reading and the
  // call; any advance would push the past one over the limit.
  const platform::Date now = platform::Clock::now();
  struct Case {
    double lastRunOffset;
    bool offered;
  };
  // Negative offsets lie in the past. The distance is taken without its sign and must exceed 3 x
  // 86400 = 259200 s, so the limit itself is not yet on offer.
  const Case cases[] = {{-259200, false},
                        {-259201, true},
                        {-3600, false},
                        // A clock set back more than three days before the last run.
                        {259201, true},
                        {259200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastRunOffset);
    defaults.setDate("boostnow.lastrundate", now.addingTimeInterval(c.lastRunOffset));
    EXPECT_EQ(BeatUsers::isShowQuickBoost(), c.offered);
  }

  // 400000 s is past the limit, so the boost is on offer until the reset moves the existing date
  // to now.
  defaults.setDate("boostnow.lastrundate", now.addingTimeInterval(-400000));
  BeatUsers::resetQuickBoost();
  EXPECT_FALSE(BeatUsers::isShowQuickBoost());
}

TEST_F(BeatUsersDefaultsTest, PlanSwitchReadsFirstPlanOfThatKind) {
  auto& manager = ZNChargePlan::sharedInstance().planManger();
  // Two plans share kind 1, the first off and the second on. The expected answer is off, because
  // the search ends at the first match.
  manager.setPlans({{"storage", 1, false}, {"memory", 0, true}, {"storage2", 1, true}});
  EXPECT_TRUE(BeatUsers::isopenWithChargeType(0));
  EXPECT_FALSE(BeatUsers::isopenWithChargeType(1));
  EXPECT_FALSE(BeatUsers::isopenWithChargeType(7));
  manager.setPlans({});
  EXPECT_FALSE(BeatUsers::isopenWithChargeType(0));
}

}  // namespace
}  // namespace tidora
