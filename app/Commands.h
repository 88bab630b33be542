// The tidora commands. Each runs on the main thread, prints what a person needs to read, and
// answers the process exit code.
#pragma once

namespace tidora::app {

// The memory and disk figures of this machine as the app reads them.
int runStatus();
// A real memory scan and boost, with a line per round and the result.
int runBoost();
// A real storage clean, with progress lines and the space cleaned.
int runClean();

}  // namespace tidora::app
