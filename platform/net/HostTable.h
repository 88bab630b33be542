// The host table file: a property list whose top level is a dictionary of host role -> base URL
// string, as the bundle's hosts.plist and the file TIDORA_HOSTS names hold it (HostRoles.h). The
// file a setting names may be anything: it is read as untrusted bytes, and a FIFO or device in its
// place is not waited on. Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using HostTableRoles = std::map<std::string, std::string, std::less<>>;

// Reads the table at `file`: its string entries into `roles`, replacing roles it names, and one
// reason for each problem into `problems`, in words that follow the file's name ("it does not
// exist", "it is a folder", "it is not a property list (...)", "it is not a dictionary of roles",
// "role \"ads\" is not a string").
void readHostTable(const std::filesystem::path& file, HostTableRoles& roles,
                   std::vector<std::string>& problems);

// Why the table at `file` cannot be used: its first problem as readHostTable words it; nullopt
// when it has none.
std::optional<std::string> hostTableProblem(const std::filesystem::path& file);

}  // namespace platform
