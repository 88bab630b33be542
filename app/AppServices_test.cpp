// The statistics' environment: what the machine is, read from the machine, beside the app's own
// identity; and the analytics session and a statistics upload ending with the run.
#include "app/AppServices.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/analytics/MAI.h"
#include "sdk/wendle/Wendle.h"
#include "sdk/wendle/WendleSession.h"
#include "src/common/ZNApp.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora::app {
namespace {

// The analytics SDK starts once per process: a test that starts it has it as a new process
// would, and leaves it so for the next.
struct FreshAnalyticsSdk {
  FreshAnalyticsSdk() { Wendle::resetForTesting(); }
  ~FreshAnalyticsSdk() { Wendle::resetForTesting(); }
};

TEST(AppServicesTest, TheStatisticsDescribeTheMachineNotTheProfilesPhone) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile phone = saved;
  phone.model = "iPhone5,2";
  phone.systemVersion = "7.1.2";
  platform::DeviceProfile::setCurrent(phone);
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);

  ZNApp app;
  const platform::Value environment(statisticsEnvironment(app));
  platform::DeviceProfile::setCurrent(saved);
  EXPECT_EQ(environment["deviceModel"].asString(), "Quill Book 14");
  EXPECT_EQ(environment["systemVersion"].asString(),
            "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
  EXPECT_EQ(environment.size(), 12u);
}

// A command that started the statistics ends their analytics session as the app's end does:
// the session pauses and ends, and both bodies are taken before the process would exit.
TEST(AppServicesTest, TheAnalyticsSessionEndsWithTheRunAndItsUploadsAreAwaited) {
  const FreshAnalyticsSdk sdk;
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  platform::WendleCollectorPeer collector;
  collector.pointRoles(platform::HostRoles::shared());
  EXPECT_FALSE(endAnalyticsSession());

  ZNApp app;
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs::argsWithWendleSessionId(
      kWendleApiKey, kTrackingId, statisticsEnvironment(app)));
  stat->trackPageview("home");
  clock->advance(2);
  finishAppServices(30);
  QVStat::releaseSharedInstance();
  platform::HostRoles::shared().clearOverride("wendle");

  // The start's body, the pause's and the end's, each taken.
  const auto uploads = collector.uploads();
  ASSERT_EQ(uploads.size(), 3u);
  size_t withTheSession = 0;
  for (const auto& upload : uploads) {
    EXPECT_EQ(upload.answeredStatus, 200) << upload.body.error;
    EXPECT_EQ(upload.body.apiKey, kWendleApiKey);
    for (const auto& session : upload.body.sessions) {
      ++withTheSession;
      ASSERT_FALSE(session.events.empty());
      EXPECT_EQ(session.events.front().name, "page.home");
      EXPECT_EQ(session.lengthMillis, 2000);
    }
  }
  EXPECT_EQ(withTheSession, 2u);
}

// The run's end closes the hit store, so that the hits it keeps lie in its file itself: left in
// its write-ahead log alone, they would go with any damage to the log's header.
TEST(AppServicesTest, TheRunsEndLeavesTheWaitingHitsInTheHitStoreItself) {
  const platform::testing::ScopedSandbox sandbox;
  MAI& mai = MAI::sharedInstance();
  mai.reset();
  ASSERT_TRUE(mai.createDispatcher());
  mai.setDispatchInterval(-1);  // sent by hand only: both hits wait
  mai.dispatcher()->queueDispatch(MAIParameters{{"t", "pageview"}}, "http://127.0.0.1:9/collect");
  mai.dispatcher()->queueDispatch(MAIParameters{{"t", "event"}}, "http://127.0.0.1:9/collect");
  finishAppServices(30);
  const std::filesystem::path store = MAI::dataStorePath().value();
  EXPECT_FALSE(std::filesystem::exists(store.string() + "-wal"));
  EXPECT_EQ(MAIDataStore::createForReading(store)->hitCount(), 2);
  mai.reset();
}

// A run whose app the system already ended, from the foreground or from the background: the app's
// end paused and ended the session, so the run's end sends nothing more. One body carries the
// pause, one the end, and the ended session waits in the saved list for the next start's body.
class AppServicesEndedAppTest : public ::testing::TestWithParam<bool> {};

TEST_P(AppServicesEndedAppTest, TheSessionPausesAndEndsOnce) {
  const bool fromBackground = GetParam();
  const FreshAnalyticsSdk sdk;
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  platform::ui::Application& application = platform::ui::Application::shared();
  application.reset();
  platform::WendleCollectorPeer collector;
  collector.pointRoles(platform::HostRoles::shared());

  ZNApp app;
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs::argsWithWendleSessionId(
      kWendleApiKey, kTrackingId, statisticsEnvironment(app)));
  platform::ui::AppDriver driver(application);
  ASSERT_TRUE(driver.launch());
  stat->trackPageview("home");
  clock->advance(2);
  if (fromBackground) {
    ASSERT_TRUE(driver.enterBackground());
  }
  ASSERT_TRUE(driver.terminate());
  finishAppServices(30);
  QVStat::releaseSharedInstance();
  platform::HostRoles::shared().clearOverride("wendle");

  size_t withTheSession = 0;
  for (const auto& upload : collector.uploads()) {
    EXPECT_EQ(upload.answeredStatus, 200) << upload.body.error;
    withTheSession += upload.body.sessions.size();
  }
  EXPECT_EQ(collector.uploadCount(), 3u);
  EXPECT_EQ(withTheSession, 2u);
  EXPECT_EQ(WendleSession::savedSessions().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FromEitherState, AppServicesEndedAppTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Background" : "Active";
                         });

// A run that ends while its statistics upload waits on a host that holds its answer: the end
// gives the upload its grace, then cuts it short, so that no upload outlives the run; the
// records it carried stay stored for the next run.
TEST(AppServicesTest, TheRunsEndCutsShortAStatisticsUploadStillUnderWay) {
  const platform::testing::ScopedSandbox sandbox;
  auto clock = std::make_shared<platform::OffsetClock>();
  platform::Clock::install(clock);
  platform::FakeServer host;
  ASSERT_TRUE(host.isRunning());
  host.route("GET", "/start/", [](const platform::FakeRequest&) {
    platform::FakeResponse held = platform::FakeResponse::text("", 500);
    held.delaySeconds = 600;
    return held;
  });
  platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kStatistics),
                                            host.baseUrl());

  auto stat = QVStat::initSharedInstanceWithArgs({});
  stat->trackPageview("home");
  // Past the first save, which starts the upload.
  clock->advance(QVStat::kSaveDelay + 1);
  platform::RunLoop::main().clockMoved();
  const bool asked =
      platform::RunLoop::main().runUntil([&] { return host.requestCount() > 0; }, 10);
  finishAppServices(0.5);
  // The engine's own count of its passes: the pass's thread may still be winding down once it
  // has told its end, so the loop's count of background work can lag behind.
  const bool passLeft = stat->uploadInFlight();
  QVStat::releaseSharedInstance();
  platform::HostRoles::shared().clearOverride(platform::HostRoles::kStatistics);
  platform::Clock::install(nullptr);
  ASSERT_TRUE(asked);

  EXPECT_FALSE(passLeft);
  auto saved = QVStatV5RecordCollection::fromCache("iphone_tidora_page_enter");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->all().size(), 1u);
}

}  // namespace
}  // namespace tidora::app
