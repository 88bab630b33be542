/*
 * Saves, loads and deletes archived objects through one process-wide instance, which has to be
 * created before instance() returns anything but null. Saving, loading and deleting all derive the
 * path from createFilePath, so an object is found again just with the prefix and version flag it
 * was saved under. The mutex guards the instance pointer, not the file operations.
 */
#include "sdk/wendle/WendleFileCache.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

std::mutex gMutex;
WendleFileCache* gInstance = nullptr;

}  // namespace

WendleFileCache& WendleFileCache::createInstanceWithApiKey(std::string apiKey,
                                                           std::string agentVersion) {
  std::lock_guard lock(gMutex);
  // Lives for the process.
  if (gInstance == nullptr)
    gInstance = new WendleFileCache(std::move(apiKey), std::move(agentVersion));
  // The reference stays valid after the lock is released, since the instance is not deleted here.
  return *gInstance;
}

WendleFileCache* WendleFileCache::instance() {
  std::lock_guard lock(gMutex);
  return gInstance;
}

// With key K1 and version 2.0, prefix "a" gives wendleCache_a_K1_2.0.archive, or
// wendleCache_a_K1_.archive without the version. A versioned object is therefore no longer found
// once the agent version changes, while an unversioned one is.
std::filesystem::path WendleFileCache::createFilePath(std::string_view prefix,
                                                      bool forCurentAgentVersion) const {
  return WendleUtil::filePathDirectory() /
         fmt::format("wendleCache_{}_{}_{}.archive", prefix, apiKey_,
                     forCurentAgentVersion ? agentVersion_ : std::string());
}

std::optional<std::filesystem::path> WendleFileCache::save(const platform::ArchiveObject& object,
                                                           std::string_view prefix,
                                                           bool forCurentAgentVersion) const {
  const std::filesystem::path path = createFilePath(prefix, forCurentAgentVersion);
  if (!platform::KeyedArchiver::archiveRootObject(object, path)) {
    WendleUtil::log(WendleUtil::kLevel2,
                    fmt::format("WendleFileCache: object[{}] cannot be saved to disk", prefix));
    return std::nullopt;
  }
  WendleUtil::log(
      WendleUtil::kLevel3,
      fmt::format("WendleFileCache: object[{}] saved to disk at path[{}]", prefix, path.string()));
  return path;
}

platform::ArchiveObject WendleFileCache::get(std::string_view prefix,
                                             bool forCurentAgentVersion) const {
  const std::filesystem::path path = createFilePath(prefix, forCurentAgentVersion);
  std::error_code ec;
  // With the error_code overload a failed check does not throw and counts as no file. Returning
  // before the log means a "(null)" entry below stands for a file that existed but gave no object.
  if (!std::filesystem::exists(path, ec)) return nullptr;
  platform::ArchiveObject object = WendleUtil::safeUnarchiveObjectWithFile(path);
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleFileCache: object[{}] retrieved from disk at path[{}]",
                              object.isNil() ? "(null)" : std::string(prefix), path.string()));
  return object;
}

bool WendleFileCache::remove(std::string_view prefix, bool forCurentAgentVersion) const {
  const std::filesystem::path path = createFilePath(prefix, forCurentAgentVersion);
  std::error_code ec;
  // False covers both a file that was not there and a deletion that failed, so it does not prove
  // the file is gone.
  const bool removed = std::filesystem::remove(path, ec);
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleFileCache: object at path[{}] removed from disk "
                              "successful[{}]",
                              path.string(), removed ? 1 : 0));
  return removed;
}

}  // namespace tidora
