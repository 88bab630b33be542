/*
 * Keeps one process-wide map from an object's address to a shared pointer, which setting, lookup
 * and removal all go through without a lock.
 */
#include "sdk/ads/VZAPrivateUtilities.h"

#include <map>
#include <utility>

#include "platform/foundation/RunLoop.h"

namespace tidora {
namespace {

std::map<const void*, std::shared_ptr<void>>& sideTable() {
  // Allocated once and never deleted, so the table still works while other statics are being
  // destroyed.
  static auto* table = new std::map<const void*, std::shared_ptr<void>>();
  return *table;
}

}  // namespace

void VZAPrivateUtilities::setPrivateObject(std::shared_ptr<void> privateObject, const void* key) {
  sideTable()[key] = std::move(privateObject);
}

std::shared_ptr<void> VZAPrivateUtilities::privateObjectForKey(const void* key) {
  const auto found = sideTable().find(key);
  return found == sideTable().end() ? nullptr : found->second;
}

void VZAPrivateUtilities::removePrivateObjectForKey(const void* key) {
  const auto found = sideTable().find(key);
  if (found == sideTable().end()) return;
  // Taken out before the erase, so that erasing destroys only an empty pointer.
  std::shared_ptr<void> leaving = std::move(found->second);
  sideTable().erase(found);
  platform::runOnMain([leaving = std::move(leaving)]() mutable { leaving.reset(); });
}

}  // namespace tidora
