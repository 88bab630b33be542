// The social commands when the host table names a peer program's services (tidora-social-peer),
// with each network's service started twice on two ports, as two peer programs would be: every
// command reaches the one the table names and the other hears nothing; a fault that only the
// service in process can play is refused in one line, as a usage error; a failure the peer plays
// or a peer that does not answer is told in one line that names its cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LoginWait.h"
#include "app/SocialPeerTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "src/common/ZNAppShareHost.h"
#include "tools/peers/HostsTable.h"

extern char** environ;

namespace tidora::app {
namespace {

// A PNG of 2 x 2 pixels.
constexpr char kSocialTestPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00"
    "\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\xb8\x91"
    "\xa2\x05\x44\x0c\x10\x0a\x00\x29\xee\x05\x99\x2c\xcd\xe2\xe5\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82";

class SocialPeerCommandsTest : public ::testing::Test {
 protected:
  SocialPeerCommandsTest() {
    picture_ = files_ / "share.png";
    EXPECT_TRUE(platform::writeFileAtomically(
        picture_, std::string_view(kSocialTestPng, sizeof(kSocialTestPng) - 1)));
  }
  ~SocialPeerCommandsTest() override {
    platform::HostRoles::setNamedTable({});
    platform::HostRoles::shared().reload();
    for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    platform::ui::Application::shared().reset();
  }

  // The commands that run next read the host table at `path`, as TIDORA_HOSTS names it.
  static void useTable(const std::filesystem::path& path) {
    platform::HostRoles::setNamedTable(path);
    platform::HostRoles::shared().reload();
  }

  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  static Run run(const std::function<int()>& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command();
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }

  const platform::testing::ScopedSandbox sandbox_;
  // The app's share host, as the commands have it: the Lirra redirect URI is its.
  const tidora::testing::ScopedShareHost shareHost_{appShareHost()};
  platform::testing::ScopedTempDir files_;
  std::filesystem::path picture_;
};

TEST_F(SocialPeerCommandsTest, EachCommandReachesThePeerTheTableNames) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  SocialServices other;
  SocialServices named;
  ASSERT_TRUE(other.running() && named.running());
  ASSERT_TRUE(other.writeTable(files_ / "other.plist"));
  ASSERT_TRUE(named.writeTable(files_ / "named.plist"));
  useTable(files_ / "named.plist");

  struct Case {
    const char* command;
    std::function<int()> run;
    // The number of records of the named peer's service that the command adds to.
    std::function<size_t()> records;
    std::string peerLine;
  };
  const std::string lirraLine = "service: TIDORA_HOSTS names the peer at " + named.lirra.baseUrl();
  const std::string tunoLine = "platform: TIDORA_HOSTS names the peer at " + named.tuno.baseUrl();
  const std::string pennonLine =
      "platform: TIDORA_HOSTS names the peer at " + named.pennon.baseUrl();
  const auto share = [](const char* channel) {
    ShareArguments arguments;
    arguments.channel = channel;
    arguments.text = std::string("shared to ") + channel;
    arguments.account = "mira";
    return runShareCompose(arguments);
  };
  // A user's walk: each network's login first, then its posts.
  const Case cases[] = {
      {"lirra login",
       [] {
         LirraArguments arguments;
         arguments.account = "mira";
         return runLirraLogin(arguments);
       },
       [&] { return named.lirra.grants().size(); }, lirraLine},
      {"lirra post",
       [] {
         LirraArguments arguments;
         arguments.text = "posted to lirra";
         return runLirraPost(arguments);
       },
       [&] { return named.lirra.posts().size(); }, lirraLine},
      {"lirra sso",
       [] {
         LirraArguments arguments;
         arguments.account = "mira";
         return runLirraSso(arguments);
       },
       [&] { return named.lirra.calls().size(); }, lirraLine},
      {"share compose lirra", [&] { return share("lirra"); },
       [&] { return named.lirra.posts().size(); }, lirraLine},
      {"tuno login",
       [] {
         TunoArguments arguments;
         arguments.account = "mira";
         return runTunoLogin(arguments);
       },
       [&] { return named.tuno.logins().size(); }, tunoLine},
      {"tuno post",
       [] {
         TunoArguments arguments;
         arguments.text = "posted to tuno";
         return runTunoPost(arguments);
       },
       [&] { return named.tuno.calls().size(); }, tunoLine},
      {"share compose tuno", [&] { return share("tuno"); },
       [&] { return named.tuno.calls().size(); }, tunoLine},
      {"pennon login",
       [] {
         PennonArguments arguments;
         arguments.account = "mira";
         return runPennonLogin(arguments);
       },
       [&] { return named.pennon.logins().size(); }, pennonLine},
      {"pennon post",
       [&] {
         PennonArguments arguments;
         arguments.text = "posted to pennon";
         arguments.imagePath = picture_.string();
         return runPennonPost(arguments);
       },
       [&] { return named.pennon.calls().size(); }, pennonLine},
      {"share compose pennon", [&] { return share("pennon"); },
       [&] { return named.pennon.calls().size(); }, pennonLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = c.records();
    const Run done = run(c.run);
    EXPECT_EQ(done.status, kExitDone) << done.out << done.err;
    EXPECT_GT(c.records(), before) << done.out;
    EXPECT_NE(done.out.find(c.peerLine), std::string::npos) << done.out;
    // The service's own lines are the peer program's to print.
    EXPECT_EQ(done.out.find(": POST /"), std::string::npos) << done.out;
  }
  EXPECT_EQ(other.heard(), 0u);
  EXPECT_EQ(named.lirra.posts().size(), 2u);
  if (named.lirra.posts().size() == 2) {
    EXPECT_EQ(named.lirra.posts()[0].text, "posted to lirra");
    EXPECT_EQ(named.lirra.posts()[1].text, "shared to lirra");
  }
}

TEST_F(SocialPeerCommandsTest, AFaultOnlyTheServiceInProcessPlaysIsAUsageError) {
  SocialServices named;
  ASSERT_TRUE(named.running());
  ASSERT_TRUE(named.writeTable(files_ / "named.plist"));
  useTable(files_ / "named.plist");

  struct Case {
    const char* command;
    std::function<int()> run;
    std::string option;  // how the peer program plays it
  };
  const Case cases[] = {
      {"lirra post",
       [] {
         LirraArguments arguments;
         arguments.text = "hello";
         arguments.fault = "500";
         return runLirraPost(arguments);
       },
       "--lirra-fault 500"},
      {"lirra sso",
       [] {
         LirraArguments arguments;
         arguments.fault = "token";
         return runLirraSso(arguments);
       },
       "--lirra-expired-tokens"},
      {"tuno post",
       [] {
         TunoArguments arguments;
         arguments.text = "hello";
         arguments.fault = "false";
         return runTunoPost(arguments);
       },
       "--tuno-fault false"},
      {"pennon post",
       [&] {
         PennonArguments arguments;
         arguments.text = "hello";
         arguments.imagePath = picture_.string();
         arguments.fault = "ret";
         return runPennonPost(arguments);
       },
       "--pennon-fault ret"},
      {"share compose",
       [] {
         ShareArguments arguments;
         arguments.channel = "pennon";
         arguments.text = "hello";
         arguments.fault = "token";
         return runShareCompose(arguments);
       },
       "--pennon-fault token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Run refused = run(c.run);
    EXPECT_EQ(refused.status, kExitUsage) << refused.out << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("start that peer with " + c.option), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(named.heard(), 0u);
}

// A login of each network as the commands keep it, for `account` at the services `services`.
void storeLogins(const SocialServices& services, const std::string& account) {
  const auto engine =
      kDailyAppSharePageViewController::makeLirraMicroblogEngine(LMRegistration::fromBundle());
  engine->setUserID(services.lirra.uidFor(account));
  engine->setAccessToken(services.lirra.tokenFor(account));
  engine->setExpireTime(platform::Clock::now().secondsSince1970 + 3600);
  engine->saveAuthorizeDataToKeychain();
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setString(kDailyAppSharePageViewController::kTunoTokenKey,
                     services.tuno.tokenFor(account));
  defaults.setString(kDailyAppSharePageViewController::kTunoOpenIdKey,
                     services.tuno.openIdFor(account));
  defaults.setString(PenSdkOauth::kTokenKey, services.pennon.tokenFor(account));
  defaults.setString(PenSdkOauth::kOpenIdKey, services.pennon.openIdFor(account));
  defaults.synchronize();
}

// Each failed login and post says in its one line what the service answered, whichever fault
// the peer plays: the client's reason goes along with its report, the login's too.
TEST_F(SocialPeerCommandsTest, EachFailedLoginAndPostSaysWhatTheServiceAnswered) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  SocialServices named;
  ASSERT_TRUE(named.running());
  ASSERT_TRUE(named.writeTable(files_ / "named.plist"));
  useTable(files_ / "named.plist");
  const auto share = [](const char* channel) {
    ShareArguments a;
    a.channel = channel;
    a.text = "hi";
    a.account = "mira";
    return runShareCompose(a);
  };
  const auto pennonPost = [&] {
    PennonArguments a;
    a.text = "hi";
    a.imagePath = picture_.string();
    return runPennonPost(a);
  };
  struct Case {
    const char* what;
    bool loggedIn;  // the home keeps a login of each network
    std::function<void()> fault;
    std::function<int()> run;
    std::string err;
  };
  const Case cases[] = {
      {"a Lirra token reply without uid", false,
       [&] { named.lirra.setFault(platform::LirraFault::NoUid); },
       [] {
         LirraArguments a;
         a.account = "mira";
         return runLirraLogin(a);
       },
       "tidora: the login failed: the service's answer held no token or user id "
       "(MicroblogSDKErrorDomain 101)\n"},
      {"a Lirra token refused on the page's login", false,
       [&] { named.lirra.setFault(platform::LirraFault::ErrorCode); },
       [&] { return share("lirra"); },
       "tidora: the login did not succeed: the service refused it with error_code 10001: the "
       "service failed (MicroblogSDKErrorDomain 100)\n"},
      {"Tuno's error_msg", true, [&] { named.tuno.setFault(platform::TunoFault::ErrorMsg); },
       [] {
         TunoArguments a;
         a.text = "hi";
         return runTunoPost(a);
       },
       "tidora: the share failed: the service refused it: the service is busy, try again later "
       "(pennonErrDomain 10000)\n"},
      {"Tuno's error_reason on the page", true,
       [&] { named.tuno.setFault(platform::TunoFault::ErrorReason); },
       [&] { return share("tuno"); },
       "tidora: the page delivered status 2: the post failed: the service refused it: the text "
       "was not accepted (pennonErrDomain 10000)\n"},
      {"Pennon's envelope", true, [&] { named.pennon.setFault(platform::PennonFault::Ret); },
       pennonPost,
       "tidora: the post failed: the platform refused it with ret 4, errcode 13: the same text "
       "was posted a moment ago (PenSdkErrorDomain 5)\n"},
      {"Pennon's HTTP 500", true,
       [&] { named.pennon.setFault(platform::PennonFault::ServerError); }, pennonPost,
       "tidora: the post failed: the service answered HTTP 500 (PenSdkErrorDomain 1)\n"},
      {"Pennon's page that is no JSON", true,
       [&] { named.pennon.setFault(platform::PennonFault::NotJson); },
       [&] { return share("pennon"); },
       "tidora: the page delivered status 2: the post failed: the platform's answer could not be "
       "read (PenSdkErrorDomain 4)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::testing::ScopedSandbox home;
    if (c.loggedIn) storeLogins(named, "mira");
    c.fault();
    const Run failed = run(c.run);
    named.lirra.setFault(platform::LirraFault::None);
    named.tuno.setFault(platform::TunoFault::None);
    named.pennon.setFault(platform::PennonFault::None);
    EXPECT_EQ(failed.status, kExitFailed) << failed.out;
    EXPECT_EQ(failed.err, c.err) << failed.out;
  }
}

// A table that names a peer whose ports are closed: every command says that the service at the
// address the table names does not answer, in its one line, and the share of the result goes on
// from one channel to the next.
TEST_F(SocialPeerCommandsTest, APeerThatDoesNotAnswerIsNamedInEveryFailure) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  std::string lirraUrl;
  std::string tunoUrl;
  std::string pennonUrl;
  {
    SocialServices gone;
    ASSERT_TRUE(gone.running());
    ASSERT_TRUE(gone.writeTable(files_ / "gone.plist"));
    lirraUrl = gone.lirra.baseUrl();
    tunoUrl = gone.tuno.baseUrl();
    pennonUrl = gone.pennon.baseUrl();
    // The logins the posts restore; the services that took them are gone with them.
    storeLogins(gone, "mira");
  }
  useTable(files_ / "gone.plist");
  const auto silent = [](const std::string& url) {
    return "the service at " + url + " does not answer: ";
  };

  struct Case {
    const char* command;
    std::function<int()> run;
    std::string url;
    std::string line;  // what the one line on the error output begins with
  };
  const Case cases[] = {
      {"lirra login",
       [] {
         LirraArguments a;
         a.account = "mira";
         return runLirraLogin(a);
       },
       lirraUrl, "tidora: the login page did not show: "},
      {"tuno login",
       [] {
         TunoArguments a;
         a.account = "mira";
         return runTunoLogin(a);
       },
       tunoUrl, "tidora: the login page did not show: "},
      {"pennon login",
       [] {
         PennonArguments a;
         a.account = "mira";
         return runPennonLogin(a);
       },
       pennonUrl, "tidora: the login page did not show: "},
      {"lirra post",
       [] {
         LirraArguments a;
         a.text = "hi";
         return runLirraPost(a);
       },
       lirraUrl, "tidora: the post failed: "},
      {"tuno post",
       [] {
         TunoArguments a;
         a.text = "hi";
         return runTunoPost(a);
       },
       tunoUrl, "tidora: the share failed: "},
      {"pennon post",
       [&] {
         PennonArguments a;
         a.text = "hi";
         a.imagePath = picture_.string();
         return runPennonPost(a);
       },
       pennonUrl, "tidora: the post failed: "},
      {"share compose pennon",
       [] {
         ShareArguments a;
         a.channel = "pennon";
         a.text = "hi";
         return runShareCompose(a);
       },
       pennonUrl, "tidora: the page delivered status 2: the post failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Run failed = run(c.run);
    EXPECT_EQ(failed.status, kExitFailed) << failed.out << failed.err;
    EXPECT_EQ(failed.err.rfind(c.line + silent(c.url), 0), 0u) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    // The table is only read: nothing claims that the peer answers.
    EXPECT_NE(failed.out.find("TIDORA_HOSTS names the peer at " + c.url), std::string::npos)
        << failed.out;
    EXPECT_EQ(failed.out.find(" answers"), std::string::npos) << failed.out;
  }

  // On a new home each microblog's login page does not show: each share is left, the next one
  // is still made, and the one last line names them all.
  const platform::testing::ScopedSandbox newHome;
  platform::Bundle::setLanguage("zh-Hans");
  const Run shared = run([] { return runShare(ShareRunArguments{}); });
  platform::Bundle::setLanguage("");
  EXPECT_EQ(shared.status, kExitFailed) << shared.out << shared.err;
  size_t at = 0;
  for (const auto& [name, url] :
       {std::pair{"LirraMicroblog", lirraUrl}, std::pair{"PennonMicroblog", pennonUrl},
        std::pair{"TunoSpace", tunoUrl}}) {
    const std::string line = std::string(name) +
                             ": status 1, not shared: the login page did not "
                             "show: " +
                             silent(url);
    at = shared.out.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << shared.out;
    EXPECT_NE(shared.err.find(std::string("the ") + name + " share ended with status 1"),
              std::string::npos)
        << shared.err;
  }
  EXPECT_EQ(std::count(shared.err.begin(), shared.err.end(), '\n'), 1) << shared.err;
}

// A share to a network with no login kept, which starts with the network's login page.
int shareWithALogin(const char* channel) {
  ShareArguments arguments;
  arguments.channel = channel;
  arguments.text = "hello";
  arguments.account = "mira";
  return runShareCompose(arguments);
}

// A peer program that stops once it has served its login page: the login the user sends goes to an
// address that no longer answers, and each road to a login (the login commands, the shares' logins)
// says so in its one line, naming the address, as soon as the page's load fails.
TEST_F(SocialPeerCommandsTest, APeerThatStopsAfterItsLoginPageIsNamed) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  struct Case {
    const char* command;
    std::function<int()> run;
    // The network's service in `services`, its address, and the request of its login page.
    std::function<std::string(SocialServices&)> url;
    std::function<void(SocialServices&, std::function<void(const std::string&)>)> watch;
    std::string loginPage;
    std::string line;  // what the one line on the error output begins with
  };
  const Case cases[] = {
      {"lirra login",
       [] {
         LirraArguments a;
         a.account = "mira";
         return runLirraLogin(a);
       },
       [](SocialServices& s) { return s.lirra.baseUrl(); },
       [](SocialServices& s, auto sink) { s.lirra.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::LirraPeer::kAuthorizePath) + " 200",
       "tidora: the login was not reported: "},
      {"tuno login",
       [] {
         TunoArguments a;
         a.account = "mira";
         return runTunoLogin(a);
       },
       [](SocialServices& s) { return s.tuno.baseUrl(); },
       [](SocialServices& s, auto sink) { s.tuno.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::TunoPeer::kLoginPath) + " 200",
       "tidora: no login came of it: the client did not log in: "},
      {"pennon login",
       [] {
         PennonArguments a;
         a.account = "mira";
         return runPennonLogin(a);
       },
       [](SocialServices& s) { return s.pennon.baseUrl(); },
       [](SocialServices& s, auto sink) { s.pennon.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::PennonPeer::kLoginPath) + " 200",
       "tidora: no login came of it: the page failed to load: "},
      {"share compose --channel lirra", [] { return shareWithALogin("lirra"); },
       [](SocialServices& s) { return s.lirra.baseUrl(); },
       [](SocialServices& s, auto sink) { s.lirra.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::LirraPeer::kAuthorizePath) + " 200",
       "tidora: the login did not succeed: "},
      {"share compose --channel tuno", [] { return shareWithALogin("tuno"); },
       [](SocialServices& s) { return s.tuno.baseUrl(); },
       [](SocialServices& s, auto sink) { s.tuno.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::TunoPeer::kLoginPath) + " 200",
       "tidora: the login did not succeed: "},
      {"share compose --channel pennon", [] { return shareWithALogin("pennon"); },
       [](SocialServices& s) { return s.pennon.baseUrl(); },
       [](SocialServices& s, auto sink) { s.pennon.setLineSink(std::move(sink)); },
       "GET " + std::string(platform::PennonPeer::kLoginPath) + " 200",
       "tidora: the login did not succeed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const platform::testing::ScopedSandbox home;
    auto services = std::make_unique<SocialServices>();
    ASSERT_TRUE(services->running());
    ASSERT_TRUE(services->writeTable(files_ / (std::string(c.command) + ".plist")));
    useTable(files_ / (std::string(c.command) + ".plist"));
    const std::string url = c.url(*services);
    // The program stops on the main loop's next turn, once the page has gone out.
    std::atomic<bool> served{false};
    c.watch(*services, [&](const std::string& line) {
      if (line.find(c.loginPage) == std::string::npos || served.exchange(true)) return;
      platform::RunLoop::main().post([&services] { services.reset(); });
    });
    const Run failed = run(c.run);
    EXPECT_TRUE(served);
    EXPECT_EQ(services, nullptr);
    EXPECT_EQ(failed.status, kExitFailed) << failed.out << failed.err;
    EXPECT_EQ(failed.err.rfind(c.line + "the service at " + url + " does not answer: ", 0), 0u)
        << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  }
}

// The three login commands, each with the host roles of its network.
struct LoginCommand {
  const char* command;
  std::function<int()> run;
  std::vector<std::string_view> roles;
};

std::vector<LoginCommand> loginCommands() {
  const auto roles = [](const auto& array) {
    return std::vector<std::string_view>(array.begin(), array.end());
  };
  return {
      {"lirra login",
       [] {
         LirraArguments a;
         a.account = "mira";
         return runLirraLogin(a);
       },
       roles(platform::LirraPeer::kRoles)},
      {"tuno login",
       [] {
         TunoArguments a;
         a.account = "mira";
         return runTunoLogin(a);
       },
       roles(platform::TunoPeer::kRoles)},
      {"pennon login",
       [] {
         PennonArguments a;
         a.account = "mira";
         return runPennonLogin(a);
       },
       roles(platform::PennonPeer::kRoles)},
      {"share compose --channel lirra", [] { return shareWithALogin("lirra"); },
       roles(platform::LirraPeer::kRoles)},
      {"share compose --channel tuno", [] { return shareWithALogin("tuno"); },
       roles(platform::TunoPeer::kRoles)},
      {"share compose --channel pennon", [] { return shareWithALogin("pennon"); },
       roles(platform::PennonPeer::kRoles)},
  };
}

// A table that names a port the web engine refuses, whatever listens there: each login command
// says that the engine refused the port, rather than that the page did not show at about:blank.
TEST_F(SocialPeerCommandsTest, ALoginPageOnAPortTheEngineRefusesSaysSo) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  const int ports[] = {6000, 9, 6666};
  const std::vector<LoginCommand> commands = loginCommands();
  for (size_t i = 0; i < commands.size(); ++i) {
    const LoginCommand& c = commands[i];
    SCOPED_TRACE(c.command);
    const int port = ports[i % std::size(ports)];
    const std::filesystem::path table = files_ / (std::string(c.command) + ".plist");
    platform::HostEntries entries;
    for (std::string_view role : c.roles) {
      entries.emplace_back(role, "http://127.0.0.1:" + std::to_string(port));
    }
    ASSERT_TRUE(platform::addRolesToHostsTable(table, entries));
    useTable(table);
    const Run refused = run(c.run);
    EXPECT_EQ(refused.status, kExitFailed) << refused.out << refused.err;
    const std::string why = "the web engine refuses to connect to port " + std::to_string(port) +
                            ", which it keeps every page away from";
    EXPECT_EQ(refused.err,
              "tidora: the login page did not show: " + why + " (WebKitErrorDomain 103)\n")
        << refused.out;
  }
}

// A login page that comes with an error status loads as any page does, and one that answers 204
// No Content brings no page to show: each road to a login names the address and the answer at
// once, rather than only where the web view stands, the engine's interruption of the load, or a
// wait for a page that cannot come.
TEST_F(SocialPeerCommandsTest, ALoginPageThatAnswersAnErrorStatusSaysIt) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  struct Answer {
    int status;  // for the login pages; every other page is the server's 404
    const char* said;
  };
  for (const Answer answer :
       {Answer{404, " answered 404\n"}, Answer{204, " answered 204 No Content\n"}}) {
    platform::FakeServer server;
    ASSERT_TRUE(server.isRunning());
    for (const std::string_view path :
         {platform::LirraPeer::kAuthorizePath, platform::TunoPeer::kLoginPath,
          platform::PennonPeer::kLoginPath}) {
      for (const char* method : {"GET", "POST"}) {
        server.route(method, std::string(path),
                     [status = answer.status](const platform::FakeRequest&) {
                       return platform::FakeResponse::text("", status);
                     });
      }
    }
    for (const LoginCommand& c : loginCommands()) {
      SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(answer.status));
      const std::filesystem::path table =
          files_ / (std::string(c.command) + " " + std::to_string(answer.status) + ".plist");
      platform::HostEntries entries;
      for (std::string_view role : c.roles) entries.emplace_back(role, server.baseUrl());
      ASSERT_TRUE(platform::addRolesToHostsTable(table, entries));
      useTable(table);
      const Run failed = run(c.run);
      EXPECT_EQ(failed.status, kExitFailed) << failed.out << failed.err;
      const std::string line = "tidora: the login page did not show: " + server.baseUrl() + "/";
      EXPECT_EQ(failed.err.rfind(line, 0), 0u) << failed.err;
      EXPECT_TRUE(failed.err.ends_with(answer.said)) << failed.err;
      EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    }
  }
}

// The social peer program, run beside the test with its roles added to a host table, so that a
// test can freeze it (SIGSTOP) as a service that stops answering without going away.
class SocialPeerProgram {
 public:
  explicit SocialPeerProgram(const std::filesystem::path& table) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = TIDORA_SOCIAL_PEER_PROGRAM;
    std::string hosts = "--hosts";
    std::string file = table.string();
    char* argv[] = {program.data(), hosts.data(), file.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (pid_ <= 0) return;
    // Ready once it names its three services; what it prints afterwards is read and dropped, so
    // that its lines never fill the pipe.
    std::string said;
    char buffer[4096];
    while (said.find("\npennon ") == std::string::npos ||
           said.find('\n', said.find("\npennon ") + 1) == std::string::npos) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 60'000) != 1) return;
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got <= 0) return;
      said.append(buffer, static_cast<size_t>(got));
    }
    said_ = said;
    drain_ = std::thread([fd = out_] {
      char rest[4096];
      while (read(fd, rest, sizeof rest) > 0) {
      }
    });
  }
  ~SocialPeerProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) close(out_);
  }
  SocialPeerProgram(const SocialPeerProgram&) = delete;
  SocialPeerProgram& operator=(const SocialPeerProgram&) = delete;

  bool ready() const { return !said_.empty(); }
  // The base URL it names for `network` ("lirra", "tuno", "pennon").
  std::string baseUrl(std::string_view network) const {
    const std::string label = "\n" + std::string(network) + " ";
    const size_t at = ("\n" + said_).find(label);
    if (at == std::string::npos) return "";
    const size_t start = at + label.size() - 1;
    return said_.substr(start, said_.find('\n', start) - start);
  }
  // Stops it where it is: it answers nothing more, and its ports stay open.
  void freeze() const { kill(pid_, SIGSTOP); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string said_;
  std::thread drain_;
};

// A peer program frozen (SIGSTOP), as a service that stops answering without going away: before
// its login page (the page's load goes out and is never answered), or right after that page showed
// (the login the user sends is never answered). Every road to a login says the address it waits
// for while it waits, and its one line names that address and that it did not answer within the
// limit of that wait.
struct FrozenMoment {
  const char* name;
  bool beforePage;
  const char* line;  // what the one line on the error output begins with, before the address
};

// One program run per moment: each waits out every road's limit, six times over.
class FrozenPeerLoginTest : public SocialPeerCommandsTest,
                            public ::testing::WithParamInterface<FrozenMoment> {};

TEST_P(FrozenPeerLoginTest, APeerFrozenBeforeOrAfterItsLoginPageIsNamedOnEveryRoad) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  // Shorter than any road's own limits, longer than the wait before the notice.
  const ScopedLoginLimit pageLimit(LoginWaitStage::Page, 10);
  const ScopedLoginLimit answerLimit(LoginWaitStage::Answer, 10);
  const FrozenMoment& moment = GetParam();
  for (const LoginCommand& c : loginCommands()) {
    SCOPED_TRACE(std::string(c.command) + ", frozen " + moment.name);
    const platform::testing::ScopedSandbox home;
    const std::string command = c.command;
    const std::string network = command.find("lirra") != std::string::npos  ? "lirra"
                                : command.find("tuno") != std::string::npos ? "tuno"
                                                                            : "pennon";
    const std::filesystem::path table = files_ / (command + " frozen " + moment.name + ".plist");
    SocialPeerProgram peer(table);
    ASSERT_TRUE(peer.ready());
    useTable(table);
    bool frozen = false;
    const auto freeze = [&] {
      peer.freeze();
      frozen = true;
    };
    if (moment.beforePage) freeze();
    setLoginPageShownHookForTesting([&] {
      if (!frozen) freeze();
    });
    const Run waited = run(c.run);
    setLoginPageShownHookForTesting(nullptr);
    ASSERT_TRUE(frozen) << waited.out << waited.err;
    const std::string address = peer.baseUrl(network);
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(waited.status, kExitFailed) << waited.out << waited.err;
    EXPECT_NE(waited.out.find("waiting for " + address + "/"), std::string::npos) << waited.out;
    EXPECT_EQ(waited.err.rfind(moment.line, 0), 0u) << waited.err;
    EXPECT_NE(waited.err.find(": " + address + "/"), std::string::npos) << waited.err;
    EXPECT_TRUE(waited.err.ends_with(" did not answer within 10 s\n")) << waited.err;
    EXPECT_EQ(std::count(waited.err.begin(), waited.err.end(), '\n'), 1) << waited.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, FrozenPeerLoginTest,
                         ::testing::Values(FrozenMoment{"before its login page", true,
                                                        "tidora: the login page did not show: "},
                                           FrozenMoment{"after its login page", false, "tidora: "}),
                         [](const ::testing::TestParamInfo<FrozenMoment>& info) {
                           return std::string(info.param.beforePage ? "before" : "after") +
                                  "_its_login_page";
                         });

}  // namespace
}  // namespace tidora::app
