// Zip packages made in memory, for peers that serve downloadable bundles (blacklist, URL-scheme
// library, hot-update packages) without touching the disk.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One file of a package: its path inside the zip ("folder/name.plist") and its bytes. A path
// ending in "/" adds a folder entry.
using ZipEntry = std::pair<std::string, std::string>;

// The bytes of a deflated zip holding `entries` in order, or nullopt when minizip refuses one
// (an empty name). Any thread.
std::optional<std::string> makeZip(const std::vector<ZipEntry>& entries);

}  // namespace platform
