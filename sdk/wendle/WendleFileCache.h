// Objects kept as keyed archives in the SDK's files folder, one file per prefix, named after the
// API key and, for objects tied to it, the agent version:
// "<files folder>/wendleCache_<prefix>_<API key>_<agent version or empty>.archive".
//
// Any thread: each call reads or writes one whole file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/KeyedArchive.h"

namespace tidora {

class WendleFileCache {
 public:
  // The cache, made with the two strings by the first call; later calls answer it unchanged.
  static WendleFileCache& createInstanceWithApiKey(std::string apiKey, std::string agentVersion);
  // The cache once made; null before.
  static WendleFileCache* instance();

  WendleFileCache(const WendleFileCache&) = delete;
  WendleFileCache& operator=(const WendleFileCache&) = delete;

  const std::string& apiKey() const { return apiKey_; }
  const std::string& agentVersion() const { return agentVersion_; }

  // The file of `prefix`, with the agent version or without one.
  std::filesystem::path createFilePath(std::string_view prefix,
                                       bool forCurentAgentVersion = true) const;
  // Archives `object` to its file, replacing it: the path, or nullopt when it cannot be written.
  std::optional<std::filesystem::path> save(const platform::ArchiveObject& object,
                                            std::string_view prefix,
                                            bool forCurentAgentVersion = true) const;
  // The object saved for `prefix`; nil when none is, or its file does not decode (then the file
  // is deleted).
  platform::ArchiveObject get(std::string_view prefix, bool forCurentAgentVersion = true) const;
  // Deletes the file; true when one was removed.
  bool remove(std::string_view prefix, bool forCurentAgentVersion = true) const;

 private:
  WendleFileCache(std::string apiKey, std::string agentVersion)
      : apiKey_(std::move(apiKey)), agentVersion_(std::move(agentVersion)) {}

  const std::string apiKey_;
  const std::string agentVersion_;
};

}  // namespace tidora
