/*
 * Checks the stat and cmdline parsers on literal text, the list reader on a made-up folder tree
 * and, last, the whole path on the real /proc with a forked child. The tree tests pass a fixed
 * boot time and tick rate, so the expected start times can be worked out by hand.
 */
#include "platform/system/ProcessList.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// The fields after the name of a real stat line, with the start time (field 22) at 18317.
constexpr std::string_view kStatTail =
    " S 6711 6711 4486 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0 18317 3133440 387 "
    "18446744073709551615 94189349392384 94189349412265 140726615812704 0 0 0 0 0 0 0 0 0 17 2 "
    "0 0 0 0\n";

// Puts a varying head before the fixed tail, so a case changes only the pid and the name; state S
// and parent 6711 come from the tail.
std::string statLine(std::string_view pidAndName) {
  return std::string(pidAndName) + std::string(kStatTail);
}

TEST(ProcessStatTest, NameRunsToTheLastParenthesis) {
  const struct {
    const char* head;
    const char* name;
  } cases[] = {
      {"6716 (cat)", "cat"},
      {"6716 (my app)", "my app"},
      {"6716 (a) S 1 2 (b)", "a) S 1 2 (b"},  // a name that imitates the fields after it
      {"6716 ((sd-pam))", "(sd-pam)"},
      {"6716 ()", ""},
      {"6716 (x\ny)", "x\ny"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto stat = parseProcessStat(statLine(c.head), &error);
    ASSERT_TRUE(stat) << c.head << ": " << error;
    EXPECT_EQ(stat->pid, 6716);
    EXPECT_EQ(stat->name, c.name);
    EXPECT_EQ(stat->stateCode, 'S');
    EXPECT_EQ(stat->parentPid, 6711);
    EXPECT_EQ(stat->startTicks, 18317u);
  }
}

TEST(ProcessStatTest, MalformedLinesAreErrors) {
  // Each text is meant to stop at one check of parseProcessStat(). "cut short" has 19 fields after
  // the name, one fewer than the start time needs; the three cases after it have all 20, so they
  // get past the count and fail on a field's content.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no name", "6716 cat S 1 2 3"},
      {"unclosed name", "6716 (cat S 1 2 3"},
      {"bad pid", statLine("x12 (cat)")},
      {"negative pid", statLine("-3 (cat)")},
      {"cut short", "6716 (cat) S 6711 6711 4486 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0"},
      {"two-letter state", "6716 (cat) SS 6711 6711 4486 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0 9"},
      {"bad parent", "6716 (cat) S x 6711 4486 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0 9"},
      {"bad start", "6716 (cat) S 1 6711 4486 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0 -9"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseProcessStat(c.text, &error)) << c.name;
    // Each refusal must also leave a message, not just an empty result.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(ProcessStatTest, StateLettersMapToStates) {
  EXPECT_EQ(processStateFromCode('R'), ProcessState::Running);
  EXPECT_EQ(processStateFromCode('S'), ProcessState::Sleeping);
  EXPECT_EQ(processStateFromCode('D'), ProcessState::DiskSleep);
  EXPECT_EQ(processStateFromCode('Z'), ProcessState::Zombie);
  EXPECT_EQ(processStateFromCode('T'), ProcessState::Stopped);
  EXPECT_EQ(processStateFromCode('t'), ProcessState::Traced);
  EXPECT_EQ(processStateFromCode('I'), ProcessState::Idle);
  EXPECT_EQ(processStateFromCode('?'), ProcessState::Unknown);
}

TEST(ProcessStatTest, CmdlineSplitsOnNulBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal; as a plain C string it would end at the first
  // NUL and only "/bin/sh" would be parsed.
  EXPECT_EQ(parseCmdline("/bin/sh\0-c\0echo hi\0"s),
            (std::vector<std::string>{"/bin/sh", "-c", "echo hi"}));
  // A lone NUL ends one empty argument, whereas empty text holds no argument at all.
  EXPECT_EQ(parseCmdline("\0"s), (std::vector<std::string>{""}));
  // A process that rewrote its title may leave no terminator.
  EXPECT_EQ(parseCmdline("nginx: worker process"),
            (std::vector<std::string>{"nginx: worker process"}));
  EXPECT_TRUE(parseCmdline("").empty());
}

// A made-up /proc with the awkward cases a real one produces while it is being read.
class ProcessListTest : public ::testing::Test {
 protected:
  // The pids are chosen so that number order differs from text order, which would give 1, 300, 42,
  // 7.
  void SetUp() override {
    using namespace std::string_literals;
    tree.write("1/stat", "1 (systemd) S 0 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 2 0 0\n");
    tree.write("1/cmdline", "/sbin/init\0splash\0"s);
    tree.write("42/stat",
               "42 (kworker/0:1) I 2 0 0 0 -1 69238880 0 0 0 0 0 0 0 0 20 0 1 0 250 0 0");
    tree.write("42/cmdline", "");
    tree.write("300/stat", "300 (tmux: server) Z 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 1000 0 0\n");
    // 301 has no cmdline: it exited after its stat was read.
    tree.write("7/stat", "7 (the (odd) one) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 100 0 0\n");
    tree.makeFolder("999");               // exited before its stat was read
    tree.write("500/stat", "garbage\n");  // unparsable
    // The name is not a number, so the entry is passed over before any file in it is looked for.
    tree.write("self", "not a process");
    tree.write("meminfo", "MemTotal: 1 kB\n");
    tree.makeFolder("sys");
  }

  testing::ScopedTempDir tree;
  const Date boot{1700000000.0};
};

TEST_F(ProcessListTest, ListsReadableProcessesInPidOrder) {
  const auto processes = readProcessList(tree.path(), boot, 100);
  // 999 has no stat file and 500 an unparsable one, so four of the six numbered folders remain.
  // The ASSERT stops the test before the indexing below could run past the end.
  ASSERT_EQ(processes.size(), 4u);
  EXPECT_EQ(processes[0].pid, 1);
  EXPECT_EQ(processes[1].pid, 7);
  EXPECT_EQ(processes[2].pid, 42);
  EXPECT_EQ(processes[3].pid, 300);

  EXPECT_EQ(processes[0].name, "systemd");
  EXPECT_EQ(processes[0].parentPid, 0);
  EXPECT_EQ(processes[0].arguments, (std::vector<std::string>{"/sbin/init", "splash"}));
  EXPECT_EQ(processes[1].name, "the (odd) one");
  EXPECT_EQ(processes[1].state, ProcessState::Running);
  EXPECT_EQ(processes[2].name, "kworker/0:1");
  EXPECT_TRUE(processes[2].arguments.empty());
  EXPECT_EQ(processes[3].state, ProcessState::Zombie);
  EXPECT_EQ(processes[3].stateCode, 'Z');
  // 300 has no cmdline file and 42 an empty one; both come out as no arguments.
  EXPECT_TRUE(processes[3].arguments.empty());
}

TEST_F(ProcessListTest, StartTimeCountsTicksFromBoot) {
  const auto processes = readProcessList(tree.path(), boot, 100);
  ASSERT_EQ(processes.size(), 4u);
  // Pid 1 started at tick 2, and 2 / 100 is 0.02 seconds after boot; pid 300 started at tick 1000,
  // which is 10 seconds.
  EXPECT_DOUBLE_EQ(processes[0].startTime.secondsSince1970, 1700000000.02);
  EXPECT_DOUBLE_EQ(processes[3].startTime.secondsSince1970, 1700000010.0);
  // 250 ticks at 250 per second is one second after boot.
  EXPECT_DOUBLE_EQ(readProcess(tree.path(), 42, boot, 250)->startTime.secondsSince1970,
                   1700000001.0);
}

TEST_F(ProcessListTest, GoneOrUnreadableProcessesAreAbsent) {
  // Three ways to be absent: a folder without stat, a stat that does not parse, and no folder at
  // all.
  EXPECT_EQ(readProcess(tree.path(), 999, boot, 100), std::nullopt);
  EXPECT_EQ(readProcess(tree.path(), 500, boot, 100), std::nullopt);
  EXPECT_EQ(readProcess(tree.path(), 12345, boot, 100), std::nullopt);
  EXPECT_TRUE(readProcessList(tree / "missing", boot, 100).empty());
}

// The kernel itself writes the name: a child names itself with ") " inside and the real
// /proc must still give back that name and the right parent.
TEST(ProcessListMachineTest, ReadsAChildWhoseNameHoldsAParenthesis) {
  // Two pipes keep the processes in step: "ready" tells the parent that the name is set, and
  // "release" keeps the child alive until the parent has read /proc.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);  // or the child would keep its own release pipe open forever
    ::prctl(PR_SET_NAME, "x) S 1 (y", 0, 0, 0);
    char byte = 1;
    // The byte is sent only after the name is set, so the parent cannot read the name the child
    // inherited.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    // Nothing is ever written here. The read blocks until the last write end is closed and then
    // returns 0, which lets the child exit normally.
    if (::read(release[0], &byte, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  // The start time is not checked, so any boot time will do.
  const auto info = readProcess("/proc", child, Date{}, ::sysconf(_SC_CLK_TCK));
  const auto all = readProcessList("/proc", Date{}, ::sysconf(_SC_CLK_TCK));

  ::close(release[1]);  // lets the child exit
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0]}) ::close(fd);

  // A failing ASSERT returns from the test at once, so these come after the child has been waited
  // for and the pipes are closed.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pid, child);
  EXPECT_EQ(info->name, "x) S 1 (y");
  // Ending the name at its first ')' would read the rest as state S and parent 1.
  EXPECT_EQ(info->parentPid, ::getpid());
  // The child may still be running or already asleep in read(), so only a known state is asked
  // for.
  EXPECT_NE(info->state, ProcessState::Unknown);
  const auto listed =
      std::find_if(all.begin(), all.end(), [&](const ProcessInfo& p) { return p.pid == child; });
  ASSERT_NE(listed, all.end());
  EXPECT_EQ(listed->name, "x) S 1 (y");
}

}  // namespace
}  // namespace platform
