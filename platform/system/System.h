// The process-wide SystemSource: the real machine unless a test installs a fake. Code that
// needs a figure asks System::source(); tests install a FakeSystemSource with setSource() or,
// better, a ScopedSystemSource that puts the previous source back when it goes.
#pragma once

#include <memory>

#include "platform/system/SystemSource.h"

namespace platform {

class System {
 public:
  // The installed source; a LinuxSystemSource on /proc and /sys until another is installed.
  // Never null. The caller shares ownership, so a reading in progress keeps its source alive
  // while another thread installs a new one. Any thread.
  static std::shared_ptr<SystemSource> source();

  // Installs `source` for the whole process; nullptr goes back to the machine. Any thread.
  static void setSource(std::shared_ptr<SystemSource> source);
};

// Installs a source for its lifetime and then restores the one it replaced. Not copyable.
class ScopedSystemSource {
 public:
  explicit ScopedSystemSource(std::shared_ptr<SystemSource> source);
  ~ScopedSystemSource();
  ScopedSystemSource(const ScopedSystemSource&) = delete;
  ScopedSystemSource& operator=(const ScopedSystemSource&) = delete;

 private:
  std::shared_ptr<SystemSource> previous_;
};

}  // namespace platform
