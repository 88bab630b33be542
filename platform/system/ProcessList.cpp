/*
 * Turns the numbered folders of a proc root into process records. readProcessList() picks the
 * entries whose names are pids and calls readProcess() for each, which needs a parsable stat file,
 * adds the arguments when cmdline can be read, and converts start ticks into a date. A process
 * that vanishes on the way is skipped without failing the list.
 */
#include "platform/system/ProcessList.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

// Fields after the closing parenthesis: state is the first (field 3 of the line), the parent
// pid the second, and the start time the twentieth (field 22).
constexpr size_t kStateField = 0;
constexpr size_t kParentField = 1;
// Field numbers of the line start at 1 and the state is field 3, so field 22 has index 22 - 3 =
// 19.
constexpr size_t kStartTimeField = 19;

std::optional<ProcessStat> fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

std::optional<pid_t> parsePid(std::string_view text) {
  const auto value = proctext::parseSigned(text);
  // The number is parsed in 64 bits and checked before the cast, so a large value is refused
  // instead of wrapping to another pid. Zero is allowed because pid 1 has parent 0.
  if (!value || *value < 0 || *value > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(*value);
}

}  // namespace

ProcessState processStateFromCode(char code) {
  switch (code) {
    case 'R':
      return ProcessState::Running;
    case 'S':
      return ProcessState::Sleeping;
    case 'D':
      return ProcessState::DiskSleep;
    case 'T':
      return ProcessState::Stopped;
    case 't':
      return ProcessState::Traced;
    case 'Z':
      return ProcessState::Zombie;
    case 'X':
    case 'x':
      return ProcessState::Dead;
    case 'I':
      return ProcessState::Idle;
    default:
      return ProcessState::Unknown;
  }
}

std::optional<ProcessStat> parseProcessStat(std::string_view text, std::string* error) {
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return fail(error, "stat: no parenthesised name");
  }
  ProcessStat stat;
  const auto pid = parsePid(proctext::trim(text.substr(0, open)));
  if (!pid) return fail(error, "stat: bad pid");
  stat.pid = *pid;
  // For "6716 (a) S 1 2 (b)" the parentheses are at 5 and 17, so 17 - 5 - 1 = 11 characters are
  // taken: "a) S 1 2 (b".
  stat.name = std::string(text.substr(open + 1, close - open - 1));

  const auto fields = proctext::splitFields(text.substr(close + 1));
  // At least 20 fields are needed; this check makes the indexing below valid.
  if (fields.size() <= kStartTimeField) return fail(error, "stat: too few fields");
  if (fields[kStateField].size() != 1) return fail(error, "stat: bad state");
  stat.stateCode = fields[kStateField][0];
  const auto parent = parsePid(fields[kParentField]);
  if (!parent) return fail(error, "stat: bad parent pid");
  stat.parentPid = *parent;
  const auto start = proctext::parseUnsigned(fields[kStartTimeField]);
  if (!start) return fail(error, "stat: bad start time");
  stat.startTicks = *start;
  return stat;
}

std::vector<std::string> parseCmdline(std::string_view text) {
  std::vector<std::string> arguments;
  // A closing NUL leaves no text behind it and so adds no empty argument, while two NULs in a row
  // do give one.
  while (!text.empty()) {
    const size_t end = text.find('\0');
    arguments.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return arguments;
}

std::optional<ProcessInfo> readProcess(const std::filesystem::path& procRoot, pid_t pid,
                                       Date bootTime, long ticksPerSecond) {
  const auto dir = procRoot / std::to_string(pid);
  const auto statText = proctext::readFile(dir / "stat");
  if (!statText) return std::nullopt;
  const auto stat = parseProcessStat(*statText);
  if (!stat) return std::nullopt;

  ProcessInfo info;
  info.pid = stat->pid;
  info.parentPid = stat->parentPid;
  info.name = stat->name;
  info.stateCode = stat->stateCode;
  info.state = processStateFromCode(stat->stateCode);
  // A rate of zero or less, such as the -1 of a failed sysconf(), falls back to 100, which also
  // avoids dividing by zero. 250 ticks at 100 are 2.5 seconds.
  const double ticks = ticksPerSecond > 0 ? static_cast<double>(ticksPerSecond) : 100.0;
  info.startTime = bootTime.addingTimeInterval(static_cast<double>(stat->startTicks) / ticks);
  // The process may exit between the two reads; it then keeps what stat told us.
  if (const auto cmdline = proctext::readFile(dir / "cmdline")) {
    info.arguments = parseCmdline(*cmdline);
  }
  return info;
}

std::vector<ProcessInfo> readProcessList(const std::filesystem::path& procRoot, Date bootTime,
                                         long ticksPerSecond) {
  std::vector<ProcessInfo> processes;
  std::error_code ec;
  std::filesystem::directory_iterator it(procRoot, ec);
  // increment(ec) reports a failure where ++ would throw; the loop then ends and keeps the
  // processes found so far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto pid = parsePid(it->path().filename().string());
    if (!pid) continue;  // "self", "meminfo", ...
    if (auto info = readProcess(procRoot, *pid, bootTime, ticksPerSecond)) {
      processes.push_back(std::move(*info));
    }
  }
  std::sort(processes.begin(), processes.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return processes;
}

}  // namespace platform
