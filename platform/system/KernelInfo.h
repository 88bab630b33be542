// The kernel and the machine's names: what uname reports and the host name. The device screen
// shows them, and the statistics report the release and machine type.
#pragma once

#include <string>

namespace platform {

struct KernelInfo {
  std::string sysname;   // "Linux"
  std::string nodename;  // the network node name uname reports
  std::string release;   // "6.1.0-18-amd64"
  std::string version;   // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
  std::string machine;   // "x86_64", "aarch64"
  std::string hostname;  // gethostname; the node name again on Linux unless namespaces differ

  friend bool operator==(const KernelInfo&, const KernelInfo&) = default;
};

// Reads the running kernel's figures. A failing uname or gethostname leaves its fields empty.
// Any thread.
KernelInfo readKernelInfo();

}  // namespace platform
