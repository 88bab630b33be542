#include <fmt/core.h>

#include "app/ByteUnits.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Sandbox.h"
#include "platform/system/System.h"

namespace tidora::app {

int runStatus() {
  auto source = platform::System::source();
  platform::KernelInfo kernel = source->kernel();
  platform::CpuInfo cpu = source->cpuInfo();
  fmt::print("Device\n");
  fmt::print("  system           {} {} ({})\n", kernel.sysname, kernel.release, kernel.machine);
  fmt::print("  processors       {} x {}\n", cpu.onlineCount,
             cpu.model.empty() ? "unknown" : cpu.model);

  int status = kExitDone;
  if (auto memory = source->memory()) {
    // One unit for the whole block, so that its figures compare at a glance.
    const ByteUnit unit = byteUnitFor(memory->physicalBytes);
    fmt::print("Memory\n");
    fmt::print("  physical         {}\n", formatBytes(memory->physicalBytes, unit));
    fmt::print("  used             {} ({:.0f}%)\n", formatBytes(memory->usedBytes(), unit),
               memory->usedShare() * 100);
    fmt::print("  free             {} (free and inactive pages)\n",
               formatBytes(memory->freeBytes(), unit));
    fmt::print("  available        {}\n",
               formatBytes(memory->availablePages * memory->pageSize, unit));
    // A small figure of its own, which the block's unit would round away.
    fmt::print("  low watermark    {}\n", formatBytes(memory->lowWatermarkBytes()));
    fmt::print("  page size        {} bytes\n", memory->pageSize);
  } else {
    fmt::print(stderr, "tidora: the memory figures cannot be read\n");
    status = kExitFailed;
  }

  const auto home = platform::Sandbox::home();
  if (auto disk = source->disk(home)) {
    const ByteUnit unit = byteUnitFor(disk->totalBytes);
    fmt::print("Disk ({})\n", home.string());
    fmt::print("  total            {}\n", formatBytes(disk->totalBytes, unit));
    fmt::print("  free             {}\n", formatBytes(disk->freeBytes, unit));
  } else {
    fmt::print(stderr, "tidora: the disk figures of {} cannot be read\n", home.string());
    status = kExitFailed;
  }
  return status;
}

}  // namespace tidora::app
