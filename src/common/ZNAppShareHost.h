// Hands the share framework what it needs of this app: the identity of the shared ZNApp, the
// store's links, the app delegate's window and the Lirra redirect address of CommomURL.
#pragma once

#include "publish/ZNShare/ZNShareHost.h"

namespace tidora {

// This app's share host. Its answers are asked afresh at each use, so later changes to the shared
// ZNApp or the server roles are seen.
ZNShareHost appShareHost();

// Installs appShareHost() for the share framework. Any thread.
void installAppShareHost();

}  // namespace tidora
