// The merge rules of the statistics records: append, keep only the latest, and fold a record
// into an earlier one of the same day (and of the same key values) by summing or by keeping the
// larger of named fields. Rules are shared objects filed in the registry under "ADD"; they hold
// no per-collection state (the folding rules keep their index in the collection's params under
// "index_dict") and run under the recorder's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/QVStat/QVStatV5Record.h"
#include "publish/QVStat/QVStatV5RecordStore.h"

namespace tidora {

// The params key of the folding rules' index.
inline constexpr char kQVStatV5IndexKey[] = "index_dict";
// The folding rules' index: merge key to the record later records of that key fold into.
using QVStatV5RecordIndex = std::map<std::string, std::shared_ptr<QVStatV5Record>>;

// Appends every record.
class QVStatDefaultV5RecordAddAction : public QVStatV5RecordAddAction {
 public:
  static std::shared_ptr<QVStatDefaultV5RecordAddAction> action();
  bool onAddRecord(QVStatV5Recorder* recorder, QVStatV5RecordAddActionContext& context,
                   const std::shared_ptr<QVStatV5Record>& record) override;
};

// Keeps only the latest record: clears the collection (deleting its file until the next save)
// and appends.
class QVStatOnlyOneV5RecordAddAction : public QVStatV5RecordAddAction {
 public:
  static std::shared_ptr<QVStatOnlyOneV5RecordAddAction> action();
  bool onAddRecord(QVStatV5Recorder* recorder, QVStatV5RecordAddActionContext& context,
                   const std::shared_ptr<QVStatV5Record>& record) override;
};

// Folds a record into the collection's earlier record of the same UTC day by summing the named
// fields (or every field ending in a suffix); the first record of a day is appended. A record
// that an upload has in flight is never folded into: the new record is appended instead and
// takes its place in the index.
class QVStatAccumulationV5RecordAddAction : public QVStatV5RecordAddAction {
 public:
  // Sums each of `accuNames` / the one field `accuName` / every field of the new record whose
  // key ends with `suffix`.
  static std::shared_ptr<QVStatAccumulationV5RecordAddAction> actionWithAccumulationNames(
      std::vector<std::string> accuNames);
  static std::shared_ptr<QVStatAccumulationV5RecordAddAction> actionWithAccumulationName(
      const std::string& accuName);
  static std::shared_ptr<QVStatAccumulationV5RecordAddAction> actionWithSuffix(std::string suffix);

  bool onAddRecord(QVStatV5Recorder* recorder, QVStatV5RecordAddActionContext& context,
                   const std::shared_ptr<QVStatV5Record>& record) override;

  // The merge key of `record`: here the start of the UTC day of its time, written as whole
  // seconds since 1970; empty for a record without a time (appended, never folded).
  virtual std::optional<std::string> getKeyForRecord(const QVStatV5Record& record) const;
  // Folds field `name` of `newRecord` into `oldRecord`: here their sum, as an integer.
  virtual void accumulateWithOldRecord(QVStatV5Record& oldRecord, const QVStatV5Record& newRecord,
                                       const std::string& name) const;

  // A field as a whole number: numbers truncated, a string by its leading integer, anything
  // else or a missing field 0.
  static int64_t getValue(const QVStatV5Record& record, const std::string& name);

 protected:
  QVStatAccumulationV5RecordAddAction(std::vector<std::string> accuNames,
                                      std::optional<std::string> suffix);

 private:
  // The collection's index, rebuilt from its records when missing or of another kind.
  static QVStatV5RecordIndex& indexFor(const QVStatAccumulationV5RecordAddAction& rule,
                                       QVStatV5RecordCollection& collection);

  const std::vector<std::string> accuNames_;
  const std::optional<std::string> suffix_;
};

// Sums one field per local day and per values of the key fields: the merge key is the record's
// local "yyyyMMdd" day followed by "," and the description of each key field the record has (a
// field it lacks adds nothing, not even its comma).
class QVStatAccumulationV5RecordAddActionEx : public QVStatAccumulationV5RecordAddAction {
 public:
  static std::shared_ptr<QVStatAccumulationV5RecordAddActionEx> actionWithKeyFields(
      std::vector<std::string> keyFields, const std::string& accuName);
  static std::shared_ptr<QVStatAccumulationV5RecordAddActionEx> actionWithKeyField(
      const std::string& keyField, const std::string& accuName);

  std::optional<std::string> getKeyForRecord(const QVStatV5Record& record) const override;

 protected:
  QVStatAccumulationV5RecordAddActionEx(std::vector<std::string> keyFields,
                                        const std::string& accuName);

 private:
  const std::vector<std::string> keyFields_;
};

// The keyed rule keeping the larger value of its field instead of the sum. With no key fields
// it keeps one record per local day.
class QVStatMaxOneV5RecordAddAction : public QVStatAccumulationV5RecordAddActionEx {
 public:
  static std::shared_ptr<QVStatMaxOneV5RecordAddAction> actionWithKeyFields(
      std::vector<std::string> keyFields, const std::string& accuName);
  static std::shared_ptr<QVStatMaxOneV5RecordAddAction> actionWithKeyField(
      const std::string& keyField, const std::string& accuName);
  void accumulateWithOldRecord(QVStatV5Record& oldRecord, const QVStatV5Record& newRecord,
                               const std::string& name) const override;

 private:
  using QVStatAccumulationV5RecordAddActionEx::QVStatAccumulationV5RecordAddActionEx;
};

}  // namespace tidora
