// The app-info cache: record keys, records fetched on the main loop and saved three seconds
// later, what is refused, negative records, writes that never lose the file, and writes
// stopped for the whole process and resumed.
#include "src/common/AppInfoCache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <thread>

#include "platform/foundation/Json.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/AppInfoTestSupport.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
namespace {

using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::Value;

Value record(const std::string& id) {
  Value::Dictionary fields;
  for (const char* key : {"en", "Cn", "tw", "lo", "ou", "ti", "p", "u", "gn"}) {
    fields[key] = std::string(key) + "-" + id;
  }
  fields["id"] = id;
  fields["l"] = "3";
  fields["ph"] = "0.5";
  return fields;
}

class AppInfoCacheTest : public testing::AppInfoTest {
 protected:
  std::shared_ptr<AppInfoCache> cache() { return environment().findAppInfoCache(); }

  const Value chat_ = Value::Dictionary{{"url", "chat"}, {"proname", "Chat"}};
  std::string key_ = AppInfoCache::getAppInfoLoadUrl(chat_, std::string("chat"));

  void serve(const Value& answer, int status = 200) {
    FakeResponse response = FakeResponse::text(platform::toJson(answer), status);
    response.contentType = "application/json";
    peer_.setAnswer("GET", std::string(MakerServicePeer::kAppDataPrefix) + key_, response);
  }
  size_t fetches() {
    return peer_.requestsFor(std::string(MakerServicePeer::kAppDataPrefix) + key_).size();
  }
  // Looks the record up and lets the fetch it starts, if any, finish.
  std::optional<Value> lookUpAndFetch() {
    const size_t before = fetches();
    const auto answer = cache()->cacheDataWithKey(key_);
    runUntil([&] { return fetches() > before; }, 2.0);
    platform::RunLoop::main().runFor(1.5);
    return answer;
  }
  Value::Dictionary fileRecords() { return AppInfoCache::LoadSrvDataFromCache(); }
};

TEST_F(AppInfoCacheTest, RecordKeys) {
  auto keyOf = [](const char* proname, std::optional<std::string> scheme) {
    return AppInfoCache::getAppInfoLoadUrl(Value::Dictionary{{"proname", proname}}, scheme);
  };
  struct Case {
    const char* name;
    std::string key;
    std::string text;
  };
  const Case cases[] = {
      {"no scheme: lower-cased", keyOf("Chat", std::nullopt), "energyrank__chat"},
      {"empty scheme as none", keyOf("CHAT", std::string()), "energyrank__chat"},
      {"with a scheme: case kept", keyOf("Chat", std::string("Chat")), "energyrank__Chat__Chat"},
      {"scheme's :// as @@", keyOf("Maps", std::string("maps://x://")),
       "energyrank__Maps__maps@@x@@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.key, AppInfoManagerHelper::md5(c.text, true) + ".json");
  }
  EXPECT_NE(keyOf("Chat", std::string("chat")), keyOf("chat", std::string("chat")));
  // The maker's peer serves its records under the keys the app asks for.
  EXPECT_EQ(MakerServicePeer::appRecordKey("PeerMaps", "peermaps2"),
            keyOf("PeerMaps", std::string("peermaps2")));
  EXPECT_EQ(MakerServicePeer::appRecordKey("PeerCamera", ""), keyOf("PEERCAMERA", std::nullopt));
  EXPECT_EQ(AppInfoCache::recordUrl("k.json"), peer_.url("/datapellam/k.json"));
}

TEST_F(AppInfoCacheTest, ARecordArrivesOnTheMainLoopAndIsSavedThreeSecondsLater) {
  serve(record("7"));
  EXPECT_FALSE(lookUpAndFetch()) << "a lookup answers only what the cache holds";
  const auto held = cache()->cacheDataWithKey(key_);
  ASSERT_TRUE(held);
  EXPECT_EQ((*held)["id"].asString(), "7");
  EXPECT_EQ((*held)["time"].asReal(), clock_->seconds() - 1.5);
  EXPECT_EQ(fetches(), 1u) << "a fresh record is not fetched again";
  EXPECT_TRUE(fileRecords().empty()) << "saved before its 3 seconds";
  platform::RunLoop::main().runFor(2.0);
  EXPECT_EQ(fileRecords().count(key_), 1u);

  // A new cache reads the file; a day later the record is fetched again and still answered.
  environment().disposeEnvironment();
  clock_->advance(86400);
  serve(record("8"));
  EXPECT_EQ((*lookUpAndFetch())["id"].asString(), "7");
  EXPECT_EQ((*cache()->cacheDataWithKey(key_))["id"].asString(), "8");
}

TEST_F(AppInfoCacheTest, LookupsWhileARecordIsFetchedSendOneRequest) {
  serve(record("7"));
  // Each lookup of the missing record asks the main loop for it before any fetch has ended.
  for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(cache()->cacheDataWithKey(key_));
  ASSERT_TRUE(runUntil([&] { return cache()->cacheDataWithKey(key_).has_value(); }));
  platform::RunLoop::main().runFor(1.5);
  EXPECT_EQ(fetches(), 1u);
}

TEST_F(AppInfoCacheTest, RefusedAnswersAreNotStored) {
  Value noGn = record("1");
  noGn.erase("gn");
  Value numericId = record("1");
  numericId.set("id", 1);
  Value withNul = record("1");
  withNul.set("en", std::string("a\0b", 3));
  struct Case {
    const char* name;
    FakeResponse answer;
  };
  const Case cases[] = {
      {"not JSON", FakeResponse::text("<html>busy</html>")},
      {"a JSON array", FakeResponse::text("[1,2]")},
      {"without gn", FakeResponse::text(platform::toJson(noGn))},
      {"an id that is a number", FakeResponse::text(platform::toJson(numericId))},
      // No save could write it, and held it would keep every other record from the file.
      {"a NUL in a name", FakeResponse::text(platform::toJson(withNul))},
      {"a 500 status", FakeResponse::text(platform::toJson(record("1")), 500)},
      {"a 404 status", FakeResponse::text(platform::toJson(record("1")), 404)},
      {"empty", FakeResponse::text("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.setAnswer("GET", std::string(MakerServicePeer::kAppDataPrefix) + key_, c.answer);
    lookUpAndFetch();
    EXPECT_FALSE(cache()->cacheDataWithKey(key_));
  }
  platform::RunLoop::main().runFor(5.0);
  EXPECT_FALSE(platform::fileExists(AppInfoCache::filePath()));
}

TEST_F(AppInfoCacheTest, ARecordWithNullMembersIsSavedWithoutThem) {
  // A property list holds no null: kept as they came, they failed the save of every record.
  Value withNulls = record("7");
  withNulls.set("note", nullptr);
  withNulls.set("tags", Value::Array{nullptr, "new", Value::Dictionary{{"x", nullptr}}});
  serve(withNulls);
  lookUpAndFetch();
  platform::RunLoop::main().runFor(3.0);

  const Value::Dictionary saved = fileRecords();
  ASSERT_EQ(saved.count(key_), 1u);
  const Value& stored = saved.at(key_);
  EXPECT_EQ(stored["id"].asString(), "7");
  EXPECT_FALSE(stored.dictionaryPtr()->contains("note"));
  EXPECT_EQ(stored["tags"], (Value::Array{"new", Value::Dictionary{}}));
}

TEST_F(AppInfoCacheTest, ANegativeRecordIsNeverAnsweredAndRefetchedAfter47Hours) {
  Value negative = record("0");
  negative.set("empty", "1");
  serve(negative);
  lookUpAndFetch();
  EXPECT_EQ(fetches(), 1u);
  EXPECT_FALSE(cache()->cacheDataWithKey(key_));
  clock_->advance(46 * 3600);
  EXPECT_FALSE(lookUpAndFetch());
  EXPECT_EQ(fetches(), 1u) << "fetched again before 47 hours";
  serve(record("9"));
  clock_->advance(3600);
  lookUpAndFetch();
  EXPECT_EQ(fetches(), 2u);
  EXPECT_EQ((*cache()->cacheDataWithKey(key_))["id"].asString(), "9");
}

TEST_F(AppInfoCacheTest, ASynchronousLookupFetchesAMissingRecordAtOnce) {
  serve(record("5"));
  std::optional<Value> answer;
  std::thread loader([&] { answer = cache()->cacheDataWithKey(key_, true); });
  loader.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"].asString(), "5");
}

TEST_F(AppInfoCacheTest, ASynchronousRefetchTheServerLetsBeReusedComesFromTheResponseCache) {
  Value negative = record("0");
  negative.set("empty", "1");
  FakeResponse response = FakeResponse::text(platform::toJson(negative));
  response.contentType = "application/json";
  response.headers.add("Cache-Control", "max-age=604800");  // a week
  peer_.setAnswer("GET", std::string(MakerServicePeer::kAppDataPrefix) + key_, response);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    std::optional<Value> answer = Value();
    std::thread loader([&] { answer = cache()->cacheDataWithKey(key_, true); });
    loader.join();
    EXPECT_FALSE(answer);
    // Two days on, the negative record is looked for again; the server's answer is still fresh.
    clock_->advance(48 * 3600);
  }
  EXPECT_EQ(fetches(), 1u);
}

// Writes stopped while no cache is alive must hold for the cache made afterwards, and what it
// gathered meanwhile is saved once writes resume.
TEST_F(AppInfoCacheTest, WritesStoppedForTheProcessAndPendingRecordsSavedOnResume) {
  AppInfoCache::findCurrentInstance()->stopFileOperation();
  serve(record("7"));
  lookUpAndFetch();
  ASSERT_TRUE(cache()->cacheDataWithKey(key_));
  platform::RunLoop::main().runFor(10.0);
  EXPECT_FALSE(platform::fileExists(AppInfoCache::filePath())) << "written while stopped";

  environment().disposeEnvironment();
  AppInfoCache::findCurrentInstance()->startFileOperation();
  EXPECT_EQ(fileRecords().count(key_), 1u) << "the held-back records were not saved";
}

// A save that fails part-way, as on a disk the storage clean has filled, must leave the
// previous file whole.
TEST_F(AppInfoCacheTest, AFailedWriteKeepsThePreviousFile) {
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache({{"old.json", record("1")}}));
  const auto before = platform::readFileString(AppInfoCache::filePath());
  ASSERT_TRUE(before);

  Value::Dictionary many;
  for (int i = 0; i < 200; ++i) many[std::to_string(i) + ".json"] = record(std::to_string(i));
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = before->size() + 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = AppInfoCache::WriteSrvDataToCache(many);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(platform::readFileString(AppInfoCache::filePath()), before);
}

TEST_F(AppInfoCacheTest, ADamagedFileReadsAsEmptyAndTheNextSaveRewritesIt) {
  ASSERT_TRUE(platform::writeFileAtomically(AppInfoCache::filePath(), std::string_view("<plist")));
  EXPECT_TRUE(AppInfoCache::LoadSrvDataFromCache().empty());
  serve(record("3"));
  lookUpAndFetch();
  platform::RunLoop::main().runFor(3.0);
  EXPECT_EQ(fileRecords().count(key_), 1u);
}

TEST_F(AppInfoCacheTest, AFileRecordThatCannotBeSavedAgainIsLeftOut) {
  // The reader takes a NUL in a text or a key, the writer cannot write one: kept, that record
  // failed every save, so no record that arrived later was ever kept.
  Value broken = record("2");
  broken.set("en", "NUL-HERE");
  auto text = testing::plistText(Value::Dictionary{
      {"good.json", record("1")}, {"bad.json", broken}, {"NUL-KEY.json", record("4")}});
  text.replace(text.find("NUL-HERE"), 8, std::string("a\0b", 3));
  text.replace(text.find("NUL-KEY"), 7, std::string("k\0y", 3));
  ASSERT_TRUE(platform::writeFileAtomically(AppInfoCache::filePath(), std::string_view(text)));

  const Value::Dictionary read = AppInfoCache::LoadSrvDataFromCache();
  EXPECT_EQ(read.count("good.json"), 1u);
  EXPECT_EQ(read.size(), 1u);
  serve(record("3"));
  lookUpAndFetch();
  platform::RunLoop::main().runFor(3.0);
  const Value::Dictionary saved = fileRecords();
  EXPECT_EQ(saved.count(key_), 1u);
  EXPECT_EQ(saved.count("good.json"), 1u);
}

// The environment lets instances go on the main thread while a loader thread calls them; each
// call keeps its instance alive (run under the sanitizer).
TEST_F(AppInfoCacheTest, DisposalWhileALoaderThreadUsesTheInstances) {
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache({{key_, [] {
                                                    Value fresh = record("4");
                                                    fresh.set("time", AppInfoTest::kStart);
                                                    return fresh;
                                                  }()}}));
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::thread loader([&] {
    for (int i = 0; i < 300; ++i) {
      if (environment().findAppInfoCache()->cacheDataWithKey(key_)) ++answered;
      AppInfoUrlSchemeLibs::loadProc_Url_Libs_Dict();
      AppInfoUrlSchemeLibs::loadSystemApps();
      environment().findAppInfoManager()->isRuning();
    }
    done = true;
  });
  while (!done) {
    environment().disposeEnvironment();
    std::this_thread::yield();
  }
  loader.join();
  EXPECT_EQ(answered.load(), 300);
}

}  // namespace
}  // namespace tidora
