// `tidora stats`: not built yet.
#include <fmt/core.h>

#include "app/Commands.h"

namespace tidora::app {

int runStats() {
  fmt::print(stderr, "tidora stats: not available in this build\n");
  return 1;
}

}  // namespace tidora::app
