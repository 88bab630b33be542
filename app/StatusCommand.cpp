#include <fmt/core.h>

#include "app/Commands.h"
#include "platform/foundation/Sandbox.h"
#include "platform/system/System.h"

namespace tidora::app {
namespace {

double mib(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int runStatus() {
  auto source = platform::System::source();
  platform::KernelInfo kernel = source->kernel();
  platform::CpuInfo cpu = source->cpuInfo();
  fmt::print("Device\n");
  fmt::print("  system           {} {} ({})\n", kernel.sysname, kernel.release, kernel.machine);
  fmt::print("  processors       {} x {}\n", cpu.onlineCount,
             cpu.model.empty() ? "unknown" : cpu.model);

  int status = 0;
  if (auto memory = source->memory()) {
    const double used = static_cast<double>(memory->usedBytes());
    const double total = used + static_cast<double>(memory->freeBytes());
    fmt::print("Memory\n");
    fmt::print("  physical         {:.1f} MB\n", mib(memory->physicalBytes));
    fmt::print("  used             {:.1f} MB ({:.0f}%)\n", mib(memory->usedBytes()),
               total > 0 ? used / total * 100 : 0);
    fmt::print("  free             {:.1f} MB (free and inactive pages)\n",
               mib(memory->freeBytes()));
    fmt::print("  available        {:.1f} MB\n",
               mib(memory->availablePages * memory->pageSize));
    fmt::print("  low watermark    {:.1f} MB\n", mib(memory->lowWatermarkBytes()));
    fmt::print("  page size        {} bytes\n", memory->pageSize);
  } else {
    fmt::print(stderr, "tidora: the memory figures cannot be read\n");
    status = 1;
  }

  const auto home = platform::Sandbox::home();
  if (auto disk = source->disk(home)) {
    fmt::print("Disk ({})\n", home.string());
    fmt::print("  total            {:.1f} MB\n", mib(disk->totalBytes));
    fmt::print("  free             {:.1f} MB\n", mib(disk->freeBytes));
  } else {
    fmt::print(stderr, "tidora: the disk figures of {} cannot be read\n", home.string());
    status = 1;
  }
  return status;
}

}  // namespace tidora::app
