#include "sdk/analytics/MAIDataStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/db/Database.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/analytics/MAIRequestBuilder.h"

namespace tidora {
namespace {

using platform::Date;

class MAIDataStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return MAIDataStore::defaultPath(); }

  static MAIHit addHit(MAIDataStore& store, double stamp, const std::string& url = "https://c/h") {
    std::optional<MAIHit> hit = store.addHit();
    EXPECT_TRUE(hit);
    hit->setTimestamp(Date{stamp});
    hit->setParametersData(platform::Data{'p'});
    hit->setDispatchUrl(url);
    return *hit;
  }

  static std::vector<double> stamps(const std::vector<MAIHit>& hits) {
    std::vector<double> out;
    for (const MAIHit& hit : hits) out.push_back(hit.timestamp().secondsSince1970);
    return out;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::CapturedSystemLog log_;
};

TEST_F(MAIDataStoreTest, HitsAreKeptOldestFirstAcrossLaunches) {
  EXPECT_EQ(file(), sandbox_.path() / "Library" / "marquoanalytics-v2.sql");
  {
    MAIError e;
    auto store = MAIDataStore::dataStoreWithPath(file(), &e);
    ASSERT_TRUE(store) << e.description;
    EXPECT_EQ(store->fetchHitsWithLimit(1).value().size(), 0u);
    for (double stamp : {30.0, 10.0, 20.0}) addHit(*store, stamp);
    EXPECT_TRUE(store->hasChanges());
    ASSERT_TRUE(store->save());
    EXPECT_FALSE(store->hasChanges());
    addHit(*store, 5);  // never saved
  }
  auto store = MAIDataStore::dataStoreWithPath(file());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->hitCount(), 3);
  const auto all = store->fetchHitsWithLimit(0).value();
  EXPECT_EQ(stamps(all), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(all[0].maiVersion(), "3.1c7");
  EXPECT_EQ(all[0].dispatchUrl(), "https://c/h");
  EXPECT_EQ(all[0].parametersData(), platform::Data{'p'});
  auto oldest = store->fetchHitsWithLimit(1).value();
  ASSERT_EQ(oldest.size(), 1u);
  store->deleteObject(oldest[0].object());
  EXPECT_TRUE(store->hasChanges());
  EXPECT_EQ(store->hitCount(), 2);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(stamps(store->fetchHitsWithLimit(0).value()), (std::vector<double>{20, 30}));
  ASSERT_TRUE(store->deleteAllHits());
  ASSERT_TRUE(store->save());
  EXPECT_EQ(store->hitCount(), 0);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(MAIDataStoreTest, PropertiesByName) {
  auto store = MAIDataStore::inMemoryDataStore();
  ASSERT_TRUE(store);
  MAIError error;
  error.domain = "untouched";
  EXPECT_FALSE(store->propertyForName("ClientId", false, &error));
  EXPECT_EQ(error.domain, "untouched");
  auto made = store->propertyForName("ClientId", true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), "ClientId");
  EXPECT_EQ(made->maiVersion(), "3.1c7");
  made->setString("c-1");
  auto optOut = store->propertyForName("OptOut", true);
  optOut->setNumber(1);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(store->propertyForName("ClientId", true)->string(), "c-1");
  EXPECT_EQ(store->propertyForName("OptOut", false)->number(), 1);
  EXPECT_EQ(store->propertyCount(), 2);
  EXPECT_EQ(store->fetchProperties().value().size(), 2u);
  ASSERT_TRUE(store->deleteAllProperties());
  ASSERT_TRUE(store->save());
  EXPECT_EQ(store->propertyCount(), 0);
}

TEST_F(MAIDataStoreTest, AStoreThatDidNotOpenFailsEveryCall) {
  auto store = MAIDataStore::create(sandbox_.path() / "missing" / "store.sql");
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->isOpen());
  log_.clear();
  using Op = std::function<bool(MAIError*)>;
  const std::pair<const char*, Op> ops[] = {
      {"count", [&](MAIError* e) { return store->hitCount(e) == -1; }},
      {"fetch", [&](MAIError* e) { return !store->fetchHitsWithLimit(0, e); }},
      {"add", [&](MAIError* e) { return !store->addHit(e); }},
      {"property", [&](MAIError* e) { return !store->propertyForName("ClientId", true, e); }},
      {"properties", [&](MAIError* e) { return !store->fetchProperties(e); }},
      {"delete all", [&](MAIError* e) { return !store->deleteAllHits(e); }},
      {"save", [&](MAIError* e) { return !store->save(e); }},
      {"context", [&](MAIError* e) { return store->contextForThread(e) == nullptr; }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    MAIError error;
    EXPECT_TRUE(op(&error));
    EXPECT_EQ(error.domain, "NSSQLiteErrorDomain");
    EXPECT_EQ(error.code, 134070);
  }
  EXPECT_FALSE(store->hasChanges());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(MAIDataStoreTest, OpenErrors) {
  MAIError error;
  EXPECT_EQ(MAIDataStore::dataStoreWithPath(sandbox_.path() / "missing" / "store.sql", &error),
            nullptr);
  EXPECT_EQ(error.code, 134080);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path() / "missing"));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].find("ERROR: Error opening database with path "), std::string::npos);

  // A hit without its required parameters is refused by the save, and nothing is written.
  auto store = MAIDataStore::dataStoreWithPath(file());
  auto hit = store->addHit();
  hit->setTimestamp(Date{1});
  EXPECT_FALSE(store->save(&error));
  EXPECT_EQ(error.code, 134030);
  EXPECT_TRUE(store->hasChanges());
}

// A file that is no store, or a damaged one, used to leave the dispatcher without a store on
// every launch: analytics stayed off for the rest of the install. Each one is kept: a second
// damaged store used to be set aside over the first one's copy.
TEST_F(MAIDataStoreTest, ADamagedFileIsSetAsideForAFreshStore) {
  const std::string damages[] = {"not a database at all, just text", std::string(8192, '\0'),
                                 "a store whose writer ended in a change"};
  // The rollback journal such a writer leaves is the file's and goes with it (here one whose
  // header was never written, which opening the file leaves alone; a fresh store removed it).
  const std::string journals[] = {"", "", std::string(1, '\0') + "its rollback journal"};
  const std::string copies[] = {file().string() + ".damaged", file().string() + ".damaged.1",
                                file().string() + ".damaged.2"};
  for (size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(copies[i]);
    std::filesystem::remove(file());
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << damages[i];
    if (!journals[i].empty()) std::ofstream(file().string() + "-journal") << journals[i];
    log_.clear();
    ::testing::internal::CaptureStderr();
    auto store = MAIDataStore::dataStoreWithPath(file());
    // Whoever runs the app is told too, in one line naming both files.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the analytics hits file " + file().string() +
                        " cannot be read; it is kept as " + copies[i] + " "),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isOpen());
    addHit(*store, 1);
    EXPECT_TRUE(store->save());
    ASSERT_FALSE(log_.lines().empty());
    EXPECT_NE(log_.lines().back().find("could not be opened and was set aside as " + copies[i]),
              std::string::npos);
  }
  for (size_t i = 0; i < std::size(damages); ++i) {
    EXPECT_EQ(platform::readFileString(copies[i]), damages[i]);
    EXPECT_EQ(platform::readFileString(copies[i] + "-journal").value_or(""), journals[i]);
  }
  EXPECT_FALSE(std::filesystem::exists(file().string() + "-journal"));
  // A store file that was cut short, its log gone with the rest: kept beside the earlier copies.
  {
    auto store = MAIDataStore::dataStoreWithPath(file());
    for (int i = 0; i < 300; ++i) addHit(*store, i, std::string(300, 'u'));
    ASSERT_TRUE(store->save());
  }
  std::filesystem::remove(file().string() + "-wal");
  std::filesystem::resize_file(file(), std::filesystem::file_size(file()) / 3);
  ::testing::internal::CaptureStderr();
  auto store = MAIDataStore::dataStoreWithPath(file());
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->hitCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(file().string() + ".damaged.3"));
  EXPECT_EQ(platform::readFileString(copies[0]), damages[0]);
}

// A store a killed run left with its hits in its write-ahead log, one byte of the log's header
// flipped: SQLite would drop the log as it opens the store, and the hits with it, without a word.
// The store is kept whole with its log, said in one line, and a fresh one takes its place.
TEST_F(MAIDataStoreTest, ALogWhoseHeaderIsDamagedIsKeptWithItsStore) {
  const std::filesystem::path left = sandbox_.path() / "left.sql";
  {
    auto store = MAIDataStore::dataStoreWithPath(left);
    ASSERT_TRUE(store);
    addHit(*store, 1);
    addHit(*store, 2);
    ASSERT_TRUE(store->save());
    // The killed run's files, as they were while it ran.
    std::filesystem::create_directories(file().parent_path());
    ASSERT_TRUE(platform::copyItem(left, file()));
    ASSERT_TRUE(platform::copyItem(left.string() + "-wal", file().string() + "-wal"));
  }
  platform::Data log = platform::readFile(file().string() + "-wal").value();
  log[24] ^= 0x01;
  ASSERT_TRUE(platform::writeFileAtomically(file().string() + "-wal", log));
  const platform::Data storeBytes = platform::readFile(file()).value();

  // A reader is told, rather than shown the hits of the file without those of the log.
  MAIError readError;
  EXPECT_FALSE(MAIDataStore::createForReading(file(), &readError)->isOpen());
  EXPECT_NE(readError.description.find("write-ahead log whose header is damaged"),
            std::string::npos)
      << readError.description;

  ::testing::internal::CaptureStderr();
  auto store = MAIDataStore::dataStoreWithPath(file());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("it is kept as " + file().string() + ".damaged "), std::string::npos)
      << said;
  ASSERT_TRUE(store);
  EXPECT_EQ(store->hitCount(), 0);
  EXPECT_EQ(platform::readFile(file().string() + ".damaged"), storeBytes);
  EXPECT_EQ(platform::readFile(file().string() + ".damaged-wal"), log);
}

// Closed, the store holds what was saved in its file itself, and its log is gone: a log damaged
// later takes nothing with it.
TEST_F(MAIDataStoreTest, ClosingFoldsTheSavedHitsIntoTheFile) {
  auto store = MAIDataStore::dataStoreWithPath(file());
  ASSERT_TRUE(store);
  addHit(*store, 1);
  addHit(*store, 2);
  ASSERT_TRUE(store->save());
  addHit(*store, 3);  // never saved
  ASSERT_TRUE(std::filesystem::exists(file().string() + "-wal"));
  store->close();
  store->close();
  EXPECT_FALSE(store->isOpen());
  EXPECT_FALSE(std::filesystem::exists(file().string() + "-wal"));
  EXPECT_EQ(MAIDataStore::createForReading(file())->hitCount(), 2);
  // A process that goes on after its run's end finds the store again at its next call.
  EXPECT_EQ(store->hitCount(), 2);
  EXPECT_TRUE(store->isOpen());
}

// One of the processes of ProcessesThatOpenTheStoreTogetherKeepEveryHit: once the test says go,
// it opens the store it names as the dispatcher does, and stores one hit. Skipped when the test
// program runs it on its own.
TEST(MAIDataStoreChild, StoresOneHit) {
  const char* named = std::getenv("TIDORA_TEST_HIT_STORE");
  if (!named) GTEST_SKIP() << "a process of another test";
  const std::filesystem::path path(named);
  ASSERT_TRUE(platform::writeFileAtomically(
      path.parent_path() / ("ready-" + std::to_string(::getpid())), std::string()));
  while (!std::filesystem::exists(path.parent_path() / "go")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MAIError error;
  auto store = MAIDataStore::dataStoreWithPath(path, &error);
  ASSERT_TRUE(store) << error.description;
  std::optional<MAIHit> hit = store->addHit(&error);
  ASSERT_TRUE(hit) << error.description;
  hit->setTimestamp(Date{1});
  hit->setParametersData(platform::Data{'p'});
  hit->setDispatchUrl("https://c/h");
  ASSERT_TRUE(store->save(&error)) << error.description;
}

// Processes that start together on a home without a store (or with a damaged one) each make it:
// none may make its tables over another's, nor take the store another is still making for a
// damaged one and set it aside. Every hit is kept, and a damaged store is kept once.
TEST_F(MAIDataStoreTest, ProcessesThatOpenTheStoreTogetherKeepEveryHit) {
  constexpr int kProcesses = 3;
  for (const bool damaged : {false, true}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE((damaged ? "a damaged store, round " : "no store, round ") +
                   std::to_string(round));
      const platform::testing::ScopedTempDir folder;
      const std::filesystem::path path = folder / "hits.sql";
      if (damaged) {
        ASSERT_TRUE(platform::writeFileAtomically(path, std::string("junk")));
      }
      platform::testing::ChildEnvironment environment(
          {"TIDORA_TEST_HIT_STORE=" + path.string(), "TIDORA_HOME=" + folder.path().string()});
      std::string self = "/proc/self/exe";
      std::string filter = "--gtest_filter=MAIDataStoreChild.StoresOneHit";
      char* argv[] = {self.data(), filter.data(), nullptr};
      std::vector<pid_t> children;
      for (int i = 0; i < kProcesses; ++i) {
        const std::string out = (folder / ("out-" + std::to_string(i))).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environment.envp()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(child);
      }
      // All of them at the start line, then go.
      const auto ready = [&] {
        int count = 0;
        for (const std::string& name : platform::listDirectory(folder.path())) {
          count += name.starts_with("ready-") ? 1 : 0;
        }
        return count;
      };
      while (ready() < kProcesses) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(platform::writeFileAtomically(folder / "go", std::string()));
      for (size_t i = 0; i < children.size(); ++i) {
        int status = -1;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << platform::readFileString(folder / ("out-" + std::to_string(i))).value_or("");
      }
      auto store = MAIDataStore::createForReading(path);
      EXPECT_EQ(store->hitCount(), kProcesses);
      EXPECT_EQ(std::filesystem::exists(path.string() + ".damaged"), damaged);
      EXPECT_FALSE(std::filesystem::exists(path.string() + ".damaged.1"));
    }
  }
}

// A store that is whole but out of reach (here its write-ahead log cannot be made, as in a
// folder the app may not write) is not damaged: it stays where it is, and there is no store.
TEST_F(MAIDataStoreTest, AStoreOutOfReachIsLeftAlone) {
  {
    auto store = MAIDataStore::dataStoreWithPath(file());
    addHit(*store, 1);
    ASSERT_TRUE(store->save());
  }
  std::filesystem::remove(file().string() + "-wal");
  std::filesystem::remove(file().string() + "-shm");
  std::filesystem::create_directory(file().string() + "-wal");
  std::filesystem::create_directory(file().string() + "-shm");
  MAIError error;
  EXPECT_EQ(MAIDataStore::dataStoreWithPath(file(), &error), nullptr);
  EXPECT_EQ(error.code, 134080);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".damaged"));
  std::filesystem::remove(file().string() + "-wal");
  std::filesystem::remove(file().string() + "-shm");
  auto store = MAIDataStore::dataStoreWithPath(file());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->hitCount(), 1);
}

// Two "ClientId" rows made every lookup of the client id fail, and with it every start of the
// dispatcher.
TEST_F(MAIDataStoreTest, APropertyNameHasOneRow) {
  {
    auto store = MAIDataStore::dataStoreWithPath(file());
    ASSERT_TRUE(store);
  }
  {
    // A file written before names were kept unique.
    platform::Database db;
    ASSERT_TRUE(db.open(file()));
    ASSERT_TRUE(
        db.execute("DROP INDEX IF EXISTS \"MAIProperty_name_unique\";"
                   "INSERT INTO MAIProperty (name, string, maiVersion) VALUES "
                   "('ClientId', 'old', '3.1c7'), ('ClientId', 'new', '3.1c7')"));
  }
  auto store = MAIDataStore::dataStoreWithPath(file());
  ASSERT_TRUE(store);
  auto clientId = store->propertyForName("ClientId", true);
  ASSERT_TRUE(clientId);
  EXPECT_EQ(clientId->string(), "new");

  // Two threads that each make the property in their own unit end with one row, updated.
  for (const char* value : {"a", "b"}) {
    std::thread([&] {
      auto optOut = store->propertyForName("OptOut", true);
      optOut->setNumber(value[0] == 'a' ? 0 : 1);
      EXPECT_TRUE(store->save());
    }).join();
  }
  EXPECT_EQ(store->propertyCount(), 2);
  EXPECT_EQ(store->propertyForName("OptOut", false)->number(), 1);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(MAIDataStoreTest, ParametersAreKeptAsAKeyedArchive) {
  const MAIParameters params{{"t", "event"}, {"ec", "caf\xC3\xA9 & co"}, {"el", ""}, {"z", "9"}};
  {
    auto store = MAIDataStore::dataStoreWithPath(file());
    MAIHit hit = addHit(*store, 1);
    hit.setParameters(params);
    ASSERT_TRUE(store->save());
  }
  auto store = MAIDataStore::dataStoreWithPath(file());
  MAIHit hit = store->fetchHitsWithLimit(1).value().at(0);
  EXPECT_EQ(hit.parameters(), params);
  const auto request = MAIRequestBuilder().requestForHit(hit);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://c/h");
  const std::string body(request->body.begin(), request->body.end());
  EXPECT_TRUE(body.starts_with("ec=caf%C3%A9+%26+co&el&t=event&ht=1000&qt=")) << body;
  EXPECT_TRUE(body.ends_with("&z=9")) << body;
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(MAIDataStoreTest, ParametersThatDoNotUnarchiveGiveAHitNoRequest) {
  const std::optional<platform::Data> notStrings = platform::KeyedArchiver::archivedData(
      platform::ArchiveObject(platform::Value(platform::Value::Dictionary{{"t", 1}})));
  const std::optional<platform::Data> anArray = platform::KeyedArchiver::archivedData(
      platform::ArchiveObject(platform::Value(platform::Value::Array{"t"})));
  ASSERT_TRUE(notStrings && anArray);
  const platform::Data cases[] = {{'j', 'u', 'n', 'k'}, *notStrings, *anArray, {}};
  auto store = MAIDataStore::inMemoryDataStore();
  for (const platform::Data& bytes : cases) {
    log_.clear();
    MAIHit hit = addHit(*store, 1);
    hit.setParametersData(bytes);
    EXPECT_EQ(hit.parameters(), std::nullopt);
    EXPECT_EQ(MAIRequestBuilder().requestForHit(hit), std::nullopt);
    ASSERT_FALSE(log_.lines().empty());
    EXPECT_NE(log_.lines()[0].find("ERROR: Parameters deserialization exception: "),
              std::string::npos);
  }
  MAIHit empty = addHit(*store, 1);
  empty.setParameters(std::nullopt);
  EXPECT_EQ(empty.parametersData(), std::nullopt);
  EXPECT_EQ(unarchiveHitParameters(archiveHitParameters({}).value()), MAIParameters{});
}

TEST_F(MAIDataStoreTest, EachThreadWorksInItsOwnUnit) {
  auto store = MAIDataStore::dataStoreWithPath(file());
  addHit(*store, 1);
  std::thread([&] {
    EXPECT_EQ(store->hitCount(), 0);  // the main thread's hit is not saved
    addHit(*store, 2);
    EXPECT_TRUE(store->save());
  }).join();
  EXPECT_EQ(store->hitCount(), 2);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(stamps(store->fetchHitsWithLimit(0).value()), (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace tidora
