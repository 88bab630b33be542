// `tidora launch`: not built yet.
#include <fmt/core.h>

#include "app/Commands.h"

namespace tidora::app {

int runLaunch(const std::string&, const std::string&) {
  fmt::print(stderr, "tidora launch: not available in this build\n");
  return 1;
}

}  // namespace tidora::app
