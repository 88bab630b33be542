#include "app/PeerCommandSupport.h"

#include <system_error>

#include "platform/ui/Renderer.h"

namespace tidora::app {

std::string cutSecretShort(const std::string& secret) {
  return secret.size() > 8 ? secret.substr(0, 6) + "..." : secret;
}

bool makePngFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    fmt::print(stderr, "tidora: {} cannot be made: {}\n", dir, error.message());
    return false;
  }
  return true;
}

bool drawWindowToPng(platform::ui::Window& window, const std::filesystem::path& path) {
  std::string error;
  if (!platform::ui::Renderer::renderToPng(window, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    fmt::print(stderr, "tidora: {} cannot be written: {}\n", path.string(), error);
    return false;
  }
  fmt::print("Drawn to {}\n", path.string());
  return true;
}

}  // namespace tidora::app
