/*
 * Carries out the merge rules that decide what becomes of a record joining its collection. The
 * append and keep-latest rules act on the collection directly. The folding rules share one
 * onAddRecord(), which derives a merge key, looks it up in an index kept in the collection's
 * params, and then either appends the record or merges chosen fields into the one already filed.
 * Subclasses change only how the key is built and how two field values combine. The index and the
 * collection share their records, so a fold alters the collection's record in place.
 */
#include "publish/QVStat/QVStatV5RecordAddActions.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSDate+QVStat.h"

namespace tidora {

namespace {

// The leading integer of a text, as a number's text reads: blanks, an optional sign, digits;
// anything after them is ignored and no digits read as 0. Saturates instead of overflowing.
int64_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // The limit is tested before multiplying, so the arithmetic itself cannot overflow. With value
    // 922337203685477580, a next digit of 7 gives the limit 922337203685477580 and is accepted,
    // while 8 lowers it to 922337203685477579 and saturates. For a negative text ending in that 8
    // the saturated result is also the exact one.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// Sums that would overflow stop at the limits rather than wrapping to the other sign.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    // Addition overflows only when both operands have the same sign, so the sign of `b` alone
    // tells which limit was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: for a text shorter than the suffix the unsigned subtraction
  // would wrap and substr() would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Append and keep-latest

std::shared_ptr<QVStatDefaultV5RecordAddAction> QVStatDefaultV5RecordAddAction::action() {
  return std::make_shared<QVStatDefaultV5RecordAddAction>();
}

bool QVStatDefaultV5RecordAddAction::onAddRecord(QVStatV5Recorder* recorder,
                                                 QVStatV5RecordAddActionContext& context,
                                                 const std::shared_ptr<QVStatV5Record>& record) {
  if (!recorder || !context.current() || !record) return false;
  context.current()->addRecord(record);
  return true;
}

std::shared_ptr<QVStatOnlyOneV5RecordAddAction> QVStatOnlyOneV5RecordAddAction::action() {
  return std::make_shared<QVStatOnlyOneV5RecordAddAction>();
}

bool QVStatOnlyOneV5RecordAddAction::onAddRecord(QVStatV5Recorder* recorder,
                                                 QVStatV5RecordAddActionContext& context,
                                                 const std::shared_ptr<QVStatV5Record>& record) {
  // These checks have to precede clear(), so that a refused call leaves the earlier records in
  // place.
  if (!recorder || !context.current() || !record) return false;
  context.current()->clear();
  context.current()->addRecord(record);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Accumulation

QVStatAccumulationV5RecordAddAction::QVStatAccumulationV5RecordAddAction(
    std::vector<std::string> accuNames, std::optional<std::string> suffix)
    : accuNames_(std::move(accuNames)), suffix_(std::move(suffix)) {}

std::shared_ptr<QVStatAccumulationV5RecordAddAction>
QVStatAccumulationV5RecordAddAction::actionWithAccumulationNames(
    std::vector<std::string> accuNames) {
  // The constructor is protected, which std::make_shared cannot reach, hence the explicit new.
  return std::shared_ptr<QVStatAccumulationV5RecordAddAction>(
      new QVStatAccumulationV5RecordAddAction(std::move(accuNames), std::nullopt));
}

std::shared_ptr<QVStatAccumulationV5RecordAddAction>
QVStatAccumulationV5RecordAddAction::actionWithAccumulationName(const std::string& accuName) {
  return actionWithAccumulationNames({accuName});
}

std::shared_ptr<QVStatAccumulationV5RecordAddAction>
QVStatAccumulationV5RecordAddAction::actionWithSuffix(std::string suffix) {
  return std::shared_ptr<QVStatAccumulationV5RecordAddAction>(
      new QVStatAccumulationV5RecordAddAction({}, std::move(suffix)));
}

QVStatV5RecordIndex& QVStatAccumulationV5RecordAddAction::indexFor(
    const QVStatAccumulationV5RecordAddAction& rule, QVStatV5RecordCollection& collection) {
  // A missing key gets an empty std::any here. The pointer form of any_cast gives null for an
  // empty value and for one of another type alike, so a single test covers both.
  std::any& entry = collection.params()[kQVStatV5IndexKey];
  if (auto* index = std::any_cast<QVStatV5RecordIndex>(&entry)) return *index;
  // Missing, or left by something else: file the records in order, the last of a key winning.
  QVStatV5RecordIndex index;
  for (const auto& record : collection.all()) {
    // Records without a key stay out of the index, just as onAddRecord() appends them unfiled.
    // Walking forward matters when a key has two records because the first was in flight: the
    // later one must be the target of further folds.
    if (auto key = rule.getKeyForRecord(*record)) index[*key] = record;
  }
  entry = std::move(index);
  // The local index has been moved from, so the reference handed back must be to the copy stored
  // in the params, which outlives this call.
  return *std::any_cast<QVStatV5RecordIndex>(&entry);
}

bool QVStatAccumulationV5RecordAddAction::onAddRecord(
    QVStatV5Recorder* recorder, QVStatV5RecordAddActionContext& context,
    const std::shared_ptr<QVStatV5Record>& record) {
  if (!recorder || !context.current() || !record) return false;
  QVStatV5RecordCollection& collection = *context.current();
  // Fetched before the new record is appended. A rebuild after the append would file the new
  // record under its own key, and it would then be folded into itself.
  QVStatV5RecordIndex& index = indexFor(*this, collection);
  const auto key = getKeyForRecord(*record);
  if (!key) {
    collection.addRecord(record);
    return true;
  }
  auto found = index.find(*key);
  // A record an upload is sending must reach the server as it was read; the new one starts
  // the key afresh and later records of the key fold into it.
  if (found == index.end() || !found->second || context.isInFlight(*found->second)) {
    collection.addRecord(record);
    // Filing the same pointer that was appended is what lets the next record of this key update
    // the collection's entry. When the earlier record is in flight, this also redirects the key
    // away from it.
    index[*key] = record;
    return true;
  }
  QVStatV5Record& old = *found->second;
  // Only the chosen fields carry over. The new record's other values are dropped, and the old
  // record keeps its own name, time and day.
  for (const std::string& name : accuNames_) accumulateWithOldRecord(old, *record, name);
  if (suffix_) {
    // The new record's keys drive the loop. With the suffix "_times", click_times 1 followed by 2
    // becomes 3, and open_times 4 that only the new record has starts from 0 and becomes 4. A
    // matching field that only the old record has is left as it is.
    for (const std::string& name : record->allKeys()) {
      if (endsWith(name, *suffix_)) accumulateWithOldRecord(old, *record, name);
    }
  }
  return true;
}

std::optional<std::string> QVStatAccumulationV5RecordAddAction::getKeyForRecord(
    const QVStatV5Record& record) const {
  const auto time = record.time();
  if (!time) return std::nullopt;
  // The cast drops the fraction so that equal days give equal text: 17:00 UTC on 14 November 2023
  // is filed under "1699920000", the midnight that began that day.
  return std::to_string(static_cast<int64_t>(qvStat_selectDate(*time).secondsSince1970));
}

void QVStatAccumulationV5RecordAddAction::accumulateWithOldRecord(QVStatV5Record& oldRecord,
                                                                  const QVStatV5Record& newRecord,
                                                                  const std::string& name) const {
  // A field missing on one side counts as 0, and the result is stored as an integer even where the
  // old value was text. A named field that both records lack is created with the value 0.
  oldRecord.addValue(
      name, platform::Value(saturatingAdd(getValue(oldRecord, name), getValue(newRecord, name))));
}

int64_t QVStatAccumulationV5RecordAddAction::getValue(const QVStatV5Record& record,
                                                      const std::string& name) {
  const auto value = record.valueForKey(name);
  if (!value) return 0;
  // Text is parsed here rather than by asInteger(), so " 3 apples" counts as 3 and "none" as 0.
  if (const std::string* text = value->stringPtr()) return leadingInteger(*text);
  return value->asInteger().value_or(0);
}

// ---------------------------------------------------------------------------------------------
// Keyed accumulation and maximum

QVStatAccumulationV5RecordAddActionEx::QVStatAccumulationV5RecordAddActionEx(
    std::vector<std::string> keyFields, const std::string& accuName)
    : QVStatAccumulationV5RecordAddAction({accuName}, std::nullopt),
      keyFields_(std::move(keyFields)) {}

std::shared_ptr<QVStatAccumulationV5RecordAddActionEx>
QVStatAccumulationV5RecordAddActionEx::actionWithKeyFields(std::vector<std::string> keyFields,
                                                           const std::string& accuName) {
  return std::shared_ptr<QVStatAccumulationV5RecordAddActionEx>(
      new QVStatAccumulationV5RecordAddActionEx(std::move(keyFields), accuName));
}

std::shared_ptr<QVStatAccumulationV5RecordAddActionEx>
QVStatAccumulationV5RecordAddActionEx::actionWithKeyField(const std::string& keyField,
                                                          const std::string& accuName) {
  return actionWithKeyFields({keyField}, accuName);
}

std::optional<std::string> QVStatAccumulationV5RecordAddActionEx::getKeyForRecord(
    const QVStatV5Record& record) const {
  const auto time = record.time();
  if (!time) return std::nullopt;
  // The day is worked out from the time entry, not read from "actiondate", so overwriting that
  // entry does not move the record to another key.
  std::string key = qvStatV5DayString(*time);
  for (const std::string& field : keyFields_) {
    const auto value = record.valueForKey(field);
    // Nothing marks the position of a missing field. With key fields a and b, a record holding
    // only a = "x" and one holding only b = "x" on the same day get the same key and fold
    // together.
    if (!value) continue;
    key += ',';
    key += platform::description(*value);
  }
  return key;
}

std::shared_ptr<QVStatMaxOneV5RecordAddAction> QVStatMaxOneV5RecordAddAction::actionWithKeyFields(
    std::vector<std::string> keyFields, const std::string& accuName) {
  return std::shared_ptr<QVStatMaxOneV5RecordAddAction>(
      new QVStatMaxOneV5RecordAddAction(std::move(keyFields), accuName));
}

std::shared_ptr<QVStatMaxOneV5RecordAddAction> QVStatMaxOneV5RecordAddAction::actionWithKeyField(
    const std::string& keyField, const std::string& accuName) {
  return actionWithKeyFields({keyField}, accuName);
}

void QVStatMaxOneV5RecordAddAction::accumulateWithOldRecord(QVStatV5Record& oldRecord,
                                                            const QVStatV5Record& newRecord,
                                                            const std::string& name) const {
  // A missing field takes part as 0, so when the old record lacks it and the new one holds -3, the
  // stored maximum is 0. The field is rewritten as an integer even when the old value wins.
  oldRecord.addValue(
      name, platform::Value(std::max(getValue(oldRecord, name), getValue(newRecord, name))));
}

}  // namespace tidora
