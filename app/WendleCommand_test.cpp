// `tidora wendle status` run twice on a fresh home and device, as a person checks it: the same
// identifiers both times, in the forms the upload body carries, and the pasteboard identifier
// made by the first run found valid by the second.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/wendle/WendleNetworkUtil.h"

namespace tidora::app {
namespace {

struct StatusRun {
  int status;
  std::string out;
  std::string err;
};

StatusRun runOnce() {
  // Each run is a process of its own: the SDK's class state starts afresh.
  WendleNetworkUtil::resetForTesting();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runWendleStatus();
  return {status, ::testing::internal::GetCapturedStdout(),
          ::testing::internal::GetCapturedStderr()};
}

// The text after `label` up to the end of its line; empty when the label is not there.
std::string valueOf(const std::string& out, const std::string& label) {
  const size_t at = out.find(label + ":");
  if (at == std::string::npos) return "";
  const size_t start = out.find_first_not_of(' ', at + label.size() + 1);
  return out.substr(start, out.find('\n', start) - start);
}

TEST(WendleCommandTest, TwoRunsOnAFreshHomeShowTheSameIdentifiers) {
  const platform::testing::ScopedSandbox home;
  platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);

  const StatusRun first = runOnce();
  // The second process opens the device's pasteboards anew.
  platform::Pasteboard::resetForTesting();
  const StatusRun second = runOnce();
  platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  WendleNetworkUtil::resetForTesting();
  platform::Pasteboard::resetForTesting();

  ASSERT_EQ(first.status, kExitDone) << first.err;
  ASSERT_EQ(second.status, kExitDone) << second.err;
  EXPECT_TRUE(first.err.empty()) << first.err;
  for (const char* label : {"Advertising identifier", "Vendor identifier", "MAC identifier",
                            "Files folder", "Server URL"}) {
    EXPECT_FALSE(valueOf(first.out, label).empty()) << label << "\n" << first.out;
    EXPECT_EQ(valueOf(first.out, label), valueOf(second.out, label)) << label;
  }
  // The first run makes the identifier the apps share; the second finds it valid.
  const std::string made = valueOf(first.out, "Pasteboard identifier");
  ASSERT_EQ(made.size(), 38u + std::string(" (status 1: none was kept, made now)").size()) << made;
  EXPECT_TRUE(made.ends_with("(status 1: none was kept, made now)")) << made;
  EXPECT_EQ(valueOf(second.out, "Pasteboard identifier"),
            made.substr(0, 38) + " (status 2: kept and valid)");
  EXPECT_EQ(valueOf(first.out, "New session after"), "10 s away");
  EXPECT_EQ(valueOf(first.out, "Stored vendor identifier"), "none");
  EXPECT_EQ(valueOf(first.out, "Status"),
            "reachable over Wi-Fi or another non-cellular link (link kind 2)");
  EXPECT_TRUE(valueOf(first.out, "Server URL").starts_with("http://")) << first.out;
  EXPECT_TRUE(valueOf(first.out, "Server URL").ends_with("/wsa.do")) << first.out;
}

}  // namespace
}  // namespace tidora::app
