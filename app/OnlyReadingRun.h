// The run of a command that only reads (history, stats, hits, wendle sessions): for its length
// the process changes nothing, not even a damaged file it comes across. Such a file is left
// where it is and named in one line on the error output, and the command fails, since what the
// file held could not be shown.
#pragma once

#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/StoredFile.h"

namespace tidora::app {

class OnlyReadingRun {
 public:
  OnlyReadingRun() { platform::setOnlyReading(true); }
  ~OnlyReadingRun() { platform::setOnlyReading(false); }
  OnlyReadingRun(const OnlyReadingRun&) = delete;
  OnlyReadingRun& operator=(const OnlyReadingRun&) = delete;

  // The command's exit status given what it did: failed when it met a damaged file, or one it
  // could not use at all.
  int status(int commandStatus) const {
    if (commandStatus != kExitDone) return commandStatus;
    if (!platform::damagedFilesLeft().empty() || !platform::storedFilesNotRead().empty()) {
      return kExitFailed;
    }
    return commandStatus;
  }
};

}  // namespace tidora::app
