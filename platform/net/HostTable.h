// The host table file: a property list whose top level is a dictionary of host role -> base URL,
// as the bundle's hosts.plist and the file TIDORA_HOSTS names hold it (HostRoles.h). Every value
// is a usable base URL (hostUrlProblem): anything else in a table is a fault of the table, the
// same for the app and for every peer that adds its roles to one. The file a setting names may be
// anything: it is read as untrusted bytes, and a FIFO or device in its place is not waited on.
// Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using HostTableRoles = std::map<std::string, std::string, std::less<>>;

// Why `url` cannot be a role's base URL, in a few words ("not an http or https URL", "no host",
// "port 99999 is not from 1 to 65535", "a query, which no path can follow"); nullopt when it can:
// an http or https URL with a host, a port from 1 to 65535 when it names one, and neither a query
// nor a fragment, which the paths joined after it would land in.
std::optional<std::string> hostUrlProblem(std::string_view url);

// Reads the table at `file`: its usable entries into `roles`, replacing roles it names, and one
// reason for each problem into `problems`, each on one line, in words that follow the file's
// name ("it does not exist", "it is a folder", "it is not a property list (...)", "it is not a
// dictionary of roles", "role \"ads\" is not a string", "role \"ads\" is not a usable URL
// (\"not a url\": not an http or https URL)"). A name or value is shown cut short, and without
// line breaks; a URL's password is cut as maskSecrets cuts it.
void readHostTable(const std::filesystem::path& file, HostTableRoles& roles,
                   std::vector<std::string>& problems);

// Why the table at `file` cannot be used: its first problem as readHostTable words it; nullopt
// when it has none.
std::optional<std::string> hostTableProblem(const std::filesystem::path& file);

}  // namespace platform
