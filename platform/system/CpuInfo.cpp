#include "platform/system/CpuInfo.h"

#include <array>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

using proctext::splitFields;

constexpr std::array kTickFields = {
    &CpuTicks::user, &CpuTicks::nice,    &CpuTicks::system, &CpuTicks::idle,  &CpuTicks::iowait,
    &CpuTicks::irq,  &CpuTicks::softirq, &CpuTicks::steal,  &CpuTicks::guest, &CpuTicks::guestNice,
};
constexpr size_t kRequiredTickFields = 4;

// Parses "cpu 1 2 3 4 ..." or "cpu7 1 2 3 4 ..." (fields already split); nullopt if damaged.
std::optional<CpuTicks> parseTicks(const std::vector<std::string_view>& fields) {
  CpuTicks ticks;
  const std::string_view label = fields[0];
  if (label.size() > 3) {
    const auto number = proctext::parseUnsigned(label.substr(3));
    if (!number || *number > 1u << 20) return std::nullopt;
    ticks.cpu = static_cast<int>(*number);
  }
  if (fields.size() - 1 < kRequiredTickFields) return std::nullopt;
  for (size_t i = 0; i < kTickFields.size() && i + 1 < fields.size(); ++i) {
    const auto value = proctext::parseUnsigned(fields[i + 1]);
    if (!value) return std::nullopt;
    ticks.*kTickFields[i] = *value;
  }
  return ticks;
}

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// The value after the colon of a "key : value" line whose key is `key`, or nullopt.
std::optional<std::string_view> cpuinfoValue(std::string_view line, std::string_view key) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || proctext::trim(line.substr(0, colon)) != key) {
    return std::nullopt;
  }
  return proctext::trim(line.substr(colon + 1));
}

}  // namespace

std::optional<CpuLoad> parseCpuLoad(std::string_view procStat, std::string* error) {
  CpuLoad load;
  bool haveAll = false;
  proctext::forEachLine(procStat, [&](std::string_view line) {
    if (!line.starts_with("cpu")) return;
    const auto fields = splitFields(line);
    const auto ticks = parseTicks(fields);
    if (!ticks) return;
    if (ticks->cpu < 0) {
      load.all = *ticks;
      haveAll = true;
    } else {
      load.cpus.push_back(*ticks);
    }
  });
  if (!haveAll) {
    setError(error, "stat: no readable cpu line");
    return std::nullopt;
  }
  return load;
}

std::optional<Date> parseBootTime(std::string_view procStat, std::string* error) {
  std::optional<Date> boot;
  proctext::forEachLine(procStat, [&](std::string_view line) {
    const auto fields = splitFields(line);
    if (boot || fields.size() != 2 || fields[0] != "btime") return;
    if (const auto seconds = proctext::parseUnsigned(fields[1])) {
      boot = Date{static_cast<double>(*seconds)};
    }
  });
  if (!boot) setError(error, "stat: no readable btime line");
  return boot;
}

CpuInfo parseCpuInfo(std::string_view text) {
  constexpr std::string_view kModelKeys[] = {"model name", "Processor", "cpu model", "Hardware"};
  CpuInfo info;
  size_t modelRank = std::size(kModelKeys);
  bool haveMhz = false;
  proctext::forEachLine(text, [&](std::string_view line) {
    if (const auto number = cpuinfoValue(line, "processor")) {
      // On x86 and arm64 "processor" numbers each CPU; old ARM kernels wrote the model under
      // "Processor" (capital P) instead, which the key comparison keeps apart.
      if (proctext::parseUnsigned(*number)) ++info.onlineCount;
      return;
    }
    if (const auto mhz = cpuinfoValue(line, "cpu MHz"); mhz && !haveMhz) {
      if (const auto value = proctext::parseReal(*mhz)) {
        info.mhz = *value;
        haveMhz = true;
      }
      return;
    }
    for (size_t rank = 0; rank < modelRank; ++rank) {
      const auto model = cpuinfoValue(line, kModelKeys[rank]);
      if (model && !model->empty()) {
        info.model = std::string(*model);
        modelRank = rank;
        break;
      }
    }
  });
  info.configuredCount = info.onlineCount;
  return info;
}

}  // namespace platform
