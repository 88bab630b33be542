/*
 * Holds the process's one set of hooks, created on first use.
 */
#include "src/clean/MainScreenHooks.h"

#include "src/common/ZNApp.h"

namespace tidora {

MainScreenHooks& MainScreenHooks::shared() {
  static MainScreenHooks hooks;
  return hooks;
}

void MainScreenHooks::reset() {
  // Assigns in place: references from shared() stay valid.
  shared() = MainScreenHooks{};
}

std::string MainScreenHooks::model() const {
  return deviceModel ? deviceModel() : ZNApp::currentApp().deviceModel();
}

}  // namespace tidora
