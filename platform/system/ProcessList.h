// The running processes: pid, parent, short name, arguments, state and start time, read from
// /proc. The process-list screen and the boost engine use it to tell what is running.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

enum class ProcessState {
  Running,
  Sleeping,
  DiskSleep,
  Stopped,
  Traced,
  Zombie,
  Dead,
  Idle,
  Unknown
};

// The state behind a /proc/<pid>/stat state letter ('R', 'S', ...); Unknown for anything else.
ProcessState processStateFromCode(char code);

// What /proc/<pid>/stat says about one process.
struct ProcessStat {
  pid_t pid = 0;
  std::string name;  // the kernel's short name (at most 15 bytes); may hold spaces and ')'
  char stateCode = '?';
  pid_t parentPid = 0;
  uint64_t startTicks = 0;  // clock ticks after boot at which the process started
};

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parentPid = 0;
  std::string name;
  std::vector<std::string> arguments;  // empty for kernel threads and zombies
  ProcessState state = ProcessState::Unknown;
  char stateCode = '?';
  Date startTime;
};

// Parses one /proc/<pid>/stat line. The name sits between the first '(' and the LAST ')', since
// a process may name itself "a) b" and only the last parenthesis closes it. Returns nullopt with
// *error set for a line too short or malformed to hold the fields up to the start time.
std::optional<ProcessStat> parseProcessStat(std::string_view text, std::string* error = nullptr);

// Splits /proc/<pid>/cmdline (arguments ended by NUL bytes) into arguments.
std::vector<std::string> parseCmdline(std::string_view text);

// Reads one process from `procRoot`/<pid>, or nullopt when it is gone or unreadable.
// `bootTime` and `ticksPerSecond` turn its start ticks into a date. Any thread.
std::optional<ProcessInfo> readProcess(const std::filesystem::path& procRoot, pid_t pid,
                                       Date bootTime, long ticksPerSecond);

// Reads every process under `procRoot` (normally "/proc"), ordered by pid. Processes that exit
// while the list is read, and entries that cannot be parsed, are left out; an unreadable
// `procRoot` gives an empty list. Any thread.
std::vector<ProcessInfo> readProcessList(const std::filesystem::path& procRoot, Date bootTime,
                                         long ticksPerSecond);

}  // namespace platform
