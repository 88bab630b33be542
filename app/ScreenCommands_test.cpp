// The commands that drive the main screens, on a fresh home against the maker's peer, whose live
// message comes up over the screen while they run: each prints the alert, puts it away with its
// cancel button as a user would, and goes on to its end. The machine's figures are a fake's
// and the boost claims nothing; the clean's reserve leaves it no room to fill.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/PresentedDialog.h"
#include "src/clean/MemBooster.h"
#include "src/clean/MemoryClaimer.h"
#include "src/common/AppDelegate.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

// Claims nothing, but the machine then has more free memory: the boost has a result to show.
class FreeingClaimer : public MemoryClaimer {
 public:
  explicit FreeingClaimer(std::shared_ptr<platform::FakeSystemSource> fake)
      : fake_(std::move(fake)) {}
  ClaimResult claimAndHold(uint64_t bytes, double, const KeepClaiming&) override {
    fake_->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, 4 * kGiB));
    return {ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<platform::FakeSystemSource> fake_;
};

struct Command {
  const char* name;
  int (*run)(const std::string& screenshotDir);
  // Printed, in this order, after the alert was put away.
  std::vector<const char*> then;
  // Never printed.
  std::vector<const char*> never;
  // The boost frees memory, so that it ends on a result rather than "no boost needed".
  bool boostFrees = false;
};

const Command kCommands[] = {
    {"boostScreen",
     [](const std::string& dir) { return runBoostScreen(dir, ""); },
     {"the done button is tapped", "done: the screen offers a new scan"},
     // No boost ran: no first boost to mark.
     {"the milestone card"}},
    // A first boost with a result meets its milestone card, then the share shows the pop-up;
    // both are put away as a user would.
    {"boostScreenBoosted",
     [](const std::string& dir) { return runBoostScreen(dir, "shown"); },
     {"the round button is tapped: clean",
      "result panel open: ", "the milestone card 2 shows: \"First memory boost done!\"",
      "buttons \"Share Link\", \"Post Text\"", "the card's back button is tapped",
      "the card is gone", "the share button is tapped",
      "the share picker offers \"Message\", \"Share Link\", \"Post Text\"",
      "the share picker's cancel button is tapped", "the done button is tapped",
      "done: the screen offers a new scan"},
     {"no share picker shows", "the card stays"},
     true},
    // With the module hidden the agreement covers the screen first, and the result has no panel.
    {"boostScreenModuleHidden",
     [](const std::string& dir) { return runBoostScreen(dir, "hidden"); },
     {"no panel shows (it stays hidden with the storage-clean module)",
      "done: the screen offers a new scan"},
     {"panel open"}},
    // A boost with a result taps no share button: the panel that holds it stays hidden.
    {"boostScreenModuleHiddenBoosted",
     [](const std::string& dir) { return runBoostScreen(dir, "hidden"); },
     {"the round button is tapped: clean",
      "boosted: ", "no panel shows (it stays hidden with the storage-clean module)",
      "done: the screen offers a new scan"},
     {"panel open", "share"},
     true},
    {"cleanScreen",
     [](const std::string& dir) { return runCleanScreen(dir, ""); },
     // A first clean meets its milestone card over the result.
     {"the milestone card 1 shows: \"First storage clean done!\"", "0 stars",
      "the card's back button is tapped", "the card is gone", "the done button is tapped",
      "done: the screen offers a new clean"},
     {"the card stays"}},
    // A first start comes back to the agreement, which is tapped through.
    {"quickBoost",
     [](const std::string& dir) {
       LaunchArguments launch;
       launch.url = AppDelegate::kBoostNowURL;
       launch.screenshotDir = dir;
       return runLaunch(launch);
     },
     {"the user agreement's overlay covers the memory-boost screen; \"Start now\" is tapped",
      "agreement accepted: yes", "back to the memory-boost screen"},
     {}},
};

void PrintTo(const Command& command, std::ostream* out) {
  *out << command.name;
}

class ScreenCommandTest : public ::testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    peer_.pointRoles(platform::HostRoles::shared());
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    fake_->setSampleLaptop();
    fake_->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, 2 * kGiB));
    platform::DiskInfo disk;
    disk.totalBytes = 64 * kGiB;
    disk.freeBytes = disk.rawFreeBytes = 20 * kGiB;
    fake_->setDisk(disk);
    if (GetParam().boostFrees) {
      MemBooster::sharedInstance().setClaimer(std::make_shared<FreeingClaimer>(fake_));
    } else {
      MemBooster::sharedInstance().setClaimer(std::make_shared<NoClaimer>());
    }
    // Far above the free space: the clean writes nothing to the real volume.
    platform::UserDefaults::standard().setInteger("scReserveMB", int64_t{1} << 30);
  }
  void TearDown() override {
    platform::Reachability::setOverride(std::nullopt);
    platform::HostRoles::shared().clearOverrides();
    platform::ui::Application::shared().reset();
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  platform::testing::ScopedTempDir shots_;
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource source_{fake_};
  platform::MakerServicePeer peer_;
};

TEST_P(ScreenCommandTest, TheMakersLiveMessageIsPrintedPutAwayAndTheRunGoesOn) {
  const Command& command = GetParam();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = command.run(shots_.path().string());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitDone) << err << out;

  const size_t alert = out.find(
      "alert \"Peer notice\": \"A message from the maker's peer.\" [Cancel] [OK] shown over the ");
  ASSERT_NE(alert, std::string::npos) << out;
  size_t at = out.find("\"Cancel\" is tapped, as a user puts a notice away", alert);
  EXPECT_NE(at, std::string::npos) << out;
  for (const char* line : command.then) {
    at = out.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << out;
    if (at == std::string::npos) break;
  }
  for (const char* line : command.never) EXPECT_EQ(out.find(line), std::string::npos) << out;
  EXPECT_TRUE(platform::ui::PresentedDialog::visible().empty());
  // The alert's own PNG, drawn before it was answered, and the card's and the picker's where
  // they were met.
  const auto drawn = [&](std::string_view suffix) {
    for (const auto& entry : std::filesystem::directory_iterator(shots_.path())) {
      if (entry.path().filename().string().ends_with(suffix)) return true;
    }
    return false;
  };
  EXPECT_TRUE(drawn("-alert.png")) << out;
  for (const char* line : command.then) {
    const std::string_view said = line;
    if (said.starts_with("the milestone card ")) {
      EXPECT_TRUE(drawn("-milestone-card.png"));
    }
    if (said.starts_with("the share picker offers")) {
      EXPECT_TRUE(drawn("-share-picker.png"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenCommands, ScreenCommandTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tidora::app
