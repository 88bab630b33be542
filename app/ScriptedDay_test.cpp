// The scripted day the README gives, as the launch reads it: a line it does not parse would end
// the run before the app starts, and a name drawn twice would leave one screen's PNG over the
// other's.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/LaunchScript.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;

TEST(ScriptedDayTest, TheReadmesDayParsesAndDrawsEachScreenUnderANameOfItsOwn) {
  std::string error;
  const auto text =
      platform::readFileString(platform::testing::sourcePath("scripts/day.txt"), &error);
  ASSERT_TRUE(text) << error;
  auto parsed = parseScript(*text);
  if (const auto* bad = std::get_if<std::vector<ScriptError>>(&parsed)) {
    FAIL() << badLinesReport("scripts/day.txt", *bad);
  }
  const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
  ASSERT_FALSE(events.empty());
  std::set<std::string> names;
  std::set<Kind> kinds;
  for (const ScriptEvent& event : events) {
    kinds.insert(event.kind);
    if (event.kind == Kind::Screenshot) {
      EXPECT_TRUE(names.insert(event.text).second) << "drawn twice: " << event.text;
    }
  }
  // What the README says the day does.
  for (Kind kind : {Kind::Answer, Kind::TapText, Kind::Background, Kind::Fetch, Kind::Advance,
                    Kind::OpenNotification, Kind::Screenshot}) {
    EXPECT_TRUE(kinds.contains(kind)) << static_cast<int>(kind);
  }
  EXPECT_EQ(events.back().kind, Kind::Terminate);
}

}  // namespace
}  // namespace tidora::app
