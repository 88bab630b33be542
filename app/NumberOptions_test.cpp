// Every option of the program and of the peers that takes a number, with the numbers of its range
// and the ones just past it, below 0, too large for any type, in an exponent and in no number at
// all: what is in range is taken, anything else is a usage error (exit 2) told in one line that
// names the value, never a number wrapped or saturated on its way in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/CommandLine.h"
#include "app/ExitCodes.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

// Numbers that no option takes: too large for any type, and what a typed number may look like
// without being one.
const std::vector<std::string> kNeverNumbers = {
    "99999999999999999999", "1e999", "abc", "", "nan", "inf", "0x10", "+1", " 1", "1 "};

struct NumberOption {
  const char* name;                 // the case's name
  const char* program;              // "tidora", or a peer program's file
  std::vector<std::string> before;  // the words before the value
  std::vector<std::string> after;   // and after it
  std::vector<std::string> taken;
  std::vector<std::string> refused;  // beside kNeverNumbers
};

// A failure names the case.
void PrintTo(const NumberOption& option, std::ostream* out) {
  *out << option.name;
}

std::string wordsLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// tidora's answer to `args`: kExitDone when it would run the command, else its exit code, with
// the error output in `err`.
int tidoraAnswer(const std::vector<std::string>& args, std::string& err) {
  std::vector<const char*> argv{"tidora"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, errors;
  const auto result = parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, errors);
  err = errors.str();
  return std::holds_alternative<Invocation>(result) ? kExitDone : std::get<int>(result);
}

// A peer's answer to `args`: kExitDone once it serves (it is then ended), else its exit code,
// with the error output in `err`.
int peerAnswer(const fs::path& program, const std::vector<std::string>& args, std::string& err) {
  const platform::testing::ScopedTempDir dir;
  testing::RunPlace place;
  place.program = program;
  const pid_t child = testing::startTidora(args, dir.path() / "home", dir.path(),
                                           dir.path() / "device", dir.path(), place);
  if (child < 0) return -1;
  int wstatus = 0;
  // Serving shows as its address on the output; a refusal ends the program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &wstatus, WNOHANG) == 0) {
    const bool serving =
        platform::readFileString(dir.path() / "out").value_or("").find("http://127.0.0.1:") !=
        std::string::npos;
    const bool late = std::chrono::steady_clock::now() > deadline;
    if (serving || late) {
      kill(child, SIGTERM);
      waitpid(child, &wstatus, 0);
      err = platform::readFileString(dir.path() / "err").value_or("");
      return serving ? kExitDone : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  err = platform::readFileString(dir.path() / "err").value_or("");
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

const NumberOption kOptions[] = {
    {"natter_scene", "tidora", {"natter", "--scene"}, {}, {"0", "1"}, {"2", "-1", "1.0", "1e0"}},
    {"ads_show_reloads",
     "tidora",
     {"ads", "show", "--slot", "s", "--reloads"},
     {},
     {"0", "100"},
     {"101", "-5", "2147483648", "1e10"}},
    {"share_milestone",
     "tidora",
     {"share", "--milestone"},
     {},
     {"1", "22"},
     {"0", "23", "-5", "4294967297"}},
    {"screenshot_size",
     "tidora",
     {"screenshot", "--out", "a.png", "--size"},
     {},
     {"480", "568"},
     {"481", "-568", "568.0", "4294967864"}},
    {"ads_page_tap",
     "tidora",
     {"ads", "page", "http://127.0.0.1:9/ad", "--tap"},
     {},
     {"0,0", "320,568", "12.5,3e2"},
     {"321,0", "0,569", "-1,5", "1e10,5", "5,1e10", "5,abc", "5", "5,,5"}},
    // The badge of a push message the command plays, as the system would take it.
    {"push_payload_badge",
     "tidora",
     {"push", "--state", "active", "--payload"},
     {},
     {R"({"aps":{"badge":0}})", R"({"aps":{"badge":2147483647}})", R"({"aps":{}})"},
     {R"({"aps":{"badge":2147483648}})", R"({"aps":{"badge":99999999999999999999}})",
      R"({"aps":{"badge":-5}})", R"({"aps":{"badge":2.5}})", R"({"aps":{"badge":1e10}})",
      R"({"aps":{"badge":"5"}})"}},
    {"launch_push_badge",
     "tidora",
     {"launch", "--push"},
     {},
     {R"({"aps":{"badge":3}})"},
     {R"({"aps":{"badge":2147483648}})", R"({"aps":{"badge":-5}})"}},
    {"ads_peer_slow",
     TIDORA_ADS_PEER_PROGRAM,
     {"--slow"},
     {},
     {"0", "3600", "0.5"},
     {"3600.5", "-1", "1e10", "2147483648"}},
    {"ads_peer_port",
     TIDORA_ADS_PEER_PROGRAM,
     {"--port"},
     {},
     {"0"},
     {"65536", "-1", "1e3", "80.5"}},
    {"social_peer_port",
     TIDORA_SOCIAL_PEER_PROGRAM,
     {"--port"},
     {},
     {"0"},
     {"65534", "-1", "4294967296"}},
    {"maker_peer_ad_kind",
     TIDORA_MAKER_PEER_PROGRAM,
     {"--ad-kind"},
     {},
     {"-2147483648", "2147483647", "3"},
     {"2147483648", "-2147483649", "1.5", "1e10"}},
};

class NumberOptionsTest : public ::testing::TestWithParam<NumberOption> {};

TEST_P(NumberOptionsTest, TakesItsRangeAndRefusesAnythingElseInOneLine) {
  const NumberOption& option = GetParam();
  const bool isTidora = std::string(option.program) == "tidora";
  const std::string name = isTidora ? "tidora" : fs::path(option.program).filename().string();
  std::vector<std::string> refused = option.refused;
  refused.insert(refused.end(), kNeverNumbers.begin(), kNeverNumbers.end());
  for (const bool taken : {true, false}) {
    for (const std::string& value : taken ? option.taken : refused) {
      std::vector<std::string> args = option.before;
      args.push_back(value);
      args.insert(args.end(), option.after.begin(), option.after.end());
      SCOPED_TRACE(name + " " + wordsLine(args));
      std::string err;
      const int status = isTidora ? tidoraAnswer(args, err) : peerAnswer(option.program, args, err);
      if (taken) {
        EXPECT_EQ(status, kExitDone) << err;
        continue;
      }
      EXPECT_EQ(status, kExitUsage) << err;
      EXPECT_TRUE(err.starts_with(name + ": ")) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      // A payload that is no JSON at all is refused with the parser's reason instead, and an
      // empty one as no object.
      EXPECT_TRUE(err.find(" is not ") != std::string::npos ||
                  err.find(" cannot be read as a JSON object: ") != std::string::npos ||
                  err.find(": a JSON object is needed ") != std::string::npos)
          << err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, NumberOptionsTest, ::testing::ValuesIn(kOptions),
                         [](const ::testing::TestParamInfo<NumberOption>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tidora::app
