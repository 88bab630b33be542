// tidora share: placeholder until the share object shows its picker.
#include "app/Commands.h"
#include "app/ExitCodes.h"

namespace tidora::app {

int runShare(const ShareRunArguments&) { return kExitFailed; }

}  // namespace tidora::app
