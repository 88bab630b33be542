// The host table that a peer program writes for TIDORA_HOSTS. Several peers may serve one app
// (the maker's service and the analytics collectors), each started with the same file, so a peer
// adds its roles to the table it finds there and keeps the roles the others wrote. What is a table
// is the app's rule (platform/net/HostTable.h: a dictionary of roles, each a usable base URL), so
// that a peer never writes a table the app would refuse. Any other file at that path is the
// user's: a peer never writes over it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// (role, base URL) pairs.
using HostEntries = std::vector<std::pair<std::string, std::string>>;

// What addRolesToHostsTable found at the path before it wrote.
enum class HostsTableFound {
  Nothing,  // no file, or an empty one: a new table
  Table,    // a table, whose other roles were kept
  Damaged,  // anything else (no table the app would take): left as it is
};

// Sets each role of `roles` to its URL in the host table at `path`, keeping every other entry
// of the table there, and writes the table back atomically (a temporary file renamed over it), so
// that an app reading it meanwhile sees the old table or the new one. Writers of one folder take
// turns, so two peers started at once both keep their roles. *found (when not null) says what
// was there. False with a reason in *error when the table cannot be written, and when the file
// holds anything but a table (Damaged), which is then left as it is: it is the user's, named by
// mistake, and no copy of it could make up for writing over it.
bool addRolesToHostsTable(const std::filesystem::path& path, const HostEntries& roles,
                          std::string* error = nullptr, HostsTableFound* found = nullptr);

}  // namespace platform
