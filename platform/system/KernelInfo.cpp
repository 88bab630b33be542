#include "platform/system/KernelInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>

namespace platform {

KernelInfo readKernelInfo() {
  KernelInfo info;
  struct utsname names {};
  if (::uname(&names) == 0) {
    info.sysname = names.sysname;
    info.nodename = names.nodename;
    info.release = names.release;
    info.version = names.version;
    info.machine = names.machine;
  }
  // gethostname may leave a name that fills the buffer unterminated; the extra byte ends it.
  std::array<char, 256 + 1> host{};
  if (::gethostname(host.data(), host.size() - 1) == 0) info.hostname = host.data();
  return info;
}

}  // namespace platform
