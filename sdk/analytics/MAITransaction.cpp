/*
 * Builds purchases and their product lines through factories that validate before anything is
 * constructed. addItemWithCode() makes an item with itemWithCode() and passes it to addItem(),
 * which files it in a map keyed by product code. Transaction and callers share the items by
 * pointer, so a setter called on an item later shows in the transaction too. The amounts of a
 * transaction are set separately and are not derived from its items.
 */
#include "sdk/analytics/MAITransaction.h"

#include "sdk/analytics/MAILog.h"

namespace tidora {

MAITransactionItem::MAITransactionItem(std::string code, std::string name,
                                       std::optional<std::string> category, int64_t priceMicros,
                                       int32_t quantity)
    : productCode_(std::move(code)),
      productName_(std::move(name)),
      productCategory_(std::move(category)),
      priceMicros_(priceMicros),
      quantity_(quantity) {}

std::shared_ptr<MAITransactionItem> MAITransactionItem::itemWithCode(
    const std::string& productCode, const std::string& productName,
    std::optional<std::string> category, int64_t priceMicros, int32_t quantity) {
  if (productCode.empty()) {
    MAILog::error("Cannot create a transaction item with nil or empty productCode.");
    return nullptr;
  }
  if (productName.empty()) {
    MAILog::error("Cannot create a transaction item with nil or empty productName.");
    return nullptr;
  }
  // The constructor is private, which std::make_shared cannot reach, so the object is made with
  // new and owned by the pointer from the start.
  return std::shared_ptr<MAITransactionItem>(
      new MAITransactionItem(productCode, productName, std::move(category), priceMicros, quantity));
}

MAITransaction::MAITransaction(std::string transactionId, std::string affiliation)
    : transactionId_(std::move(transactionId)), affiliation_(std::move(affiliation)) {}

std::shared_ptr<MAITransaction> MAITransaction::transactionWithId(std::string transactionId,
                                                                  std::string affiliation) {
  return std::shared_ptr<MAITransaction>(
      new MAITransaction(std::move(transactionId), std::move(affiliation)));
}

void MAITransaction::addItem(std::shared_ptr<MAITransactionItem> item) {
  if (!item || item->productCode().empty()) {
    MAILog::error("Item productCode must not be nil.");
    return;
  }
  // std::move() here is just a cast: the pointer is emptied inside the assignment, after its code
  // has been read for the key. The key cannot go stale, because productCode_ is const.
  items_[item->productCode()] = std::move(item);
}

void MAITransaction::addItemWithCode(const std::string& code, const std::string& name,
                                     std::optional<std::string> category, int64_t priceMicros,
                                     int32_t quantity) {
  // A refused item has already been logged by itemWithCode(), so the null is dropped here and the
  // transaction stays as it was.
  if (auto item = MAITransactionItem::itemWithCode(code, name, std::move(category), priceMicros,
                                                   quantity)) {
    addItem(std::move(item));
  }
}

// Returns a new vector over the same item objects. Walking the map yields them sorted by code,
// \"A1\" before \"B2\" whatever the order of adding, though the header promises no order.
std::vector<std::shared_ptr<MAITransactionItem>> MAITransaction::items() const {
  std::vector<std::shared_ptr<MAITransactionItem>> items;
  for (const auto& [code, item] : items_) items.push_back(item);
  return items;
}

}  // namespace tidora
