/*
 * Checks the merge rules by running records through a real recorder and comparing the collection
 * that results. A table supplies the rule, the time zone, the timed inputs and the expected
 * fields, and one test body plays each case in a fresh sandbox with its own registry and recorder.
 * Two further tests call a rule directly: one shows that a call without a recorder is refused and
 * changes nothing, the other pins the exact text of the keyed rules' merge key.
 */
#include "publish/QVStat/QVStatV5RecordAddActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using RuleFactory = std::function<std::shared_ptr<QVStatV5RecordAction>()>;

// 2023-11-14 00:00:00 UTC.
constexpr double kDay0 = 1699920000.0;
// Holds no '#', so the name stored in the records equals the name the rule is registered and the
// collection looked up under.
constexpr char kName[] = "iphone_tidora_page_enter";

// Gives seconds since 1970 for an hour of a day counted from kDay0: utc(1, 1) is 1699920000 +
// 86400 + 3600 = 1700010000, which is 01:00 UTC on 15 November 2023.
double utc(int day, int hour) {
  return kDay0 + day * 86400.0 + hour * 3600.0;
}

// The time goes to the record's constructor and the values are added afterwards, so a value under
// a reserved key would replace the constructor's entry.
struct Input {
  double time;
  Value::Dictionary values;
};

// `zone` is in POSIX TZ form, where the sign is the reverse of the usual one: "CST-8" is eight
// hours ahead of UTC and "EST5" five hours behind. `rule` is a factory, so each run of a case gets
// a new rule object.
struct MergeCase {
  const char* title;
  const char* zone;
  RuleFactory rule;
  std::vector<Input> inputs;
  // Per record of the collection, in order: the fields it must hold with these values.
  std::vector<Value::Dictionary> expected;
  // Put something that is not an index under "index_dict" before the last input.
  bool foreignIndexBeforeLast = false;
};

// The closure keeps only the pointer, so `field` must outlive it; the table passes string
// literals.
RuleFactory sum(const char* field) {
  return [=] { return QVStatAccumulationV5RecordAddAction::actionWithAccumulationName(field); };
}
// The vector is captured by value and copied again on each call, so the factory can be called more
// than once and owes nothing to the caller's vector.
RuleFactory sumKeyed(std::vector<std::string> keys, const char* field) {
  return [=] { return QVStatAccumulationV5RecordAddActionEx::actionWithKeyFields(keys, field); };
}
RuleFactory maxKeyed(std::vector<std::string> keys, const char* field) {
  return [=] { return QVStatMaxOneV5RecordAddAction::actionWithKeyFields(keys, field); };
}

// The zone cases run the same two moments under both kinds of key. In "CST-8", 14:00 and 17:00 UTC
// are 22:00 on the 14th and 01:00 on the 15th, so the UTC rule merges them and the local rule does
// not. In "EST5", 23:00 UTC and 01:00 UTC the next day are 18:00 and 20:00 of one evening, so the
// outcome is the opposite. In the text case the inputs count as 12 + 3 + 0 + 2 = 17.
const std::vector<MergeCase>& mergeCases() {
  static const std::vector<MergeCase> cases = {
      {"append keeps every record",
       "UTC0",
       [] { return QVStatDefaultV5RecordAddAction::action(); },
       {{utc(0, 1), {{"times", 1}}}, {utc(0, 2), {{"times", 1}}}},
       {{{"times", 1}}, {{"times", 1}}}},
      {"only one keeps the latest",
       "UTC0",
       [] { return QVStatOnlyOneV5RecordAddAction::action(); },
       {{utc(0, 1), {{"v", "first"}}}, {utc(0, 2), {{"v", "second"}}}},
       {{{"v", "second"}}}},
      {"summed per UTC day, the next day starts anew",
       "UTC0",
       sum("times"),
       {{utc(0, 1), {{"times", 1}}}, {utc(0, 23), {{"times", 2}}}, {utc(1, 0), {{"times", 4}}}},
       {{{"times", 3}, {"actiontime", Date{utc(0, 1)}}}, {{"times", 4}}}},
      {"maximum keeps the larger, either way round",
       "UTC0",
       maxKeyed({"page"}, "score"),
       {{utc(0, 1), {{"page", "a"}, {"score", 5}}},
        {utc(0, 2), {{"page", "a"}, {"score", 3}}},
        {utc(0, 3), {{"page", "b"}, {"score", 3}}},
        {utc(0, 4), {{"page", "b"}, {"score", 5}}}},
       {{{"page", "a"}, {"score", 5}}, {{"page", "b"}, {"score", 5}}}},
      {"maximum without key fields: one record per day",
       "UTC0",
       maxKeyed({}, "score"),
       {{utc(0, 1), {{"page", "a"}, {"score", 2}}}, {utc(0, 2), {{"page", "b"}, {"score", 7}}}},
       {{{"page", "a"}, {"score", 7}}}},
      {"keyed by field: same page merges, another page and the next day do not",
       "UTC0",
       sumKeyed({"page"}, "times"),
       {{utc(0, 1), {{"page", "home"}, {"times", 1}}},
        {utc(0, 2), {{"page", "set"}, {"times", 1}}},
        {utc(0, 3), {{"page", "home"}, {"times", 1}}},
        {utc(1, 1), {{"page", "home"}, {"times", 1}}}},
       {{{"page", "home"}, {"times", 2}},
        {{"page", "set"}, {"times", 1}},
        {{"page", "home"}, {"times", 1}, {"actiondate", "20231115"}}}},
      {"keyed by a number field",
       "UTC0",
       sumKeyed({"level"}, "times"),
       {{utc(0, 1), {{"level", 3}, {"times", 1}}},
        {utc(0, 2), {{"level", 3}, {"times", 1}}},
        {utc(0, 3), {{"level", 4}, {"times", 1}}}},
       {{{"level", 3}, {"times", 2}}, {{"level", 4}, {"times", 1}}}},
      {"a missing key field adds nothing, not even its comma",
       "UTC0",
       sumKeyed({"a", "b"}, "times"),
       {{utc(0, 1), {{"a", "x"}, {"times", 1}}},
        {utc(0, 2), {{"b", "x"}, {"times", 1}}},
        {utc(0, 3), {{"times", 1}}}},
       {{{"a", "x"}, {"times", 2}}, {{"times", 1}}}},
      {"UTC day: late evening and after midnight east of UTC merge",
       "CST-8",
       sum("times"),
       {{utc(0, 14), {{"times", 1}}}, {utc(0, 17), {{"times", 1}}}},
       {{{"times", 2}, {"actiondate", "20231114"}}}},
      {"local day: the same two moments east of UTC are two days",
       "CST-8",
       sumKeyed({}, "times"),
       {{utc(0, 14), {{"times", 1}}}, {utc(0, 17), {{"times", 1}}}},
       {{{"times", 1}, {"actiondate", "20231114"}}, {{"times", 1}, {"actiondate", "20231115"}}}},
      {"UTC day: one local evening west of UTC spans two UTC days",
       "EST5",
       sum("times"),
       {{utc(0, 23), {{"times", 1}}}, {utc(1, 1), {{"times", 1}}}},
       {{{"times", 1}}, {{"times", 1}}}},
      {"local day: the same evening west of UTC merges",
       "EST5",
       sumKeyed({}, "times"),
       {{utc(0, 23), {{"times", 1}}}, {utc(1, 1), {{"times", 1}}}},
       {{{"times", 2}, {"actiondate", "20231114"}}}},
      {"suffix sums only the fields ending in it",
       "UTC0",
       [] { return QVStatAccumulationV5RecordAddAction::actionWithSuffix("_times"); },
       {{utc(0, 1), {{"click_times", 1}, {"other", 7}}},
        {utc(0, 2), {{"click_times", 2}, {"other", 5}, {"open_times", 4}}}},
       {{{"click_times", 3}, {"other", 7}, {"open_times", 4}}}},
      {"several summed fields",
       "UTC0",
       [] {
         // Each name is summed separately, without mixing the fields: a becomes 1 + 2 = 3 and b
         // becomes 10 + 20 = 30.
         return QVStatAccumulationV5RecordAddAction::actionWithAccumulationNames({"a", "b"});
       },
       {{utc(0, 1), {{"a", 1}, {"b", 10}}}, {utc(0, 2), {{"a", 2}, {"b", 20}}}},
       {{{"a", 3}, {"b", 30}}}},
      {"a string of digits is read by its leading integer and written as a number",
       "UTC0",
       sum("times"),
       {{utc(0, 1), {{"times", "12"}}},
        {utc(0, 2), {{"times", " 3 apples"}}},
        {utc(0, 3), {{"times", "none"}}},
        {utc(0, 4), {{"times", 2.9}}}},
       {{{"times", 17}}}},
      {"a field missing on the old record is created with the new value",
       "UTC0",
       sum("times"),
       {{utc(0, 1), {{"page", "home"}}}, {utc(0, 2), {{"times", 3}}}},
       {{{"page", "home"}, {"times", 3}}}},
      {"an index of another kind is rebuilt from the records",
       "UTC0",
       sumKeyed({"page"}, "times"),
       {{utc(0, 1), {{"page", "home"}, {"times", 1}}},
        {utc(0, 2), {{"page", "home"}, {"times", 1}}}},
       {{{"page", "home"}, {"times", 2}}},
       true},
  };
  return cases;
}

// Plays each table case from an empty store, then compares the collection record by record and in
// order, since an appended record must come after those already there.
TEST(QVStatV5MergeRules, EachRuleFoldsItsRecords) {
  for (const MergeCase& c : mergeCases()) {
    SCOPED_TRACE(c.title);
    platform::testing::ScopedSandbox sandbox;
    // Set before any record is made, because the constructor derives "actiondate" from the local
    // zone and the keyed rules use that zone for their merge key.
    platform::testing::ScopedTimeZone zone(c.zone);
    auto registry = std::make_shared<QVStatV5RecordActionManager>();
    registry->addAction(c.rule(), kQVStatV5AddActionType, kName);
    QVStatV5Recorder recorder(registry);

    for (size_t i = 0; i < c.inputs.size(); ++i) {
      // By now the earlier input has left a proper index behind. Overwriting it with a string
      // forces the last add to rebuild it from the stored records; the two "home" records still
      // fold to 1 + 1 = 2 only if that rebuild finds the first one.
      if (c.foreignIndexBeforeLast && i + 1 == c.inputs.size()) {
        auto collection = recorder.recordManager().recordCollectionForActionName(kName);
        ASSERT_TRUE(collection);
        collection->params()[kQVStatV5IndexKey] = std::string("not an index");
      }
      auto record = std::make_shared<QVStatV5Record>(nullptr, kName, Date{c.inputs[i].time});
      record->addValues(c.inputs[i].values);
      recorder.addRecord(record);
    }

    auto collection = recorder.recordManager().recordCollectionForActionName(kName);
    ASSERT_TRUE(collection);
    const auto& records = collection->all();
    // Must stop the test on a mismatch, since the loop below uses the same position to index
    // `expected`.
    ASSERT_EQ(records.size(), c.expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
      // Only the listed fields are compared, so a case can leave out entries that do not matter to
      // it, such as the time or the day.
      for (const auto& [key, value] : c.expected[i]) {
        EXPECT_EQ(records[i]->valueForKey(key), value) << "record " << i << " field " << key;
        // Checks the stored type as well as the value: a sum that began as the text "12" has to
        // end up as an integer.
        if (value.isInteger()) {
          EXPECT_TRUE(records[i]->toDictionary().at(key).isInteger()) << "record " << i << key;
        }
      }
    }
    EXPECT_TRUE(recorder.modified());
  }
}

// The keyed rules are not listed because they inherit onAddRecord() from the accumulation rule and
// so run the same check.
TEST(QVStatV5MergeRules, WithoutARecorderNothingChanges) {
  platform::testing::ScopedSandbox sandbox;
  const std::vector<std::shared_ptr<QVStatV5RecordAddAction>> rules = {
      QVStatDefaultV5RecordAddAction::action(), QVStatOnlyOneV5RecordAddAction::action(),
      QVStatAccumulationV5RecordAddAction::actionWithAccumulationName("times")};
  for (const auto& rule : rules) {
    auto collection = std::make_shared<QVStatV5RecordCollection>(kName);
    auto kept = std::make_shared<QVStatV5Record>(nullptr, kName, Date{utc(0, 1)});
    collection->addRecord(kept);
    // The collection is valid and already holds a record, so the null recorder is the only reason
    // for the refusal.
    QVStatV5RecordAddActionContext context(nullptr, collection);
    auto record = std::make_shared<QVStatV5Record>(nullptr, kName, Date{utc(0, 2)});
    EXPECT_FALSE(rule->onAddRecord(nullptr, context, record));
    ASSERT_EQ(collection->all().size(), 1u);
    // Compares pointers, not contents: the very same record must still be there. This matters most
    // for the keep-latest rule, which would otherwise have cleared the collection.
    EXPECT_EQ(collection->all()[0], kept);
  }
}

// Calls getKeyForRecord() directly, because the table sees only whether records merge and not the
// key text that made them do so.
TEST(QVStatV5MergeRules, ExKeyIsTheLocalDayAndTheKeyFieldDescriptions) {
  platform::testing::ScopedTimeZone zone("CST-8");
  auto rule = QVStatAccumulationV5RecordAddActionEx::actionWithKeyFields({"a", "b", "c"}, "n");
  // 17:00 UTC on the 14th is 01:00 on the 15th in this zone, so a key built from the UTC day would
  // show up as 20231114.
  QVStatV5Record record(nullptr, kName, Date{utc(0, 17)});
  record.addValues({{"a", "home"}, {"c", 2}});
  // The record has no b, so c follows a after a single comma, and the number 2 appears as plain
  // digits.
  EXPECT_EQ(rule->getKeyForRecord(record), "20231115,home,2");
  // A default-made record has no time and hence no day, so it gets no key at all rather than an
  // empty string that such records would share.
  EXPECT_FALSE(rule->getKeyForRecord(QVStatV5Record()).has_value());
}

}  // namespace
}  // namespace tidora
