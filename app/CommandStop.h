// What a tidora command does on Ctrl-C (SIGINT), SIGTERM or SIGHUP: it ends the work under way as
// the app would end it (an app running is ended as the system ends it, a clean's fill file goes),
// says in one line on the error output what was stopped and what was kept, and exits
// kExitStopped. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/StopSignals.h"

namespace platform::ui {
class AppDriver;
}

namespace tidora::app {

// The results kept in the running totals and the history since `before` was read, for the end of
// a command's line ("the boost's result (120 MB) was kept in the totals and the history"); ""
// for none. Waits for the history's writes when there are some.
struct KeptTotals {
  int64_t memoryMB = 0;
  int64_t storageMB = 0;
  static KeptTotals now();
};
std::string keptSince(const KeptTotals& before);

// The line on the error output: "tidora clean: stopped by SIGTERM; the fill file was removed and
// nothing was kept", with `where` after the signal when there is one ("at line 2 (wait 600)").
void sayStopped(std::string_view command, int signal, std::string_view what,
                std::string_view where = "");

// Watches a whole command's run for a stop signal (main makes one around every command). At the
// main loop's first turn after the signal, the innermost StopEnding ends the work under way, the
// line is said, and the process ends with kExitStopped there: the threads of the work under way
// (a fill, a claim, a request) end with it, as an app's do when the system ends it. Without a
// StopEnding the line ends with `kept`. A command that takes the signal itself
// (StopSignals::take) ends as it chooses. A wait for a pasteboard's lock gives up on the signal
// meanwhile, so that the run comes back to the loop.
class CommandStop {
 public:
  // `command` as the user typed it: "clean", "wendle status", which a second signal's line
  // names too (StopSignals); `kept` what a stop keeps of a command that names no ending
  // ("nothing was changed").
  CommandStop(std::string command, std::string kept);
  ~CommandStop();
  CommandStop(const CommandStop&) = delete;
  CommandStop& operator=(const CommandStop&) = delete;

  // The exit code of a command that returned `code`: kExitStopped, with the line, when a signal
  // came that nothing acted on (the command never turned the main loop after it); else `code`.
  // Signals that come afterwards are ignored for the rest of the process's life.
  int finish(int code);

 private:
  class Watch;
  StopSignals signals_;
  std::unique_ptr<Watch> watch_;
};

// The ending of the work under way for a stop, in force while the object lives (the innermost
// one counts). `end` runs on the main thread in the loop's turn that saw the signal: it ends the
// work as the app would and answers what it did, without the results kept ("the fill file was
// removed"; "" for nothing to say). The line adds the results kept since this object was made
// (keptSince), or `keptOtherwise` when there are none.
class StopEnding {
 public:
  explicit StopEnding(std::function<std::string()> end,
                      std::string keptOtherwise = "nothing was kept");
  ~StopEnding();
  StopEnding(const StopEnding&) = delete;
  StopEnding& operator=(const StopEnding&) = delete;

  // The line's part after the signal for a stop now: what `end` answers, then what was kept.
  std::string endWork();

 private:
  std::function<std::string()> end_;
  const std::string keptOtherwise_;
  const KeptTotals before_;
  StopEnding* outer_;
};

// The most a stop's ending lets the requests and uploads under way take (finishAppServices'
// grace) before the process ends.
inline constexpr double kStopGraceSeconds = 1.0;

// The usual ending of a command's work for a stop, as the system ends an app: the app that
// `driver` drives is ended when it runs (null: the command runs none), a fill file of this
// process's clean is removed, and what the run started is let finish (finishAppServices with
// kStopGraceSeconds) unless a boost holds memory, which the process's end gives back at once.
// Answers what it did, for StopEnding: "the app was ended as the system ends it, the fill file
// was removed".
std::string endForStop(platform::ui::AppDriver* driver);

}  // namespace tidora::app
