#include "platform/system/MemoryPressure.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
