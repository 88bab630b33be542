#include "platform/system/MemoryPressure.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

TEST(MemoryPressureTest, ReadsBothTotals) {
  std::string error;
  const auto pressure = parseMemoryPressure(
      "some avg10=1.50 avg60=0.30 avg300=0.05 total=123456\n"
      "full avg10=0.80 avg60=0.10 avg300=0.01 total=98765\n",
      &error);
  ASSERT_TRUE(pressure) << error;
  EXPECT_EQ(*pressure, (MemoryPressure{123456, 98765}));

  // A later kernel's extra fields, in any place, and no final line end.
  EXPECT_EQ(parseMemoryPressure("some total=5 avg10=0.00 peak=9\nfull avg10=0.00 total=7"),
            (MemoryPressure{5, 7}));
}

TEST(MemoryPressureTest, MissingOrDamagedTotalsAreAnError) {
  struct Case {
    const char* name;
    const char* text;
    const char* errorMentions;
  };
  const Case cases[] = {
      {"empty", "", "some"},
      {"cpu-style file without full", "some avg10=0.00 total=5\n", "full"},
      {"no total", "some avg10=0.00 total=5\nfull avg10=0.00\n", "full"},
      {"damaged number", "some total=5x\nfull total=7\n", "some"},
      {"negative", "some total=5\nfull total=-7\n", "full"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(parseMemoryPressure(c.text, &error), std::nullopt) << c.name;
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.name << ": " << error;
  }
}

// Without the privilege to watch any window, the kernel takes only whole multiples of 2 s, up to
// its 10 s limit.
TEST(MemoryPressureTest, UnprivilegedWindowsAreWholeMultiplesOfTwoSeconds) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {500'000, 2'000'000},    {2'000'000, 2'000'000},   {2'000'001, 4'000'000},
      {9'500'000, 10'000'000}, {30'000'000, 10'000'000},
  };
  for (const auto& [window, widened] : cases) {
    EXPECT_EQ(unprivilegedTriggerWindow(window), widened) << window;
  }
  EXPECT_EQ(pressureTriggerText(50'000, 500'000), "some 50000 500000");
}

// A trigger on the machine's own pressure file: made even where the kernel refuses this process
// the short window (it is then widened), and a wait that an interrupt ends. Making a trigger
// claims nothing.
TEST(MemoryPressureTest, TriggerOnThisMachine) {
  const std::filesystem::path file = "/proc/pressure/memory";
  if (!proctext::readFile(file)) GTEST_SKIP() << "no pressure accounting on this kernel";
  const auto trigger = makePressureTrigger(file, 50'000, 500'000);
  ASSERT_NE(trigger, nullptr);
  trigger->interrupt();
  EXPECT_FALSE(trigger->wait(30));
  EXPECT_EQ(makePressureTrigger("/nonexistent/pressure/memory", 50'000, 500'000), nullptr);
}

}  // namespace
}  // namespace platform
