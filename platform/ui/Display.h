// The X display that the web engine draws on. Only a process that makes a web view needs one;
// on a machine without a screen (tests, servers) it is a private Xvfb started on demand.
#pragma once

#include <string>

namespace platform::ui {

// Makes sure the process has an X display to draw on: the one DISPLAY names, or, when it is unset
// or empty, a private Xvfb started on a free display number and stopped when the process exits
// (or dies: the server goes with it). The environment is only read: threads may be reading it
// meanwhile, so the private display's name is handed to the engine and to the processes it starts
// by displayName() instead. True when there is a display afterwards; false, with `error` saying
// why, when Xvfb is not installed or did not come up. Later calls answer the first call's result
// at once. Main thread.
bool ensureDisplay(std::string* error = nullptr);

// The display ensureDisplay found or started (":99"); "" before it succeeded. Any thread once
// ensureDisplay has answered on the main thread.
std::string displayName();

// Ends the helper processes that draw for this process: the web engine's processes, then the
// private Xvfb that ensureDisplay started (a web process that outlived the server would say on
// the error output that it cannot open the display); does nothing when none runs. They run in
// sessions of their own (platform/foundation/HelperProcess.h), so no signal for this process's
// group ends them: this is for a process that ends without running its exit handlers
// (std::_Exit), as a stop does; the normal exit ends the server by itself, and the engine's
// processes go when their connection to this one closes. A server that does not end on SIGTERM
// within a few seconds is killed, so that the end of a run never waits on it. Main thread.
void endHelperProcesses();

}  // namespace platform::ui
