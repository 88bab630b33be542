/*
 * Probes the disk places a command depends on and turns the first fault found into one line of
 * text, or nullopt. Folder and file checks do the real work: the home and output checks are built
 * on them, while the device folder and host table checks put a question to the platform layer and
 * word its answer. The check functions hand their text back to the caller, and the
 * outputFolderUsable and outputFileUsable functions print it to stderr and answer a bool. No state
 * is kept between calls, but a folder check can leave new folders behind.
 */
#include "app/Preflight.h"

#include <fmt/core.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HostTable.h"

namespace tidora::app {
namespace fs = std::filesystem;
namespace {

std::string reason(int error) {
  // The text is copied into a string at once, because a later strerror call may overwrite its
  // buffer.
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> checkWritableFolder(const fs::path& folder) {
  std::error_code ec;
  // Asked first so that a file in the folder's place gets plain words. A path below a file, such
  // as "file/below", does not count as existing and gets its message from create_directories
  // instead.
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    return fmt::format("{} is not a folder", folder.string());
  }
  fs::create_directories(folder, ec);
  // The error code decides, not the return value, since create_directories also returns false for
  // a folder that was already there.
  if (ec) return fmt::format("{} cannot be made: {}", folder.string(), ec.message());
  if (const int error = platform::tryMakingFileIn(folder); error != 0) {
    return fmt::format("{} cannot be written: {}", folder.string(), reason(error));
  }
  return std::nullopt;
}

std::optional<std::string> checkWritableFile(const fs::path& file) {
  std::error_code ec;
  // A link is written through, as the PNG writer does: its target's place is what counts.
  const fs::file_status status = fs::status(file, ec);
  // The status follows links, so a link to a regular file passes and a link to a folder is
  // refused.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return fmt::format("{} cannot be written: {} is there", file.string(),
                       fs::is_directory(status) ? "a folder" : "something other than a file");
  }
  fs::path target = file;
  if (fs::exists(status)) {
    // With link.png pointing to shots/old.png, the folder probed below is shots and the file tried
    // is old.png, while messages still name link.png. If resolving fails, the path stays as given.
    fs::path resolved = fs::canonical(file, ec);
    if (!ec) target = std::move(resolved);
  }
  // A bare name such as "u.png" has an empty parent path, which stands for the working folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::file_status folderStatus = fs::status(folder, ec);
  if (!fs::exists(folderStatus)) {
    return fmt::format("{} cannot be written: there is no folder {}", file.string(),
                       folder.string());
  }
  // For "a-file/u.png", where a-file is a regular file, nothing exists at the full path, so the
  // fault shows up here.
  if (!fs::is_directory(folderStatus)) {
    return fmt::format("{} cannot be written: {} is not a folder", file.string(), folder.string());
  }
  if (const int error = platform::tryMakingFileIn(folder); error != 0) {
    return fmt::format("{} cannot be written: its folder takes no file: {}", file.string(),
                       reason(error));
  }
  // A folder that takes a new file may still keep this one from being replaced (an immutable
  // file, another user's in a sticky folder).
  if (fs::exists(status)) {
    if (const int error = platform::tryReplacingFile(target); error != 0) {
      return fmt::format("{} cannot be written: it cannot be replaced: {}", file.string(),
                         reason(error));
    }
  }
  return std::nullopt;
}

bool outputFolderUsable(const std::string& folder, std::string_view what) {
  if (folder.empty()) return true;
  const std::optional<std::string> problem = checkWritableFolder(folder);
  if (!problem) return true;
  platform::print(stderr, "tidora: the {} cannot be used: {}\n", what, *problem);
  return false;
}

std::optional<std::string> checkWritableFolderFor(const fs::path& folder,
                                                  const WrittenNames& writes) {
  // An empty path cannot be made or listed, so "." takes its place for both. The loop still joins
  // names to the folder as given, so messages say "b.png" and not "./b.png".
  const fs::path place = folder.empty() ? fs::path(".") : folder;
  // This comes before the listing because it makes a missing folder, which then lists as empty.
  if (auto problem = checkWritableFolder(place)) return problem;
  for (const std::string& name : platform::listDirectory(place)) {
    if (!writes(name)) continue;
    if (auto problem = checkWritableFile(folder / name)) return problem;
  }
  return std::nullopt;
}

bool outputFolderUsable(const std::string& folder, const WrittenNames& writes,
                        std::string_view what) {
  if (folder.empty()) return true;
  const std::optional<std::string> problem = checkWritableFolderFor(folder, writes);
  if (!problem) return true;
  platform::print(stderr, "tidora: the {} cannot be used: {}\n", what, *problem);
  return false;
}

bool outputFileUsable(const std::string& file, const WrittenNames& besideIt) {
  if (!outputFileUsable(file)) return false;
  // An empty path passes the check above too. Without this line its empty parent would read as
  // ".", and unrelated files in the working folder would be checked.
  if (file.empty()) return true;
  // The folder itself was checked with the file; only the names beside it are left.
  const fs::path folder = fs::path(file).parent_path();
  for (const std::string& name : platform::listDirectory(folder.empty() ? "." : folder)) {
    if (!besideIt(name)) continue;
    if (auto problem = checkWritableFile(folder / name)) {
      platform::print(stderr, "tidora: {}\n", *problem);
      return false;
    }
  }
  return true;
}

bool outputFileUsable(const std::string& file) {
  if (file.empty()) return true;
  const std::optional<std::string> problem = checkWritableFile(file);
  if (!problem) return true;
  platform::print(stderr, "tidora: {}\n", *problem);
  return false;
}

std::optional<std::string> checkHome(const fs::path& home, HomeUse use) {
  if (use == HomeUse::kNone) return std::nullopt;
  std::error_code ec;
  if (use == HomeUse::kRead) {
    const fs::file_status status = fs::status(home, ec);
    // Reading makes nothing: a missing home passes and stays missing.
    if (!fs::exists(status) || fs::is_directory(status)) return std::nullopt;
    return fmt::format("the home {} is not a folder (TIDORA_HOME)", home.string());
  }
  // Parents come before their children, so the outermost fault is the one named. When Library is a
  // file, the home and Documents pass, and the answer is that Library is not a folder, not that
  // Library/Preferences cannot be made.
  for (const fs::path relative :
       {".", "Documents", "Library", "Library/Preferences", "Library/Caches", "tmp"}) {
    // Joining "." would put "/." at the end of the home's name in messages.
    const fs::path folder = relative == "." ? home : home / relative;
    if (auto problem = checkWritableFolder(folder)) {
      return fmt::format("the home cannot keep the app's files (TIDORA_HOME): {}", *problem);
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkDeviceFolder(DeviceUse use) {
  if (use == DeviceUse::kNone) return std::nullopt;
  // Since kNone has already returned, whatever is not kRead here is kWrite.
  const std::optional<std::string> why = platform::DeviceFolder::problem(
      use == DeviceUse::kRead ? platform::DeviceFolder::Use::kRead
                              : platform::DeviceFolder::Use::kWrite);
  if (!why) return std::nullopt;
  return fmt::format("the device folder {} (TIDORA_DEVICE_DIR) cannot be used: {}",
                     platform::Sandbox::deviceFolder().string(), *why);
}

std::optional<std::string> checkHostTable() {
  const std::filesystem::path named = platform::HostRoles::namedTable();
  if (named.empty()) return std::nullopt;
  const std::optional<std::string> problem = platform::hostTableProblem(named);
  if (!problem) return std::nullopt;
  return fmt::format("the host table {} (TIDORA_HOSTS) cannot be used: {}", named.string(),
                     *problem);
}

std::optional<std::string> checkBundle(const fs::path& bundle) {
  std::error_code ec;
  if (!fs::is_directory(bundle, ec)) return fmt::format("{} is not a folder", bundle.string());
  const fs::path info = bundle / "Info.plist";
  if (!fs::is_regular_file(info, ec)) {
    return fmt::format("{} has no Info.plist", bundle.string());
  }
  // The bundle is opened after its Info.plist is known to be a regular file, so a missing list
  // gets its own message. A damaged list yields an empty identifier and is reported like one that
  // lacks the key.
  platform::Bundle candidate(bundle);
  if (candidate.bundleIdentifier().empty()) {
    return fmt::format("{} names no bundle", info.string());
  }
  return std::nullopt;
}

}  // namespace tidora::app
