#include "src/device/DeviceTableCheck.h"

namespace tidora {
namespace {

using platform::Value;

bool fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

bool isFactsRows(const Value& rows) {
  const Value::Array* array = rows.arrayPtr();
  if (!array) return false;
  for (const Value& row : *array) {
    if (row.size() != 2 || !row.isArray() || !row[0].isString() || !row[1].isString()) {
      return false;
    }
  }
  return true;
}

bool isFacts(const Value& facts) {
  if (!facts.isDictionary()) return false;
  for (const char* key : {"CPU", "Hardware"}) {
    if (facts.contains(key) && !isFactsRows(facts[key])) return false;
  }
  return true;
}

bool checkEntry(const std::string& model, const Value& entry, std::string* why) {
  if (!entry.isDictionary()) return fail(why, model + ": the entry is not a dictionary");
  if (!entry["Name"].isString()) return fail(why, model + ": no \"Name\" text");
  const Value::Dictionary* information = entry["DeviceInformation"].dictionaryPtr();
  if (!information) return fail(why, model + ": no \"DeviceInformation\" dictionary");
  for (const auto& [language, facts] : *information) {
    if (!isFacts(facts)) return fail(why, model + ": the facts for \"" + language + "\" are bad");
  }
  return true;
}

}  // namespace

bool isUsableDeviceTable(const Value& table, std::string* why) {
  const Value::Dictionary* models = table.dictionaryPtr();
  if (!models) return fail(why, "the table is not a dictionary");
  if (models->empty()) return fail(why, "the table holds no model");
  for (const auto& [model, entry] : *models) {
    if (!checkEntry(model, entry, why)) return false;
  }
  if (!table[kReferenceDeviceModel]["DeviceInformation"]["default"].isDictionary()) {
    return fail(why, std::string(kReferenceDeviceModel) + " has no \"default\" facts");
  }
  return true;
}

}  // namespace tidora
