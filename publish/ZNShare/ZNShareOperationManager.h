// The share operations of one share object or one milestone card, by name. Each registry has its
// own operations, so their state (account sessions, an open compose page, a composer's pending
// callback) belongs to that registry.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class ZNShareOperationManager {
 public:
  ZNShareOperationManager() = default;
  ZNShareOperationManager(const ZNShareOperationManager&) = delete;
  ZNShareOperationManager& operator=(const ZNShareOperationManager&) = delete;

  // A registry with a new instance of each of the eight operations, added in this order:
  // "LirraMicroblog", "Natter", "TunoSpace", "PennonMicroblog", "ShortMessage", "NatterFriend",
  // "Facebook", "Twitter".
  static std::shared_ptr<ZNShareOperationManager> createDefault();

  // Registers `operation` under its name, replacing one of the same name. A null operation or
  // one without a name is ignored.
  void addOperation(std::shared_ptr<ZNShareOperation> operation);
  // Drops the operation of `name`; nothing for nullopt or an unknown name.
  void removeOperationByName(const std::optional<std::string>& name);
  // The operation of `name`, or null (also for nullopt).
  std::shared_ptr<ZNShareOperation> getOperationByName(
      const std::optional<std::string>& name) const;

 private:
  std::map<std::string, std::shared_ptr<ZNShareOperation>, std::less<>> operations_;
};

}  // namespace tidora
