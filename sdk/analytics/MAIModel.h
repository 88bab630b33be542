// The field values of one tracker: permanent values, sent with every hit until changed, and
// values for the next hit only. Writes go through the field table: read-only fields refuse them
// (the tracker fills those with rawSetValue when it is made), temporary fields always hold their
// value for one hit. A key "&" followed by a URL parameter names the field with that parameter,
// or a raw parameter of that name when no field has it (custom dimensions "&cd1", metrics "&cm1").
//
// No lock of its own: the owning tracker serialises every call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "sdk/analytics/MAIHitFormat.h"

namespace tidora {

// A hit's parameters: URL parameter name to text value.
using MAIParameters = std::map<std::string, std::string>;

class MAIModel {
 public:
  explicit MAIModel(const MAIMetaModel& metaModel);
  MAIModel(const MAIModel&) = delete;
  MAIModel& operator=(const MAIModel&) = delete;

  // Each write answers true when the value was stored (a null value removes it), false after
  // logging why when it was refused: a value that is neither null, text nor a number (numbers
  // are stored as their decimal text, booleans as "1" and "0"), or a field whose setter refuses
  // it (read-only fields).
  //
  // The basic write: temporary only when the field is.
  bool setValue(const std::string& key, const platform::Value& value);
  // Temporary when `isTemporary` is set or the field is temporary. A null temporary write to a
  // field with a permanent value hides that value for the next hit.
  bool setValue(const std::string& key, const platform::Value& value, bool isTemporary);
  // A write past the field's setter, so read-only fields can be filled. Temporary only when the
  // field is; `isTemporary` is not consulted.
  bool rawSetValue(const std::string& key, const platform::Value& value, bool isTemporary);
  // Writes every entry with setValue(key, value, isTemporary); true when all were stored (the
  // others are stored even when one is refused).
  bool setFromDictionary(const platform::Value::Dictionary& values, bool isTemporary);

  // The value the next hit would carry for `key`, or nullopt.
  std::optional<std::string> get(std::string_view key) const;
  void clearTemporaryValues() { temporaryValues_.clear(); }
  // The parameters of the next hit: every key with a value, under its field's URL parameter (or
  // the name after "&"), leaving out values equal to the field's assumed value and keys that
  // name no field. The model is not changed.
  MAIParameters paramsWithValues() const;

  const MAIMetaModel& metaModel() const { return metaModel_; }
  const std::map<std::string, std::string>& values() const { return values_; }
  // nullopt stands for the null marker: no value for the next hit although a permanent one
  // exists.
  const std::map<std::string, std::optional<std::string>>& temporaryValues() const {
    return temporaryValues_;
  }

 private:
  bool write(const std::string& key, const platform::Value& value, bool isTemporary, bool raw);
  // The field key `key` stands for and its description (null when it names no field).
  std::pair<std::string, MAIMetaInfoPtr> resolve(std::string_view key) const;

  const MAIMetaModel& metaModel_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::optional<std::string>> temporaryValues_;
};

}  // namespace tidora
