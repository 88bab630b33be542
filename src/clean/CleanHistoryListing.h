// The kept results as a person reads them (what `tidora history` prints): every memory boost
// and storage clean in the history database, oldest first, with its time on the local clock and
// its MB, then the running totals that the result screens read from the user defaults. Only
// reads: the listing never creates the history.
#pragma once

#include <optional>
#include <string>

namespace tidora {

// The listing of the current sandbox's history and standard user defaults. When no history
// exists yet it says so in a line of its own and still gives the totals. nullopt, with the
// reason in *error when given, when a history file exists but cannot be read. Any thread.
std::optional<std::string> describeCleanHistory(std::string* error = nullptr);

}  // namespace tidora
