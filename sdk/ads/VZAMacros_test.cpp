/*
 * Checks the order in which a publisher message reaches the checker and the log, and what the JSON
 * routines write, read back and refuse. The system log is captured for the message test, so the
 * lines can be compared exactly. The JSON tests go through the public functions in both
 * directions, which also shows that the added escapes do not change the data.
 */
#include "sdk/ads/VZAMacros.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// Records each message together with the number of lines the captured log held at that moment,
// which makes the order of checker and log visible. It keeps a reference to the log, so the log
// must outlive it.
class OrderCheckingLogChecker : public VZALogChecker {
 public:
  explicit OrderCheckingLogChecker(const platform::testing::CapturedSystemLog& log) : log_(log) {}
  void message(const std::string& message) override {
    // What the system log held when the checker was asked: the line must come after.
    seen.push_back(message + " / logged before: " + std::to_string(log_.lines().size()));
  }
  std::vector<std::string> seen;

 private:
  const platform::testing::CapturedSystemLog& log_;
};

TEST(VZAMacrosTest, PublisherLinesReachTheCheckerFirstThenTheLog) {
  platform::testing::CapturedSystemLog log;
  auto checker = std::make_shared<OrderCheckingLogChecker>(log);
  VZAMacros::setLogChecker(checker);
  VZAMacros::pubLog("Must set the rootViewController");
  VZAMacros::pubLog("second");
  // The counts 0 and 1 show that each message came to the checker before its own line was written;
  // the other order would give 1 and 2.
  EXPECT_EQ(checker->seen,
            (std::vector<std::string>{"Must set the rootViewController / logged before: 0",
                                      "second / logged before: 1"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"<Marquo> Must set the rootViewController",
                                                   "<Marquo> second"}));

  // A checker that went away is skipped; the line is still written.
  checker.reset();
  // The test held the only owning pointer, so the checker is gone by now although it was never
  // unset.
  VZAMacros::pubLog("third");
  EXPECT_EQ(log.lines().back(), "<Marquo> third");
  // The checker slot is static and lasts beyond this test, so it is emptied here.
  VZAMacros::setLogChecker({});
}

TEST(VZAMacrosTest, JsonWrittenAndReadBack) {
  // Covers a quote and a separator inside a string, a whole number, a fraction, a boolean and a
  // nested array, so that a kind lost on the way would break the comparison.
  const Value::Dictionary dictionary{
      {"s", "t\"x\u2028"}, {"n", 3}, {"r", 1.5}, {"b", true}, {"a", Value::Array{1, "2"}}};
  const std::string text = VZAMacros::jsonifyDictionary(dictionary);
  EXPECT_EQ(VZAMacros::readJsonIntoDictionary(text), dictionary);
  EXPECT_EQ(VZAMacros::jsonifyArray({}), "[]");
  EXPECT_EQ(VZAMacros::jsonifyDictionary({}), "{}");
  EXPECT_EQ(VZAMacros::readJsonIntoArray("[1, {\"k\": null}]"),
            (Value::Array{1, Value::Dictionary{{"k", Value()}}}));
}

// The text goes into script calls as a literal: the two separators that end a line in older
// scripts must come out escaped, wherever they stand, and read back as they were.
TEST(VZAMacrosTest, JsonEscapesTheLineAndParagraphSeparators) {
  // Separators stand in a key, between letters and side by side. U+2027 and U+202A share their
  // first two UTF-8 bytes with the separators and must stay raw, so a match on fewer than three
  // bytes would fail.
  const Value::Dictionary dictionary{{"k\u2029ey", "a\u2028b\u2029\u2028"},
                                     {"other", "\u00e9\u2027\u202a"}};
  const std::string text = VZAMacros::jsonifyDictionary(dictionary);
  EXPECT_EQ(text, "{\"k\\u2029ey\":\"a\\u2028b\\u2029\\u2028\",\"other\":\"\u00e9\u2027\u202a\"}");
  EXPECT_EQ(VZAMacros::readJsonIntoDictionary(text), dictionary);
  EXPECT_EQ(VZAMacros::jsonifyArray({"\u2028"}), "[\"\\u2028\"]");
}

TEST(VZAMacrosTest, JsonOfTheWrongKindOrBrokenOrTooDeepIsNothing) {
  // Well-formed brackets, 600 deep: only the nesting can be the reason for refusing them. The
  // object text below does the same for dictionaries.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const std::string deepObject = [] {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "{\"k\":";
    text += "1";
    text += std::string(600, '}');
    return text;
  }();
  // The two flags tell which reader must accept the text. No text suits both, as each reader wants
  // its own kind at the top.
  struct Case {
    std::string text;
    bool dictionary;
    bool array;
  };
  const Case cases[] = {
      {"{\"a\":1}", true, false}, {"[1]", false, true},
      {"\"text\"", false, false}, {"42", false, false},
      {"null", false, false},     {"", false, false},
      {"{\"a\":", false, false},  {"{\"a\":1} trailing", false, false},
      {"{'a':1}", false, false},  {"[\"\xff\"]", false, false},
      {deep, false, false},       {deepObject, false, false},
  };
  for (const Case& c : cases) {
    // Cut to 20 bytes because the deep texts run to more than a thousand.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(VZAMacros::readJsonIntoDictionary(c.text).has_value(), c.dictionary);
    EXPECT_EQ(VZAMacros::readJsonIntoArray(c.text).has_value(), c.array);
  }
}

}  // namespace
}  // namespace tidora
