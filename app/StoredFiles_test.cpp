// Every file the app keeps in its home, met in each state a file can be in: not there (the store
// starts empty), there but unreadable, a FIFO, larger than the store's bound (each said once and
// left exactly as it is), and damaged (kept under the store's mark, a new one started). The
// table is the list of the app's stores; a store whose rules are not in it fails the last test.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramRunTestSupport.h"
#include "platform/crypto/Keychain.h"
#include "platform/db/Database.h"
#include "platform/db/StoreFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/ResponseCache.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/WebImageCache.h"
#include "publish/QVStat/QVStatV5RecordStore.h"
#include "sdk/ads/VZACachedFile.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/analytics/MAIDataStore.h"
#include "sdk/wendle/WendleDataSenderIndex.h"
#include "sdk/wendle/WendleHTTPResponse.h"
#include "sdk/wendle/WendleUtil.h"
#include "src/clean/BlacklistDetector.h"
#include "src/clean/CleanBD.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/AppInfoUrlSchemeLibs.h"
#include "src/common/AppSetting.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/LightUpdate.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ZNApp.h"
#include "src/common/ZNRecommendAppItem.h"
#include "src/common/dnsInfo.h"
#include "src/common/httpRequestWithASI.h"
#include "src/device/DeviceInfoDataSource.h"
#include "src/device/ZNChargePlanManager.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;
using platform::StoredFileRules;

struct Store {
  const StoredFileRules& rules;
  std::function<fs::path()> file;  // where the current sandbox keeps it
  std::function<void()> open;      // reads it as the app does at its first use
  bool keepsDamaged = true;        // false: damaged bytes are dropped or fetched again
  // For a SQLite store: opens it as the app does; true when it is open.
  std::function<bool()> openStore = {};
};

Store sqliteStore(const StoredFileRules& rules, std::function<fs::path()> file,
                  std::function<bool()> openStore) {
  return {rules, std::move(file), [openStore] { openStore(); }, true, openStore};
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

// The cached file of the ad server's core script.
std::shared_ptr<VZACachedFile> coreScriptFile() {
  return VZACachedFile::create({}, *platform::Url::parse("http://127.0.0.1/vz-base-v17.js"));
}

constexpr std::string_view kCachedUrl = "http://127.0.0.1/answer";

// The cellular servers looked up as on a phone whose network-identification file is `file`.
void lookUpCellularServers(const fs::path& file) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.networkIdentificationFile = file.string();
  platform::DeviceProfile::setCurrent(profile);
  auto system = std::make_shared<platform::FakeSystemSource>();
  platform::NetworkInterface cellular;
  cellular.name = "pdp_ip0";
  cellular.up = true;
  platform::InterfaceAddress address;
  address.address = "10.64.1.7";
  cellular.addresses = {address};
  system->setNetworkInterfaces({cellular});
  {
    const platform::ScopedSystemSource source(system);
    dnsInfo::clean();
    dnsInfo::checkDNSWithNetworkstatus();
    dnsInfo::clean();
  }
  platform::DeviceProfile::setCurrent(saved);
}

// The app's stores: every StoredFileRules of the tree is one of these.
std::vector<Store> appStores() {
  using platform::Sandbox;
  return {
      {platform::kSettingsFileRules, [] { return Sandbox::preferences() / "tidora-test.plist"; },
       [] { platform::UserDefaults(Sandbox::preferences() / "tidora-test.plist").object("k"); }},
      {platform::Keychain::kFileRules, [] { return platform::Keychain::defaultPath(); },
       [] { platform::Keychain(platform::Keychain::defaultPath()).get("service", "account"); }},
      {ZNApp::kContextFileRules, [] { return Sandbox::documents() / "znapp.context"; },
       [] { ZNApp().loadContext(); }},
      {ZNApp::kRemoteConfigFileRules,
       [] { return Sandbox::caches() / ZNApp::kRemoteConfigFolder / ZNApp::kRemoteConfigFileName; },
       [] { ZNApp().remoteConfig_TryLoad(); }},
      {QVStatV5RecordCollection::kCacheFileRules,
       [] { return QVStatV5RecordCollection::cacheFilePath("page"); },
       [] { QVStatV5RecordCollection::fromCache("page"); }},
      {WendleUtil::kArchiveFileRules, [] { return WendleDataSenderIndex::filePath(); },
       [] { WendleDataSenderIndex::instantiatedIndex("key"); }},
      {WendleDataSenderBlockInfo::kFileRules,
       [] { return WendleUtil::filePathDirectory() / "block"; },
       [] { WendleDataSenderBlockInfo::make("block", 0, platform::Date{0})->data(); }, false},
      {LightUpdate::kContextFileRules,
       [] { return Sandbox::documents() / LightUpdate::kContextFileName; },
       [] { LightUpdate update; }},
      {RemoteSwitchConfigManager::kConfigFileRules,
       [] { return RemoteSwitchConfigManager::getConfigFile(); },
       [] { RemoteSwitchConfigManager([] { return RemoteSwitchAppFacts{}; }); }},
      {kAppListCacheFileRules, [] { return AppInfoDataLoader::filePath(); },
       [] { AppInfoDataLoader().getAppsWithCache(AppInfoDataLoader::kNotRunningApps, false); }},
      {kInstalledAppsFileRules, [] { return AppInfoManager::filePath(); },
       [] { AppInfoManager::findCurrentInstance()->loadCache(); }},
      {AppInfoUrlSchemeLibs::kDownloadedLibraryRules,
       [] { return AppInfoUrlSchemeLibs::downloadedLibraryPath(); },
       [] {
         const AppInfoDataLoader releasesTheLibraryAfter;
         AppInfoUrlSchemeLibs::loadUniqeNoUrlAppNames();
       }},
      {kAppInfoCacheFileRules, [] { return AppInfoCache::filePath(); },
       [] { AppInfoCache::LoadSrvDataFromCache(); }, false},
      {KAdMgrHelper::kCloseListFileRules, [] { return KAdMgrHelper::smadCloseListFilePath(); },
       [] { KAdMgrHelper(); }},
      {KAdMgrHelper::kAdConfigFileRules, [] { return KAdMgrHelper::samdPathStrForAdConfigFile(); },
       [] { KAdMgrHelper::smadReadDaysFromFile(); }},
      {ZNChargePlanManager::kFileRules, [] { return Sandbox::documents() / "plans.plist"; },
       [] { ZNChargePlanManager::loadFromFile(Sandbox::documents() / "plans.plist"); }},
      {DeviceInfoDataSource::kKeptFileRules,
       [] {
         return Sandbox::documents() / "remoteDeviceInfo" / DeviceInfoDataSource::kKeptFileName;
       },
       [] { DeviceInfoDataSource().getDeviceDataDictionary(); }, false},
      {VZACachedFile::kFileRules, [] { return coreScriptFile()->filePath().value(); },
       [] { coreScriptFile()->contentAsData(); }, false},
      {BlacklistDetector::kListFileRules,
       [] { return Sandbox::documents() / "blacklist" / BlacklistDetector::kListName; },
       [] {
         BlacklistDetector detector;
         detector.setFolderSource([] { return Sandbox::documents() / "blacklist"; });
         detector.scanBlacklistedApps();
       }},
      {ZNApp::kLiveMessageFileRules,
       [] { return Sandbox::documents() / ZNApp::kLiveMessageFolder / ZNApp::kLiveMessageFile; },
       [] { ZNApp().doCheckLiveMessage(); }},
      {ZNApp::kRecommendListFileRules,
       [] { return Sandbox::documents() / "apprecommend" / "apprecommend.plist"; },
       [] { ZNApp().recommendAppList(); }},
      {ZNRecommendAppLocalItem::kImageFileRules, [] { return Sandbox::documents() / "icon.png"; },
       [] {
         const platform::Value::Dictionary entry = {
             {"imagepath", (Sandbox::documents() / "icon.png").string()}};
         ZNRecommendAppLocalItem(entry).image();
       },
       false},
      {CAppSetting::kOldSettingsFileRules,
       [] { return Sandbox::documents() / CAppSetting::kOldSettingsFileName; },
       [] {
         ZNApp app;
         const CAppSetting setting(app);
       },
       false},
      {VZAIdentifierUtilities::kMetadataFileRules,
       [] { return Sandbox::home() / "iTunesMetadata.plist"; },
       [] {
         VZAIdentifierUtilities::readITunesMetadataFileAt(Sandbox::home() / "iTunesMetadata.plist");
       },
       false},
      {dnsInfo::kIdentificationFileRules, [] { return Sandbox::home() / "identification.plist"; },
       [] { lookUpCellularServers(Sandbox::home() / "identification.plist"); }, false},
      {httpRequestWithASI::kAttachedFileRules, [] { return Sandbox::caches() / "run.log"; },
       [] {
         httpRequestWithASI::create("POST")->addFile((Sandbox::caches() / "run.log").string());
       },
       false},
      {WendleHTTPResponse::kFileRules, [] { return WendleHTTPResponse::filePath(1); },
       [] { WendleHTTPResponse::readFromURL(WendleHTTPResponse::filePath(1).string()); }},
      {AppInfoManagerHelper::kPackageFileRules, [] { return Sandbox::documents() / "package.zip"; },
       [] {
         AppInfoManagerHelper::extractPkg(Sandbox::documents() / "package.zip",
                                          Sandbox::documents() / "package.plist");
       },
       false},
      {platform::ResponseCache::kEntryFileRules,
       [] {
         return platform::ResponseCache::shared()->folder() /
                platform::ResponseCache::fileNameFor(kCachedUrl);
       },
       [] {
         platform::HttpRequest request = platform::HttpRequest::get(std::string(kCachedUrl));
         platform::ResponseCache::shared()->lookup(request);
       },
       false},
      {platform::ui::WebImageCache::kDiskFileRules,
       [] { return platform::ui::WebImageCache().diskPathForKey("picture"); },
       [] { platform::ui::WebImageCache().imageFromKey("picture"); }, false},
      {LightUpdate::kPackageVersionFileRules,
       [] { return Sandbox::documents() / "package" / LightUpdate::kPackageVersionFile; },
       [] { LightUpdate::getLocalVersion(Sandbox::documents() / "package"); }, false},
      sqliteStore(
          CleanBD::kFileRules, [] { return CleanBD::databasePath(); },
          [] { return CleanBD().loadBD(); }),
      sqliteStore(
          MAIDataStore::kFileRules, [] { return MAIDataStore::defaultPath(); },
          [] { return MAIDataStore::dataStoreWithPath(MAIDataStore::defaultPath()) != nullptr; }),
  };
}

std::vector<Store> sqliteStores() {
  std::vector<Store> stores;
  for (Store& store : appStores()) {
    if (store.openStore) stores.push_back(std::move(store));
  }
  return stores;
}

class StoredFilesTest : public ::testing::Test {
 protected:
  ~StoredFilesTest() override {
    platform::setStoredFileFaultForTesting({});
    platform::forgetStoredFilesNotRead();
  }
};

// What the app's open said on the error output.
std::string said(const std::function<void()>& open) {
  ::testing::internal::CaptureStderr();
  open();
  return ::testing::internal::GetCapturedStderr();
}

std::string bytesAt(const fs::path& path) {
  return platform::readFileString(path).value_or("(none)");
}

TEST_F(StoredFilesTest, EveryStoreTellsAbsentUnusableAndDamagedFilesApart) {
  const std::string kept = "what the store kept, never to be lost";
  enum class Kind { kAbsent, kUnreadable, kIoError, kFifo, kTooLarge, kDamaged };
  struct State {
    const char* name;
    Kind kind;
    const char* cause;  // in the line of a file that cannot be used
  };
  const State states[] = {
      {"absent", Kind::kAbsent, ""},
      {"unreadable", Kind::kUnreadable, "Permission denied; it is left as it is\n"},
      {"an I/O error", Kind::kIoError, "Input/output error; it is left as it is\n"},
      {"a FIFO", Kind::kFifo, "is a FIFO, not a regular file; it is left as it is\n"},
      {"too large", Kind::kTooLarge, "holds more than"},
      {"damaged", Kind::kDamaged, ""},
  };
  for (const Store& store : appStores()) {
    for (const State& state : states) {
      if (state.kind == Kind::kDamaged && !store.keepsDamaged) continue;
      if (state.kind == Kind::kTooLarge && store.rules.maxBytes == platform::kNoStoredFileBound) {
        continue;
      }
      SCOPED_TRACE(std::string(store.rules.what) + ", " + state.name);
      const platform::testing::ScopedSandbox home;
      platform::forgetStoredFilesNotRead();
      const fs::path file = store.file();
      ASSERT_TRUE(platform::createDirectories(file.parent_path()));
      ASSERT_TRUE(platform::removeItem(file));
      switch (state.kind) {
        case Kind::kAbsent:
          break;
        case Kind::kUnreadable:
        case Kind::kIoError: {
          ASSERT_TRUE(platform::writeFileAtomically(file, kept));
          const int fault = state.kind == Kind::kUnreadable ? EACCES : EIO;
          platform::setStoredFileFaultForTesting(
              [file, fault](const fs::path& opened) { return opened == file ? fault : 0; });
          break;
        }
        case Kind::kFifo:
          ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
          break;
        case Kind::kTooLarge:
          // Sparse: the bound is passed without the bytes being written.
          ASSERT_TRUE(platform::writeFileAtomically(file, kept));
          fs::resize_file(file, store.rules.maxBytes + 1);
          break;
        case Kind::kDamaged:
          ASSERT_TRUE(platform::writeFileAtomically(file, "not what the app wrote"));
          break;
      }
      const std::string line = said(store.open);
      platform::setStoredFileFaultForTesting({});
      const std::string prefix = "the " + std::string(store.rules.what) + " file ";
      switch (state.kind) {
        case Kind::kAbsent:
          EXPECT_EQ(line.find(prefix), std::string::npos) << line;
          EXPECT_TRUE(platform::storedFilesNotRead().empty());
          break;
        case Kind::kUnreadable:
        case Kind::kIoError:
        case Kind::kFifo:
        case Kind::kTooLarge: {
          EXPECT_NE(line.find(prefix + "cannot be used: "), std::string::npos) << line;
          EXPECT_NE(line.find(file.string()), std::string::npos) << line;
          EXPECT_NE(line.find(state.cause), std::string::npos) << line;
          EXPECT_EQ(platform::storedFilesNotRead(), std::vector<fs::path>{file});
          struct stat st {};
          ASSERT_EQ(::lstat(file.c_str(), &st), 0) << "it is left where it was";
          if (state.kind == Kind::kFifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
          } else if (state.kind == Kind::kTooLarge) {
            EXPECT_EQ(static_cast<uint64_t>(st.st_size), store.rules.maxBytes + 1);
          } else {
            EXPECT_EQ(bytesAt(file), kept);
          }
          // Nothing the store does next replaces it: the open again, as a later use would.
          said(store.open);
          if (state.kind == Kind::kUnreadable || state.kind == Kind::kIoError) {
            EXPECT_EQ(bytesAt(file), kept);
          }
          break;
        }
        case Kind::kDamaged: {
          const fs::path copy = file.string() + std::string(store.rules.keeping.mark);
          EXPECT_NE(line.find(prefix + file.string() + " cannot be read; it is kept as " +
                              copy.string()),
                    std::string::npos)
              << line;
          EXPECT_EQ(bytesAt(copy), "not what the app wrote");
          break;
        }
      }
    }
  }
}

// A database as a writer that was killed leaves it, its latest rows in its write-ahead log, with
// one byte of the log's header flipped.
void writeStoreWithADamagedLog(const fs::path& path) {
  const fs::path live = withSuffix(path, ".live");
  platform::Database db;
  ASSERT_TRUE(db.open(live));
  ASSERT_TRUE(db.query("PRAGMA journal_mode = WAL"));
  ASSERT_TRUE(db.execute("PRAGMA wal_autocheckpoint = 0"));
  ASSERT_TRUE(db.execute("CREATE TABLE rows(x); INSERT INTO rows VALUES (1), (2)"));
  ASSERT_TRUE(platform::copyItem(live, path));
  platform::Data log = platform::readFile(withSuffix(live, "-wal")).value();
  log.at(24) ^= 0x01;
  ASSERT_TRUE(platform::writeFileAtomically(withSuffix(path, "-wal"), log));
  db.close();
  for (const std::string_view suffix : {"", "-wal", "-shm"}) {
    ASSERT_TRUE(platform::removeItem(withSuffix(live, suffix)));
  }
}

// What only a SQLite store meets at its path: the files SQLite keeps beside it, each kept with the
// damaged file under its number, and a log whose header does not check, which SQLite would drop.
TEST_F(StoredFilesTest, EachSqliteStoreMeetsWhatStandsAtItsPathTheSameWay) {
  enum class Outcome { kNewStore, kRefused, kKept };
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;
    Outcome outcome;
    // The companions that stand beside the file, each to be kept with it.
    std::vector<std::string_view> companions = {};
  };
  const auto junkWith = [](std::vector<std::string_view> companions) {
    return [companions](const fs::path& path) {
      ASSERT_TRUE(platform::writeFileAtomically(path, std::string("no pages at all")));
      for (const std::string_view companion : companions) {
        ASSERT_TRUE(platform::writeFileAtomically(withSuffix(path, companion),
                                                  "junk" + std::string(companion)));
      }
    };
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, Outcome::kNewStore},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       Outcome::kRefused},
      {"a folder", [](const fs::path& path) { ASSERT_TRUE(platform::createDirectories(path)); },
       Outcome::kRefused},
      {"junk", junkWith({}), Outcome::kKept},
      {"junk with a log", junkWith({"-wal", "-shm"}), Outcome::kKept, {"-wal", "-shm"}},
      {"junk with a journal", junkWith({"-journal"}), Outcome::kKept, {"-journal"}},
      {"a store whose log header is damaged", writeStoreWithADamagedLog, Outcome::kKept, {"-wal"}},
  };
  for (const Store& store : sqliteStores()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(store.rules.what) + ": " + c.label);
      const platform::testing::ScopedSandbox home;
      platform::forgetStoredFilesNotRead();
      const fs::path file = store.file();
      ASSERT_TRUE(platform::createDirectories(file.parent_path()));
      c.make(file);
      std::optional<platform::Data> fileBefore;
      std::vector<platform::Data> before;
      if (c.outcome == Outcome::kKept) {
        fileBefore = platform::readFile(file);
        for (const std::string_view companion : c.companions) {
          before.push_back(platform::readFile(withSuffix(file, companion)).value());
        }
      }
      ::testing::internal::CaptureStderr();
      const bool opened = store.openStore();
      const std::string said = ::testing::internal::GetCapturedStderr();
      const fs::path copy = withSuffix(file, store.rules.keeping.mark);
      EXPECT_EQ(opened, c.outcome != Outcome::kRefused);
      EXPECT_EQ(fs::exists(copy), c.outcome == Outcome::kKept) << said;
      switch (c.outcome) {
        case Outcome::kNewStore:
          EXPECT_TRUE(fs::is_regular_file(file));
          break;
        case Outcome::kRefused: {
          struct stat st {};
          ASSERT_EQ(::lstat(file.c_str(), &st), 0);
          EXPECT_FALSE(S_ISREG(st.st_mode));
          break;
        }
        case Outcome::kKept:
          EXPECT_NE(said.find("it is kept as " + copy.string() + " "), std::string::npos) << said;
          EXPECT_EQ(platform::readFile(copy), fileBefore);
          for (size_t i = 0; i < c.companions.size(); ++i) {
            SCOPED_TRACE(c.companions[i]);
            EXPECT_EQ(platform::readFile(withSuffix(copy, c.companions[i])), before[i]);
          }
          break;
      }
    }
  }
}

// A store that may not be read is the store's trouble, not a damaged file: it is left byte for
// byte, with no copy, and nothing is opened in its place.
TEST_F(StoredFilesTest, ASqliteStoreThatMayNotBeReadIsLeftAsItIs) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  for (const Store& store : sqliteStores()) {
    SCOPED_TRACE(std::string(store.rules.what));
    const platform::testing::ScopedSandbox home;
    const fs::path file = store.file();
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string("rows we cannot see")));
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_FALSE(store.openStore());
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(platform::readFileString(file), "rows we cannot see");
    EXPECT_FALSE(fs::exists(withSuffix(file, store.rules.keeping.mark)));
  }
}

// A store that falls back on the copy the app ships reads it as its own file, but a damaged one
// is said and left in the bundle: set aside, it would be gone for every later run.
TEST_F(StoredFilesTest, ADamagedCopyTheAppShipsIsLeftInTheBundle) {
  const platform::testing::ScopedSandbox home;
  const platform::testing::ScopedTempDir bundle;
  platform::Bundle::setMainPath(bundle.path());
  const fs::path list = bundle / BlacklistDetector::kListName;
  ASSERT_TRUE(platform::writeFileAtomically(list, std::string("not what the app shipped")));
  const std::string line = said([&bundle] {
    BlacklistDetector detector;
    detector.setFolderSource([&bundle] { return bundle.path(); });
    detector.scanBlacklistedApps();
  });
  platform::Bundle::setMainPath({});
  EXPECT_NE(
      line.find(list.string() + " cannot be read; it ships with the app and is left as it is"),
      std::string::npos)
      << line;
  EXPECT_EQ(bytesAt(list), "not what the app shipped");
  EXPECT_FALSE(fs::exists(withSuffix(list, BlacklistDetector::kListFileRules.keeping.mark)));
}

// The rules of every store in the tree, by what its lines call it: each is in the table above,
// so that a store added later is met in every state too.
TEST_F(StoredFilesTest, TheTableHoldsEveryStoreOfTheTree) {
  std::set<std::string> inTable;
  for (const Store& store : appStores()) inTable.insert(std::string(store.rules.what));
  std::set<std::string> inTree;
  const fs::path root = platform::testing::sourcePath("");
  for (const char* folder : {"platform", "publish", "src", "sdk", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.ends_with("_test.cpp")) continue;
      if (!name.ends_with(".h") && !name.ends_with(".cpp")) continue;
      const std::string text = bytesAt(entry.path());
      // "StoredFileRules kName = {"what", ...": the first quoted text after the brace.
      for (size_t at = text.find("StoredFileRules k"); at != std::string::npos;
           at = text.find("StoredFileRules k", at + 1)) {
        const size_t brace = text.find('{', at);
        const size_t open = text.find('"', brace);
        const size_t close = text.find('"', open + 1);
        if (brace == std::string::npos || close == std::string::npos) continue;
        inTree.insert(text.substr(open + 1, close - open - 1));
      }
    }
  }
  EXPECT_FALSE(inTree.empty());
  for (const std::string& what : inTree) EXPECT_TRUE(inTable.count(what)) << what;
}

// tidora `args` run so that a file of mode 000 cannot be read, as for any user but root: as
// root, the capabilities that let root read every file are dropped first (setpriv).
testing::ProgramRun runAsAUserWhoCannotReadEverything(std::vector<std::string> args,
                                                      const fs::path& home, const fs::path& user,
                                                      const fs::path& outputs,
                                                      testing::RunPlace place) {
  if (::geteuid() == 0) {
    const fs::path tidora = fs::read_symlink("/proc/self/exe").parent_path() / "tidora";
    std::vector<std::string> dropped = {"--bounding-set=-dac_override,-dac_read_search",
                                        "--inh-caps=-dac_override,-dac_read_search", "--",
                                        tidora.string()};
    args.insert(args.begin(), dropped.begin(), dropped.end());
    place.program = "/usr/bin/setpriv";
  }
  return testing::runTidora(args, home, user, home.parent_path() / "device", outputs, place);
}

// As a user runs them: a settings file or statistics records that cannot be read, or are a FIFO,
// end the command at once with one line naming the file and the cause, exit 1, nothing sent, and
// the file as it was. A hit store the same fails the command that ran without it.
TEST(StoredFilesProgramTest, AFileThatCannotBeReadFailsTheCommandAndStaysAsItWas) {
  if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "root reads every file, and setpriv is not there to drop that";
  }
  platform::MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  const std::string settings =
      "Library/Preferences/" + platform::Bundle::main().bundleIdentifier() + ".plist";
  const std::string records = "Documents/v5_cache/iphone_tidora_user_activity";
  const std::string hits = "Library/" + std::string(MAIDataStore::kFileName);
  struct Case {
    std::vector<std::string> command;
    std::string file;  // below the home
    bool fifo;         // else a file of mode 000
    const char* cause;
    bool stopsAtOnce = true;  // false: the command's work is done without the store
  };
  const Case cases[] = {
      {{"push", "--token", "a1b2c3d4"}, settings, false, "Permission denied"},
      {{"history"}, settings, false, "Permission denied"},
      {{"history"}, settings, true, "is a FIFO"},
      {{"stats"}, settings, true, "is a FIFO"},
      {{"stats"}, records, true, "is a FIFO"},
      {{"stats"}, records, false, "Permission denied"},
      {{"push", "--token", "a1b2c3d4"}, hits, true, "is a FIFO", false},
      {{"push", "--token", "a1b2c3d4"}, hits, false, "Permission denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front() + " on " + c.file + (c.fifo ? " (FIFO)" : " (mode 000)"));
    const platform::testing::ScopedTempDir dir;
    const fs::path table = dir / "hosts.plist";
    ASSERT_TRUE(peer.writeHostsPlist(table));
    const fs::path home = dir.makeFolder("home");
    const fs::path file = home / c.file;
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    const std::string kept = "the bytes the app kept";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      ASSERT_TRUE(platform::writeFileAtomically(file, kept));
      ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    }
    testing::RunPlace place;
    place.set = {"TIDORA_HOSTS=" + table.string()};
    const testing::ProgramRun run = runAsAUserWhoCannotReadEverything(
        c.command, home, dir.makeFolder("user"), dir.makeFolder("outputs"), place);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot be used: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    if (c.stopsAtOnce) {
      EXPECT_TRUE(peer.requestsFor(std::string(platform::MakerServicePeer::kPushDevice)).empty());
    }
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    if (c.fifo) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_EQ(st.st_mode & 07777, 0u) << "the file is the same file";
      EXPECT_EQ(bytesAt(file), kept);
    }
  }
}

}  // namespace
}  // namespace tidora::app
