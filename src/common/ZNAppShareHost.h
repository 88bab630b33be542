// Hands the share framework what it needs of this app: the identity of the shared ZNApp, the
// store's links, the app delegate's window and the Lirra redirect address of CommomURL.
#pragma once

namespace tidora {

// Installs this app's share host. Asked afresh at each use, so later changes to the shared
// ZNApp or the server roles are seen. Any thread.
void installAppShareHost();

}  // namespace tidora
