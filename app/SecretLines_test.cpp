// No line shows a whole secret: each kind of credential (token, refresh token, code, client
// secret, open id, open key, signature, device token), with the characters that once ended a mask
// early, goes through each printer of the clients' logs, the SDKs' logs and the played services'
// lines; the share commands, run against their services in process with the debug log on, print
// no credential the mask would still cut, nor any token, open id or app secret of the run whole;
// and the commands that print a host table's URLs never show the password a URL carries. No line
// of the app or the peers may skip the door that cuts them (scripts/check-printing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HostTable.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/wendle/WendleUtil.h"
#include "src/common/ZNAppShareHost.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/PlayedFault.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

struct Secret {
  std::string name;
  std::string value;
};

// One value of each kind, cut once at 32 of 51 characters, once at 10, once at a blank.
const std::vector<Secret>& secretKinds() {
  static const std::vector<Secret> kinds = {
      {"access_token", "2.00AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefghijk"},
      {"refresh_token", "2.00R3fr3shR3fr3shR3fr3sh"},
      {"code", "c0de0123456789abcdef0123456789ab"},
      {"client_secret", "0f4e2a9c7d1b3e5f"},
      {"openid", "A1 B2C3D4E5F6A7B8C9"},
      {"openkey", "K3Y\"quoted&and#hash"},
      {"signature", "s1gn+/aBcDeFgH=="},
      {"token", "t0k3n-abcdefghij"},
      {"devicetoken", "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"},
  };
  return kinds;
}

std::string escaped(std::string_view value) {
  return platform::percentEncode(value, platform::AsciiSet::unreserved());
}

// Every way a line may write `value`: as it is, percent-encoded, inside a JSON string.
std::vector<std::string> writtenForms(const std::string& value) {
  const std::string json = platform::toJson(platform::Value(value));
  return {value, escaped(value), json.substr(1, json.size() - 2)};
}

struct Printer {
  const char* name;
  std::function<std::string(const Secret&)> print;
};

platform::FakeRequest request(std::string method, std::string path) {
  platform::FakeRequest made;
  made.method = std::move(method);
  made.path = std::move(path);
  return made;
}

// The last line `write` puts in the system log.
std::string loggedLine(const std::function<void()>& write) {
  const platform::testing::CapturedSystemLog log;
  write();
  const std::vector<std::string> lines = log.lines();
  return lines.empty() ? std::string() : lines.back();
}

platform::Value answerWith(const Secret& s) {
  return platform::Value(platform::Value::Dictionary{{s.name, s.value}, {"ret", 0}});
}

const std::vector<Printer>& printers() {
  static const std::vector<Printer> all = {
      {"the Tuno and Pennon logs of a redirect",
       [](const Secret& s) {
         return PennonRequest::maskSecrets("response url is http://app.invalid/cb#" + s.name + "=" +
                                           escaped(s.value) + "&state=1");
       }},
      {"the Tuno and Pennon logs of an answer",
       [](const Secret& s) {
         return PennonRequest::maskSecrets(
             "response: " +
             platform::toJson(platform::Value(platform::Value::Dictionary{{s.name, s.value}})));
       }},
      {"the Lirra client's log of a URL",
       [](const Secret& s) {
         return LirraMicroblog::maskedURL("http://app.invalid/cb?" + s.name + "=" +
                                          escaped(s.value) + "&state=1");
       }},
      {"the Lirra client's log of an answer",
       [](const Secret& s) {
         return platform::description(LirraMicroblog::maskedValue(
             platform::Value(platform::Value::Dictionary{{s.name, s.value}, {"uid", "1"}})));
       }},
      {"a service's line of a form",
       [](const Secret& s) {
         platform::FakeRequest form = request("POST", "/oauth2/access_token");
         form.form = {{"client_id", "1"}, {s.name, s.value}, {"state", "1"}};
         return platform::describeRequest(form, platform::FakeResponse{});
       }},
      {"a service's line of a query",
       [](const Secret& s) {
         platform::FakeRequest get = request("GET", "/oauth2/me");
         get.rawQuery = "state=1&" + s.name + "=" + escaped(s.value);
         return platform::describeRequest(get, platform::FakeResponse{});
       }},
      {"a service's line of a JSON body",
       [](const Secret& s) {
         platform::FakeRequest post = request("POST", "/t/add");
         post.body =
             platform::toJson(platform::Value(platform::Value::Dictionary{{s.name, s.value}}));
         return platform::describeRequest(post, platform::FakeResponse{});
       }},
      {"a played service's fields",
       [](const Secret& s) {
         return platform::playedShownFields({{"format", "json"}, {s.name, s.value}});
       }},
      {"a played service's line",
       [](const Secret& s) {
         platform::PlayedLineSink sink;
         std::string printed;
         sink.set([&](const std::string& line) { printed = line; });
         sink.emit([&] {
           return "GET /cb 302 Location: http://app.invalid/#" + s.name + "=" + escaped(s.value);
         });
         return printed;
       }},
      {"the share framework's line of a failed post",
       [](const Secret& s) {
         return loggedLine([&] {
           SDKUtility::sendMicroblogFailedWithError(
               nullptr, platform::Error("MicroblogSDKErrorDomain", 100, answerWith(s)));
         });
       }},
      {"the session analytics library's log of a request",
       [](const Secret& s) {
         const int32_t level = WendleUtil::logLevel();
         WendleUtil::setLogLevel(3);
         const std::string line = loggedLine([&] {
           WendleUtil::log(WendleUtil::kLevel3,
                           "Wendle: GET: http://127.0.0.1/i?" + s.name + "=" + escaped(s.value));
         });
         WendleUtil::setLogLevel(level);
         return line;
       }},
      {"the hit analytics library's log of an answer",
       [](const Secret& s) {
         return loggedLine(
             [&] { MAILog::error("Hit dispatch error: " + platform::toJson(answerWith(s))); });
       }},
      {"a command's line, printed through the door",
       [](const Secret& s) {
         std::FILE* file = std::tmpfile();
         platform::print(file, "The service answered {}\n", platform::toJson(answerWith(s)));
         std::rewind(file);
         std::string line(4096, '\0');
         line.resize(std::fread(line.data(), 1, line.size(), file));
         std::fclose(file);
         return line;
       }},
      {"the ads library's log of a page's request",
       [](const Secret& s) {
         return loggedLine([&] {
           VZAMacros::pubLog("Invalid Request: " + platform::description(answerWith(s)));
         });
       }},
  };
  return all;
}

TEST(SecretLinesTest, EveryPrinterCutsEveryKindOfSecret) {
  for (const Printer& printer : printers()) {
    for (const Secret& secret : secretKinds()) {
      SCOPED_TRACE(std::string(printer.name) + ", " + secret.name);
      const std::string line = printer.print(secret);
      // The line still names what it cut, and holds no written form of the whole value.
      EXPECT_NE(line.find(secret.name), std::string::npos) << line;
      for (const std::string& form : writtenForms(secret.value)) {
        EXPECT_EQ(line.find(form), std::string::npos) << line;
      }
      EXPECT_EQ(platform::maskSecrets(line), line);
    }
  }
}

// The share commands, as a user runs them with the debug log on.
class SecretLinesCommandTest : public ::testing::Test {
 protected:
  ~SecretLinesCommandTest() override {
    // A toast still fading runs on its own thread over the app's window.
    platform::RunLoop::main().runUntil([] { return kAppToastView::sharedeInstance().isIdle(); },
                                       30);
    for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
  }

  struct Run {
    int status;
    std::string printed;  // the output, then the error output with the debug log
  };
  static Run run(const std::function<int()>& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command();
    std::string printed = ::testing::internal::GetCapturedStdout();
    printed += ::testing::internal::GetCapturedStderr();
    return {status, std::move(printed)};
  }

  const platform::testing::ScopedSandbox sandbox_;
  const platform::testing::ScopedDebugLogging debug_{true};
  // What the program's start installs: the Lirra login's redirect comes through it.
  const tidora::testing::ScopedShareHost shareHost_{appShareHost()};
};

TEST_F(SecretLinesCommandTest, NoCommandLineShowsAWholeSecret) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;

  const std::string account = "mira";
  struct Command {
    const char* name;
    std::function<int()> run;
    // Credentials the run's lines name, so the check above has something to read.
    std::vector<std::string> named;
  };
  const std::vector<Command> commands = {
      {"lirra login",
       [&] {
         LirraArguments login;
         login.account = account;
         return runLirraLogin(login);
       },
       {"client_secret=", "code="}},
      {"lirra post",
       [] {
         LirraArguments post;
         post.text = "hello";
         return runLirraPost(post);
       },
       {"access_token="}},
      {"lirra sso",
       [&] {
         platform::ui::Application::shared().reset();
         LirraArguments sso;
         sso.account = account;
         return runLirraSso(sso);
       },
       {"app: openURL"}},
      {"share compose --channel lirra",
       [&] {
         ShareArguments share;
         share.channel = "lirra";
         share.text = "shared";
         share.account = "ana";
         return runShareCompose(share);
       },
       {"access_token="}},
      {"share, the Lirra channel",
       [] {
         // The web channels are offered in Simplified Chinese.
         platform::Bundle::setLanguage("zh-Hans");
         ShareRunArguments share;
         share.to = "LirraMicroblog";
         share.account = "noa";
         return runShare(share);
       },
       {"access_token="}},
      {"tuno login",
       [&] {
         TunoArguments login;
         login.account = account;
         return runTunoLogin(login);
       },
       {"access_token="}},
      {"pennon login",
       [&] {
         PennonArguments login;
         login.account = account;
         return runPennonLogin(login);
       },
       {"access_token=", "openid="}},
  };
  const LMRegistration lirra = LMRegistration::fromBundle().value_or(LMRegistration{});
  ASSERT_FALSE(lirra.appSecret.empty());
  const std::vector<std::string> wholeSecrets = {
      lirra.appSecret,
      platform::LirraPeer().tokenFor(account),
      platform::LirraPeer().tokenFor("ana"),
      platform::LirraPeer().tokenFor("noa"),
      platform::TunoPeer().tokenFor(account),
      platform::TunoPeer().openIdFor(account),
      platform::PennonPeer().tokenFor(account),
      platform::PennonPeer().openIdFor(account),
      platform::PennonPeer().openKeyFor(account),
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    const Run ran = run(command.run);
    EXPECT_EQ(ran.status, kExitDone) << ran.printed;
    for (const std::string& name : command.named) {
      EXPECT_NE(ran.printed.find(name), std::string::npos) << name << " in\n" << ran.printed;
    }
    size_t at = 0;
    while (at < ran.printed.size()) {
      const size_t end = std::min(ran.printed.find('\n', at), ran.printed.size());
      const std::string line = ran.printed.substr(at, end - at);
      EXPECT_EQ(platform::maskSecrets(line), line);
      for (const std::string& secret : wholeSecrets) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
      at = end + 1;
    }
  }
}

// The commands that print a URL of the host table, run as a user runs them with TIDORA_HOSTS
// naming a table whose every role is the maker's service at a URL that carries a user's password:
// first as the service answers, then with every request answered by a 404 page, so that both the
// lines that name a role's URL and those that name the address that failed come.
TEST(SecretLinesProgramTest, NoCommandShowsTheHostTablesPassword) {
  platform::MakerServicePeer maker;
  ASSERT_TRUE(maker.isRunning());
  const platform::testing::ScopedTempDir dir;
  platform::HostTableRoles bundled;
  std::vector<std::string> problems;
  platform::readHostTable(platform::testing::sourcePath("resources") / "hosts.plist", bundled,
                          problems);
  ASSERT_TRUE(problems.empty()) << problems.front();
  const std::string password = "s3cretpass";
  const std::string_view scheme = "http://";
  ASSERT_TRUE(maker.baseUrl().starts_with(scheme));
  const std::string base =
      std::string(scheme) + "user:" + password + "@" + maker.baseUrl().substr(scheme.size());
  platform::Value::Dictionary table;
  for (const auto& [role, url] : bundled) table.emplace(role, base);
  const auto plist =
      platform::serializePropertyList(platform::Value(table), platform::PlistFormat::Xml);
  ASSERT_TRUE(plist);
  const std::filesystem::path hosts = dir.write(
      "hosts.plist", std::string_view(reinterpret_cast<const char*>(plist->data()), plist->size()));

  // What a line shows of such a URL.
  const std::string shown = "http://user:" + platform::maskSecret(password) + "@127.0.0.1:";
  struct Case {
    std::vector<std::string> args;
    bool failing;       // every request is answered with a 404 page
    std::string home;   // the app's home, shared by the runs that name the same one
    std::string named;  // what the output says before the URL ("": no URL is printed)
  };
  const std::vector<Case> cases = {
      {{"update"}, false, "update", "remoteconfig  "},
      // The ad configuration's fetch leaves the hits that hits prints.
      {{"ads"}, false, "ads", ""},
      {{"hits"}, false, "ads", "POST "},
      {{"wendle", "status"}, false, "wendle", "Server URL:               "},
      {{"ads", "script", "--slot", "banner"}, false, "script", "Core script: "},
      {{"lirra", "post", "hi"}, false, "lirra", "names the peer at "},
      {{"update"}, true, "update-failing", "no manifest from "},
      {{"ads"}, true, "ads-failing", "the maker's service at "},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line + (c.failing ? ", failing" : ""));
    if (c.failing) maker.setFaultEverywhere(platform::PeerFault::NotFoundPage);
    const std::string name = "run" + std::to_string(&c - cases.data());
    tidora::testing::RunPlace place;
    place.set.push_back("TIDORA_HOSTS=" + hosts.string());
    const tidora::testing::ProgramRun run = tidora::testing::runTidora(
        c.args, dir.path() / (c.home + "-home"), dir.makeFolder(name + "-user"),
        dir.makeFolder(c.home + "-device"), dir.makeFolder(name + "-outputs"), place);
    const std::string printed = run.out + run.err;
    if (!c.named.empty()) {
      EXPECT_NE(printed.find(c.named + shown), std::string::npos) << printed;
    }
    EXPECT_EQ(printed.find(password), std::string::npos) << printed;
  }
}

// What `scripts/check-printing` says of a tree holding `app/Line.cpp` (or `file`) with `code`.
struct CheckedTree {
  int exitCode = -1;
  std::string said;
};

// Runs scripts/check-printing on `root` (the checkout when empty).
CheckedTree runPrintingCheck(const std::filesystem::path& root) {
  std::string command =
      "bash '" + platform::testing::sourcePath("scripts/check-printing").string() + "'";
  if (!root.empty()) command += " '" + root.string() + "'";
  command += " 2>&1";
  CheckedTree checked;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return checked;
  char chunk[4096];
  while (const size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
    checked.said.append(chunk, got);
  const int status = pclose(pipe);
  checked.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return checked;
}

CheckedTree checkPrinting(std::string_view code, std::string_view file = "app/Line.cpp") {
  const platform::testing::ScopedTempDir root;
  std::filesystem::create_directories((root.path() / file).parent_path());
  std::ofstream(root.path() / file) << "namespace tidora {\n" << code << "\n}\n";
  return runPrintingCheck(root.path());
}

// The check that keeps every printed line on the door's side: each way around it is refused with
// its file and line, whatever tree it is in, and what goes through the door (or only looks like a
// print) passes.
TEST(PrintingDoorTest, TheCheckRefusesEveryWayToPrintAroundTheDoor) {
  const std::vector<std::string_view> around = {
      "  fmt::print(\"redirect_uri {}\\n\", uri);",
      "  fmt::print(stderr, \"tidora: {}\\n\", why);",
      "  std::printf(\"%s\\n\", uri.c_str());",
      "  printf(\"%s\\n\", uri.c_str());",
      "  std::fprintf(stderr, \"%s\\n\", why);",
      "  fputs(line.c_str(), stdout);",
      "  std::fwrite(line.data(), 1, line.size(), stderr);",
      "  puts(line.c_str());",
      "  std::cout << uri << '\\n';",
      "  std::cerr << why;",
      "  write(STDERR_FILENO, line.data(), line.size());",
      "  ::write(1, line.data(), line.size());",
  };
  for (const std::string_view code : around) {
    SCOPED_TRACE(code);
    const CheckedTree checked = checkPrinting(code);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_NE(checked.said.find("app/Line.cpp:2:"), std::string::npos) << checked.said;
    EXPECT_EQ(checkPrinting(code, "tools/peers/Line.cpp").exitCode, 1);
  }
  const std::vector<std::pair<std::string_view, std::string_view>> through = {
      {"  platform::print(\"redirect_uri {}\\n\", uri);", "app/Line.cpp"},
      {"  platform::printLine(stderr, why);", "app/Line.cpp"},
      {"  const std::string line = fmt::format(\"{}\", uri);", "app/Line.cpp"},
      {"  std::fwrite(data.data(), 1, data.size(), file);", "app/Line.cpp"},
      {"  // fmt::print(\"said once\\n\");", "app/Line.cpp"},
      {"  write(STDERR_FILENO, line, n);  // printing-door: a signal handler", "app/Line.cpp"},
      {"  fmt::print(\"a test's own line\\n\");", "app/Line_test.cpp"},
      {"  fmt::print(\"not a product's line\\n\");", "src/Line.cpp"},
  };
  for (const auto& [code, file] : through) {
    SCOPED_TRACE(code);
    const CheckedTree checked = checkPrinting(code, file);
    EXPECT_EQ(checked.exitCode, 0) << checked.said;
  }
  // And the tree itself, as the test command checks it.
  const CheckedTree tree = runPrintingCheck({});
  EXPECT_EQ(tree.exitCode, 0) << tree.said;
}

}  // namespace
}  // namespace tidora::app
