#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;
fs::path g_override;
fs::path g_deviceOverride;

fs::path defaultHome() {
  if (const char* env = std::getenv("TIDORA_HOME"); env && *env) return fs::path(env);
  const char* user = std::getenv("HOME");
  return fs::path(user && *user ? user : "/tmp") / ".local" / "share" / "tidora";
}

fs::path defaultDeviceFolder() {
  if (const char* env = std::getenv("TIDORA_DEVICE_DIR"); env && *env) return fs::path(env);
  const char* user = std::getenv("HOME");
  return fs::path(user && *user ? user : "/tmp") / ".local" / "share" / "tidora-device";
}

fs::path ensured(fs::path dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

}  // namespace

fs::path Sandbox::home() {
  std::lock_guard lock(g_mutex);
  return ensured(g_override.empty() ? defaultHome() : g_override);
}

fs::path Sandbox::documents() { return ensured(home() / "Documents"); }
fs::path Sandbox::library() { return ensured(home() / "Library"); }
fs::path Sandbox::preferences() { return ensured(library() / "Preferences"); }
fs::path Sandbox::caches() { return ensured(library() / "Caches"); }
fs::path Sandbox::applicationSupport() { return ensured(library() / "Application Support"); }
fs::path Sandbox::tmp() { return ensured(home() / "tmp"); }
std::string Sandbox::tmpDirectory() { return tmp().string() + "/"; }

fs::path Sandbox::setHome(const fs::path& home) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_override, home);
}

fs::path Sandbox::deviceFolder() {
  std::lock_guard lock(g_mutex);
  return ensured(g_deviceOverride.empty() ? defaultDeviceFolder() : g_deviceOverride);
}

fs::path Sandbox::setDeviceFolder(const fs::path& folder) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_deviceOverride, folder);
}

}  // namespace platform
