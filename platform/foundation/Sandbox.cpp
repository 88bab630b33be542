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
  return g_override.empty() ? defaultHome() : g_override;
}

fs::path Sandbox::pathOf(Folder folder) {
  switch (folder) {
    case Folder::kDocuments:
      return home() / "Documents";
    case Folder::kLibrary:
      return home() / "Library";
    case Folder::kPreferences:
      return home() / "Library" / "Preferences";
    case Folder::kCaches:
      return home() / "Library" / "Caches";
    case Folder::kApplicationSupport:
      return home() / "Library" / "Application Support";
    case Folder::kTmp:
      break;
  }
  return home() / "tmp";
}

fs::path Sandbox::documents() {
  return ensured(pathOf(Folder::kDocuments));
}
fs::path Sandbox::library() {
  return ensured(pathOf(Folder::kLibrary));
}
fs::path Sandbox::preferences() {
  return ensured(pathOf(Folder::kPreferences));
}
fs::path Sandbox::caches() {
  return ensured(pathOf(Folder::kCaches));
}
fs::path Sandbox::applicationSupport() {
  return ensured(pathOf(Folder::kApplicationSupport));
}
fs::path Sandbox::tmp() {
  return ensured(pathOf(Folder::kTmp));
}
std::string Sandbox::tmpDirectory() {
  return tmp().string() + "/";
}

fs::path Sandbox::setHome(const fs::path& home) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_override, home);
}

fs::path Sandbox::deviceFolder() {
  std::lock_guard lock(g_mutex);
  return g_deviceOverride.empty() ? defaultDeviceFolder() : g_deviceOverride;
}

fs::path Sandbox::setDeviceFolder(const fs::path& folder) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_deviceOverride, folder);
}

}  // namespace platform
