// A command that changed a setting it cannot keep says so and fails: the next run would meet the
// old value (an old device token registered again, a login gone) without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/crypto/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "src/common/AppDelegate.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

// Each command that changes a setting, run as main runs it, on a home whose settings file has a
// folder in its place (which not even root can write over): what it did is done, and then one
// line names the file and why it was not kept, and the run fails.
TEST(SettingsKeptTest, EveryCommandThatChangesASettingSaysWhenItCannotKeepIt) {
  std::string why;
  const bool engine = platform::ui::WebView::engineAvailable(&why);
  platform::MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  const platform::DeviceProfile savedProfile = platform::DeviceProfile::current();
  struct Case {
    const char* command;
    std::function<int()> run;
    std::string done;  // a part of the output showing the command's work was done
    bool needsEngine = false;
    // What the output says of the login kept, when it was kept and when it was not: a login that
    // could not be kept is never said to be stored.
    std::string kept = {};
    std::string notKept = {};
  };
  const Case cases[] = {
      {"push --token", [] { return runPush({.token = "22222222"}); },
       "taken by the push host: HTTP 200"},
      {"tuno login", [] { return runTunoLogin({.account = "mira"}); }, "Login dialog gone", true,
       "Stored login: token ", "Stored login: none (this run's login could not be kept)\n"},
      {"pennon login", [] { return runPennonLogin({.account = "mira"}); },
       "report: login succeeded", true, "Stored: " + std::string(PenSdkOauth::kTokenKey) + " \"",
       "Stored: " + std::string(PenSdkOauth::kTokenKey) + " (none), " +
           std::string(PenSdkOauth::kOpenIdKey) + " (none), " +
           std::string(PenSdkOauth::kExpireDateKey) +
           " (none) (this run's login could not be "
           "kept)\n"},
  };
  for (const bool blocked : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (blocked ? ", settings blocked" : ""));
      if (c.needsEngine && !engine) continue;
      const platform::testing::ScopedSandbox home;
      peer.pointRoles(platform::HostRoles::shared());
      const fs::path file = platform::UserDefaults::standard().file();
      if (blocked) {
        ASSERT_TRUE(platform::createDirectories(file));
      }
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      const int status = keepChangedSettings(c.run());
      const std::string out = ::testing::internal::GetCapturedStdout();
      const std::string err = ::testing::internal::GetCapturedStderr();
      platform::ui::Application::shared().reset();
      platform::HostRoles::shared().clearOverrides();
      platform::DeviceProfile::setCurrent(savedProfile);
      EXPECT_NE(out.find(c.done), std::string::npos) << out;
      if (!c.kept.empty()) {
        EXPECT_EQ(out.find(c.kept) != std::string::npos, !blocked) << out;
        EXPECT_EQ(out.find(c.notKept) != std::string::npos, blocked) << out;
      }
      if (!blocked) {
        EXPECT_EQ(status, kExitDone) << err;
        EXPECT_TRUE(platform::fileSize(file)) << "the settings were kept";
        continue;
      }
      EXPECT_EQ(status, kExitFailed);
      const std::string line = "tidora: the settings could not be kept: will not replace " +
                               file.string() + ": it is a folder, not a regular file\n";
      ASSERT_GE(err.size(), line.size()) << err;
      EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
    }
  }
}

// The first line of `out` that starts with `prefix`, without its line break; "" for none.
std::string lineStartingWith(const std::string& out, std::string_view prefix) {
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string_view line(out.data() + at, end - at);
    if (line.starts_with(prefix)) return std::string(line);
    at = end + 1;
  }
  return "";
}

// A second login, by another account, where the first one is stored and the store cannot be
// written now (immutable, which stops root too): the run says where and why in one line and
// fails, prints the first login as the one stored, and leaves it stored, whichever network.
TEST(SettingsKeptTest, ALoginThatCannotBeKeptBesideAnOlderOneFailsAndSaysWhatIsStored) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  struct Case {
    const char* network;
    std::function<int(const std::string& account)> login;
    std::function<fs::path()> store;  // where the login is kept
    const char* storedLine;           // how the output's line of the stored login starts
    const char* failure;              // how the error line starts
  };
  const Case cases[] = {
      {"lirra", [](const std::string& account) { return runLirraLogin({.account = account}); },
       [] { return platform::Keychain::defaultPath(); },
       "Stored login: ", "tidora: the login could not be stored in the keychain: "},
      {"tuno", [](const std::string& account) { return runTunoLogin({.account = account}); },
       [] { return platform::UserDefaults::standard().file(); },
       "Stored login: ", "tidora: the settings could not be kept: "},
      {"pennon", [](const std::string& account) { return runPennonLogin({.account = account}); },
       [] { return platform::UserDefaults::standard().file(); },
       "Stored: ", "tidora: the settings could not be kept: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    const platform::testing::ScopedSandbox home;
    const auto login = [&](const std::string& account, std::string& out, std::string& err) {
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      const int status = keepChangedSettings(c.login(account));
      out = ::testing::internal::GetCapturedStdout();
      err = ::testing::internal::GetCapturedStderr();
      platform::ui::Application::shared().reset();
      return status;
    };
    std::string firstOut;
    std::string firstErr;
    ASSERT_EQ(login("mira", firstOut, firstErr), kExitDone) << firstOut << firstErr;
    const std::string first = lineStartingWith(firstOut, c.storedLine);
    ASSERT_NE(first.find("token"), std::string::npos) << firstOut;
    const fs::path store = c.store();
    const std::optional<platform::Data> stored = platform::readFile(store);
    ASSERT_TRUE(stored) << store;

    std::string out;
    std::string err;
    int status = 0;
    {
      const platform::testing::ScopedImmutable immutable(store);
      if (!immutable.made()) GTEST_SKIP() << "no immutable files here";
      status = login("zed", out, err);
    }
    EXPECT_EQ(status, kExitFailed) << out << err;
    EXPECT_TRUE(err.starts_with(c.failure)) << err;
    EXPECT_NE(err.find(store.string()), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // What is stored is said: the first login, which stays.
    EXPECT_TRUE(lineStartingWith(out, c.storedLine).starts_with(first)) << out;
    EXPECT_EQ(platform::readFile(store), stored);
  }
}

// The program itself ends every command that way: a device token handed over while the settings
// file cannot be replaced is registered, and the run fails naming the file, which still holds
// the old token for the next registration.
TEST(SettingsKeptTest, ThePushCommandFailsWhenTheNewTokenCannotBeKept) {
  const platform::testing::ScopedTempDir dir;
  platform::MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  const fs::path table = dir / "hosts.plist";
  ASSERT_TRUE(peer.writeHostsPlist(table));
  const fs::path home = dir / "home";
  const fs::path file =
      home / "Library/Preferences" / (platform::Bundle::main().bundleIdentifier() + ".plist");
  {
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    platform::UserDefaults old(file);
    old.setString(AppDelegate::kDeviceTokenKey, "11111111");
    ASSERT_TRUE(old.synchronize());
  }
  // The file as a user meets it when it is immutable; a folder in its place where that cannot be
  // made, which the run refuses before it sends anything.
  const platform::testing::ScopedImmutable immutable(file);
  if (!immutable.made()) {
    ASSERT_TRUE(platform::removeItem(file));
    ASSERT_TRUE(platform::createDirectories(file));
  }
  testing::RunPlace place;
  place.set = {"TIDORA_HOSTS=" + table.string()};
  const testing::ProgramRun run =
      testing::runTidora({"push", "--token", "22222222"}, home, dir.makeFolder("user"),
                         dir / "device", dir.makeFolder("outputs"), place);
  EXPECT_EQ(run.status, kExitFailed) << run.out << run.err;
  if (!immutable.made()) {
    // A folder where the settings file should be is met before anything is sent: the settings
    // the run would go on without hold the device's identity.
    EXPECT_EQ(run.err, "tidora: the settings file cannot be used: " + file.string() +
                           " is a folder, not a regular file; it is left as it is\n");
    EXPECT_TRUE(peer.requestsFor(std::string(platform::MakerServicePeer::kPushDevice)).empty());
    return;
  }
  EXPECT_NE(run.out.find("taken by the push host: HTTP 200"), std::string::npos) << run.out;
  ASSERT_EQ(peer.requestsFor(std::string(platform::MakerServicePeer::kPushDevice)).size(), 1u);
  EXPECT_TRUE(run.err.starts_with("tidora: the settings could not be kept: ")) << run.err;
  EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find("Operation not permitted"), std::string::npos) << run.err;
  EXPECT_EQ(platform::UserDefaults(file).stringForKey(AppDelegate::kDeviceTokenKey), "11111111");
}

}  // namespace
}  // namespace tidora::app
