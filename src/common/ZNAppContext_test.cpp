// The launch context's rules for a new install, a version change and a plain relaunch.
#include "src/common/ZNAppContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

constexpr Date kFirst{1600000000};

// A context as a launch of `version` on channel 3 left it, seven launches in.
Value::Dictionary contextOf(std::optional<std::string> version) {
  Value::Dictionary context = newLaunchContext(kFirst);
  context["launchcount"] = Value(7);
  context["installtype"] = Value("0");
  context["appcurrentchannel"] = Value(3);
  if (version) context["appcurrentversion"] = Value(*version);
  return context;
}

// Runs each pair of versions through recordRunningVersion() and checks both the answer and the
// entries it leaves behind.
TEST(ZNAppContextTest, RunningVersionAgainstTheRecordedOne) {
  struct Case {
    std::optional<std::string> recorded;
    std::string running;
    LaunchChange change;
  };
  const Case cases[] = {
      {std::nullopt, "1.2.3", LaunchChange::kNewInstall},
      {"0.0.0.0", "1.2.3", LaunchChange::kNewInstall},
      {"1.2.3", "1.2.3", LaunchChange::kNone},
      {"1.2", "1.2.0", LaunchChange::kNone},
      {"1.2.3.4.5", "1.2.3.4.6", LaunchChange::kNone},  // a fifth number is not compared
      {"1.2.3", "1.2.4", LaunchChange::kVersionChange},
      {"1.3", "1.2", LaunchChange::kVersionChange},  // going back is a change too
      {"0.0.0.1", "0.0.0.0", LaunchChange::kVersionChange},
  };
  for (const Case& c : cases) {
    Value::Dictionary context = contextOf(c.recorded);
    // recordRunningVersion() edits the context in place, so the state before the call has to be
    // copied to be compared afterwards.
    const Value::Dictionary before = context;
    EXPECT_EQ(recordRunningVersion(context, c.running, 5), c.change)
        << c.recorded.value_or("(none)") << " -> " << c.running;
    // Branches on the expected change, not on the answer, so the entries are still held against
    // the right rules when the answer is wrong.
    switch (c.change) {
      case LaunchChange::kNone:
        EXPECT_EQ(context, before) << "a relaunch, even on another channel, changes nothing";
        break;
      case LaunchChange::kNewInstall:
        EXPECT_EQ(contextString(context, kContextCurrentVersion), c.running);
        EXPECT_EQ(contextNumber(context, kContextCurrentChannel), 5);
        EXPECT_EQ(contextString(context, kContextInstallType), "0");
        EXPECT_EQ(context["alreadyreportinstall"], Value(false));
        // contextOf() never sets this key, so finding it would mean that a new install had
        // invented a previous version.
        EXPECT_FALSE(context.contains("applastversion"));
        EXPECT_EQ(contextLaunchCount(context), 7u) << "the count is not the install's business";
        break;
      case LaunchChange::kVersionChange:
        // Dereferencing `recorded` relies on every version-change row in the table naming a
        // recorded version.
        EXPECT_EQ(contextString(context, kContextLastVersion), *c.recorded);
        // The 3 comes from contextOf(). A 5 here would mean that the running channel was written
        // before the old one was saved.
        EXPECT_EQ(contextNumber(context, kContextLastChannel), 3);
        EXPECT_EQ(contextString(context, kContextCurrentVersion), c.running);
        EXPECT_EQ(contextNumber(context, kContextCurrentChannel), 5);
        EXPECT_EQ(contextString(context, kContextInstallType), "1");
        EXPECT_EQ(context["alreadyreportinstall"], Value(false));
        break;
    }
  }
}

TEST(ZNAppContextTest, CountingStartsAgainAfterARestart) {
  Value::Dictionary context = contextOf("1.0");
  // The context starts at seven launches, so this one is the eighth; after the restart the count
  // goes to 0 and the next launch is number 1.
  EXPECT_EQ(countLaunch(context), 8u);
  restartLaunchCount(context, Date{1700000000});
  EXPECT_EQ(contextLaunchCount(context), 0u);
  EXPECT_EQ(contextFirstLaunchTime(context), Date{1700000000});
  EXPECT_EQ(countLaunch(context), 1u);
}

// Text stands where a number or a date is expected, and a number where text is. Each read must
// answer its neutral value and not convert the entry: the channel "3" is not taken as 3.
TEST(ZNAppContextTest, EntriesOfTheWrongTypeReadAsNothing) {
  Value::Dictionary context{{"launchcount", Value("many")},
                            {"firstlaunchtime", Value("yesterday")},
                            {"applastchannel", Value("3")},
                            {"installtype", Value(1)}};
  EXPECT_EQ(contextLaunchCount(context), 0u);
  EXPECT_EQ(contextFirstLaunchTime(context), std::nullopt);
  EXPECT_EQ(contextNumber(context, kContextLastChannel), std::nullopt);
  EXPECT_EQ(contextString(context, kContextInstallType), "");
  EXPECT_EQ(countLaunch(context), 1u) << "a count that is no number starts from 0";
}

}  // namespace
}  // namespace tidora
