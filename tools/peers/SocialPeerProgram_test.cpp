// tidora-social-peer as a user starts it beside another peer: it adds its roles to the table that
// peer wrote and keeps the other's, prints its base URLs and then one line per request with the
// credentials cut short, ends cleanly on SIGINT and SIGTERM, and a second one on a taken port
// ends at once with one line.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crypto/Cipher.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/GzipTestSupport.h"
#include "platform/net/HostTable.h"
#include "platform/net/HostTableTestSupport.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/StatisticsPeer.h"
#include "tools/peers/TunoPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

extern char** environ;

namespace platform {
namespace {

// How a program is started: as a user starts it, or held right after it says it is ready
// (PeerHoldAfterReady.cpp) until release().
enum class Start { Plain, HeldAfterReady };

// The descriptor the held program's side of the hold socket gets.
constexpr int kHoldFd = 40;

// The program, with its standard output on a pipe and its error output in a file.
class SocialPeerProgram {
 public:
  SocialPeerProgram(const std::vector<std::string>& args, const std::filesystem::path& errors,
                    const char* program = TIDORA_SOCIAL_PEER_PROGRAM, Start start = Start::Plain) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    int hold[2] = {-1, -1};
    if (start == Start::HeldAfterReady &&
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, hold) != 0) {
      return;
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
      const std::string_view text(*variable);
      if (start == Start::HeldAfterReady &&
          (text.starts_with("LD_PRELOAD=") || text.starts_with("ASAN_OPTIONS="))) {
        continue;
      }
      variables.emplace_back(text);
    }
    if (start == Start::HeldAfterReady) {
      variables.push_back(std::string("LD_PRELOAD=") + TIDORA_PEER_HOLD_LIBRARY);
      variables.push_back("TIDORA_PEER_HOLD_FD=" + std::to_string(kHoldFd));
      // The sanitizer's runtime comes after the preloaded library, which it would refuse.
      const char* asan = std::getenv("ASAN_OPTIONS");
      variables.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (hold[1] >= 0) posix_spawn_file_actions_adddup2(&actions, hold[1], kHoldFd);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (hold[1] >= 0) close(hold[1]);
    hold_ = hold[0];
  }
  ~SocialPeerProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (hold_ >= 0) close(hold_);
  }

  // For a held program: waits until it holds, right after its first output; false when it ends
  // or does not hold within a minute.
  bool held() {
    pollfd ready{hold_, POLLIN, 0};
    char byte = 0;
    return hold_ >= 0 && poll(&ready, 1, 60'000) == 1 && read(hold_, &byte, 1) == 1;
  }
  // Lets a held program go on.
  void release() {
    const char byte = 'g';
    if (hold_ >= 0 && write(hold_, &byte, 1) != 1) ADD_FAILURE() << "the hold is gone";
  }

  // Reads until the output holds `text`; false when the program ends or stays quiet a minute.
  bool readUntil(std::string_view text) {
    return readUntilOutput([&] { return out.find(text) != std::string::npos; });
  }
  // Reads until the output holds a whole line that starts with `start`.
  bool readLine(std::string_view start) {
    return readUntilOutput([&] {
      const size_t at = out.find(start);
      return at != std::string::npos && out.find('\n', at) != std::string::npos;
    });
  }
  // Reads until the output holds `count` whole lines.
  bool readLines(size_t count) {
    return readUntilOutput(
        [&] { return static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) >= count; });
  }
  // Sends `signal` (none: 0) and answers the exit status once its output has ended; -1 when it
  // did not exit (a program still serving a minute later is killed).
  int end(int signal) {
    if (signal != 0) kill(pid_, signal);
    readUntilOutput([] { return false; });
    // The output ends as the program exits, a moment before it can be waited for.
    int status = 0;
    pid_t waited = 0;
    for (int i = 0; i < 6000 && (waited = waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
      usleep(10'000);
    }
    if (waited != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      return -1;
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool started() const { return pid_ > 0; }
  // The base URL the program printed for `network` ("lirra", "tuno", "pennon").
  std::string baseUrl(std::string_view network) const {
    const std::string start = std::string(network) + " http://";
    const size_t at = out.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + network.size() + 1;
    return out.substr(from, out.find('\n', from) - from);
  }

  // Every base URL the program printed, in order.
  std::vector<std::string> baseUrls() const {
    std::vector<std::string> urls;
    for (size_t at = out.find("http://"); at != std::string::npos;
         at = out.find("http://", at + 1)) {
      urls.push_back(out.substr(at, out.find('\n', at) - at));
    }
    return urls;
  }

  std::string out;

 private:
  template <class Done>
  bool readUntilOutput(Done done) {
    char buffer[4096];
    while (!done()) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 60'000) <= 0) return false;
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got <= 0) return false;
      out.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int hold_ = -1;
  bool ended_ = false;
};

TEST(SocialPeerProgramTest, ItJoinsAnotherPeersTablePrintsEachRequestAndEndsOnASignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    testing::ScopedTempDir dir;
    // Another peer's table, whose role stays.
    ASSERT_TRUE(addRolesToHostsTable(dir / "hosts.plist", {{"service", "http://127.0.0.1:9"}}));
    SocialPeerProgram peer({"--hosts", (dir / "hosts.plist").string()}, dir / "err");
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.readLine("pennon http://127.0.0.1:")) << peer.out;
    const std::optional<Value> table = readPropertyListFile(dir / "hosts.plist");
    ASSERT_TRUE(table && table->isDictionary());
    const auto role = [&](std::string_view name) {
      const std::string* url = (*table)[name].stringPtr();
      return url ? *url : std::string();
    };
    EXPECT_EQ(role("service"), "http://127.0.0.1:9");
    for (std::string_view name : LirraPeer::kRoles) {
      EXPECT_TRUE(role(name).starts_with(peer.baseUrl("lirra"))) << name;
    }
    for (std::string_view name : TunoPeer::kRoles) EXPECT_EQ(role(name), peer.baseUrl("tuno"));
    for (std::string_view name : PennonPeer::kRoles) {
      EXPECT_EQ(role(name), peer.baseUrl("pennon"));
    }

    const std::string code = "abcdefghijklmnop";
    const HttpResponse page = HttpClient::sendSync(
        HttpRequest::get(role("lirraredirect") + "?code=" + code + "&state=st1"));
    EXPECT_EQ(page.statusCode, 200);
    EXPECT_TRUE(peer.readUntil("lirra: GET /oauth2/finished 200 ?code=abcdef...&state=st1\n"))
        << peer.out;
    EXPECT_EQ(peer.out.find(code), std::string::npos) << peer.out;
    EXPECT_EQ(peer.end(signal), 0);
  }
}

// Each fault option makes its service answer every call as the broken service would, whatever
// the call carries.
TEST(SocialPeerProgramTest, EachServicePlaysTheFaultItsOptionNames) {
  testing::ScopedTempDir dir;
  SocialPeerProgram peer({"--lirra-fault", "500", "--tuno-fault", "false", "--pennon-fault", "ret"},
                         dir / "err");
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(peer.readLine("pennon http://127.0.0.1:")) << peer.out;
  struct Case {
    const char* network;
    std::string path;
    int status;
    const char* body;  // a piece of the answer's body
  };
  const Case cases[] = {
      {"lirra", std::string(LirraPeer::kUpdatePath), 500, ""},
      {"tuno", std::string(TunoPeer::kSharePath), 200, "false"},
      {"pennon", std::string(PennonPeer::kAddPath), 200, "\"ret\":4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    const HttpResponse answer = HttpClient::sendSync(HttpRequest::postForm(
        peer.baseUrl(c.network) + c.path + "?access_token=unknown", {{"status", "hello"}}));
    EXPECT_EQ(answer.statusCode, c.status);
    EXPECT_NE(answer.bodyString().find(c.body), std::string::npos) << answer.bodyString();
  }
  EXPECT_EQ(peer.end(SIGTERM), 0);
}

// A command line the program does not take ends it at once with one line on the error output
// that says what was wrong, as a usage error; --help prints the options and succeeds.
TEST(SocialPeerProgramTest, ABadCommandLineEndsWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* reason;  // a piece of the one line
  } cases[] = {
      {{"--lirra-fault", "bogus"}, "--lirra-fault: bogus not in {"},
      {{"--port", "70000"}, "--port: 70000 is not a port number from 0 to 65533"},
      {{"--port", "abc"}, "--port: abc is not a port number from 0 to 65533"},
      {{"--bogus"}, "--bogus"},
      {{"extra"}, "extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    testing::ScopedTempDir dir;
    SocialPeerProgram peer(c.args, dir / "err");
    ASSERT_TRUE(peer.started());
    EXPECT_EQ(peer.end(0), 2);
    EXPECT_EQ(peer.out, "");
    const std::string err = readFileString(dir / "err").value_or("");
    EXPECT_TRUE(err.starts_with("tidora-social-peer: ")) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with(" (see tidora-social-peer --help)\n")) << err;
  }
  testing::ScopedTempDir dir;
  SocialPeerProgram help({"--help"}, dir / "err");
  ASSERT_TRUE(help.started());
  EXPECT_EQ(help.end(0), 0);
  EXPECT_NE(help.out.find("--lirra-fault"), std::string::npos) << help.out;
}

// A registrations file the peer cannot use ends it with one line that says what is wrong with it.
TEST(SocialPeerProgramTest, ARegistrationsFileItCannotUseEndsItWithOneLine) {
  testing::ScopedTempDir dir;
  const struct {
    std::filesystem::path file;
    std::string reason;
  } cases[] = {
      {dir / "missing.plist", "does not exist"},
      {dir.write("notes.md", "# Notes\n"), "holds no registrations (not a property list: "},
      {dir.write("list.plist", "<plist version=\"1.0\"><array/></plist>"),
       "holds no registrations (no dictionary at its top)"},
      {dir.path(), "cannot be read ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SocialPeerProgram peer({"--registrations", c.file.string()}, dir / "err");
    ASSERT_TRUE(peer.started());
    EXPECT_EQ(peer.end(0), 1);
    EXPECT_EQ(peer.out, "");
    const std::string err = readFileString(dir / "err").value_or("");
    EXPECT_TRUE(err.starts_with("tidora-social-peer: " + c.file.string() + " " + c.reason)) << err;
    EXPECT_TRUE(err.ends_with(" (give --registrations the app's ShareRegistrations.plist)\n"))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// The other peer programs read their command lines the same way, and say what is wrong with a
// value in words: a choice's names, never the parser's table of its inner numbers (which it took
// for choices) nor a bound of three hundred digits.
TEST(SocialPeerProgramTest, EveryPeerProgramEndsABadCommandLineWithOneLine) {
  const struct {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {TIDORA_ADS_PEER_PROGRAM,
       "tidora-ads-peer",
       {"--bogus"},
       "--bogus is no option of this peer"},
      {TIDORA_ANALYTICS_PEER_PROGRAM,
       "tidora-analytics-peer",
       {"--bogus"},
       "--bogus is no option of this peer"},
      {TIDORA_MAKER_PEER_PROGRAM,
       "tidora-maker-peer",
       {"--bogus=1", "two"},
       "--bogus is no option of this peer"},
      // The peers that take no port say so, and how they serve instead.
      {TIDORA_MAKER_PEER_PROGRAM,
       "tidora-maker-peer",
       {"--port", "abc"},
       "--port is no option of this peer; it serves on free ports of 127.0.0.1 of its own and "
       "prints their addresses"},
      {TIDORA_ANALYTICS_PEER_PROGRAM,
       "tidora-analytics-peer",
       {"--port", "8080"},
       "--port is no option of this peer; it serves on free ports of 127.0.0.1 of its own and "
       "prints their addresses"},
      {TIDORA_MAKER_PEER_PROGRAM,
       "tidora-maker-peer",
       {"extra"},
       "The following argument was not expected: extra"},
      {TIDORA_ANALYTICS_PEER_PROGRAM,
       "tidora-analytics-peer",
       {"--fault", "418"},
       "--fault: 418 not in {none,500,404,redirect,timeout,hang-up}"},
      {TIDORA_ANALYTICS_PEER_PROGRAM,
       "tidora-analytics-peer",
       {"--fault", "5"},
       "--fault: 5 not in {none,500,404,redirect,timeout,hang-up}"},
      {TIDORA_MAKER_PEER_PROGRAM,
       "tidora-maker-peer",
       {"--own-ad", "3"},
       "--own-ad: 3 not in {meta,no-meta,broken-meta-json,script-error,no-answer,oversized}"},
      {TIDORA_MAKER_PEER_PROGRAM,
       "tidora-maker-peer",
       {"--ad-kind", "two"},
       "--ad-kind: two is not a whole number from -2147483648 to 2147483647"},
      {TIDORA_ADS_PEER_PROGRAM,
       "tidora-ads-peer",
       {"--slow", "-1"},
       "--slow: -1 is not a number of seconds from 0 to 3600"},
      {TIDORA_ADS_PEER_PROGRAM,
       "tidora-ads-peer",
       {"--slow", "1e999"},
       "--slow: 1e999 is not a number of seconds from 0 to 3600"},
      {TIDORA_ADS_PEER_PROGRAM,
       "tidora-ads-peer",
       {"--port", "abc"},
       "--port: abc is not a port number from 0 to 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.front());
    testing::ScopedTempDir dir;
    SocialPeerProgram run(c.args, dir / "err", c.program);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.end(0), 2);
    const std::string err = readFileString(dir / "err").value_or("");
    EXPECT_EQ(err, std::string(c.name) + ": " + c.reason + " (see " + c.name + " --help)\n");
  }
}

// A choice given by name still plays what it names.
TEST(SocialPeerProgramTest, TheAnalyticsPeersFaultByNameIsPlayed) {
  testing::ScopedTempDir dir;
  SocialPeerProgram peer({"--fault", "404"}, dir / "err", TIDORA_ANALYTICS_PEER_PROGRAM);
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(peer.readLine("http://127.0.0.1:")) << peer.out;
  const std::string base = peer.out.substr(0, peer.out.find('\n'));
  const HttpResponse answer = HttpClient::sendSync(HttpRequest::post(
      base + std::string(WendleCollectorPeer::kPath), std::string_view("{}"), "application/json"));
  EXPECT_EQ(answer.statusCode, 404);
  EXPECT_EQ(peer.end(SIGTERM), 0);
}

// --hosts naming a file of the user's by mistake (notes, the app's own property lists) or a table
// the app would refuse ends every peer with one line and exit 1, the file as it was; the line names
// what is wrong with it as the app's own reader does.
TEST(SocialPeerProgramTest, EveryPeerProgramLeavesAFileThatHoldsNoTableAsItIs) {
  std::string notes = "# Notes\n\n";
  while (notes.size() < 5000) notes += "A line of the notes the user keeps in this file.\n";
  std::vector<testing::UnusableHostTable> tables = {
      {"notes", notes, "it is not a property list ("}};
  for (testing::UnusableHostTable& table : testing::unusableHostTables()) {
    tables.push_back(std::move(table));
  }
  const struct {
    const char* program;
    const char* name;
  } peers[] = {
      {TIDORA_SOCIAL_PEER_PROGRAM, "tidora-social-peer"},
      {TIDORA_ADS_PEER_PROGRAM, "tidora-ads-peer"},
      {TIDORA_ANALYTICS_PEER_PROGRAM, "tidora-analytics-peer"},
      {TIDORA_MAKER_PEER_PROGRAM, "tidora-maker-peer"},
  };
  for (const testing::UnusableHostTable& table : tables) {
    SCOPED_TRACE(table.name);
    {
      // The app's reader refuses it in the same words.
      testing::ScopedTempDir dir;
      const std::optional<std::string> problem =
          hostTableProblem(dir.write("hosts.plist", table.content));
      ASSERT_TRUE(problem.has_value());
      EXPECT_NE(problem->find(table.fault), std::string::npos) << *problem;
    }
    for (const auto& peer : peers) {
      SCOPED_TRACE(peer.name);
      testing::ScopedTempDir dir;
      const std::filesystem::path file = dir.write("notes.md", table.content);
      SocialPeerProgram run({"--hosts", file.string()}, dir / "err", peer.program);
      ASSERT_TRUE(run.started());
      EXPECT_EQ(run.end(0), 1);
      EXPECT_EQ(run.out, "");
      const std::string err = readFileString(dir / "err").value_or("");
      EXPECT_TRUE(err.starts_with(std::string(peer.name) + ": the host table " + file.string() +
                                  " cannot be used: "))
          << err;
      EXPECT_NE(err.find(table.fault), std::string::npos) << err;
      EXPECT_TRUE(
          err.ends_with("; it is left as it is (name a new or empty file, or a host table "
                        "a peer wrote)\n"))
          << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(readFileString(file), table.content);
      EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"err", "notes.md"}));
    }
  }
}

// The maker's peer prints each push registration twice, as a request line and as the form it
// took: neither shows more than six digits of the device token.
TEST(SocialPeerProgramTest, TheMakersPeerCutsTheDeviceTokenItReceives) {
  testing::ScopedTempDir dir;
  SocialPeerProgram peer({}, dir / "err", TIDORA_MAKER_PEER_PROGRAM);
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(peer.readLine("http://127.0.0.1:")) << peer.out;
  const std::string baseUrl = peer.out.substr(0, peer.out.find('\n'));
  const std::string token = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
  const HttpResponse answer = HttpClient::sendSync(
      HttpRequest::postForm(baseUrl + std::string(MakerServicePeer::kPushDevice),
                            {{"appflag", "zudovaz"}, {"devicetoken", token}, {"msgid", "42"}}));
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_TRUE(peer.readUntil("  msgid = 42\n")) << peer.out;
  EXPECT_TRUE(peer.readUntil("appflag=zudovaz devicetoken=a1b2c3... msgid=42\n")) << peer.out;
  EXPECT_NE(peer.out.find("  devicetoken = a1b2c3...\n"), std::string::npos) << peer.out;
  EXPECT_EQ(peer.out.find(token.substr(0, 7)), std::string::npos) << peer.out;
  EXPECT_EQ(peer.end(SIGTERM), 0);
}

// A peer program says it is ready only once it is: a request sent the moment its base URLs are
// out is printed as any other, even when the program goes no further than that sign until the
// request has been answered, as a loaded machine may leave it.
TEST(SocialPeerProgramTest, EveryPeerProgramPrintsARequestSentTheMomentItSaysItIsReady) {
  using Urls = std::vector<std::string>;  // the base URLs it printed, in order
  const struct {
    const char* name;
    const char* program;
    size_t readyLines;
    std::function<HttpRequest(const Urls&)> request;
    std::string printed;
  } cases[] = {
      {"tidora-social-peer", TIDORA_SOCIAL_PEER_PROGRAM, 3,
       [](const Urls& urls) {
         return HttpRequest::get(urls.at(2) + "/api-gw/oauth2/authorize?state=st1");
       },
       "pennon: GET /api-gw/oauth2/authorize"},
      {"tidora-ads-peer", TIDORA_ADS_PEER_PROGRAM, 1,
       [](const Urls& urls) { return HttpRequest::get(urls.at(0) + "/ready-check"); },
       "GET /ready-check -> "},
      {"tidora-analytics-peer", TIDORA_ANALYTICS_PEER_PROGRAM, 2,
       [](const Urls& urls) {
         return HttpRequest::post(urls.at(0) + std::string(WendleCollectorPeer::kPath),
                                  std::string_view("{}"), "application/json");
       },
       "upload answered 400, "},
      {"tidora-maker-peer", TIDORA_MAKER_PEER_PROGRAM, 2,
       [](const Urls& urls) {
         return HttpRequest::postForm(urls.at(0) + std::string(MakerServicePeer::kPushDevice),
                                      {{"appflag", "zudovaz"}, {"msgid", "42"}});
       },
       "push registration received:\n  appflag = zudovaz\n  msgid = 42\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    SocialPeerProgram peer({}, dir / "err", c.program, Start::HeldAfterReady);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.held()) << readFileString(dir / "err").value_or("");
    ASSERT_TRUE(peer.readLines(c.readyLines)) << peer.out;
    const Urls urls = peer.baseUrls();
    ASSERT_EQ(urls.size(), c.readyLines) << peer.out;
    EXPECT_NE(HttpClient::sendSync(c.request(urls)).statusCode, 0);
    peer.release();
    EXPECT_TRUE(peer.readUntil(c.printed)) << peer.out;
    EXPECT_EQ(peer.end(SIGTERM), 0);
  }
}

// A field a client sends may hold an escaped line break: each request still prints one line,
// so nothing the client sends reads as a request of its own.
TEST(SocialPeerProgramTest, ALineBreakInARequestsFieldsStaysInItsLine) {
  testing::ScopedTempDir dir;
  SocialPeerProgram peer({}, dir / "err");
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(peer.readLine("pennon http://127.0.0.1:")) << peer.out;
  const std::string forged = "%0Alirra%3A%20GET%20%2Fforged%20200";
  struct Case {
    const char* network;
    std::string path;
    bool post;  // the field in a form body rather than the query
  };
  const Case cases[] = {
      {"lirra", std::string(LirraPeer::kUpdatePath), true},
      {"tuno", std::string(TunoPeer::kSharePath), true},
      {"pennon", std::string(PennonPeer::kAddPath), false},
      {"pennon", "/api-gw/oauth2/authorize", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network + (" " + c.path));
    const std::string url = peer.baseUrl(c.network) + c.path;
    HttpRequest request = HttpRequest::get(url + "?status=hi" + forged);
    if (c.post) {
      request = HttpRequest::post(url, "status=hi" + forged, "application/x-www-form-urlencoded");
    }
    HttpClient::sendSync(request);
    ASSERT_TRUE(peer.readLine(std::string(c.network) + ": " + (c.post ? "POST " : "GET ") + c.path))
        << peer.out;
  }
  EXPECT_EQ(peer.end(SIGTERM), 0);
  EXPECT_EQ(peer.out.find("\nlirra: GET /forged"), std::string::npos) << peer.out;
}

// The statistics host's key for a session the client chose, deciphered as the client does:
// {key, key id}; empty when the host gave none.
std::pair<std::string, std::string> statisticsKey(const std::string& baseUrl) {
  const std::string session = "aB3dE5gH";
  const HttpResponse reply =
      HttpClient::sendSync(HttpRequest::get(baseUrl + std::string(StatisticsPeer::kStartPath) +
                                            "?s=" + hexEncode(session) + "&ver=1.0&type=2"));
  const std::optional<Data> sealed = base64Decode(reply.bodyString());
  if (!sealed || sealed->size() < 4) return {};
  const std::string key = session + "00000000";
  const auto bytes = [](std::string_view text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  const CryptResult plain =
      crypt(CryptOperation::Decrypt, CryptAlgorithm::AES128, CryptOptions::None, bytes(key),
            bytes(key), std::span<const uint8_t>(sealed->data() + 4, sealed->size() - 4));
  const std::string text(plain.bytes.begin(), plain.bytes.end());
  const size_t first = text.find('|');
  const size_t second = text.find('|', first + 1);
  if (!plain.ok() || second == std::string::npos) return {};
  return {text.substr(0, first), text.substr(second + 1, text.find('\0') - second - 1)};
}

// An upload of `records` to the statistics host, sealed under the key it gave.
HttpRequest statisticsUpload(const std::string& baseUrl, std::string_view records) {
  const auto [key, keyId] = statisticsKey(baseUrl);
  EXPECT_FALSE(key.empty());
  Data padded(records.begin(), records.end());
  padded.resize((padded.size() + 15) / 16 * 16, 0);
  const auto keyBytes =
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size())
          .first(std::min<size_t>(key.size(), 16));
  const CryptResult sealed = crypt(CryptOperation::Encrypt, CryptAlgorithm::AES128,
                                   CryptOptions::None, keyBytes, keyBytes, padded);
  const std::string payload = testing::gzip(std::string(sealed.bytes.begin(), sealed.bytes.end()));
  const std::string body = fmt::format("QXID   1{:<8.8}{:08d}", keyId, payload.size()) + payload;
  return HttpRequest::post(baseUrl + std::string(StatisticsPeer::kDataPath), std::string_view(body),
                           "application/octet-stream");
}

// A client chooses every byte of a path, a form's field names and values, a header, and (through
// the session key it picks) what the statistics host deciphers: no peer program prints a control
// byte of them, and no line longer than a printed line's limit, whatever their length.
TEST(SocialPeerProgramTest, NoPeerProgramPrintsAControlByteAClientSent) {
  using Urls = std::vector<std::string>;  // the base URLs it printed, in order
  const std::string red = "\x1b[31m";
  const std::string clear = "\x1b[2J\x1b[H\r\nforged: GET / 200\x07\x7f";
  const std::string huge = red + std::string(100000, 'w');
  // As long as a request's line may be.
  const std::string longField = red + std::string(5000, 'w');
  const std::string path = "/%1B%5B31mpath%07%7F";
  // The session analytics' upload up to its API key's length: versions, platform, time sent.
  const std::string wendleHead =
      std::string("\x00\x1B\x00\x00", 4) + std::string(10, '\0') +
      std::string("\x00\x02\x00\x78\x00\x00\x01\x43\x4B\x19\x84\x00\x00", 13);
  const auto withHeader = [](HttpRequest request, const std::string& value) {
    request.headers.set("Cookie", value);
    request.headers.set("X-Note", value);
    return request;
  };
  const struct {
    const char* name;
    const char* program;
    size_t readyLines;
    std::function<std::vector<HttpRequest>(const Urls&)> requests;
  } cases[] = {
      {"tidora-maker-peer", TIDORA_MAKER_PEER_PROGRAM, 2,
       [&](const Urls& urls) {
         return std::vector<HttpRequest>{
             HttpRequest::get(urls.at(0) + path + "?" + encodeForm({{red, clear}})),
             HttpRequest::postForm(urls.at(0) + std::string(MakerServicePeer::kPushDevice),
                                   {{red + "name", "b"}, {"c", clear}, {"huge", huge}}),
             withHeader(HttpRequest::get(urls.at(1) + path), clear),
             statisticsUpload(urls.at(1), "actionname=open&a=%zz" + clear),
             statisticsUpload(urls.at(1), "actionname=" + encodeForm({{"", huge}}).substr(1)),
         };
       }},
      {"tidora-analytics-peer", TIDORA_ANALYTICS_PEER_PROGRAM, 2,
       [&](const Urls& urls) {
         return std::vector<HttpRequest>{
             // A body cut short after its API key: what was read of it is printed.
             HttpRequest::post(urls.at(0) + std::string(WendleCollectorPeer::kPath),
                               std::string_view(wendleHead + static_cast<char>(clear.size()) +
                                                clear + std::string(8, '\0')),
                               "application/octet-stream"),
             HttpRequest::postForm(urls.at(1) + std::string(MarquoCollectorPeer::kPath),
                                   {{"t", "event"}, {red, clear}, {"el", huge}}),
             withHeader(HttpRequest::get(urls.at(1) + path), clear),
         };
       }},
      {"tidora-ads-peer", TIDORA_ADS_PEER_PROGRAM, 1,
       [&](const Urls& urls) {
         return std::vector<HttpRequest>{
             withHeader(HttpRequest::get(urls.at(0) + path + "?" + encodeForm({{red, clear}})),
                        clear),
             HttpRequest::get(urls.at(0) + "/q?" + encodeForm({{"text", longField}})),
             HttpRequest::postForm(urls.at(0) + "/s/reportAd", {{red, clear}, {"long", longField}}),
         };
       }},
      {"tidora-social-peer", TIDORA_SOCIAL_PEER_PROGRAM, 3,
       [&](const Urls& urls) {
         return std::vector<HttpRequest>{
             HttpRequest::postForm(urls.at(0) + std::string(LirraPeer::kUpdatePath),
                                   {{red, clear}, {"status", huge}}),
             withHeader(HttpRequest::get(urls.at(1) + path + "?" + encodeForm({{red, clear}})),
                        clear),
             HttpRequest::postForm(urls.at(1) + std::string(TunoPeer::kSharePath),
                                   {{red, clear}, {"title", huge}}),
             HttpRequest::get(urls.at(2) + "/api-gw/oauth2/authorize?" +
                              encodeForm({{red, clear}, {"state", longField}})),
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    SocialPeerProgram peer({}, dir / "err", c.program);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.readLines(c.readyLines)) << peer.out;
    const Urls urls = peer.baseUrls();
    ASSERT_EQ(urls.size(), c.readyLines) << peer.out;
    for (const HttpRequest& request : c.requests(urls)) {
      EXPECT_NE(HttpClient::sendSync(request).statusCode, 0) << request.url;
    }
    EXPECT_EQ(peer.end(SIGTERM), 0);
    // Every request was printed, with what the client sent in it escaped.
    EXPECT_NE(peer.out.find("\\x1b["), std::string::npos) << peer.out;
    EXPECT_EQ(peer.out.find("\nforged"), std::string::npos) << peer.out;
    size_t lines = 0;
    for (size_t start = 0, end = 0; start < peer.out.size(); start = end + 1, ++lines) {
      end = std::min(peer.out.find('\n', start), peer.out.size());
      const std::string_view line = std::string_view(peer.out).substr(start, end - start);
      SCOPED_TRACE(line.substr(0, 300));
      EXPECT_TRUE(std::ranges::none_of(
          line, [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f; }));
      EXPECT_LE(
          std::ranges::count_if(
              line, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }),
          static_cast<std::ptrdiff_t>(kPrintedLineCharacters));
    }
    EXPECT_GT(lines, c.readyLines) << peer.out;
  }
}

TEST(SocialPeerProgramTest, ASecondPeerOnATakenPortEndsWithOneLine) {
  testing::ScopedTempDir dir;
  // Three ports in a row that are free now: the port of a free one and the next two may be taken
  // meanwhile by servers of tests running beside this one, so the first peer tries another.
  int port = 0;
  std::unique_ptr<SocialPeerProgram> first;
  for (int attempt = 0; attempt < 50 && !first; ++attempt) {
    {
      const LirraPeer free;
      ASSERT_TRUE(free.isRunning());
      port = std::stoi(free.baseUrl().substr(free.baseUrl().rfind(':') + 1));
    }
    if (port > 65533) continue;
    first = std::make_unique<SocialPeerProgram>(
        std::vector<std::string>{"--port", std::to_string(port)}, dir / "err-1");
    ASSERT_TRUE(first->started());
    if (!first->readLine("pennon http://127.0.0.1:" + std::to_string(port + 2))) {
      EXPECT_EQ(first->end(0), 1) << first->out;
      first.reset();
    }
  }
  ASSERT_TRUE(first) << "no three free ports in a row";
  SocialPeerProgram second({"--port", std::to_string(port), "--hosts", (dir / "hosts").string()},
                           dir / "err-2");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.end(0), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "hosts")) << "the second peer wrote a table";
  EXPECT_EQ(readFileString(dir / "err-2").value_or(""),
            "tidora-social-peer: ports " + std::to_string(port) + " to " +
                std::to_string(port + 2) + " of 127.0.0.1 are not all free\n");
  EXPECT_EQ(first->end(SIGTERM), 0);
}

}  // namespace
}  // namespace platform
