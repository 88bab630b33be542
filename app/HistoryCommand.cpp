// `tidora history`: not built yet.
#include <fmt/core.h>

#include "app/Commands.h"

namespace tidora::app {

int runHistory() {
  fmt::print(stderr, "tidora history: not available in this build\n");
  return 1;
}

}  // namespace tidora::app
