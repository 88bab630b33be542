/*
 * Hands out the installed source, or else one shared Linux source made on first use and kept.
 */
#include "platform/system/System.h"

#include <mutex>
#include <utility>

#include "platform/system/LinuxSystemSource.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<SystemSource> g_installed;

std::shared_ptr<SystemSource> machine() {
  static const std::shared_ptr<SystemSource> linux = std::make_shared<LinuxSystemSource>();
  return linux;
}

}  // namespace

std::shared_ptr<SystemSource> System::source() {
  {
    std::lock_guard lock(g_mutex);
    if (g_installed) return g_installed;
  }
  return machine();
}

void System::setSource(std::shared_ptr<SystemSource> source) {
  std::lock_guard lock(g_mutex);
  g_installed = std::move(source);
}

ScopedSystemSource::ScopedSystemSource(std::shared_ptr<SystemSource> source) {
  std::lock_guard lock(g_mutex);
  // Taking the old source and setting the new one under one lock leaves no gap for another
  // thread's install.
  previous_ = std::exchange(g_installed, std::move(source));
}

ScopedSystemSource::~ScopedSystemSource() {
  // Nested scopes must end in reverse order, or an older source comes back.
  System::setSource(std::move(previous_));
}

}  // namespace platform
