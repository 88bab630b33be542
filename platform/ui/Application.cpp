#include "platform/ui/Application.h"

#include <algorithm>

namespace platform::ui {

Application& Application::shared() {
  static Application* const application = new Application();
  return *application;
}

bool Application::isIgnoringInteractionEvents() const { return ignoringInteractionEvents_ > 0; }

void Application::beginIgnoringInteractionEvents() { ++ignoringInteractionEvents_; }

void Application::endIgnoringInteractionEvents() {
  if (ignoringInteractionEvents_ > 0) --ignoringInteractionEvents_;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  keyWindow_ = window;
  if (window) addWindow(window);
}

std::shared_ptr<Window> Application::keyWindow() const { return keyWindow_.lock(); }

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> live;
  for (const auto& weak : windows_) {
    if (auto window = weak.lock()) live.push_back(std::move(window));
  }
  return live;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
  if (!window) return;
  std::erase_if(windows_, [](const std::weak_ptr<Window>& weak) { return weak.expired(); });
  const bool known = std::any_of(windows_.begin(), windows_.end(),
                                 [&](const std::weak_ptr<Window>& weak) {
                                   return weak.lock() == window;
                                 });
  if (!known) windows_.push_back(window);
}

void Application::removeWindow(const std::shared_ptr<Window>& window) {
  std::erase_if(windows_, [&](const std::weak_ptr<Window>& weak) {
    auto live = weak.lock();
    return !live || live == window;
  });
  if (keyWindow_.lock() == window) keyWindow_.reset();
}

}  // namespace platform::ui
