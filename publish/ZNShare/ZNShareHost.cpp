/*
 * Keeps one process-wide host behind a mutex: install replaces it, current hands out a copy, and
 * appWindow works through its fallbacks on such a copy.
 */
#include "publish/ZNShare/ZNShareHost.h"

#include <mutex>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

std::mutex& hostMutex() {
  static std::mutex mutex;
  return mutex;
}

ZNShareHost& installedHost() {
  static ZNShareHost* const host = new ZNShareHost();  // asked until the process ends
  return *host;
}

}  // namespace

void ZNShareHost::install(ZNShareHost host) {
  const std::lock_guard lock(hostMutex());
  installedHost() = std::move(host);
}

ZNShareHost ZNShareHost::current() {
  // The lock covers only the copying, so the host's functions run without it and may call install
  // themselves.
  const std::lock_guard lock(hostMutex());
  return installedHost();
}

std::shared_ptr<platform::ui::View> ZNShareHost::appWindow() const {
  if (window) {
    // A null answer falls through to the application's windows.
    if (auto made = window()) return made;
  }
  platform::ui::Application& application = platform::ui::Application::shared();
  if (auto key = application.keyWindow()) return key;
  const auto windows = application.windows();
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace tidora
