// `tidora lirra login|post|logout`: the Lirra Microblog client against the Microblog service
// played in process. The client's engine is not part of this program yet: each command says so.
#include <fmt/core.h>

#include "app/Commands.h"
#include "app/ExitCodes.h"

namespace tidora::app {
namespace {

int missingClient() {
  fmt::print(stderr, "tidora: the Lirra Microblog client is not part of this program yet\n");
  return kExitFailed;
}

}  // namespace

int runLirraLogin(const LirraArguments&) {
  return missingClient();
}
int runLirraPost(const LirraArguments&) {
  return missingClient();
}
int runLirraLogout() {
  return missingClient();
}

}  // namespace tidora::app
