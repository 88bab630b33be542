// The book-keeping after a shown result, against the maker's peer: the report form and its field
// order for a boost and a clean, the identifier that stands in for a missing advertising one,
// figures below zero never reaching the form or the totals, small storage results reported as
// nothing at all, totals that survive a restart, the statistics records, and history rows that
// all arrive however many results come in at once.
#include "src/clean/AsyncReportResultHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/CleanBD.h"
#include "src/common/ZNApp.h"
#include "src/common/httpRequestWithASI.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::MakerServicePeer;
using Form = FakeRequest::Params;

// Upper bound in seconds for each run-loop wait. A wait ends as soon as its condition holds, so
// only a failing run spends it in full.
constexpr double kWait = 5.0;
// 64 bits wide, so that products such as 4100 * kMiB are worked out without overflow. It is
// spelled out apart from the helper's own constant, so a changed unit there fails here.
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr const char* kAdvertisingId = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
// Differs from the advertising identifier, so a form shows which of the two it was filled from.
constexpr const char* kUdid = "3f9c2e71a0b84d65c1e7f02a9b3d6c48e5a1f7b0";

// The machine the reports describe, whatever phone the device profile names.
std::shared_ptr<platform::FakeSystemSource> quillBook() {
  // The expected forms spell out this sample's model and system, so a change to the sample changes
  // those expectations too.
  auto source = std::make_shared<platform::FakeSystemSource>();
  source->setSampleLaptop();
  return source;
}

int64_t defaultsInteger(std::string_view key) {
  // Asks for the standard defaults afresh on each call; after a simulated restart it must read the
  // reloaded ones, not an instance kept from before.
  return platform::UserDefaults::standard().integerForKey(key);
}

// Surrounds each test with its own sandbox, fake machine and report peer. The device profile and
// the host roles are shared by the whole process, so the constructor changes them and the
// destructor puts them back.
class AsyncReportResultHelperTest : public ::testing::Test {
 protected:
  AsyncReportResultHelperTest() {
    // Has to be read before setProfile replaces the current profile, or there would be nothing to
    // restore.
    savedProfile_ = platform::DeviceProfile::current();
    setProfile(kAdvertisingId, "7.1.2");
    platform::UserDefaults::standard().setString("udid", kUdid);
    ZNApp::currentApp().initialize();
    peer_.pointRoles(platform::HostRoles::shared());
  }
  // The body runs before the members are destroyed, so the peer can still answer and the sandbox
  // still exists while requests and inserts drain.
  ~AsyncReportResultHelperTest() override {
    // Reports still on their way must not show up in the next test's queue.
    platform::RunLoop::main().runUntil(
        [] { return httpRequestWithASI::defaultASINetworkQueue().operationCount() == 0; }, kWait);
    // History inserts run on their own queue, so an empty request queue says nothing about them.
    AsyncReportResultHelper::waitForHistoryWrites();
    platform::HostRoles::shared().clearOverrides();
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  static void setProfile(const std::string& advertisingId, const std::string& systemVersion) {
    platform::DeviceProfile profile;
    // Deliberately not the model the forms expect: a form that took its model from the profile
    // would show up as a mismatch.
    profile.model = "iPhone6,1";
    profile.systemVersion = systemVersion;
    profile.advertisingIdentifier = advertisingId;
    platform::DeviceProfile::setCurrent(profile);
  }

  // The `count`-th report the peer received, once it has come.
  std::optional<FakeRequest> awaitReport(size_t count = 1) {
    // Memory and storage reports land in the same list, so `count` covers both kinds. At least
    // `count` is enough, because later reports may have arrived already.
    const bool arrived = platform::RunLoop::main().runUntil(
        [&] { return peer_.requestsFor(MakerServicePeer::kCleanReport).size() >= count; }, kWait);
    if (!arrived) return std::nullopt;
    // `count` starts at 1 and the list at 0: the third report is at(2).
    return peer_.requestsFor(MakerServicePeer::kCleanReport).at(count - 1);
  }

  static std::vector<CleanHistoryRow> historyOf(std::string_view table) {
    // Without this wait, rows still queued would be missing from the answer.
    AsyncReportResultHelper::waitForHistoryWrites();
    CleanBD history;
    // A database that does not load gives the same empty answer as a table without rows. A test
    // that cares about the difference has to look for the file itself.
    if (!history.loadExistingBD()) return {};
    return history.rows(table).value_or(std::vector<CleanHistoryRow>{});
  }

  // Declared first and so destroyed last: the sandbox outlasts the peer and the fake machine.
  platform::testing::ScopedSandbox sandbox_;
  platform::ScopedSystemSource machine_{quillBook()};
  platform::DeviceProfile savedProfile_;
  MakerServicePeer peer_;
};

// Runs both public entry points through to the peer. Comparing the whole form at once also catches
// a missing or an extra field.
TEST_F(AsyncReportResultHelperTest, PeerReceivesTheFormInOrderForABoostAndAClean) {
  // Stops here at once, where a peer that is not running would otherwise cost a full wait and look
  // like a lost report.
  ASSERT_TRUE(peer_.isRunning());
  const std::string version = ZNApp::currentApp().appInternalVersion();
  ASSERT_FALSE(version.empty()) << "the bundle's Info.plist names the app's version";

  struct Case {
    const char* name;
    void (*report)(int32_t, int32_t, double);
    int32_t displayMB;
    int32_t realMB;
    double duration;
    Form expected;
  };
  // The advertising identifier as the form carries it: the same digits without the hyphens.
  const std::string idfa = "5E0C27A49B134F6D8A2E71C3D94B0F58";
  // In bytes, 123 MB is 128,974,848 and 80 MB is 83,886,080. The storage figures are chosen around
  // the 32-bit limit: 4096 MB is exactly 2^32 bytes and 4100 MB is 4,299,161,600.
  const Case cases[] = {
      {"memory boost", &AsyncReportResultHelper::reportMemoryBoostResult, 123, 80, 2.5,
       Form{{"type", "memory"},
            {"size", std::to_string(123 * kMiB)},
            {"rsize", std::to_string(80 * kMiB)},
            {"rtime", "2.5"},
            {"idfa", idfa},
            {"devicemodel", "Quill Book 14"},
            {"deviceversion", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
            {"appver", version}}},
      // Figures of several GB must not overflow 32 bits on their way to bytes.
      {"storage clean", &AsyncReportResultHelper::reportStorageCleanResult, 4100, 4096, 14.25,
       Form{{"type", "file"},
            {"size", std::to_string(4100 * kMiB)},
            {"rsize", std::to_string(4096 * kMiB)},
            {"rtime", "14.25"},
            {"idfa", idfa},
            {"devicemodel", "Quill Book 14"},
            {"deviceversion", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
            {"appver", version}}},
  };
  // The peer's list grows across the cases, so the first waits for report 1 and the second for
  // report 2.
  size_t sent = 0;
  for (const Case& c : cases) {
    c.report(c.displayMB, c.realMB, c.duration);
    const auto report = awaitReport(++sent);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->method, "POST") << c.name;
    EXPECT_EQ(report->form, c.expected) << c.name;
  }
}

TEST_F(AsyncReportResultHelperTest, AppDeviceIdentifierStandsInForAMissingAdvertisingOne) {
  struct Case {
    const char* name;
    const char* advertisingId;
    const char* systemVersion;
  };
  // The second case leaves the identifier set in the profile: the system version alone must make
  // the form fall back.
  const Case cases[] = {
      {"no advertising identifier", "", "7.1.2"},
      {"a system too old to have one", kAdvertisingId, "5.1.1"},
  };
  for (const Case& c : cases) {
    setProfile(c.advertisingId, c.systemVersion);
    const auto form = AsyncReportResultHelper::reportForm("memory", 1, 1, 1.0);
    // Asserted before form[4] is read, so that a shorter form fails here and is not indexed past
    // its end.
    ASSERT_EQ(form.size(), 8u) << c.name;
    EXPECT_EQ(form[4], (std::pair<std::string, std::string>{"idfa", kUdid})) << c.name;
  }
}

TEST_F(AsyncReportResultHelperTest, FiguresBelowZeroReachNeitherTheFormNorTheTotals) {
  // A total other than 0 makes a loss visible: without the clamp, 40 plus the wrapped -3072 would
  // be stored as -3032.
  platform::UserDefaults::standard().setInteger("totalmemoryMB", 40);
  // What a released amount worked out from two unsigned figures looks like once it has wrapped.
  const auto wrapped = static_cast<int32_t>(uint32_t{0} - 3 * 1024);
  // All three arguments are below zero, so each field of the form has to be clamped on its own.
  AsyncReportResultHelper::reportMemoryBoostResult(wrapped, -1, -0.5);

  const auto report = awaitReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->formValue("size"), "0");
  EXPECT_EQ(report->formValue("rsize"), "0");
  EXPECT_EQ(report->formValue("rtime"), "0");
  EXPECT_EQ(defaultsInteger("totalmemoryMB"), 40);
  EXPECT_EQ(defaultsInteger("lastmemoryMB"), 0);
  EXPECT_TRUE(historyOf("memoryTable").empty());
}

TEST_F(AsyncReportResultHelperTest, MegabytesOfSaturatesInsteadOfTurningNegative) {
  struct Case {
    uint64_t bytes;
    int32_t mb;
  };
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Division drops the remainder: 5 MB and 17 bytes gives 5. The INT32_MAX row reaches the limit
  // exactly, without being cut. 100 MB minus 101 MB wraps to 2^64 - 2^20 bytes, which is 2^44 - 1
  // MB and is cut to 2,147,483,647.
  const Case cases[] = {
      {0, 0},
      {kMiB - 1, 0},
      {5 * kMiB + 17, 5},
      {uint64_t{std::numeric_limits<int32_t>::max()} * kMiB, std::numeric_limits<int32_t>::max()},
      // used-after minus used-before when use grew meanwhile
      {uint64_t{100} * kMiB - uint64_t{101} * kMiB, std::numeric_limits<int32_t>::max()},
      {kMax, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsyncReportResultHelper::megabytesOf(c.bytes), c.mb) << c.bytes;
  }
}

TEST_F(AsyncReportResultHelperTest, StorageCleanOfOneMBOrLessIsNoResult) {
  // The helper skips its records when there is no shared statistics object, so without this one
  // the check for empty records would prove nothing.
  auto stat = QVStat::initSharedInstanceWithArgs({});
  for (int32_t displayMB : {1, 0, -7}) {
    // The measured 3 MB is above the line, which shows that the displayed figure alone decides.
    AsyncReportResultHelper::reportStorageCleanResult(displayMB, 3, 10.0);
    // The report would be on the request queue at once.
    EXPECT_EQ(httpRequestWithASI::defaultASINetworkQueue().operationCount(), 0u) << displayMB;
  }
  // An insert queued by mistake could otherwise create the database after the check below.
  AsyncReportResultHelper::waitForHistoryWrites();
  // Looks for the stored object, not its integer, so that even a written 0 would count as a
  // change.
  EXPECT_TRUE(platform::UserDefaults::standard().object("totalstorageMB").isNull());
  EXPECT_TRUE(stat->records().empty());
  EXPECT_FALSE(platform::fileExists(CleanBD::databasePath()));
  EXPECT_TRUE(peer_.requestsFor(MakerServicePeer::kCleanReport).empty());

  // Just above the line it counts.
  AsyncReportResultHelper::reportStorageCleanResult(2, 3, 10.0);
  ASSERT_TRUE(awaitReport());
  // Exactly one: none of the three refused results turned up late.
  EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kCleanReport).size(), 1u);
  EXPECT_EQ(defaultsInteger("totalstorageMB"), 2);
  EXPECT_EQ(historyOf("storageTable").size(), 1u);
}

TEST_F(AsyncReportResultHelperTest, TotalsAccumulateAcrossARestart) {
  AsyncReportResultHelper::reportMemoryBoostResult(100, 90, 3.0);
  AsyncReportResultHelper::reportStorageCleanResult(50, 48, 10.0);
  AsyncReportResultHelper::reportMemoryBoostResult(23, 20, 3.0);
  ASSERT_TRUE(awaitReport(3));

  // A restart that keeps only what was saved.
  platform::UserDefaults::resetStandardForTesting();
  // 100 + 23 from the two boosts, while the last-result key holds just the 23.
  EXPECT_EQ(defaultsInteger("totalmemoryMB"), 123);
  EXPECT_EQ(defaultsInteger("lastmemoryMB"), 23);
  EXPECT_EQ(defaultsInteger("totalstorageMB"), 50);

  AsyncReportResultHelper::reportStorageCleanResult(20, 18, 10.0);
  // A quick boost shows 0: it is the last memory result, and adds nothing.
  AsyncReportResultHelper::reportMemoryBoostResult(0, 12, 1.0);
  ASSERT_TRUE(awaitReport(5));
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(defaultsInteger("totalmemoryMB"), 123);
  EXPECT_EQ(defaultsInteger("lastmemoryMB"), 0);
  // 50 from before the restart plus 20 after it, so the addition started from the reloaded total.
  EXPECT_EQ(defaultsInteger("totalstorageMB"), 70);
}

TEST_F(AsyncReportResultHelperTest, RecordsCarryTheNewTotalAndTheResult) {
  auto stat = QVStat::initSharedInstanceWithArgs({});
  // An earlier total of 7 makes the first record 7 + 123 = 130, which tells the running total from
  // the single result.
  platform::UserDefaults::standard().setInteger("totalmemoryMB", 7);
  AsyncReportResultHelper::reportMemoryBoostResult(123, 80, 2.5);
  AsyncReportResultHelper::reportStorageCleanResult(64, 60, 17.0);

  const std::vector<QVStatRecord> records = stat->records();
  // Each result leaves two records, its new total first and the result second, in the order of the
  // calls.
  ASSERT_EQ(records.size(), 4u);
  using Dict = platform::Value::Dictionary;
  EXPECT_EQ(records[0].name, "MemoryHistoryCleanMB");
  EXPECT_EQ(records[0].values, (Dict{{"HistoryTotalMB", int64_t{130}}}));
  EXPECT_EQ(records[1].name, "MemoryBoostResult");
  EXPECT_EQ(records[1].values,
            (Dict{{"displayMB", int64_t{123}}, {"realMB", int64_t{80}}, {"duration", 2.5f}}));
  EXPECT_EQ(records[2].name, "StorageHistoryCleanMB");
  EXPECT_EQ(records[2].values, (Dict{{"HistoryTotalMB", int64_t{64}}}));
  EXPECT_EQ(records[3].name, "StorageCleanResult");
  EXPECT_EQ(records[3].values,
            (Dict{{"displayMB", int64_t{64}}, {"realMB", int64_t{60}}, {"duration", 17.0f}}));
  ASSERT_TRUE(awaitReport(2));
}

TEST_F(AsyncReportResultHelperTest, HistoryKeepsEveryShownResultOfManyAtOnce) {
  AsyncReportResultHelper::reportMemoryBoostResult(123, 80, 2.5);
  AsyncReportResultHelper::reportMemoryBoostResult(0, 30, 1.0);  // a quick boost: no row
  AsyncReportResultHelper::reportStorageCleanResult(40, 39, 10.0);
  ASSERT_TRUE(awaitReport(3));
  ASSERT_EQ(historyOf("memoryTable").size(), 1u);
  EXPECT_EQ(historyOf("memoryTable")[0].cleanMB, 123);
  ASSERT_EQ(historyOf("storageTable").size(), 1u);
  EXPECT_EQ(historyOf("storageTable")[0].cleanMB, 40);

  // Results from several threads at once, each queued for its own insert.
  constexpr int kThreads = 6;
  // Three even threads fill the memory table and three odd ones the storage table: 3 * 20 = 60 new
  // rows each, 61 with the earlier one. Values start at 1 because a 0 would add no row.
  constexpr int kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 1; i <= kEach; ++i) {
        if (t % 2 == 0) {
          AsyncReportResultHelper::reportMemoryResultWithDisplayMB(i);
        } else {
          AsyncReportResultHelper::reportStorageResultWithDisplayMB(i);
        }
      }
    });
  }
  // Joined first, because waiting for the history covers just the inserts queued before that call.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(historyOf("memoryTable").size(), 1u + kThreads / 2 * kEach);
  EXPECT_EQ(historyOf("storageTable").size(), 1u + kThreads / 2 * kEach);
}

}  // namespace
}  // namespace tidora
