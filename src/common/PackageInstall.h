// Installing the zip packages the maker's service sends (the blacklist bundle, the URL-scheme
// library, hot-update packages). Every install goes through readZipPackage, so a package is
// checked whole in memory (damaged data, names that reach outside their folder, symbolic links)
// before a single file of it is written, and a folder being replaced is only swapped out once
// its successor is complete, so a failure at any step leaves the previous one in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "src/common/ZipPackage.h"

namespace tidora {

// Writes the checked `entries` under the existing folder `folder` (folders made as needed; a
// later entry of the same name replaces an earlier one). False, with the reason in *error when
// given, when a folder or a file cannot be written; what was written stays for the caller to
// remove. Any thread.
bool unpackZipPackage(const std::vector<ZipPackageEntry>& entries,
                      const std::filesystem::path& folder, std::string* error = nullptr);

// Tells whether an unpacked package is one the caller can use (a blacklist bundle holds its
// property list, a library is valid), given the folder it was unpacked into.
using PackageCheck = std::function<bool(const std::filesystem::path& unpacked)>;

// More than any package a service sends: a larger file at the zip's name is not read.
inline constexpr uint64_t kLargestZipPackage = uint64_t{64} << 20;

// Installs the zip package at `zipPath` as the folder `folder`: the package is read (a regular
// file of at most kLargestZipPackage, never waited on, no link followed) and checked
// (readZipPackage), unpacked into a fresh sibling of `folder`, passed to `check` when one is
// given, and only then swapped in: the previous folder is moved aside, the new one renamed into
// its place, and the previous one removed. The parent of `folder` is made when missing. The zip
// may lie inside `folder` itself: it is read before anything moves, and goes with the previous
// folder. True when `folder` holds the package's files. False, with the reason in *error when
// given, for a missing, damaged or unsafe package, one `check` refuses, or a failed write or
// move; then `folder` is exactly as it was (or still absent) and no sibling is left behind.
// Any thread, but one install of a given folder at a time.
bool installZipPackage(const std::filesystem::path& zipPath, const std::filesystem::path& folder,
                       const PackageCheck& check = {}, std::string* error = nullptr);

}  // namespace tidora
