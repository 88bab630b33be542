/*
 * Turns a zip file into an installed folder by building the new folder beside the old one and
 * swapping them with renames. The zip is read and checked in memory, its entries are written to a
 * temporary sibling, and the caller's check sees that sibling before the target is touched. Up to
 * the swap, a failure only has to remove the sibling. During the swap the old folder waits under a
 * second temporary name, from which it is moved back if the new one cannot take its place.
 */
#include "src/common/PackageInstall.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UntrustedFiles.h"

namespace tidora {
namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Reads errno, so callers build this text right after the failed rename, before any cleanup can
// overwrite it.
std::string renameFailure(const fs::path& from, const fs::path& to) {
  return "cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(errno);
}

}  // namespace

bool unpackZipPackage(const std::vector<ZipPackageEntry>& entries, const fs::path& folder,
                      std::string* error) {
  for (const ZipPackageEntry& entry : entries) {
    // The name is joined as it stands; keeping it inside `folder` rests on the checks
    // readZipPackage has made.
    const fs::path target = folder / entry.name;
    std::error_code ec;
    // A package may list "a/b.plist" with no entry for "a/", so a file's parent is created as
    // well.
    fs::create_directories(entry.folder ? target : target.parent_path(), ec);
    if (ec) return fail(error, "cannot create a folder for " + entry.name + ": " + ec.message());
    if (entry.folder) continue;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(entry.contents.data()),
              static_cast<std::streamsize>(entry.contents.size()));
    // Stream errors stick, so testing after the flush covers a failed open, a failed write and
    // data still in the buffer.
    if (!out.flush()) return fail(error, "cannot write " + entry.name);
  }
  return true;
}

bool installZipPackage(const fs::path& zipPath, const fs::path& folder, const PackageCheck& check,
                       std::string* error) {
  const auto bytes = platform::readRegularFile(zipPath, kLargestZipPackage, error);
  if (!bytes) return false;
  std::string reason;
  const auto entries = readZipPackage(*bytes, &reason);
  if (!entries) return fail(error, zipPath.filename().string() + ": " + reason);

  const fs::path parent = folder.parent_path();
  const std::string name = folder.filename().string();
  if (!platform::createDirectories(parent, error)) return false;
  // A sibling, so the swap is two renames on one file system and never a copy.
  const auto fresh = platform::createTemporaryDirectory(parent, "." + name + ".new-", error);
  if (!fresh) return false;
  if (!unpackZipPackage(*entries, *fresh, error)) {
    platform::removeItem(*fresh);
    return false;
  }
  // An empty `check` tests false, and the package is then accepted as unpacked.
  if (check && !check(*fresh)) {
    platform::removeItem(*fresh);
    return fail(error, zipPath.filename().string() + ": not a usable package");
  }

  // A dangling link also counts as something in the way. A link or plain file takes the path
  // below, where rename refuses to put it over a directory and the install fails with it still in
  // place.
  if (!platform::fileExists(folder) && !fs::is_symlink(fs::symlink_status(folder))) {
    if (std::rename(fresh->c_str(), folder.c_str()) == 0) return true;
    const std::string failure = renameFailure(*fresh, folder);
    platform::removeItem(*fresh);
    return fail(error, failure);
  }
  // An empty folder of a unique name that the previous one replaces: no other install can
  // have picked the same place.
  const auto aside = platform::createTemporaryDirectory(parent, "." + name + ".old-", error);
  if (!aside) {
    platform::removeItem(*fresh);
    return false;
  }
  // rename may replace an empty directory, so the reserved name is taken over in one step.
  if (std::rename(folder.c_str(), aside->c_str()) != 0) {
    const std::string failure = renameFailure(folder, *aside);
    platform::removeItem(*fresh);
    platform::removeItem(*aside);
    return fail(error, failure);
  }
  if (std::rename(fresh->c_str(), folder.c_str()) != 0) {
    const std::string failure = renameFailure(*fresh, folder);
    // The previous folder goes back to its name. `aside` is not removed here, since it is what
    // holds that folder's files.
    std::rename(aside->c_str(), folder.c_str());
    platform::removeItem(*fresh);
    return fail(error, failure);
  }
  // The old files are deleted only after the new folder stands in their place.
  platform::removeItem(*aside);
  return true;
}

}  // namespace tidora
