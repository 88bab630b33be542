// The application object: the one per process that knows the app's state (active, inactive,
// background), its windows and key window, whether touches are being ignored, and the services
// the phone offered through it. Everything here is meant for the main thread unless a method
// says otherwise.
#pragma once

#include <memory>
#include <vector>

namespace platform::ui {

class Window;

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The process's application object; it lives until exit. Any thread (the object itself is
  // meant for the main thread).
  static Application& shared();

  // True while at least one beginIgnoringInteractionEvents has no matching end. Windows drop
  // touches meanwhile.
  bool isIgnoringInteractionEvents() const;
  // Counted: each begin needs its own end. An end without a begin does nothing.
  void beginIgnoringInteractionEvents();
  void endIgnoringInteractionEvents();

  // The window that receives keyboard and touch events. Held weakly, as its owner (the app
  // delegate) keeps it; making a window key also adds it to windows(). A null window clears it.
  void setKeyWindow(const std::shared_ptr<Window>& window);
  // The key window, or null when none is set or it has been destroyed.
  std::shared_ptr<Window> keyWindow() const;
  // The app's live windows in the order they were added. Windows are held weakly.
  std::vector<std::shared_ptr<Window>> windows() const;
  // Registers a window (a second add of the same window does nothing) or forgets one.
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const std::shared_ptr<Window>& window);

 private:
  Application() = default;

  int ignoringInteractionEvents_ = 0;
  std::weak_ptr<Window> keyWindow_;
  std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace platform::ui
