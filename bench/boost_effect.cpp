// What a real memory boost gives back, beside the kernel's own cache drop on the same cache.
//
// Run by hand, as root, on a machine that can spare the memory: it writes a file of N GiB
// (default 6) in a temporary folder, reads it twice so that it sits in the active page cache,
// has a child process hold enough anonymous memory to lift use above 0.4, and runs a real boost
// through MemBooster. Then it fills the cache the same way again and times
// `sync; echo 1 > /proc/sys/vm/drop_caches`. It prints what each freed, both by the app's
// measure (use before less use after, inactive cache counting as free) and by the growth of
// MemFree, the ratio of the two, how long each took, the boost's rounds and why they ended,
// whether the child lived, and the kernel's out-of-memory kills meanwhile.
//
// Both runs start from a dropped cache, so that each meets the same cache: the file's. The file
// is unlinked as soon as it is open and the child dies with this process, so nothing it made
// outlives it, however it ends.
//
// With --beside-growth it runs instead one boost beside programs that need the memory: a child
// holds half of MemAvailable, and from 1.5 s into the boost a second child takes 6 GiB more in
// bursts of 512 MiB about 0.2 s apart, touching every page. The boost runs in a child of its own,
// so that an out-of-memory kill of the booster is seen too. It prints the boost's rounds and why
// they ended, the lowest MemAvailable seen meanwhile, how each child ended, and the kernel's
// out-of-memory kills (its counter and its log's "Out of memory" lines) before and after; it
// exits 1 when any process was killed.
//
//   boost_effect [--gib N] [--dir FOLDER] [--use SHARE]
//   boost_effect --beside-growth
#include <fcntl.h>
#include <fmt/core.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/LinuxSystemSource.h"
#include "platform/system/ProcText.h"
#include "platform/system/ProcessMemory.h"
#include "src/clean/MemBooster.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double gib(uint64_t bytes) {
  return static_cast<double>(bytes) / kGiB;
}
double gibSigned(int64_t bytes) {
  return static_cast<double>(bytes) / kGiB;
}

[[noreturn]] void fail(const std::string& why) {
  fmt::print(stderr, "boost_effect: {}\n", why);
  std::exit(1);
}

platform::MemoryInfo memoryNow() {
  const auto memory = platform::LinuxSystemSource().memory();
  if (!memory) fail("cannot read /proc/meminfo");
  return *memory;
}

uint64_t fullStallMicros() {
  const auto pressure = platform::LinuxSystemSource().memoryPressure();
  return pressure ? pressure->fullTotalMicros : 0;
}

// A counter of /proc/vmstat, or 0.
uint64_t vmstat(std::string_view name) {
  const auto text = platform::proctext::readFile("/proc/vmstat");
  uint64_t value = 0;
  if (!text) return value;
  platform::proctext::forEachLine(*text, [&](std::string_view line) {
    const auto fields = platform::proctext::splitFields(line);
    if (fields.size() == 2 && fields[0] == name) {
      value = platform::proctext::parseUnsigned(fields[1]).value_or(0);
    }
  });
  return value;
}

void printMachine(const char* when) {
  const platform::MemoryInfo m = memoryNow();
  const auto& kb = m.kb;
  const auto loadavg = platform::proctext::readFile("/proc/loadavg").value_or("?\n");
  fmt::print(
      "{}: total {:.2f} GiB, MemFree {:.2f}, MemAvailable {:.2f}, cache {:.2f} (active {:.2f}, "
      "inactive {:.2f}), anon {:.2f}, swap free {:.2f} GiB; load {}",
      when, gib(m.physicalBytes), gib(kb.memFreeKb * 1024), gib(kb.memAvailableKb * 1024),
      gib((kb.buffersKb + kb.cachedKb) * 1024), gib(kb.activeFileKb * 1024),
      gib(kb.inactiveFileKb * 1024), gib(kb.anonPagesKb * 1024), gib(kb.swapFreeKb * 1024),
      loadavg);
}

// --- what it made, for the signal handler ---------------------------------------------------

volatile pid_t g_child = 0;
volatile pid_t g_grower = 0;
volatile pid_t g_booster = 0;

void onSignal(int signal) {
  for (const pid_t pid : {g_child, g_grower, g_booster}) {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void installCleanup() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, onSignal);
}

// --- the file --------------------------------------------------------------------------------

// A file of `bytes` in a fresh folder below `dir`, written out to the disk and already unlinked
// (with its folder): only the descriptor keeps it.
int makeFile(const std::filesystem::path& dir, uint64_t bytes) {
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0) fail(dir.string() + ": " + std::strerror(errno));
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) {
    fail(dir.string() + " is in memory (tmpfs): its pages cannot be dropped; give --dir on a disk");
  }
  if (static_cast<uint64_t>(fs.f_bavail) * fs.f_bsize < bytes + kGiB) {
    fail(fmt::format("{} has less than {:.1f} GiB free", dir.string(), gib(bytes + kGiB)));
  }
  std::string folder = (dir / "boost_effect-XXXXXX").string();
  if (!::mkdtemp(folder.data())) fail(folder + ": " + std::strerror(errno));
  const std::string path = folder + "/cache";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int openError = errno;
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
  if (fd < 0) fail(path + ": " + std::strerror(openError));

  std::vector<char> chunk(kMiB, 'b');
  for (uint64_t done = 0; done < bytes; done += chunk.size()) {
    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      fail(std::string("writing the file: ") + std::strerror(errno));
    }
  }
  // Clean pages only: dirty ones neither a boost nor a drop could take.
  if (::fsync(fd) != 0) fail(std::string("fsync: ") + std::strerror(errno));
  return fd;
}

// Reads the file twice, which puts its pages on the active list.
void warmCache(int fd, uint64_t bytes) {
  std::vector<char> chunk(kMiB);
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t offset = 0; offset < bytes; offset += chunk.size()) {
      if (::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset)) <= 0) {
        fail(std::string("reading the file: ") + std::strerror(errno));
      }
    }
  }
}

double dropCaches() {
  ::sync();
  const Clock::time_point start = Clock::now();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::write(fd, "1", 1) != 1) {
    fail(std::string("/proc/sys/vm/drop_caches: ") + std::strerror(errno));
  }
  ::close(fd);
  return seconds(start);
}

// --- the child that holds memory -------------------------------------------------------------

// Forks a child that dies with this process (also when this one died before it could ask).
pid_t forkChild() {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  }
  return pid;
}

// A child that holds `bytes` of anonymous memory until it is killed, and dies with this process.
pid_t startHolder(uint64_t bytes) {
  int ready[2];
  if (::pipe(ready) != 0) fail("pipe");
  const pid_t pid = forkChild();
  if (pid == 0) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) ::_exit(1);
    auto* bytesPtr = static_cast<volatile char*>(block);
    for (uint64_t offset = 0; offset < bytes; offset += 4096) bytesPtr[offset] = 1;
    const char yes = 1;
    if (::write(ready[1], &yes, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  g_child = pid;
  char answer = 0;
  if (::read(ready[0], &answer, 1) != 1) fail("the child could not hold its memory");
  ::close(ready[0]);
  return pid;
}

bool alive(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0 && ::kill(pid, 0) == 0;
}

void stopHolder(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  g_child = 0;
}

// --- the boost ---------------------------------------------------------------------------------

const char* reasonText(tidora::BoostStop reason) {
  switch (reason) {
    case tidora::BoostStop::FloorReached:
      return "nothing left above the floor";
    case tidora::BoostStop::TimeLimit:
      return "time limit";
    case tidora::BoostStop::ClaimFailed:
      return "claim refused";
    case tidora::BoostStop::PressureStall:
      return "memory stalls";
    case tidora::BoostStop::MemoryTaken:
      return "another program took the memory";
    case tidora::BoostStop::ProgramsStalled:
      return "other programs stalled for memory";
  }
  return "?";
}

class Recorder : public tidora::MemBoosterDelegate {
 public:
  void boostRoundFinished(int round, int roundCount, uint64_t claimedBytes,
                          uint64_t freeBytesBefore) override {
    rounds.push_back(fmt::format("round {}/{}: claimed {:.2f} GiB ({:.2f} GiB free before it)",
                                 round, roundCount, gib(claimedBytes), gib(freeBytesBefore)));
  }
  void boostEndedEarly(const tidora::BoostEarlyEnd& end) override {
    rounds.push_back(fmt::format(
        "ended at round {}/{}: {} after {:.2f} s (claimed {:.2f} of {:.2f} GiB, stall {} ms{})",
        end.round, end.roundCount, reasonText(end.reason), end.elapsedSeconds,
        gib(end.claimedBytes), gib(end.plannedBytes), end.stallMicros / 1000,
        end.availableFloorBytes == 0
            ? ""
            : fmt::format(", MemAvailable {} MiB under {} MiB", end.availableBytes / kMiB,
                          end.availableFloorBytes / kMiB)));
  }
  void boostCompletedWithReleaseMem(uint64_t bytes, double seconds) override {
    released = bytes;
    duration = seconds;
  }

  std::vector<std::string> rounds;
  uint64_t released = 0;
  double duration = 0;
};

struct Effect {
  int64_t appFreed = 0;      // use before less use after, the app's measure
  int64_t memFreeGrown = 0;  // MemFree after less MemFree before
  double seconds = 0;
  uint64_t stallMicros = 0;
};

Effect measure(const platform::MemoryInfo& before, const platform::MemoryInfo& after, double took,
               uint64_t stall) {
  return {static_cast<int64_t>(before.usedBytes()) - static_cast<int64_t>(after.usedBytes()),
          static_cast<int64_t>(after.kb.memFreeKb * 1024) -
              static_cast<int64_t>(before.kb.memFreeKb * 1024),
          took, stall};
}

void printEffect(const char* what, const Effect& e) {
  fmt::print(
      "{}: freed {:.2f} GiB by the app's measure, MemFree grew {:.2f} GiB, in {:.2f} s, "
      "full memory stall {} ms\n",
      what, gibSigned(e.appFreed), gibSigned(e.memFreeGrown), e.seconds, e.stallMicros / 1000);
}

double ratio(int64_t a, int64_t b) {
  return b > 0 ? static_cast<double>(a) / b : 0;
}

// --- the boost beside growing programs --------------------------------------------------------

constexpr double kGrowthStart = 1.5;
constexpr uint64_t kGrowthBytes = 6 * kGiB;
constexpr uint64_t kBurstBytes = 512 * kMiB;
constexpr double kBurstGap = 0.2;

void sleepSeconds(double seconds) {
  if (seconds > 0) ::usleep(static_cast<useconds_t>(seconds * 1e6));
}

// The kernel log's out-of-memory lines, as `dmesg | grep -i "out of memory"` counts them.
int oomLogLines() {
  FILE* log = ::popen("dmesg 2>/dev/null", "r");
  if (!log) return -1;
  int lines = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, log)) {
    std::string text = line;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find("out of memory") != std::string::npos) ++lines;
  }
  ::pclose(log);
  return lines;
}

// A child that, once told to go, waits kGrowthStart, then takes kGrowthBytes in bursts of
// kBurstBytes kBurstGap apart (or as fast as the kernel backs them), backing each page; it writes
// a byte to `report` after each burst and holds what it took until it is killed. It dies with
// this process.
pid_t startGrower(int* go, int* report) {
  int goPipe[2], reportPipe[2];
  if (::pipe(goPipe) != 0 || ::pipe(reportPipe) != 0) fail("pipe");
  const pid_t pid = forkChild();
  if (pid == 0) {
    ::close(goPipe[1]);
    ::close(reportPipe[0]);
    char start = 0;
    if (::read(goPipe[0], &start, 1) != 1) ::_exit(1);
    sleepSeconds(kGrowthStart);
    for (uint64_t taken = 0; taken < kGrowthBytes; taken += kBurstBytes) {
      const auto burstStart = Clock::now();
      void* block =
          ::mmap(nullptr, kBurstBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) ::_exit(2);
      // Backed by the kernel in one call where it can, as fast as a program could take it; each
      // page is written either way.
      if (::madvise(block, kBurstBytes, 23 /* MADV_POPULATE_WRITE */) != 0) {
        std::memset(block, 1, kBurstBytes);
      }
      const char done = 1;
      if (::write(reportPipe[1], &done, 1) != 1) ::_exit(1);
      sleepSeconds(kBurstGap - seconds(burstStart));
    }
    for (;;) ::pause();
  }
  ::close(goPipe[0]);
  ::close(reportPipe[1]);
  ::fcntl(reportPipe[0], F_SETFL, O_NONBLOCK);
  *go = goPipe[1];
  *report = reportPipe[0];
  g_grower = pid;
  return pid;
}

// How a child ended, or that it still runs.
std::string childEnd(pid_t pid, bool* killed) {
  int status = 0;
  const pid_t ended = ::waitpid(pid, &status, WNOHANG);
  if (ended == 0) return "alive";
  if (ended < 0) return "unknown";
  if (WIFSIGNALED(status)) {
    *killed = true;
    return fmt::format("KILLED by signal {}", WTERMSIG(status));
  }
  return fmt::format("exited {}", WEXITSTATUS(status));
}

// One boost in a child process of its own while the holder holds and the grower grows.
int runBesideGrowth() {
  printMachine("machine at the start");
  const uint64_t oomBefore = vmstat("oom_kill");
  const int oomLinesBefore = oomLogLines();
  const uint64_t holdBytes = memoryNow().kb.memAvailableKb * 1024 / 2;
  const pid_t holder = startHolder(holdBytes);
  fmt::print("holder {} holds {:.2f} GiB (half of MemAvailable)\n", holder, gib(holdBytes));
  int go = -1, report = -1;
  const pid_t grower = startGrower(&go, &report);
  printMachine("before the boost");
  std::fflush(stdout);

  const Clock::time_point start = Clock::now();
  const pid_t booster = forkChild();
  if (booster == 0) {
    tidora::MemBooster& engine = tidora::MemBooster::sharedInstance();
    auto recorder = std::make_shared<Recorder>();
    engine.setDelegate(recorder);
    engine.boostNow();
    for (const std::string& line : recorder->rounds) fmt::print("  booster: {}\n", line);
    fmt::print("  booster: freed {:.2f} GiB by its own figure in {:.2f} s\n",
               gib(recorder->released), recorder->duration);
    std::fflush(stdout);
    ::_exit(0);
  }
  g_booster = booster;
  const char yes = 1;
  if (::write(go, &yes, 1) != 1) fail("the grower did not take its start");

  // Until the boost has ended and the grower has taken all it could: the lowest MemAvailable,
  // every 10 ms, and a line every half second.
  uint64_t lowest = UINT64_MAX;
  int boosterStatus = 0;
  bool boosting = true;
  double boostSeconds = 0;
  int bursts = 0;
  const int allBursts = static_cast<int>(kGrowthBytes / kBurstBytes);
  double nextLine = 0;
  uint64_t someBefore = 0, fullBefore = 0;
  if (const auto p = platform::LinuxSystemSource().memoryPressure()) {
    someBefore = p->someTotalMicros;
    fullBefore = p->fullTotalMicros;
  }
  fmt::print("   time  MemAvailable  booster anon  grower bursts  stall some/full since start\n");
  for (;;) {
    const double now = seconds(start);
    const platform::MemoryInfo m = memoryNow();
    lowest = std::min<uint64_t>(lowest, m.kb.memAvailableKb * 1024);
    char done[64];
    for (ssize_t got; (got = ::read(report, done, sizeof done)) > 0;) {
      bursts += static_cast<int>(got);
    }
    if (boosting && ::waitpid(booster, &boosterStatus, WNOHANG) == booster) {
      boosting = false;
      boostSeconds = now;
      g_booster = 0;
    }
    if (now >= nextLine || (!boosting && boostSeconds == now)) {
      const auto status = platform::proctext::readFile(fmt::format("/proc/{}/status", booster));
      const auto anon = status ? platform::parseStatusAnonymousBytes(*status) : std::nullopt;
      const auto p = platform::LinuxSystemSource().memoryPressure();
      fmt::print("  {:5.2f}  {:8.2f} GiB  {:8.2f} GiB  {:13}  {:6} / {} ms{}\n", now,
                 gib(m.kb.memAvailableKb * 1024), gib(anon.value_or(0)), bursts,
                 p ? (p->someTotalMicros - someBefore) / 1000 : 0,
                 p ? (p->fullTotalMicros - fullBefore) / 1000 : 0,
                 boosting ? "" : "  (boost over)");
      std::fflush(stdout);
      nextLine = now + 0.5;
    }
    // The grower may still wait for memory when the boost ends; it gets 15 s more.
    if (!boosting && (bursts == allBursts || now > boostSeconds + 15)) break;
    sleepSeconds(0.01);
  }
  printMachine("after the boost and the growth");

  bool killed = false;
  const std::string boosterEnd =
      WIFSIGNALED(boosterStatus)
          ? (killed = true, fmt::format("KILLED by signal {}", WTERMSIG(boosterStatus)))
          : fmt::format("exited {}", WEXITSTATUS(boosterStatus));
  const std::string holderEnd = childEnd(holder, &killed);
  const std::string growerEnd = childEnd(grower, &killed);
  stopHolder(holder);
  ::kill(grower, SIGKILL);
  ::waitpid(grower, nullptr, 0);
  g_grower = 0;
  ::close(go);
  ::close(report);
  const uint64_t oomKills = vmstat("oom_kill") - oomBefore;
  const int oomLines = oomLogLines() - oomLinesBefore;

  fmt::print(
      "\nboost beside growth: boost took {:.2f} s; the grower took {} of {} bursts of "
      "{} MiB; lowest MemAvailable {:.2f} GiB\n",
      boostSeconds, bursts, kGrowthBytes / kBurstBytes, kBurstBytes / kMiB, gib(lowest));
  fmt::print(
      "booster {}, holder {}, grower {}; out-of-memory kills: {} (counter), {} (log "
      "lines)\n",
      boosterEnd, holderEnd, growerEnd, oomKills, oomLines);
  const bool clean = !killed && oomKills == 0 && oomLines <= 0;
  fmt::print("{}\n", clean ? "no process killed" : "A PROCESS WAS KILLED");
  return clean ? 0 : 1;
}

struct Args {
  bool besideGrowth = false;
  uint64_t gib = 6;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  double use = 0.45;
};

Args parseArgs(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--beside-growth") {
      args.besideGrowth = true;
      continue;
    }
    if (arg == "--gib" && value) {
      args.gib = platform::proctext::parseUnsigned(value).value_or(0);
      if (args.gib == 0) fail("--gib takes a whole number of GiB, 1 or more");
    } else if (arg == "--dir" && value) {
      args.dir = value;
    } else if (arg == "--use" && value) {
      args.use = platform::proctext::parseReal(value).value_or(0);
      if (args.use <= 0.4 || args.use >= 0.9) fail("--use takes a share above 0.4 and below 0.9");
    } else {
      fail("usage: boost_effect [--gib N] [--dir FOLDER] [--use SHARE] | --beside-growth");
    }
    ++i;
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parseArgs(argc, argv);
  if (::geteuid() != 0) {
    fail("needs root: it drops the kernel's page cache to compare (run it as root)");
  }
  if (args.besideGrowth) {
    installCleanup();
    return runBesideGrowth();
  }
  const uint64_t fileBytes = args.gib * kGiB;
  {
    const platform::MemoryInfo m = memoryNow();
    if (m.kb.memAvailableKb * 1024 < fileBytes + m.physicalBytes / 4) {
      fail(fmt::format("{:.1f} GiB available is too little for a {} GiB cache and a boost",
                       gib(m.kb.memAvailableKb * 1024), args.gib));
    }
  }
  installCleanup();
  printMachine("machine at the start");
  const int fd = makeFile(args.dir, fileBytes);

  // The boost.
  dropCaches();
  warmCache(fd, fileBytes);
  platform::MemoryInfo m = memoryNow();
  const auto target = static_cast<uint64_t>(args.use * static_cast<double>(m.physicalBytes));
  const uint64_t holdBytes = target > m.usedBytes() ? target - m.usedBytes() : 0;
  const pid_t child = holdBytes > 0 ? startHolder(holdBytes) : 0;
  fmt::print("child {} holds {:.2f} GiB\n", child, gib(holdBytes));
  printMachine("before the boost");

  tidora::MemBooster& booster = tidora::MemBooster::sharedInstance();
  auto recorder = std::make_shared<Recorder>();
  booster.setDelegate(recorder);
  const float share = booster.getPercentage();
  const uint64_t oomBefore = vmstat("oom_kill");
  const uint64_t stallBefore = fullStallMicros();
  const platform::MemoryInfo beforeBoost = memoryNow();
  const Clock::time_point boostStart = Clock::now();
  booster.boostNow();
  const double boostSeconds = seconds(boostStart);
  const platform::MemoryInfo afterBoost = memoryNow();
  const Effect boost =
      measure(beforeBoost, afterBoost, boostSeconds, fullStallMicros() - stallBefore);
  const bool childLived = child == 0 || alive(child);
  const uint64_t oomKills = vmstat("oom_kill") - oomBefore;
  printMachine("after the boost");

  // The kernel's own drop on the same cache.
  warmCache(fd, fileBytes);
  printMachine("before the drop");
  const uint64_t dropStallBefore = fullStallMicros();
  const platform::MemoryInfo beforeDrop = memoryNow();
  const double dropSeconds = dropCaches();
  const platform::MemoryInfo afterDrop = memoryNow();
  const Effect drop =
      measure(beforeDrop, afterDrop, dropSeconds, fullStallMicros() - dropStallBefore);
  printMachine("after the drop");
  if (child) stopHolder(child);
  ::close(fd);

  fmt::print("\nfile {} GiB, use before the boost {:.0f}%\n", args.gib, share * 100);
  for (const std::string& line : recorder->rounds) fmt::print("  {}\n", line);
  fmt::print("boost's own figure: freed {:.2f} GiB in {:.2f} s\n", gib(recorder->released),
             recorder->duration);
  printEffect("boost", boost);
  printEffect("drop ", drop);
  fmt::print("ratio boost/drop: {:.2f} by the app's measure, {:.2f} by MemFree\n",
             ratio(boost.appFreed, drop.appFreed), ratio(boost.memFreeGrown, drop.memFreeGrown));
  fmt::print("child {}; out-of-memory kills during the boost: {}\n", childLived ? "alive" : "DEAD",
             oomKills);
  return childLived && oomKills == 0 ? 0 : 1;
}
