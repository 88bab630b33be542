// The X display that the web engine draws on. Only a process that makes a web view needs one;
// on a machine without a screen (tests, servers) it is a private Xvfb started on demand.
#pragma once

#include <string>

namespace platform::ui {

// Makes sure DISPLAY names a display. When it is unset or empty, starts Xvfb on a free display
// number, sets DISPLAY for this process and every process it starts, and stops that server when
// the process exits (or dies: the server goes with it). True when DISPLAY is set afterwards;
// false, with `error` saying why, when Xvfb is not installed or did not come up. Later calls
// answer the first call's result at once. Main thread.
bool ensureDisplay(std::string* error = nullptr);

// Ends the helper processes that draw for this process: the web engine's processes, then the
// private Xvfb that ensureDisplay started (a web process that outlived the server would say on
// the error output that it cannot open the display); does nothing when none runs. They run in
// sessions of their own (platform/foundation/HelperProcess.h), so no signal for this process's
// group ends them: this is for a process that ends without running its exit handlers
// (std::_Exit), as a stop does; the normal exit ends the server by itself, and the engine's
// processes go when their connection to this one closes. Main thread.
void endHelperProcesses();

}  // namespace platform::ui
