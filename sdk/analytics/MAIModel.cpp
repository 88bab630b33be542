/*
 * Stores field values as text in two maps, one permanent and one for the next hit, and turns them
 * into hit parameters. The public writes all end in write, which converts the value, resolves the
 * key and then either hands over to the field's setter or changes the maps itself. Reads look at
 * the temporary map first. paramsWithValues reads through get, so getters and hidden values count
 * there as well.
 */
#include "sdk/analytics/MAIModel.h"

#include <fmt/format.h>

#include <set>

#include "platform/foundation/ValueDescription.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

// The text a value is stored as: nullopt for null; false in `ok` for a kind no field holds.
std::optional<std::string> storedText(const platform::Value& value, bool& ok) {
  ok = true;
  if (value.isNull()) return std::nullopt;
  if (auto text = value.stringPtr()) return *text;
  if (value.isBool()) return std::string(*value.asBool() ? "1" : "0");
  if (value.isInteger()) return std::to_string(*value.asInteger());
  if (value.isReal()) return fmt::format("{}", *value.asReal());
  ok = false;
  return std::nullopt;
}

}  // namespace

// The field set is held by reference, so it must outlive the model.
MAIModel::MAIModel(const MAIMetaModel& metaModel) : metaModel_(metaModel) {}

std::pair<std::string, MAIMetaInfoPtr> MAIModel::resolve(std::string_view key) const {
  if (key.starts_with("&")) {
    // With the hit field table "&cd" becomes "description", so both spellings share one entry.
    // "&cd1" matches no field and keeps its ampersand, by which paramsWithValues later knows it as
    // a raw parameter.
    if (auto field = metaModel_.keyForUrlParameter(key.substr(1))) {
      return {*field, metaModel_.metaInfoForKey(*field)};
    }
    return {std::string(key), nullptr};
  }
  return {std::string(key), metaModel_.metaInfoForKey(key)};
}

bool MAIModel::setValue(const std::string& key, const platform::Value& value) {
  return write(key, value, false, false);
}

bool MAIModel::setValue(const std::string& key, const platform::Value& value, bool isTemporary) {
  return write(key, value, isTemporary, false);
}

bool MAIModel::rawSetValue(const std::string& key, const platform::Value& value, bool) {
  return write(key, value, false, true);
}

bool MAIModel::setFromDictionary(const platform::Value::Dictionary& values, bool isTemporary) {
  bool all = true;
  // setValue stands left of && so that it still runs after an earlier entry was refused.
  for (const auto& [key, value] : values) all = setValue(key, value, isTemporary) && all;
  return all;
}

bool MAIModel::write(const std::string& givenKey, const platform::Value& value, bool isTemporary,
                     bool raw) {
  bool ok = false;
  std::optional<std::string> text = storedText(value, ok);
  if (!ok) {
    MAILog::error("Cannot set non-string value " + platform::description(value));
    return false;
  }
  auto [key, info] = resolve(givenKey);
  const bool temporary = isTemporary || (info && info->isTemporary());
  // A setter takes over the whole write: it gets the resolved key and the effective flag, and its
  // answer is returned without the maps being touched here.
  if (!raw && info && info->setter()) {
    return info->setter()->setValue(text, key, *this, temporary);
  }
  if (temporary) {
    // A null is kept as a marker only where there is a permanent value to hide; otherwise dropping
    // the pending value is enough.
    if (!text && !values_.count(key)) {
      temporaryValues_.erase(key);
    } else {
      temporaryValues_[key] = text;
    }
    return true;
  }
  // A pending value or null marker would hide the new permanent value in get, so it goes first.
  temporaryValues_.erase(key);
  if (text) {
    values_[key] = *text;
  } else {
    values_.erase(key);
  }
  return true;
}

std::optional<std::string> MAIModel::get(std::string_view givenKey) const {
  auto [key, info] = resolve(givenKey);
  std::optional<std::string> value;
  // An entry holding nullopt counts as found, so the permanent value is not consulted and stays
  // hidden.
  if (auto temporary = temporaryValues_.find(key); temporary != temporaryValues_.end()) {
    value = temporary->second;
  } else if (auto permanent = values_.find(key); permanent != values_.end()) {
    value = permanent->second;
  }
  if (info && info->getter()) return info->getter()->getForKey(key, *this, value);
  return value;
}

MAIParameters MAIModel::paramsWithValues() const {
  std::set<std::string> keys;
  for (const auto& [key, value] : values_) keys.insert(key);
  for (const auto& [key, value] : temporaryValues_) keys.insert(key);
  MAIParameters params;
  for (const std::string& key : keys) {
    std::optional<std::string> value = get(key);
    if (!value) continue;
    std::string name;
    if (key.starts_with("&")) {
      name = key.substr(1);
    } else if (MAIMetaInfoPtr info = metaModel_.metaInfoForKey(key)) {
      // The comparison is by text: a transactionRevenue of 0 is stored as "0" and left out, while
      // "0.0" would be sent.
      if (info->assumedValue() == value) continue;
      name = info->urlParameter();
    }
    // The name is still empty for a key that is neither a field nor starts with "&", and for a
    // bare "&"; both are left out.
    if (!name.empty()) params[name] = *value;
  }
  return params;
}

}  // namespace tidora
