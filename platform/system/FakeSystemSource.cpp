/*
 * Keeps one stored answer for each reading, and for memory, pressure, own memory and disk also an
 * optional function that goes before it. Setters swap state under mutex_, and readings copy it out
 * under the same mutex; a function is copied too and called only after the mutex is released.
 * Setting a plain figure clears its function, while setting a function keeps the figure
 * underneath. A pressure trigger takes its own copy of the scripted times and then depends only on
 * the clock and the main loop.
 */
#include "platform/system/FakeSystemSource.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kPageSize = 4096;

}  // namespace

// memoryWith is static and reads no member, so it can run in the initializer list. Its arguments
// leave 4 - 1 - 0.5 = 2.5 GiB active. Pressure, pressure events and own memory stay nullopt.
FakeSystemSource::FakeSystemSource()
    : memory_(memoryWith(4 * kGiB, kGiB, kGiB / 2)),
      disk_(DiskInfo{.totalBytes = 64 * kGiB, .freeBytes = 16 * kGiB, .rawFreeBytes = 19 * kGiB}),
      bootTime_(Date{1700000000.0}),
      cpuInfo_{.onlineCount = 2, .configuredCount = 2, .model = "Fake CPU", .mhz = 1800.0},
      kernel_{.sysname = "Linux",
              .nodename = "fake",
              .release = "6.1.0",
              .version = "#1 SMP",
              .machine = "x86_64",
              .hostname = "fake"} {
  machine_.productName = "Fake Machine";
  machine_.vendor = "Fake Works";
  machine_.systemName = "Fake Linux 1";
  machine_.displays = {DisplayInfo{
      .connector = "card0-eDP-1", .width = 1920, .height = 1080, .widthMm = 344, .heightMm = 194}};

  ProcessInfo init;
  init.pid = 1;
  init.name = "init";
  init.arguments = {"/sbin/init"};
  init.state = ProcessState::Sleeping;
  init.stateCode = 'S';
  // Needs the boot time set in the initializer list. A later setBootTime does not move this start
  // time.
  init.startTime = *bootTime_;
  processes_.push_back(init);

  CpuLoad load;
  // The total is the sum of the two CPUs below, 200 + 200 user, 100 + 100 system and 1700 + 1700
  // idle, so change them together.
  load.all = CpuTicks{.user = 400, .system = 200, .idle = 3400};
  load.cpus = {CpuTicks{.cpu = 0, .user = 200, .system = 100, .idle = 1700},
               CpuTicks{.cpu = 1, .user = 200, .system = 100, .idle = 1700}};
  cpuLoad_ = load;

  NetworkInterface loopback;
  loopback.name = "lo";
  loopback.up = loopback.running = loopback.loopback = true;
  loopback.mac = "00:00:00:00:00:00";
  loopback.addresses = {InterfaceAddress{.family = AddressFamily::IPv4,
                                         .address = "127.0.0.1",
                                         .netmask = "255.0.0.0",
                                         .prefixLength = 8}};
  interfaces_.push_back(loopback);
}

// Works in whole kB, dropping any remainder below 1024 bytes. For 4 GiB with 1 GiB free and 512
// MiB inactive, it gives 2621440 kB active and 1572864 kB available.
MemoryInfo FakeSystemSource::memoryWith(uint64_t totalBytes, uint64_t freeBytes,
                                        uint64_t inactiveBytes) {
  MeminfoFigures kb;
  kb.memTotalKb = totalBytes / 1024;
  kb.memFreeKb = freeBytes / 1024;
  kb.inactiveKb = inactiveBytes / 1024;
  kb.inactiveFileKb = kb.inactiveKb;
  const uint64_t spoken = freeBytes + inactiveBytes;
  // The subtraction is unsigned, so parts that exceed the total would wrap to a huge figure; they
  // give 0 active instead.
  kb.activeKb = totalBytes > spoken ? (totalBytes - spoken) / 1024 : 0;
  kb.activeAnonKb = kb.activeKb;
  kb.memAvailableKb = kb.memFreeKb + kb.inactiveKb;
  return makeMemoryInfo(kb, kPageSize, 0);
}

void FakeSystemSource::setMemory(std::optional<MemoryInfo> memory) {
  std::lock_guard lock(mutex_);
  memory_ = std::move(memory);
  // memory() looks at the function first, so one left in place would hide the new figures.
  memoryFunction_ = nullptr;
}

void FakeSystemSource::setMemoryFunction(MemoryFunction fn) {
  std::lock_guard lock(mutex_);
  memoryFunction_ = std::move(fn);
}

void FakeSystemSource::setMemoryPressure(std::optional<MemoryPressure> pressure) {
  std::lock_guard lock(mutex_);
  pressure_ = pressure;
  pressureFunction_ = nullptr;
}

void FakeSystemSource::setMemoryPressureFunction(
    std::function<std::optional<MemoryPressure>()> fn) {
  std::lock_guard lock(mutex_);
  pressureFunction_ = std::move(fn);
}

void FakeSystemSource::setPressureEvents(std::optional<std::vector<double>> times) {
  std::lock_guard lock(mutex_);
  // A trigger walks the times with an index that only moves forward, so they must ascend. Equal
  // times stay and fire once each. Triggers already made keep their old copy.
  if (times) std::sort(times->begin(), times->end());
  pressureEvents_ = std::move(times);
}

int FakeSystemSource::pressureTriggersMade() const {
  std::lock_guard lock(mutex_);
  return triggersMade_;
}

void FakeSystemSource::setOwnAnonymousBytes(std::optional<uint64_t> bytes) {
  std::lock_guard lock(mutex_);
  ownAnonymous_ = bytes;
  ownAnonymousFunction_ = nullptr;
}

void FakeSystemSource::setOwnAnonymousBytesFunction(std::function<std::optional<uint64_t>()> fn) {
  std::lock_guard lock(mutex_);
  ownAnonymousFunction_ = std::move(fn);
}

void FakeSystemSource::setDisk(std::optional<DiskInfo> disk) {
  std::lock_guard lock(mutex_);
  disk_ = disk;
  diskFunction_ = nullptr;
}

void FakeSystemSource::setDiskFunction(DiskFunction fn) {
  std::lock_guard lock(mutex_);
  diskFunction_ = std::move(fn);
}

std::filesystem::path FakeSystemSource::lastDiskPath() const {
  std::lock_guard lock(mutex_);
  return lastDiskPath_;
}

void FakeSystemSource::setProcesses(std::vector<ProcessInfo> processes) {
  std::lock_guard lock(mutex_);
  processes_ = std::move(processes);
}

void FakeSystemSource::setBootTime(std::optional<Date> bootTime) {
  std::lock_guard lock(mutex_);
  bootTime_ = bootTime;
}

void FakeSystemSource::setCpuLoad(std::optional<CpuLoad> load) {
  std::lock_guard lock(mutex_);
  cpuLoad_ = std::move(load);
}

void FakeSystemSource::setCpuInfo(CpuInfo info) {
  std::lock_guard lock(mutex_);
  cpuInfo_ = std::move(info);
}

void FakeSystemSource::setKernel(KernelInfo kernel) {
  std::lock_guard lock(mutex_);
  kernel_ = std::move(kernel);
}

void FakeSystemSource::setNetworkInterfaces(std::vector<NetworkInterface> interfaces) {
  std::lock_guard lock(mutex_);
  interfaces_ = std::move(interfaces);
}

void FakeSystemSource::setMachine(MachineInfo machine) {
  std::lock_guard lock(mutex_);
  machine_ = std::move(machine);
}

// Takes no lock itself, because setMachine and setKernel each lock mutex_, which is not recursive.
// The machine is built from an empty MachineInfo, so the starting vendor and display go away; the
// other readings stay.
void FakeSystemSource::setSampleLaptop() {
  MachineInfo machine;
  machine.productName = "Quill Book 14";
  machine.systemName = "Debian GNU/Linux 12 (bookworm)";
  setMachine(std::move(machine));
  setKernel(KernelInfo{.sysname = "Linux",
                       .nodename = "desk",
                       .release = "6.1.0-18-amd64",
                       .version = "#1 SMP",
                       .machine = "x86_64",
                       .hostname = "desk"});
}

std::optional<MemoryInfo> FakeSystemSource::memory() const {
  MemoryFunction fn;
  {
    std::lock_guard lock(mutex_);
    if (!memoryFunction_) return memory_;
    // The copy keeps the callable alive if it calls setMemory or setMemoryFunction, which replace
    // the member while it runs. Calling it under the lock would deadlock there.
    fn = memoryFunction_;
  }
  return fn();
}

std::optional<MemoryPressure> FakeSystemSource::memoryPressure() const {
  std::function<std::optional<MemoryPressure>()> fn;
  {
    std::lock_guard lock(mutex_);
    if (!pressureFunction_) return pressure_;
    fn = pressureFunction_;
  }
  return fn();
}

namespace {

// Fires at the scripted times that come after its making, each once. Its wait is the main
// loop's, which under a virtual clock lets the loop move the clock to the next event.
class ScriptedPressureTrigger final : public PressureTrigger {
 public:
  // Skips times strictly before the making: made at 10 with times 5, 10 and 12, the first to fire
  // is 10.
  explicit ScriptedPressureTrigger(std::vector<double> times) : times_(std::move(times)) {
    const double made = Clock::current().seconds();
    while (next_ < times_.size() && times_[next_] < made) ++next_;
  }

  // Returns true when an event fires and false on timeout or interruption. At 100 with an event at
  // 103, wait(5) returns true at 103, while wait(2) returns false at 102. An event that passed
  // between two waits is still due and puts the end in the past, so it fires at once.
  bool wait(double seconds) override {
    const double now = Clock::current().seconds();
    double until = now + seconds;
    const bool firing = next_ < times_.size() && times_[next_] <= until;
    if (firing) until = times_[next_];
    RunLoop::main().runUntil(
        [&] { return interrupted_.load() || Clock::current().seconds() >= until; }, until - now);
    // next_ moves only for an event whose time has come, so an interrupted wait does not use one
    // up.
    if (interrupted_ || !firing || Clock::current().seconds() < until) return false;
    ++next_;
    return true;
  }

  // The flag is never reset, so later waits return false too. It is atomic because the call may
  // come from another thread than the waiting one.
  void interrupt() override { interrupted_ = true; }

 private:
  const std::vector<double> times_;
  size_t next_ = 0;
  std::atomic<bool> interrupted_{false};
};

}  // namespace

// Ignores both thresholds, since the script alone decides when a trigger fires. An empty list
// still makes a trigger, which never fires, and a refusal is not counted.
std::unique_ptr<PressureTrigger> FakeSystemSource::memoryPressureTrigger(uint64_t, uint64_t) const {
  std::lock_guard lock(mutex_);
  if (!pressureEvents_) return nullptr;
  ++triggersMade_;
  return std::make_unique<ScriptedPressureTrigger>(*pressureEvents_);
}

std::optional<uint64_t> FakeSystemSource::ownAnonymousBytes() const {
  std::function<std::optional<uint64_t>()> fn;
  {
    std::lock_guard lock(mutex_);
    if (!ownAnonymousFunction_) return ownAnonymous_;
    fn = ownAnonymousFunction_;
  }
  return fn();
}

std::optional<DiskInfo> FakeSystemSource::readDisk(const std::filesystem::path& path) const {
  DiskFunction fn;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is chosen, so a failed reading leaves its path too.
    lastDiskPath_ = path;
    if (!diskFunction_) return disk_;
    fn = diskFunction_;
  }
  return fn(path);
}

std::vector<ProcessInfo> FakeSystemSource::processes() const {
  std::lock_guard lock(mutex_);
  return processes_;
}

std::optional<Date> FakeSystemSource::bootTime() const {
  std::lock_guard lock(mutex_);
  return bootTime_;
}

std::optional<CpuLoad> FakeSystemSource::cpuLoad() const {
  std::lock_guard lock(mutex_);
  return cpuLoad_;
}

CpuInfo FakeSystemSource::cpuInfo() const {
  std::lock_guard lock(mutex_);
  return cpuInfo_;
}

KernelInfo FakeSystemSource::kernel() const {
  std::lock_guard lock(mutex_);
  return kernel_;
}

std::vector<NetworkInterface> FakeSystemSource::networkInterfaces() const {
  std::lock_guard lock(mutex_);
  return interfaces_;
}

MachineInfo FakeSystemSource::machine() const {
  std::lock_guard lock(mutex_);
  return machine_;
}

}  // namespace platform
