#include "src/clean/MainScreenHooks.h"

namespace tidora {

MainScreenHooks& MainScreenHooks::shared() {
  static MainScreenHooks hooks;
  return hooks;
}

void MainScreenHooks::reset() {
  shared() = MainScreenHooks{};
}

}  // namespace tidora
