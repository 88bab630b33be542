// Zip packages as the maker's service sends them (the app-list library comes as a zip holding
// one property list): the archive is read and checked whole in memory before a single file is
// written, so a damaged or hostile package never leaves half its files behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace tidora {

// The most a package may unpack to, all entries together. The packages we fetch hold a property
// list of a few kilobytes; this bound keeps a small archive that inflates without end from
// taking the device's memory.
inline constexpr uint64_t kMaxZipPackageBytes = 64ull << 20;

struct ZipPackageEntry {
  std::string name;     // the path inside the archive, "/"-separated
  bool folder = false;  // a folder entry (its name ends in "/"); contents stay empty
  platform::Data contents{};
};

// The entries of the zip archive in `bytes`, in archive order, each file's contents unpacked and
// checked against its CRC. nullopt with the reason in *error when given: a damaged archive, an
// entry whose name would reach outside the folder it is unpacked into (an absolute path, a ".."
// step, a backslash, a drive letter) or is a symbolic link, or contents beyond `maxBytes` in
// all. Pure; any thread.
std::optional<std::vector<ZipPackageEntry>> readZipPackage(std::span<const uint8_t> bytes,
                                                           std::string* error = nullptr,
                                                           uint64_t maxBytes = kMaxZipPackageBytes);

}  // namespace tidora
