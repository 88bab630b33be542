/*
 * Checks how a statistics record is built from a name, a prototype or a dictionary, how its values
 * change, and the line it becomes for the upload. Where the local day or the current time decides
 * the result, a scoped time zone or virtual clock pins it, so the outcome does not depend on the
 * machine.
 */
#include "publish/QVStat/QVStatV5Record.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

// 2023-11-14 22:13:20 UTC: already the 15th east of UTC+2.
constexpr double kLateEvening = 1700000000.0;

TEST(QVStatV5Record, NameIsCutAtHashAndTimeAndLocalDayAreSet) {
  struct Case {
    const char* zone;
    const char* name;
    const char* storedName;
    const char* day;
  };
  // The sign in these zone names counts hours west of UTC: "CST-8" is UTC+8, where 22:13 is
  // already 06:13 the next day, and "EST5" is UTC-5. "a#b#c" is cut at its first "#".
  const Case cases[] = {
      {"UTC0", "iphone_tidora_func_using#with_args", "iphone_tidora_func_using", "20231114"},
      {"CST-8", "iphone_tidora_page_enter", "iphone_tidora_page_enter", "20231115"},
      {"EST5", "a#b#c", "a", "20231114"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedTimeZone zone(c.zone);
    const QVStatV5Record record(nullptr, c.name, Date{kLateEvening});
    EXPECT_EQ(record.recordName(), c.storedName);
    EXPECT_EQ(record.time(), Date{kLateEvening});
    EXPECT_EQ(record.valueForKey("actiondate"), Value(c.day));
  }
}

TEST(QVStatV5Record, PrototypeValuesAreCopiedButReservedKeysAreNew) {
  platform::testing::ScopedVirtualClock clock(kLateEvening + 5);
  QVStatV5Record prototype(nullptr, "old_name", Date{1000});
  prototype.addValue("page", Value("home"));

  // Without a time argument the record takes the clock's current time, not the prototype's 1000.
  const QVStatV5Record record(&prototype, "new_name");
  EXPECT_EQ(record.recordName(), "new_name");
  EXPECT_EQ(record.time(), Date{kLateEvening + 5});
  EXPECT_EQ(record.valueForKey("page"), Value("home"));
  EXPECT_EQ(prototype.recordName(), "old_name");
}

TEST(QVStatV5Record, EmptyOrNullValueRemovesTheKey) {
  QVStatV5Record record(Value::Dictionary{{"a", 1}, {"b", 2}, {"c", 3}});
  // nullopt and a null Value both remove a key, while addValues overwrites "c" and adds "d".
  record.addValue("a", std::nullopt);
  record.addValue("b", Value());
  record.addValues({{"c", "x"}, {"d", 4}});
  EXPECT_EQ(record.allKeys(), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(record.valueForKey("c"), Value("x"));
  EXPECT_FALSE(record.valueForKey("a").has_value());
}

TEST(QVStatV5Record, DescriptionIsTheUploadLine) {
  const QVStatV5Record record(
      Value::Dictionary{{"actionname", "n"}, {"actiontime", Date{1700000000.75}}, {"k", "a b"}});
  EXPECT_EQ(record.description(), "actionname=n&actiontime=1700000000000&k=a%20b");
  EXPECT_TRUE(QVStatV5Record().recordName().empty());
  EXPECT_FALSE(QVStatV5Record().time().has_value());
}

}  // namespace
}  // namespace tidora
