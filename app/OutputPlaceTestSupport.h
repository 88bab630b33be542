// For tests of commands that draw into a folder the user names: a drawing's place that the run
// could not write at its end. Test programs only.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::testing {

// Makes `path` a place that no atomic write can replace: a folder, or, when `immutable`, a file
// made immutable for the life of `kept`. False, with nothing made immutable, where the file
// system or the process's rights do not allow that; the test then skips the case.
inline bool makeUnreplaceable(const std::filesystem::path& path, bool immutable,
                              std::optional<platform::testing::ScopedImmutable>& kept) {
  if (!immutable) return std::filesystem::create_directory(path);
  if (!platform::writeFileAtomically(path, std::string_view("old"))) return false;
  kept.emplace(path);
  return kept->made();
}

}  // namespace tidora::testing
