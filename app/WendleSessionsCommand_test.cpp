// `tidora wendle sessions` on a home where the SDK ran against a collector that refused every
// body: the session left running, then the ended one in the saved list and the bodies waiting,
// each decoded; and one line with exit 1 for an index that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "sdk/wendle/Wendle.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleDataSenderIndex.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleSession.h"
#include "sdk/wendle/WendleUtil.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora::app {
namespace {

struct Output {
  int status;
  std::string out, err;
};

Output sessions() {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runWendleSessions();
  return {status, ::testing::internal::GetCapturedStdout(),
          ::testing::internal::GetCapturedStderr()};
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The SDK lives for the process, as in the app, and takes one start per process: each case
// begins with it unstarted and leaves it so, whatever ran before it in the same process.
class WendleRunTest : public ::testing::Test {
 protected:
  WendleRunTest() { Wendle::resetForTesting(); }
  ~WendleRunTest() override { Wendle::resetForTesting(); }
};

using WendleSessionsCommandTest = WendleRunTest;
using AnalyticsCommandTest = WendleRunTest;

TEST_F(WendleSessionsCommandTest, ShowsTheSessionsKeptAndTheBodiesWaitingDecoded) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  EXPECT_TRUE(has(sessions().out, "Nothing is kept: the SDK has not run on this home."));

  platform::WendleCollectorPeer collector;
  collector.setFault(platform::WendleCollectorFault::ServerError);
  collector.pointRoles(platform::HostRoles::shared());
  const auto settle = [&](size_t uploads) {
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
          WendleImpl::instance().waitUntilIdle();
          return collector.uploadCount() >= uploads && WendleDataSender::uploadsInFlight() == 0;
        },
        30));
  };
  Wendle::startSession(kWendleApiKey);
  Wendle::logEvent("boost");
  settle(1);
  const Output running = sessions();
  EXPECT_EQ(running.status, kExitDone);
  EXPECT_TRUE(has(running.out,
                  "Current session (its run did not end it; the next start sends it):\n"
                  "  session 1: started 2014-01-01 00:00:00.000 UTC, not ended"))
      << running.out;
  EXPECT_TRUE(has(running.out, "No saved sessions.\n"));

  clock->advance(4);
  Wendle::endSession();
  settle(2);
  platform::HostRoles::shared().clearOverride("wendle");
  const Output ended = sessions();
  EXPECT_EQ(ended.status, kExitDone);
  for (const std::string& line :
       {std::string("No current session: the last run ended or paused its session.\n"),
        std::string("Saved sessions (sent with the next start's body): 1\n"
                    "  session 1: started 2014-01-01 00:00:00.000 UTC, length 4.000 s"),
        "Uploads waiting under " + WendleDataSender::dataKeyForApiKey(kWendleApiKey) +
            " (this app's key): 2\n",
        std::string("        #1 \"boost\" at +0.000 s\n"),
        std::string("An upload was ever answered with success: no\n")}) {
    EXPECT_TRUE(has(ended.out, line)) << line << "\nin\n" << ended.out;
  }
  // Looking changed nothing: the same again.
  EXPECT_EQ(sessions().out, ended.out);

  const auto index = WendleUtil::filePathDirectory() / WendleDataSenderIndex::kFileName;
  ASSERT_TRUE(platform::writeFileAtomically(index, std::string_view("no index")));
  const Output damaged = sessions();
  EXPECT_EQ(damaged.status, kExitFailed);
  EXPECT_TRUE(damaged.err.starts_with("tidora: the upload index ")) << damaged.err;
  EXPECT_EQ(std::count(damaged.err.begin(), damaged.err.end(), '\n'), 1);
}

// `tidora analytics`: the statistics through the app's life against the in-process collector,
// every body taken and printed; the session sent at the pause, twice at the end (the pause
// before termination and the end itself), and kept for the next start; the views and events as
// hits, each one taken by the hit collector without a problem.
TEST_F(AnalyticsCommandTest, EachStepsBodiesArePrintedAsTheCollectorTookThem) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runAnalytics();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitDone);
  // A run that went well says nothing on the error output.
  EXPECT_EQ(err, "");
  for (const char* line :
       {"== start: ", "Upload 1 answered 200: ", "== page views: ", "== resign active: ",
        "Upload 2 answered 200: ", "== terminate: ", "Upload 4 answered 200: ", "#2 \"page.home\"",
        "#5 \"banner-click\" at +0.000 s {\"adid\"=\"ad7\"}",
        // The hit tracker's, dispatched after each step and taken by the hit collector.
        "Hit 1 hit answered 200\n", "  t = appview\n", "  cd = home\n", "  ec = banner\n",
        "  el = ad7\n"}) {
    EXPECT_TRUE(has(out, line)) << line << "\nin\n" << out;
  }
  EXPECT_FALSE(has(out, "Upload 5 "));
  EXPECT_FALSE(has(out, "unreadable"));
  EXPECT_FALSE(has(out, "problem: "));
  EXPECT_TRUE(has(sessions().out, "Saved sessions (sent with the next start's body): 1\n"));
}

// Asked for with TIDORA_DEBUG, the SDKs' own lines come on the error output.
TEST_F(AnalyticsCommandTest, DebuggingBringsTheSdksLines) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  const platform::testing::ScopedDebugLogging debug(true);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runAnalytics();
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitDone);
  EXPECT_TRUE(has(err, "Wendle: Starting session on Agent Version [Wendle_iOS_120_1.8.3]")) << err;
}

}  // namespace
}  // namespace tidora::app
