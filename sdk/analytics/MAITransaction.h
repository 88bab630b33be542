// The value types of e-commerce tracking: a purchase with its amounts and its product lines.
// Amounts are millionths of the currency unit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidora {

class MAITransactionItem {
 public:
  // A new item, or null after logging when the code or the name is empty (the code is checked
  // first). The category may be absent.
  static std::shared_ptr<MAITransactionItem> itemWithCode(const std::string& productCode,
                                                          const std::string& productName,
                                                          std::optional<std::string> category,
                                                          int64_t priceMicros, int32_t quantity);

  const std::string& productCode() const { return productCode_; }
  const std::string& productName() const { return productName_; }
  const std::optional<std::string>& productCategory() const { return productCategory_; }
  int64_t priceMicros() const { return priceMicros_; }
  int32_t quantity() const { return quantity_; }
  void setProductName(std::string name) { productName_ = std::move(name); }
  void setProductCategory(std::optional<std::string> c) { productCategory_ = std::move(c); }
  void setPriceMicros(int64_t micros) { priceMicros_ = micros; }
  void setQuantity(int32_t quantity) { quantity_ = quantity; }

 private:
  MAITransactionItem(std::string code, std::string name, std::optional<std::string> category,
                     int64_t priceMicros, int32_t quantity);

  const std::string productCode_;
  std::string productName_;
  std::optional<std::string> productCategory_;
  int64_t priceMicros_;
  int32_t quantity_;
};

class MAITransaction {
 public:
  static std::shared_ptr<MAITransaction> transactionWithId(std::string transactionId,
                                                           std::string affiliation);

  // Stores `item` under its product code, replacing one with the same code; an item without a
  // code is refused after logging.
  void addItem(std::shared_ptr<MAITransactionItem> item);
  void addItemWithCode(const std::string& code, const std::string& name,
                       std::optional<std::string> category, int64_t priceMicros, int32_t quantity);
  // The items, in no particular order.
  std::vector<std::shared_ptr<MAITransactionItem>> items() const;

  const std::string& transactionId() const { return transactionId_; }
  const std::string& affiliation() const { return affiliation_; }
  int64_t revenueMicros() const { return revenueMicros_; }
  int64_t taxMicros() const { return taxMicros_; }
  int64_t shippingMicros() const { return shippingMicros_; }
  // Held for the caller; no hit carries it.
  const std::optional<std::string>& currencyCode() const { return currencyCode_; }
  void setRevenueMicros(int64_t micros) { revenueMicros_ = micros; }
  void setTaxMicros(int64_t micros) { taxMicros_ = micros; }
  void setShippingMicros(int64_t micros) { shippingMicros_ = micros; }
  void setCurrencyCode(std::optional<std::string> code) { currencyCode_ = std::move(code); }

 private:
  MAITransaction(std::string transactionId, std::string affiliation);

  const std::string transactionId_;
  const std::string affiliation_;
  int64_t revenueMicros_ = 0;
  int64_t taxMicros_ = 0;
  int64_t shippingMicros_ = 0;
  std::optional<std::string> currencyCode_;
  std::map<std::string, std::shared_ptr<MAITransactionItem>> items_;
};

}  // namespace tidora
