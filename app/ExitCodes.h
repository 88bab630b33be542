// The exit codes of every tidora command, few so that scripts can rely on them: the help text's
// footer and the README list them.
#pragma once

namespace tidora::app {

// The command did what was asked.
inline constexpr int kExitDone = 0;
// It did not (the home cannot be used, another clean runs, a file cannot be written, ...); the
// reason is one line on the error output.
inline constexpr int kExitFailed = 1;
// The command line itself was wrong: no or an unknown command or option, a missing or bad value.
inline constexpr int kExitUsage = 2;
// A stop signal (Ctrl-C's SIGINT, SIGTERM, or a closed terminal's SIGHUP) ended it; one line on
// the error output says what was stopped and what was kept. A plain `tidora launch`, which runs
// until one comes, ends 0.
inline constexpr int kExitStopped = 3;

}  // namespace tidora::app
