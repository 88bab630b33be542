// The app-list loader over injected processes, a small library and filter, installed schemes
// and cached records: which app lands in which list, duplicates by "id", the saved file, a stop
// that saves nothing, and the cached and sorted copies.
#include "src/common/AppInfoDataLoader.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoTestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// Fills every name field with the same text, so ids() alone tells which record reached a list:
// record("maps", "maps", "5") reads "maps" under "id" and "en" alike. An empty id leaves the "id"
// key out instead of storing empty text.
Value record(const std::string& id, const std::string& ou, const std::string& l = "1") {
  Value::Dictionary fields;
  for (const char* key : {"en", "Cn", "tw", "lo", "ti", "p", "u", "gn"}) fields[key] = id;
  if (!id.empty()) fields["id"] = id;
  fields["ou"] = ou;
  fields["l"] = l;
  fields["ph"] = "0";
  fields["time"] = 0.0;  // set to now by the fixture
  return fields;
}

// Every process gets the same start time, so only pid and name tell two of them apart.
platform::ProcessInfo process(pid_t pid, std::string name) {
  platform::ProcessInfo info;
  info.pid = pid;
  info.name = std::move(name);
  info.startTime = platform::Date{1000.0};
  return info;
}

// A nullopt list and an empty one both come out as an empty vector, so a test that needs the
// difference has to look at the optional itself. An item without an "id" becomes "-" and keeps its
// place in the order.
std::vector<std::string> ids(const std::optional<std::vector<AppInfoItem>>& items) {
  std::vector<std::string> found;
  if (items) {
    for (const AppInfoItem& item : *items)
      found.push_back(item.info["id"].asString().value_or("-"));
  }
  return found;
}

// Gives each test five library entries, six processes, a fresh installed list and matching
// records. The records stay in records_ until a test writes them with WriteSrvDataToCache, so a
// test that skips this runs against an empty record cache.
class AppInfoDataLoaderTest : public testing::AppInfoTest {
 protected:
  void SetUp() override {
    AppInfoTest::SetUp();
    // Camera has no library entry and no scheme; it is known only through "unique_appnames". Its
    // entry "Camera.app" and the process "camera" agree once toAppKey has lowered the case and
    // removed ".app".
    bundle_.write("url__proname.plist",
                  testing::plistText(Value::Dictionary{
                      {"version", "1"},
                      {"list", Value::Array{entry("Chat", "chat,chat2"), entry("maps.app", "maps"),
                                            entry("Notes", "notes"), entry("Radio", "radio"),
                                            entry("Clock", "clock")}},
                      {"unique_appnames", Value::Array{"Camera.app"}}}));
    // "chat" is left out on purpose: isExistApp("chat,chat2") must pass over the first scheme and
    // answer "chat2", the one Chat's record is keyed by.
    platform::ui::Application::shared().setInstalledURLSchemes(
        {"chat2", "maps", "notes", "radio", "clock"});
    // "systemd" and "SystemD" differ only in case, so getRunningProcesses, which drops exact
    // repeats only, keeps both.
    system_->setProcesses({process(1, "systemd"), process(20, "Chat"), process(30, "maps"),
                           process(40, "camera"), process(50, "SystemD"), process(60, "bash")});
    const double now = clock_->seconds();
    auto fresh = [now](Value value) {
      value.set("time", now);
      return value;
    };
    // Radio's record names a scheme that does not open, Clock's has none.
    records_ = {{key("Chat", "chat2"), fresh(record("chat", "chat2"))},
                {key("maps.app", "maps"), fresh(record("maps", "maps", "5"))},
                {key("camera", ""), fresh(record("camera", ""))},
                {key("Notes", "notes"), fresh(record("notes", "notes"))},
                {key("Radio", "radio"), fresh(record("radio", "gone"))},
                {key("Clock", "clock"), fresh(record("clock", ""))}};
    // maps.app is not in the installed list although its scheme opens; it reaches the results as a
    // running process alone.
    installed({"Chat", "Notes", "Radio", "Clock"});
  }

  static Value entry(const std::string& proname, const std::string& url) {
    return Value::Dictionary{{"proname", proname}, {"url", url}};
  }
  // The key comes from AppInfoCache itself, so the tests hold no copy of its format. An empty
  // scheme stands for an app without one and is passed as nullopt, not as empty text.
  static std::string key(const std::string& proname, const std::string& scheme) {
    return AppInfoCache::getAppInfoLoadUrl(
        Value::Dictionary{{"proname", proname}},
        scheme.empty() ? std::nullopt : std::optional<std::string>(scheme));
  }
  // A fresh installed-app list of the library's entries named.
  void installed(const std::vector<std::string>& pronames) {
    Value::Array list;
    for (const auto& name : pronames) {
      // These entries repeat the library written in SetUp and must stay equal to it. A name that
      // matches none of them adds nothing and raises no failure.
      for (const Value& e : {entry("Chat", "chat,chat2"), entry("Notes", "notes"),
                             entry("Radio", "radio"), entry("Clock", "clock")}) {
        if (e["proname"].asString() == name) list.push_back(e);
      }
    }
    // The stamp of now keeps the list inside its one-day life, so getInstalledApps answers from
    // this file and starts no check.
    ASSERT_TRUE(platform::writeFileAtomically(
        AppInfoManager::filePath(), std::string_view(testing::plistText(Value::Dictionary{
                                        {"list", list}, {"time", platform::Clock::now()}}))));
  }

  // Runs `loader` on a background thread while the main loop runs.
  void run(AppInfoDataLoader& loader) {
    std::atomic<bool> done{false};
    // The loader cannot run on the test's own thread: an installed check ends in a call posted to
    // the main loop, which has to keep turning meanwhile.
    platform::runInBackground([&] {
      loader.start();
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }, 60));
  }

  // Declared before installedSource_, because members are initialized in this order and the scoped
  // source takes system_. Destruction runs the other way round, so the scoped source goes first.
  std::shared_ptr<platform::FakeSystemSource> system_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource installedSource_{system_};
  Value::Dictionary records_;
};

TEST_F(AppInfoDataLoaderTest, EachAppLandsInItsListOnceAndTheListsAreSaved) {
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache(records_));
  {
    // The block ends the first loader before the reader is made, so what the reader answers can
    // only come from the saved file.
    AppInfoDataLoader loader;
    loader.setAutoCache(true);
    run(loader);
    // Processes in name order: Chat, SystemD (no entry anywhere), bash, camera, maps, systemd.
    EXPECT_EQ(ids(loader.getApps(AppInfoDataLoader::kRunningApps, false)),
              (std::vector<std::string>{"chat", "camera", "maps"}));
    const auto system = loader.getApps(AppInfoDataLoader::kSystemApps, false);
    // Fatal on a mismatch, since the next lines index the first item.
    ASSERT_EQ(system->size(), 1u);
    EXPECT_EQ((*system)[0].info["sys"].asString(), "1");
    // Pid 1 shows that "systemd" was matched and not "SystemD", which has pid 50.
    EXPECT_EQ((*system)[0].runningInfo->operator[]("ProcessID").asString(), "1");
    // Chat is installed too, but already listed as running; Radio's and Clock's own schemes
    // do not open.
    EXPECT_EQ(ids(loader.getApps(AppInfoDataLoader::kNotRunningApps, false)),
              std::vector<std::string>{"notes"});
    // maps has l "5" and goes first. chat and camera tie on l "1" and ph "0", so they keep the
    // order they had in the unsorted list.
    EXPECT_EQ(ids(loader.getApps(AppInfoDataLoader::kRunningApps, true)),
              (std::vector<std::string>{"maps", "chat", "camera"}))
        << "sorted by the larger l first";
    // 3 names no list, and that is answered with nullopt, not with an empty list.
    EXPECT_FALSE(loader.getApps(3, false));
  }
  AppInfoDataLoader reader;
  const auto saved = reader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, false);
  EXPECT_EQ(ids(saved), std::vector<std::string>{"notes"});
  // The process record belongs to running apps only; an app that is merely installed is saved and
  // read back without one.
  EXPECT_FALSE((*saved)[0].runningInfo);
  EXPECT_EQ(ids(reader.getAppsWithCache(AppInfoDataLoader::kRunningApps, false)),
            (std::vector<std::string>{"chat", "camera", "maps"}));
  ASSERT_TRUE(reader.cacheDate());
  // The save time must fall between the start of the test and now, both read from the fixture's
  // clock.
  EXPECT_GE(*reader.cacheDate(), kStart);
  EXPECT_LE(*reader.cacheDate(), clock_->seconds());
}

// Duplicates are found by comparing "id", so a record lacking the key must match nothing, not even
// an identical record.
TEST_F(AppInfoDataLoaderTest, RecordsWithoutAnIdAreNeverDuplicates) {
  // Takes a copy of Chat's record, removes "id" from the copy and puts it back under the same key.
  records_[key("Chat", "chat2")] = [&] {
    Value noId = records_[key("Chat", "chat2")];
    noId.erase("id");
    return noId;
  }();
  // Notes now carries Chat's record, including the scheme "chat2", which opens, so its own scheme
  // does not keep it off the list.
  records_[key("Notes", "notes")] = records_[key("Chat", "chat2")];
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache(records_));
  AppInfoDataLoader loader;
  run(loader);
  // The "-" is Chat, in its usual first place.
  EXPECT_EQ(ids(loader.getApps(AppInfoDataLoader::kRunningApps, false)),
            (std::vector<std::string>{"-", "camera", "maps"}));
  EXPECT_EQ(ids(loader.getApps(AppInfoDataLoader::kNotRunningApps, false)),
            (std::vector<std::string>{"-", "-"}))
      << "Chat and Notes both, with the same record and no id";
  EXPECT_FALSE(platform::fileExists(AppInfoDataLoader::filePath())) << "saved without autoCache";
}

// records_ is never written here, so no app has a record and both app lists stay empty. System
// processes are listed without one.
TEST_F(AppInfoDataLoaderTest, WithAnEmptyCacheOnlySystemAppsAreListedAndTheFileIsWritten) {
  AppInfoDataLoader loader;
  loader.setAutoCache(true);
  run(loader);
  EXPECT_TRUE(loader.getApps(AppInfoDataLoader::kRunningApps, false)->empty());
  EXPECT_TRUE(loader.getApps(AppInfoDataLoader::kNotRunningApps, false)->empty());
  EXPECT_EQ(loader.getApps(AppInfoDataLoader::kSystemApps, false)->size(), 1u);
  const auto saved = platform::readFile(AppInfoDataLoader::filePath());
  ASSERT_TRUE(saved);
  const auto cache = parseAppListCacheFile(*saved);
  ASSERT_TRUE(cache);
  // The parsed file keeps its lists under the same indexes that getApps takes.
  EXPECT_EQ(cache->lists[AppInfoDataLoader::kSystemApps].size(), 1u);
  EXPECT_TRUE(cache->lists[AppInfoDataLoader::kNotRunningApps].empty());
}

TEST_F(AppInfoDataLoaderTest, AStoppedRunSavesNothing) {
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache(records_));
  platform::removeItem(AppInfoManager::filePath());  // the run waits for the installed check
  AppInfoDataLoader loader;
  loader.setAutoCache(true);
  std::atomic<bool> done{false};
  platform::runInBackground([&] {
    loader.start();
    done = true;
  });
  // Waiting for isLoading() makes sure that stop() meets a run that has begun, not one still to
  // start.
  ASSERT_TRUE(runUntil([&] { return loader.isLoading(); }));
  loader.stop();
  // The background call refers to the local loader and done, so the test must not return before it
  // has finished.
  ASSERT_TRUE(runUntil([&] { return done.load(); }, 60));
  EXPECT_FALSE(platform::fileExists(AppInfoDataLoader::filePath()));
}

TEST_F(AppInfoDataLoaderTest, CachedListsOfAMissingOrDamagedFileAreEmpty) {
  AppInfoDataLoader loader;
  EXPECT_TRUE(loader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, false)->empty());
  EXPECT_FALSE(loader.cacheDate());
  // A lone brace is no complete property list, so the file exists but cannot be parsed.
  ASSERT_TRUE(platform::writeFileAtomically(AppInfoDataLoader::filePath(), std::string_view("{")));
  EXPECT_TRUE(loader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, false)->empty());
  // The file is read again at the next cached read, once it is good.
  ASSERT_TRUE(platform::writeFileAtomically(
      AppInfoDataLoader::filePath(),
      std::string_view(testing::plistText(Value::Dictionary{
          {"notRunningAppsCache",
           Value::Array{Value::Dictionary{{"info", record("b", "b", "1")}},
                        Value::Dictionary{{"info", record("a", "a", "9")}}, "junk"}},
          {"cacheDate", 12.5}}))));
  // "junk" is no dictionary and is dropped without spoiling its neighbours. The file holds b
  // before a, but a has l "9" against "1", so sorting turns them round.
  EXPECT_EQ(ids(loader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, true)),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loader.cacheDate(), 12.5);
  EXPECT_FALSE(loader.getAppsWithCache(-1, false));
}

}  // namespace
}  // namespace tidora
