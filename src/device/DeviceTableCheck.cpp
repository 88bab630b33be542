/*
 * Checks a parsed device-model table from the outside in: the table itself, each model's entry,
 * the facts of each language, then the rows. The first failed check ends the walk, and its reason
 * goes back through the optional text pointer. The byte reader decodes a property list and then
 * runs the same walk, so a caller gets a checked table or nothing. The version reply reader stands
 * apart and shares only the value type.
 */
#include "src/device/DeviceTableCheck.h"

#include <limits>

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace tidora {
namespace {

using platform::Value;

// Always returns false, so a check can record its reason and leave in one statement; a null why
// drops the text.
bool fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

bool isFactsRows(const Value& rows) {
  const Value::Array* array = rows.arrayPtr();
  if (!array) return false;
  for (const Value& row : *array) {
    // The size and array tests come first, so the two elements are read only from an array that
    // has both.
    if (row.size() != 2 || !row.isArray() || !row[0].isString() || !row[1].isString()) {
      return false;
    }
  }
  return true;
}

bool isFacts(const Value& facts) {
  if (!facts.isDictionary()) return false;
  for (const char* key : {"CPU", "Hardware"}) {
    // An absent key passes, so an empty facts dictionary is accepted.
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

std::optional<Value> parseDeviceTable(std::span<const uint8_t> bytes, std::string* why) {
  std::optional<Value> table = platform::parsePropertyList(bytes, why);
  if (!table || !isUsableDeviceTable(*table, why)) return std::nullopt;
  return table;
}

std::optional<int32_t> parseDeviceTableVersionReply(std::string_view text) {
  const std::optional<Value> answer = platform::parseJson(text);
  if (!answer || !answer->isDictionary()) return std::nullopt;
  const Value& field = (*answer)["d.v"];
  if (!field.isInteger() && !field.isReal()) return std::nullopt;
  const int64_t version = *field.asInteger();
  // The range is tested in 64 bits before the cast: 2147483648 gives nullopt and does not wrap to
  // a negative version.
  if (version < std::numeric_limits<int32_t>::min() ||
      version > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(version);
}

}  // namespace tidora
