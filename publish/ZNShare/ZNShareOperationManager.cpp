/*
 * Keeps share operations in a map under the name each one reports, so that callers can pick a
 * channel by string. createDefault() builds new instances on each call and registers them through
 * addOperation, which reads the name once; a later change of name would not move the entry.
 */
#include "publish/ZNShare/ZNShareOperationManager.h"

#include <utility>

#include "publish/ZNShare/ZNShareFacebookOperation.h"
#include "publish/ZNShare/ZNShareLirraMicroblogOperation.h"
#include "publish/ZNShare/ZNShareNatterFriendOperation.h"
#include "publish/ZNShare/ZNShareNatterOperation.h"
#include "publish/ZNShare/ZNSharePennonMicroblogOperation.h"
#include "publish/ZNShare/ZNShareShortMessageOperation.h"
#include "publish/ZNShare/ZNShareTunoSpaceOperation.h"
#include "publish/ZNShare/ZNShareTwitterOperation.h"

namespace tidora {

std::shared_ptr<ZNShareOperationManager> ZNShareOperationManager::createDefault() {
  auto manager = std::make_shared<ZNShareOperationManager>();
  manager->addOperation(ZNShareLirraMicroblogOperation::create());
  manager->addOperation(ZNShareNatterOperation::create());
  manager->addOperation(ZNShareTunoSpaceOperation::create());
  manager->addOperation(ZNSharePennonMicroblogOperation::create());
  manager->addOperation(ZNShareShortMessageOperation::create());
  manager->addOperation(ZNShareNatterFriendOperation::create());
  manager->addOperation(ZNShareFacebookOperation::create());
  manager->addOperation(ZNShareTwitterOperation::create());
  return manager;
}

void ZNShareOperationManager::addOperation(std::shared_ptr<ZNShareOperation> operation) {
  if (!operation) return;
  std::optional<std::string> name = operation->getOperationName();
  if (!name) return;
  // Assigning matters here: emplace would keep the older operation of the same name. An empty
  // string is a valid key, since only nullopt was turned away above.
  operations_.insert_or_assign(std::move(*name), std::move(operation));
}

void ZNShareOperationManager::removeOperationByName(const std::optional<std::string>& name) {
  if (!name) return;
  operations_.erase(*name);
}

std::shared_ptr<ZNShareOperation> ZNShareOperationManager::getOperationByName(
    const std::optional<std::string>& name) const {
  if (!name) return nullptr;
  const auto found = operations_.find(*name);
  // The caller shares ownership, so an operation it holds stays alive after being replaced or
  // removed.
  return found == operations_.end() ? nullptr : found->second;
}

}  // namespace tidora
