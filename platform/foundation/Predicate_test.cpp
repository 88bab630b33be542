/*
 * Checks Predicate from its public side: texts go through parse, and the resulting predicate is
 * evaluated against a fixed object or against a resolver written in the test. Two tests are
 * tables, so a new form or a new refusal is one more row rather than new code. Rows of the first
 * table are judged against the values sampleObject builds, so changing a value there can turn an
 * expected answer around. The last test replaces the object with a lambda that records which key
 * paths are asked for.
 */
#include "platform/foundation/Predicate.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Nested dictionaries give dotted paths something to descend through, while "count" and "tags" sit
// at the top level. The types matter: "channel" holds the text "0", which must not equal the
// number 0, and "name" has an accented letter for the [d] rows. "device" must stay without a
// "color", since several rows rely on that path having no value.
Value sampleObject() {
  return Value::Dictionary{
      {"device",
       Value::Dictionary{
           {"model", "iPhone5,2"}, {"systemversion", "7.0.4"}, {"name", "Zoë's phone"}}},
      {"app", Value::Dictionary{{"version", "2.3.10"}, {"channel", "0"}, {"appid", "783421096"}}},
      {"env", Value::Dictionary{{"language", "zh-Hans"}, {"locale", "zh_CN"}}},
      {"pkg42", Value::Dictionary{{"version", "0.0.0.0"}}},
      {"count", 7},
      {"ratio", 0.5},
      {"jailbroken", false},
      {"tags", Value::Array{"a", "b"}},
  };
}

TEST(PredicateTest, EvaluatesTheFormsFiltersAreWrittenIn) {
  struct Case {
    const char* format;
    bool expected;
  };
  // Rows can combine several rules. With count 7, ratio 0.5 and jailbroken false, "count == 7 AND
  // (ratio > 1 OR jailbroken == NO)" becomes true AND (false OR true), so true. In LIKE
  // 'iPhone?,*' the "?" takes the "5" and the "*" takes the "2" of "iPhone5,2".
  const Case cases[] = {
      {"TRUEPREDICATE", true},
      {"FALSEPREDICATE", false},
      {"device.model == 'iPhone5,2'", true},
      {"device.model = \"iPhone5,2\"", true},
      {"device.model != 'iPhone5,2'", false},
      {"device.model <> 'iPod5,1'", true},
      // Texts that are versions order by number.
      {"app.version > '2.3.9'", true},
      {"app.version >= '2.3.10.0'", true},
      {"app.version < '2.3.9'", false},
      {"app.version =< '2.3.10'", true},
      {"app.version => '2.4'", false},
      {"pkg42.version < '1.0.0.1'", true},
      {"device.model BEGINSWITH 'iPhone'", true},
      {"device.model BEGINSWITH 'iphone'", false},
      {"device.model beginswith[c] 'iphone'", true},
      {"device.model ENDSWITH ',2'", true},
      {"device.name CONTAINS 'Zoe'", false},
      {"device.name CONTAINS[d] 'Zoe'", true},
      {"device.name CONTAINS[cd] 'ZOE'", true},
      {"device.model LIKE 'iPhone?,*'", true},
      {"device.model LIKE 'iPod*'", false},
      {"device.model LIKE[c] 'IPHONE*'", true},
      {"device.model MATCHES 'iPhone[0-9],[0-9]'", true},
      {"device.model MATCHES 'iPhone'", false},  // the whole text must match
      {"device.model MATCHES[c] 'IPHONE.*'", true},
      {"env.language IN {'zh-Hans', 'zh-Hant'}", true},
      {"env.language IN {'en', 'ja'}", false},
      {"'b' IN tags", true},
      {"tags CONTAINS 'c'", false},
      {"'Hans' IN env.language", true},
      {"count BETWEEN {5, 10}", true},
      {"count BETWEEN {8, 10}", false},
      {"app.version BETWEEN {'2.3.9', '2.3.11'}", true},
      {"count == 7 AND ratio < 1", true},
      {"count == 7 && ratio > 1", false},
      {"count == 8 OR ratio == 0.5", true},
      {"count == 8 || ratio == 0.6", false},
      {"NOT count == 8", true},
      {"!(count == 7)", false},
      {"count == 7 AND (ratio > 1 OR jailbroken == NO)", true},
      {"count > -5 AND ratio = .5", true},
      {"jailbroken == FALSE", true},
      {"app.channel == '0'", true},
      {"app.channel == 0", false},  // a text is no number
      // A key path without a value compares false, whichever way round.
      {"device.color == 'red'", false},
      {"device.color != 'red'", false},
      {"device.color < 'z'", false},
      {"device.color BEGINSWITH ''", false},
      {"device.model.nothing == 'x'", false},
      {"device.color == nil", true},
      {"device.model != NULL", true},
      {"SELF.count == 7", true},
      {"#count == 7", true},
  };
  const Value object = sampleObject();
  for (const Case& c : cases) {
    std::string error;
    auto predicate = Predicate::parse(c.format, &error);
    // An ASSERT, because the next line dereferences the optional; a row that fails to parse
    // therefore ends the whole test, while a wrong answer lets the later rows run.
    ASSERT_TRUE(predicate) << c.format << ": " << error;
    EXPECT_EQ(predicate->evaluate(object), c.expected) << c.format;
  }
}

TEST(PredicateTest, RefusesWhatIsNoPredicate) {
  // Both unfinished texts and texts with something left over belong here: "count == 7)" starts
  // with a complete comparison and must still be refused.
  const char* broken[] = {
      "",
      "device.model",
      "device.model ==",
      "== 'x'",
      "device.model == 'open",
      "device.model == 1.0.0.2",  // a version must be quoted
      "(count == 7",
      "count == 7)",
      "count == 7 AND",
      "count BETWEEN 5",
      "count BETWEEN {5}",
      "device.model MATCHES '('",
      "device.model ==[x] 'a'",
      "device.model SOUNDSLIKE 'a'",
      "device. == 'a'",
      "count == 7 @ 8",
      "AND == 1",
  };
  for (const char* format : broken) {
    // Declared inside the loop so that a reason left by an earlier row cannot satisfy the check
    // that this one gave its own.
    std::string error;
    EXPECT_FALSE(Predicate::parse(format, &error)) << format;
    EXPECT_FALSE(error.empty()) << format;
  }
}

TEST(PredicateTest, AsksTheResolverForEveryKeyPath) {
  auto predicate = Predicate::parse("znapp.appChannel == 3 AND app.version > '1.9'");
  ASSERT_TRUE(predicate);
  std::string asked;
  // The return type is spelled out because the branches return an int, a text and a Value, from
  // which no single type could be deduced.
  const bool result = predicate->evaluate([&asked](std::string_view keyPath) -> Value {
    asked += std::string(keyPath) + ";";
    if (keyPath == "znapp.appChannel") return 3;
    if (keyPath == "app.version") return "1.10";
    return Value();
  });
  EXPECT_TRUE(result);
  // Exact equality pins the order, left before right, and that each path is asked for once.
  EXPECT_EQ(asked, "znapp.appChannel;app.version;");
}

}  // namespace
}  // namespace platform
