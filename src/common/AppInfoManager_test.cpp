// The installed-app check: one check at a time on its own thread, the partial list before the
// first check ever finished, and a stored list that holds for a day and is still answered
// while its replacement is being built.
#include "src/common/AppInfoManager.h"

#include <gtest/gtest.h>

#include "src/common/AppInfoTestSupport.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
namespace {

using platform::Value;

// Only "chat2" and "notes" open here. With the sample library that finds Chat through its second
// scheme and Notes through its only one, while the maps entry has no match; hence the expected
// names Chat and Notes.
class AppInfoManagerTest : public testing::AppInfoTest {
 protected:
  void SetUp() override {
    AppInfoTest::SetUp();
    platform::ui::Application::shared().setInstalledURLSchemes({"chat2", "notes"});
  }

  // Looked up anew on each call, because after disposeEnvironment() the next lookup has to give a
  // fresh manager.
  std::shared_ptr<AppInfoManager> manager() { return environment().findAppInfoManager(); }

  // No list and an empty list both come back as an empty vector, so a test that must tell them
  // apart has to check the optional itself.
  std::vector<std::string> names(const std::optional<Value::Array>& list) {
    std::vector<std::string> found;
    if (list) {
      for (const Value& entry : *list) found.push_back(entry["proname"].asString().value_or("?"));
    }
    return found;
  }

  // Writes a finished result as the manager stores it: the entries under "list" and the time of
  // the check under "time".
  void writeList(const std::vector<std::string>& pronames, double checkedAt) {
    Value::Array list;
    for (const auto& name : pronames) list.push_back(Value::Dictionary{{"proname", name}});
    ASSERT_TRUE(platform::writeFileAtomically(
        AppInfoManager::filePath(), std::string_view(testing::plistText(Value::Dictionary{
                                        {"list", list}, {"time", platform::Date{checkedAt}}}))));
  }
};

TEST_F(AppInfoManagerTest, TheFirstRequestStartsOneCheckAndTheResultIsKept) {
  bool stillChecking = false;
  const auto first = manager()->getInstalledApps(&stillChecking);
  EXPECT_TRUE(stillChecking);
  EXPECT_TRUE(manager()->isRuning());
  // A second request while the check runs starts none; it still sees the partial list.
  stillChecking = false;
  manager()->getInstalledApps(&stillChecking);
  EXPECT_TRUE(stillChecking);

  // The loop has to run while waiting; the wait gives up after the default ten seconds of
  // runUntil.
  ASSERT_TRUE(runUntil([&] { return !manager()->isRuning(); }));
  const auto done = manager()->getInstalledApps(&stillChecking);
  EXPECT_FALSE(stillChecking);
  EXPECT_EQ(names(done), (std::vector<std::string>{"Chat", "Notes"}));

  // A fresh manager reads the file instead of checking again.
  environment().disposeEnvironment();
  EXPECT_EQ(names(manager()->getInstalledApps(&stillChecking)),
            (std::vector<std::string>{"Chat", "Notes"}));
  // No running check after the request shows that the names came from the file.
  EXPECT_FALSE(manager()->isRuning());
}

// The limit of 86400 seconds is inclusive: a list of that age still holds, and one second more
// starts a check.
TEST_F(AppInfoManagerTest, AListHoldsForOneDayAndIsAnsweredWhileItIsReplaced) {
  struct Case {
    const char* name;
    double age;
    bool checks;
  };
  const Case cases[] = {
      {"an hour old", 3600, false},
      {"exactly one day old", 86400, false},
      {"a second over a day", 86401, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the old manager first makes the next one read the file written below, not a list
    // kept from the row before.
    environment().disposeEnvironment();
    writeList({"Old"}, clock_->seconds() - c.age);
    bool stillChecking = true;
    EXPECT_EQ(names(manager()->getInstalledApps(&stillChecking)), std::vector<std::string>{"Old"});
    // False even in the row that starts a check, since the answer is a complete older list, not a
    // partial one.
    EXPECT_FALSE(stillChecking);
    EXPECT_EQ(manager()->isRuning(), c.checks);
    ASSERT_TRUE(runUntil([&] { return !manager()->isRuning(); }));
    const std::vector<std::string> expected =
        c.checks ? std::vector<std::string>{"Chat", "Notes"} : std::vector<std::string>{"Old"};
    EXPECT_EQ(names(manager()->getInstalledApps()), expected);
  }
}

TEST_F(AppInfoManagerTest, WithoutAValidLibraryAnEmptyListStandsForADay) {
  bundle_.write("url__proname.plist", "not a property list");
  manager()->startLoadInstalledApps();
  ASSERT_TRUE(runUntil([&] { return !manager()->isRuning(); }));
  bool stillChecking = true;
  const auto list = manager()->getInstalledApps(&stillChecking);
  // The optional holds a value: an empty list is a finished result, different from having none.
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(stillChecking);
  EXPECT_FALSE(manager()->isRuning());
}

TEST_F(AppInfoManagerTest, ADamagedFileCountsAsNoList) {
  ASSERT_TRUE(
      platform::writeFileAtomically(AppInfoManager::filePath(), std::string_view("\x01junk")));
  bool stillChecking = false;
  manager()->getInstalledApps(&stillChecking);
  // The unreadable file leads to the same state as a first start, with a check under way.
  EXPECT_TRUE(stillChecking);
  ASSERT_TRUE(runUntil([&] { return !manager()->isRuning(); }));
  environment().disposeEnvironment();
  EXPECT_EQ(names(manager()->getInstalledApps()), (std::vector<std::string>{"Chat", "Notes"}))
      << "the check wrote a good file over the damaged one";
}

}  // namespace
}  // namespace tidora
