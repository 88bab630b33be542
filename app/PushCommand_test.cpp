// `tidora push` against the maker's peer: a token registered, a message on screen answered with
// "detail" carrying its id to the host, and the runs that must fail with one line.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "src/common/AppDelegate.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

using platform::MakerServicePeer;

const std::string kPushPath(MakerServicePeer::kPushDevice);
// The app takes three things from this message that the tests look for again: `badge` 2 is the
// icon badge before the answer, `i` comes back as the form field `msgid` with 42, and the `url`
// inside `u` is the address opened.
constexpr char kMessage[] =
    R"({"aps":{"alert":"Hi","badge":2},"i":"42","u":{"t":1,"url":"http://127.0.0.1/x"}})";

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs `runPush` inside the test process, so what a run changes in the shared application, device
// profile and host roles outlasts it. The fixture points the host roles at its own peer and puts
// the shared state back after each test.
class PushCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test pushes to a peer that is
    // not up.
    ASSERT_TRUE(peer_.isRunning());
    peer_.pointRoles(platform::HostRoles::shared());
    // The tests compare button titles such as "Cancel" and "Details", which depend on the
    // language.
    platform::Bundle::setLanguage("en");
    platform::ui::Application::shared().reset();
  }
  void TearDown() override {
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
    // A run given a token writes it into the process-wide profile, where a later test's start
    // would be handed it.
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::HostRoles::shared().clearOverrides();
  }

  struct Run {
    int status;
    std::string out, err;
  };
  // Both streams are captured only around the run and released before returning, since googletest
  // allows one capture of a stream at a time; the next call can then start its own.
  static Run push(const PushArguments& arguments) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runPush(arguments);
    Run run{status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
    return run;
  }

  // Members are built in the order declared, so this copy is taken before the sandbox and the peer
  // exist and before any run replaces the profile.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  platform::testing::ScopedSandbox home_;
  MakerServicePeer peer_;
};

// The token goes in with mixed case and is expected in lower case in the form, the store and the
// printout. Its 8 hex digits make the 4 bytes printed.
TEST_F(PushCommandTest, ATokenIsRegisteredAndStored) {
  const Run run = push({.token = "00AB10ff"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(has(run.out, "Device token: 00ab... (4 bytes)")) << run.out;
  EXPECT_TRUE(has(run.out, "  devicetoken     00ab...\n")) << run.out;
  EXPECT_TRUE(has(run.out, "taken by the push host: HTTP 200")) << run.out;
  const auto sent = peer_.requestsFor(kPushPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("devicetoken"), "00ab10ff");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(AppDelegate::kDeviceTokenKey),
            "00ab10ff");
}

// The device token is a credential: the summary and the form sent show at most six of its digits,
// and never half of a short one.
TEST_F(PushCommandTest, NoLineShowsTheWholeDeviceToken) {
  // The short token shows 2 of its 4 digits, the long one 6 of its 64.
  const struct {
    std::string token;
    std::string shown;
  } cases[] = {
      {"abcd", "ab..."},
      {"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90", "a1b2c3..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // `SetUp` runs once for the whole test, so each further case needs its own reset.
    platform::ui::Application::shared().reset();
    const Run run = push({.token = c.token});
    EXPECT_EQ(run.status, kExitDone) << run.err;
    EXPECT_TRUE(has(run.out, "Device token: " + c.shown)) << run.out;
    EXPECT_TRUE(has(run.out, "  devicetoken     " + c.shown + "\n")) << run.out;
    EXPECT_FALSE(has(run.out + run.err, c.token)) << run.out;
    // The peer still holds the earlier case's request, hence the last one. Only the printout is
    // cut: the host gets the whole token.
    EXPECT_EQ(peer_.requestsFor(kPushPath).back().formValue("devicetoken"), c.token);
  }
}

TEST_F(PushCommandTest, DetailOnAMessageOnScreenOpensItsAddressAndSendsItsId) {
  // This run is given no token, so the registration that carries the message id relies on the
  // stored one.
  platform::UserDefaults::standard().setString(AppDelegate::kDeviceTokenKey, "00ab10ff");
  const auto png = home_ / "alert.png";
  const Run run = push(
      {.payload = kMessage, .state = "active", .answer = "detail", .screenshot = png.string()});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(has(run.out, "Alert shown: \"Tidora\" - \"Hi\" [Cancel] [Details]")) << run.out;
  EXPECT_TRUE(has(run.out, "Answered: Details")) << run.out;
  EXPECT_TRUE(has(run.out, "Opened: http://127.0.0.1/x")) << run.out;
  // `playMessage` sets the icon to the message's badge before it reads the first number, which is
  // why that is 2 and not 0.
  EXPECT_TRUE(has(run.out, "Icon badge: 2 before, 0 after")) << run.out;
  EXPECT_TRUE(has(run.out, "  msgid           42\n")) << run.out;
  EXPECT_TRUE(platform::fileExists(png));
  const auto sent = peer_.requestsFor(kPushPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("msgid"), "42");
}

// A PNG that cannot be written where it was asked is found before the app starts: the message
// is not played, so nothing opens, the badge stays, and no id waits for the next registration.
TEST_F(PushCommandTest, AScreenshotThatCannotBeWrittenEndsTheRunBeforeTheMessage) {
  platform::UserDefaults::standard().setString(AppDelegate::kDeviceTokenKey, "00ab10ff");
  const platform::testing::ScopedTempDir out;
  // One path below lies in a folder that does not exist, the other treats this plain file as a
  // folder.
  out.write("a-file", "not a folder");
  for (const std::string& png :
       {(out / "missing/p.png").string(), (out / "a-file/p.png").string()}) {
    SCOPED_TRACE(png);
    platform::ui::Application::shared().reset();
    const Run run =
        push({.payload = kMessage, .state = "active", .answer = "detail", .screenshot = png});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_TRUE(run.err.starts_with("tidora: " + png + " cannot be written: ")) << run.err;
    // The first line break is also the last character, so there is exactly one line; the check
    // above rules out empty text.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty());
    EXPECT_EQ(platform::ui::Application::shared().applicationIconBadgeNumber(), 0);
  }
  EXPECT_EQ(platform::UserDefaults::standard()
                .stringForKey(AppDelegate::kRemoteMessageIdKey)
                .value_or(""),
            "");
  // The run ends before the launch, so not even the stored token is registered.
  EXPECT_TRUE(peer_.requests().empty());
}

// A message that starts the app is taken by the launch alone: its address opens once, and its id
// goes with the start's registration and is not kept for another.
TEST_F(PushCommandTest, AMessageThatLaunchesTheAppIsHandledOnce) {
  const Run run = push(
      {.token = "abcd", .payload = kMessage, .state = "launch", .answer = "", .screenshot = ""});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(has(run.out, "Message launched the app")) << run.out;
  const size_t opened = run.out.find("Opened: http://127.0.0.1/x");
  ASSERT_NE(opened, std::string::npos) << run.out;
  // Searching from one past the first match finds only a second "Opened:" line.
  EXPECT_EQ(run.out.find("Opened:", opened + 1), std::string::npos) << run.out;
  EXPECT_EQ(platform::ui::Application::shared().openedURLs().size(), 1u);
  EXPECT_TRUE(has(run.out, "  msgid           42\n")) << run.out;
  EXPECT_FALSE(has(run.out, "waits for the next registration")) << run.out;
  EXPECT_EQ(platform::UserDefaults::standard()
                .stringForKey(AppDelegate::kRemoteMessageIdKey)
                .value_or(""),
            "");
  const auto sent = peer_.requestsFor(kPushPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("msgid"), "42");
}

// The cases end in different places: after the registration, while the message is played, and at
// parsing before the services start. Their exit codes differ, so the test asks only that the
// status is not `kExitDone`.
TEST_F(PushCommandTest, RunsThatDidNotDoWhatWasAskedFailWithOneLine) {
  struct Case {
    const char* name;
    PushArguments arguments;
    bool hostRefuses;
    const char* reason;
  };
  const Case cases[] = {
      {"refused",
       {.token = "0102"},
       true,
       "the registration was not taken: refused by the push host: HTTP 500"},
      {"no alert to answer",
       {.payload = R"({"aps":{}})", .state = "active", .answer = "cancel"},
       false,
       "the message showed no alert to answer cancel"},
      {"payload no object", {.payload = "[1]", .state = "active"}, false, "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::Application::shared().reset();
    // Set for every case, as the peer is shared: a refusal left over from the first could add a
    // registration error after the reason the second case expects last.
    peer_.setFault(kPushPath, c.hostRefuses ? platform::PeerFault::ServerErrorJson
                                            : platform::PeerFault::None);
    const Run run = push(c.arguments);
    EXPECT_NE(run.status, kExitDone);
    // The reason is the last line: a second start of the services in this one process may
    // have logged before it.
    ASSERT_TRUE(run.err.ends_with("\n")) << run.err;
    // Starting at the second last character skips the closing line break. For "a\nb\n" the search
    // starts at 2 and finds 1, so the reason is "b\n"; with a single line nothing is found and the
    // text is taken from 0.
    const size_t lastLine = run.err.rfind('\n', run.err.size() - 2);
    const std::string reason = run.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    EXPECT_TRUE(reason.starts_with("tidora: ")) << run.err;
    EXPECT_TRUE(has(reason, c.reason)) << run.err;
  }
}

}  // namespace
}  // namespace tidora::app
