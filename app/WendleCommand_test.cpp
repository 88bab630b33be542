// `tidora wendle status` run on a fresh home and device, as a person checks it: the same
// identifiers each time, in the forms the upload body carries, and nothing made; the identifier
// the SDK's apps share shown as it is kept.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleUtil.h"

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

TEST(WendleCommandTest, TwoRunsOnAFreshHomeShowTheSameIdentifiersAndMakeNothing) {
  const platform::testing::ScopedSandbox home;
  const auto homeBefore = platform::testing::folderTree(home.path());
  const auto deviceBefore = platform::testing::folderTree(platform::Sandbox::deviceFolder());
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
                            "Files folder", "Pasteboard identifier", "Server URL"}) {
    EXPECT_FALSE(valueOf(first.out, label).empty()) << label << "\n" << first.out;
    EXPECT_EQ(valueOf(first.out, label), valueOf(second.out, label)) << label;
  }
  // Looking makes no identifier, no files folder, nothing at all.
  EXPECT_EQ(valueOf(first.out, "Pasteboard identifier"),
            "none (status 1: none is kept; the SDK makes one when it first needs it)");
  EXPECT_TRUE(valueOf(first.out, "Files folder").ends_with(" (not made yet: the SDK has not run)"))
      << first.out;
  EXPECT_EQ(platform::testing::folderTree(home.path()), homeBefore);
  EXPECT_EQ(platform::testing::folderTree(platform::Sandbox::deviceFolder()), deviceBefore);
  EXPECT_EQ(valueOf(first.out, "New session after"), "10 s away");
  EXPECT_EQ(valueOf(first.out, "Stored vendor identifier"), "none");
  EXPECT_EQ(valueOf(first.out, "Status"),
            "reachable over Wi-Fi or another non-cellular link (link kind 2)");
  EXPECT_TRUE(valueOf(first.out, "Server URL").starts_with("http://")) << first.out;
  EXPECT_TRUE(valueOf(first.out, "Server URL").ends_with("/wsa.do")) << first.out;
}

// The identifier the SDK's apps share is shown as it is kept, with what the SDK would make of it,
// and left as it is.
TEST(WendleCommandTest, TheKeptPasteboardIdentifierIsShownAndLeftAsItIs) {
  const platform::testing::ScopedSandbox home;
  platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);
  const std::string made = WendleUtil::generateCFUUIDBasedUID();
  const std::string valid = WendleUtil::getCFUUIDBasedUIDWithChecksum(made);
  std::string badChecksum = valid;
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string kept;
    std::string shown;
  } cases[] = {
      {"a valid one", valid, made + " (status 2: kept and valid)"},
      {"a wrong checksum", badChecksum,
       "none (status 3: the kept one fails its checksum; the SDK replaces it)"},
      {"a wrong length", valid + "0",
       "none (status 4: the kept one has the wrong length; the SDK replaces it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Pasteboard::resetForTesting();
    const auto board = platform::Pasteboard::withName(WendleUtil::kPasteboardName, true);
    ASSERT_TRUE(board->setPersistent(true));
    ASSERT_TRUE(
        board->setData(platform::Data(c.kept.begin(), c.kept.end()), WendleUtil::kPasteboardType));
    const auto file =
        platform::readFile(platform::Pasteboard::filePath(WendleUtil::kPasteboardName));
    platform::Pasteboard::resetForTesting();
    const StatusRun run = runOnce();
    EXPECT_EQ(run.status, kExitDone) << run.err;
    EXPECT_EQ(valueOf(run.out, "Pasteboard identifier"), c.shown);
    EXPECT_EQ(platform::readFile(platform::Pasteboard::filePath(WendleUtil::kPasteboardName)),
              file);
  }
  platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  WendleNetworkUtil::resetForTesting();
  platform::Pasteboard::resetForTesting();
}

}  // namespace
}  // namespace tidora::app
