// The kept results as a person reads them (what `tidora history` prints): every memory boost
// and storage clean in the history database, oldest first, with its time on the local clock and
// its size, then the running totals that the result screens read from the user defaults. Only
// reads: the listing never creates the history, nor sets a damaged one aside. In a process that
// only reads (platform::setOnlyReading) damaged settings are left too, and the totals are said
// to be unknown.
#pragma once

#include <string>

namespace tidora {

struct CleanHistoryListing {
  // What `tidora history` prints.
  std::string text;
  // Why the history file cannot be read; empty when it was read or there is none yet.
  std::string historyError;
};

// The listing of the current sandbox's history and standard user defaults. When no history
// exists yet it says so in a line of its own and still gives the totals. When a history file
// exists but cannot be read, the text says so in place of the rows, still gives the totals, and
// historyError holds the reason; the file is left as it is. Any thread.
CleanHistoryListing describeCleanHistory();

}  // namespace tidora
