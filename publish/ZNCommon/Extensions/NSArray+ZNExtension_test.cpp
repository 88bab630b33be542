/*
 * Pins down the array, set and removal helpers by running them on small literal containers and
 * comparing whole results, so that a change in order, tie-breaking or nil handling shows up as a
 * failed comparison. An empty std::function stands for a nil block, and an empty optional or null
 * pointer for a nil answer. Value() counts as an object and must survive where those are dropped.
 * The tests share only constants and pure helpers, so they can run in any order. Within a test,
 * though, a dictionary, set or vector that is filled or trimmed in place carries its contents on
 * to the checks after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "publish/ZNCommon/Extensions/NSArray+ZNExtension.h"
#include "publish/ZNCommon/Extensions/NSMutableArray+ZNExtension.h"
#include "publish/ZNCommon/Extensions/NSSet+ZNExtension.h"

namespace tidora {
namespace {

using platform::Value;
using Ints = std::vector<int>;

// An element that compares by its number only, so equal elements can be told apart by tag.
struct Tagged {
  int number;
  char tag;
  // Compares number and tag, so an expected {1, 'c'} does not match {1, 'b'}. The tie checks
  // depend on this to tell which of two elements with the same number was picked.
  bool operator==(const Tagged& other) const = default;
};
// Ignores the tag, so {1, 'b'} and {1, 'c'} tie with 0. The answers are exactly -1, 0 or 1 because
// maxUsingComparer replaces its pick only on 1 and minUsingComparer only on -1; a plain
// subtraction would not do.
int compareNumbers(const Tagged& a, const Tagged& b) {
  return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

const auto isEven = [](int n) { return n % 2 == 0; };
// An empty std::function, which the helpers recognise as a nil block and must not call: invoking
// it would throw std::bad_function_call.
const std::function<bool(const int&)> kNilCondition;

TEST(ArrayFiltering, NilBlocksAnswerAsTheOriginalDid) {
  const Ints numbers = {1, 2, 3, 4};
  // A nil condition keeps everything for `where`, but a nil converter selects nothing.
  EXPECT_EQ(whereUsingCondition(numbers, kNilCondition), numbers);
  EXPECT_TRUE(selectUsingConverter(numbers, std::function<int(const int&)>()).empty());
  EXPECT_FALSE(firstUsingCondition(numbers, kNilCondition));
  EXPECT_EQ(countUsingCondition(numbers, kNilCondition), 0);
  // Without a key there is nothing to compare, so the array comes back whole instead of empty.
  EXPECT_EQ(distinctUsingKeySelector(numbers, std::function<int(const int&)>()), numbers);
  // selectUsingConverter with a nil condition lets every element through.
  EXPECT_EQ(selectUsingConverter(
                numbers, [](int n) { return n * 10; }, kNilCondition),
            (Ints{10, 20, 30, 40}));
  // selectAllUsingConverter gives nothing for a nil condition.
  EXPECT_TRUE(selectAllUsingConverter(
                  numbers, [](int n) { return Ints{n}; }, kNilCondition)
                  .empty());
}

TEST(ArrayFiltering, ConditionsAndConverters) {
  const Ints numbers = {5, 2, 7, 4, 6};
  EXPECT_EQ(whereUsingCondition(numbers, isEven), (Ints{2, 4, 6}));
  EXPECT_EQ(firstUsingCondition(numbers, isEven), 2);
  EXPECT_EQ(firstUsingCondition(numbers, [](int n) { return n > 100; }), std::nullopt);
  EXPECT_EQ(countUsingCondition(numbers, isEven), 3);
  // Nil answers are left out; a null Value is an object and is kept.
  const auto halves = [](int n) { return n % 2 ? std::nullopt : std::optional<int>(n / 2); };
  // 5 and 7 answer nullopt and vanish; 2, 4 and 6 give 1, 2 and 3. The result holds plain ints
  // because the optional is unwrapped.
  EXPECT_EQ(selectUsingConverter(numbers, halves), (Ints{1, 2, 3}));
  // The condition sees the element, not the converted answer: 2 fails n > 3 before it is halved,
  // while 5 and 7 pass and are then dropped for their nil answers.
  EXPECT_EQ(selectUsingConverter(numbers, halves, [](int n) { return n > 3; }), (Ints{2, 3}));
  EXPECT_EQ(selectUsingConverter(Ints{1, 2}, [](int n) { return n == 1 ? Value() : Value(n); }),
            (std::vector<Value>{Value(), Value(2)}));
}

TEST(ArrayFiltering, SelectAllFlattensOnlyArrays) {
  const Ints numbers = {1, 2, 3};
  // Ints(n, n) with parentheses is n copies of n, so each answer has a different length and the
  // flattened order shows where each one went.
  EXPECT_EQ(selectAllUsingConverter(numbers, [](int n) { return Ints(n, n); }),
            (Ints{1, 2, 2, 3, 3, 3}));
  // Answers that are not arrays add nothing.
  const auto answers = [](int n) { return n == 2 ? Value("two") : Value(Value::Array{n, n * 10}); };
  EXPECT_EQ(selectAllUsingConverter(numbers, answers), (std::vector<Value>{1, 10, 3, 30}));
  const auto maybe = [](int n) { return n == 1 ? std::nullopt : std::optional<Ints>(Ints{n}); };
  // Two different reasons to add nothing: 1 passes the condition but answers nil, and 3 is stopped
  // by the condition. Only 2 contributes.
  EXPECT_EQ(selectAllUsingConverter(numbers, maybe, [](int n) { return n != 3; }), (Ints{2}));
}

TEST(ArrayFiltering, DistinctKeepsFirstOccurrencesAndDropsNilKeys) {
  const std::vector<std::string> words = {"apple", "avocado", "banana", "", "blueberry", "cherry"};
  const auto initial = [](const std::string& w) {
    return w.empty() ? std::nullopt : std::optional<char>(w[0]);
  };
  // "avocado" repeats 'a' and "blueberry" repeats 'b', so both lose to earlier words. The empty
  // word has a nil key and is left out without being recorded as seen.
  EXPECT_EQ(distinctUsingKeySelector(words, initial),
            (std::vector<std::string>{"apple", "banana", "cherry"}));
  EXPECT_EQ(distinct(Ints{3, 1, 3, 2, 1}), (Ints{3, 1, 2}));
  // Values have no order; equal ones (1 and 1.0) are still one key.
  EXPECT_EQ(distinct(std::vector<Value>{1, "a", 1.0, "a", Value()}),
            (std::vector<Value>{1, "a", Value()}));
  // The lengths are 5, 7, 6, 0, 9, 6, and only the second 6 is dropped. The 0 of the empty word
  // stays, since zero is an ordinary key and not nil.
  EXPECT_EQ(selectUsingConverterDistinctKeySelector(
                words, [](const std::string& w) { return w.size(); }, [](size_t n) { return n; }),
            (std::vector<size_t>{5, 7, 6, 0, 9}));
}

TEST(ArrayOrdering, TopTakesTheLaterOfEqualElementsFirst) {
  // With n = 2, round one starts at 'a', moves to 'b' because 1 < 3, then to 'c' because a tie
  // also replaces the pick. Round two skips the taken 'c' and settles on 'b'.
  const std::vector<Tagged> items = {{3, 'a'}, {1, 'b'}, {1, 'c'}};
  struct Case {
    int n;
    std::vector<Tagged> expected;
  };
  const std::vector<Case> cases = {
      {2, {{1, 'c'}, {1, 'b'}}},
      {3, {{1, 'c'}, {1, 'b'}, {3, 'a'}}},
      {9, {{1, 'c'}, {1, 'b'}, {3, 'a'}}},
      {0, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(topUsingComparator(items, c.n, compareNumbers), c.expected) << c.n;
  }
  // The condition filters before ranking, so n counts only the remaining 'a' and 'b'. Ranking
  // first would have spent a place on 'c'.
  EXPECT_EQ(
      topUsingComparator(items, 2, compareNumbers, [](const Tagged& t) { return t.tag != 'c'; }),
      (std::vector<Tagged>{{1, 'b'}, {3, 'a'}}));
  // A nil comparator cannot order two elements; one element needs no comparison.
  const std::function<int(const Tagged&, const Tagged&)> nilComparator;
  EXPECT_TRUE(topUsingComparator(items, 2, nilComparator).empty());
  EXPECT_EQ(topUsingComparator(std::vector<Tagged>{{4, 'x'}}, 1, nilComparator).size(), 1u);
}

TEST(ArrayOrdering, MaxAndMinReplaceOnlyOnExactlyOneOrMinusOne) {
  const std::vector<Tagged> items = {{2, 'a'}, {5, 'b'}, {5, 'c'}, {0, 'd'}, {0, 'e'}};
  EXPECT_EQ(maxUsingComparer(items, compareNumbers), (Tagged{5, 'b'}));
  EXPECT_EQ(minUsingComparer(items, compareNumbers), (Tagged{0, 'd'}));
  // Ties keep the earlier element.
  EXPECT_EQ(maxUsingComparer(std::vector<Tagged>{{1, 'a'}, {1, 'b'}}, compareNumbers),
            (Tagged{1, 'a'}));
  // A comparer answering other positive or negative numbers never replaces the pick.
  const auto difference = [](const Tagged& a, const Tagged& b) { return a.number - b.number; };
  // The differences from the first element are 3, 3, -2 and -2, none of them exactly 1 or -1, so
  // both passes end on the element they started with.
  EXPECT_EQ(maxUsingComparer(items, difference), (Tagged{2, 'a'}));
  EXPECT_EQ(minUsingComparer(items, difference), (Tagged{2, 'a'}));
  EXPECT_EQ(maxUsingComparer(std::vector<Tagged>{}, compareNumbers), std::nullopt);
  EXPECT_EQ(minUsingComparer(items, std::function<int(const Tagged&, const Tagged&)>()),
            std::nullopt);
}

TEST(ArrayDictionaries, FillAndToDictionaryStoreNullForNilValues) {
  const std::vector<std::string> words = {"one", "two", "three", "", "tea"};
  const auto initial = [](const std::string& w) {
    return w.empty() ? std::nullopt : std::optional<std::string>(w.substr(0, 1));
  };
  // A later element with the same key overwrites; the element with a nil key is skipped.
  EXPECT_EQ(toDictionaryUsingKeySelector(words, initial),
            (std::map<std::string, std::string, std::less<>>{{"o", "one"}, {"t", "tea"}}));
  // Starts with an unrelated entry to show that filling adds to the dictionary and does not clear
  // it.
  Value::Dictionary dictionary{{"keep", true}};
  fillDictionary(words, &dictionary, initial, [](const std::string& w) {
    return w == "tea" ? std::nullopt : std::optional<Value>(Value(w));
  });
  // "t" held "two", then "three", and ends as the null object, because a nil value still
  // overwrites. Only a nil key skips the element.
  EXPECT_EQ(dictionary, (Value::Dictionary{{"keep", true}, {"o", "one"}, {"t", Value()}}));
  // Nothing for a missing dictionary or a nil block.
  fillDictionary(words, static_cast<Value::Dictionary*>(nullptr), initial);
  fillDictionary(words, &dictionary, std::function<std::string(const std::string&)>());
  EXPECT_EQ(dictionary.size(), 3u);
  EXPECT_TRUE(toDictionaryUsingKeySelector(words, initial, std::function<int(const std::string&)>())
                  .empty());
}

TEST(ArrayDictionaries, GroupsKeepArrayOrderAndReplaceNonArrays) {
  const Ints numbers = {1, 2, 3, 4, 5, 6};
  const auto parity = [](int n) { return std::string(n % 2 ? "odd" : "even"); };
  using Groups = std::map<std::string, Ints, std::less<>>;
  EXPECT_EQ(groupUsingKeySelector(numbers, parity),
            (Groups{{"even", {2, 4, 6}}, {"odd", {1, 3, 5}}}));
  EXPECT_EQ(groupUsingKeySelector(numbers, parity, [](int n) { return n * n; }),
            (Groups{{"even", {4, 16, 36}}, {"odd", {1, 9, 25}}}));
  // One entry of each kind: the string under "odd" has to give way to a new array, while the array
  // under "even" is kept and appended to, so its 0 stays in front.
  Value::Dictionary dictionary{{"odd", "not a list"}, {"even", Value::Array{0}}};
  groupFillDictionary(numbers, &dictionary, parity);
  EXPECT_EQ(dictionary, (Value::Dictionary{{"even", Value::Array{0, 2, 4, 6}},
                                           {"odd", Value::Array{1, 3, 5}}}));
  const auto smallOnly = [](int n) { return n < 3 ? std::optional<int>(n) : std::nullopt; };
  // Elements 3 to 6 have nil keys and create no group, not even an empty one.
  EXPECT_EQ(groupUsingKeySelector(numbers, smallOnly),
            (std::map<int, Ints, std::less<>>{{1, {1}}, {2, {2}}}));
}

TEST(ArrayDictionaries, GroupCountCountsNilKeysUnderTheNullKey) {
  const std::vector<std::string> words = {"a", "bb", "", "cc", ""};
  const auto length = [](const std::string& w) {
    return w.empty() ? std::nullopt : std::optional<size_t>(w.size());
  };
  // The map is keyed by std::optional<size_t>, the selector's own answer type, so the two empty
  // words can be counted under nullopt.
  EXPECT_EQ(groupCountUsingKeySelector(words, length),
            (std::map<std::optional<size_t>, int, std::less<>>{{std::nullopt, 2}, {1, 1}, {2, 2}}));
  // Value entries are read through their description: "4" and 2.9 count on from 4 and 2.
  Value::Dictionary counts{{"a", "4"}, {"b", 2.9}};
  groupCountFillDictionary(std::vector<std::string>{"a", "b", "b", "c"}, &counts,
                           [](const std::string& w) { return w; });
  // "b" goes from 2.9 to 3 and then 4, becoming an integer at the first count. "c" has no entry at
  // first and counts from 0.
  EXPECT_EQ(counts, (Value::Dictionary{{"a", 5}, {"b", 4}, {"c", 1}}));
}

TEST(ArraySets, FillAndToSet) {
  const Ints numbers = {3, 1, 3, 2};
  EXPECT_EQ(toSet(numbers), (std::set<int>{1, 2, 3}));
  const auto odd = [](int n) { return n % 2 ? std::optional<int>(n * 100) : std::nullopt; };
  EXPECT_EQ(toSetUsingSelector(numbers, odd), (std::set<int>{100, 300}));
  std::set<int> set = {7};
  fillSet(numbers, &set, odd);
  // The 7 already there stays, and the repeated 3 adds its 300 only once.
  EXPECT_EQ(set, (std::set<int>{7, 100, 300}));
  fillSet(numbers, static_cast<std::set<int>*>(nullptr));
  EXPECT_EQ(toArray(std::set<int>{2, 1}), (Ints{1, 2}));
  EXPECT_FALSE(tryAddObject(set, 7));
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(tryAddObject(set, 8));
  std::set<std::shared_ptr<int>> objects;
  // A null pointer is refused, not stored as a member. The distinct pass relies on the same answer
  // to leave out elements whose ordered key is nil.
  EXPECT_FALSE(tryAddObject(objects, std::shared_ptr<int>()));
  EXPECT_TRUE(objects.empty());
}

TEST(ArrayIndexing, ObjectsForRangeClipsToTheArray) {
  const Ints ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    int64_t location, length;
    Ints expected;
  };
  // {-2, 5} loses the two places before the start and keeps length 3, while {-7, 5} sums to -2 and
  // counts as 0. {10, 1} starts exactly at the end, so its length is cut to 0. {9, INT64_MAX}
  // works because the length is compared with the one element left; adding it to the location
  // first would overflow.
  const std::vector<Case> cases = {
      {8, 5, {8, 9}}, {12, 2, {}}, {-2, 5, {0, 1, 2}}, {-7, 5, {}},         {0, 0, {}},
      {3, -1, {}},    {10, 1, {}}, {0, 10, ten},       {9, INT64_MAX, {9}}, {2, 3, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(objectsForRange(ten, c.location, c.length), c.expected)
        << "{" << c.location << ", " << c.length << "}";
  }
}

TEST(ArrayIndexing, IndexesAmongMatchingElements) {
  const Ints numbers = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(objectAtIndexWithCheck(numbers, 5), 6);
  EXPECT_EQ(objectAtIndexWithCheck(numbers, 6), std::nullopt);
  EXPECT_EQ(objectAtIndex(numbers, 1, isEven), 4);
  EXPECT_EQ(objectAtIndex(numbers, 3, isEven), std::nullopt);
  EXPECT_EQ(objectAtIndex(Ints{}, 0, isEven), std::nullopt);
  EXPECT_EQ(objectAtIndex(numbers, 0, kNilCondition), std::nullopt);
  // The position among the even elements; the found element itself is not tested.
  EXPECT_EQ(indexOfObject(numbers, 6, isEven), 2);
  // 5 is odd and yet is found: the answer is the number of even elements before it, 2 and 4. The 6
  // gives the same 2, so a result does not prove that the object meets the condition.
  EXPECT_EQ(indexOfObject(numbers, 5, isEven), 2);
  EXPECT_EQ(indexOfObject(numbers, 1, isEven), 0);
  // An element that is not there is -1, even though the condition matches others.
  EXPECT_EQ(indexOfObject(numbers, 8, isEven), -1);
  EXPECT_EQ(indexOfObject(numbers, 2, kNilCondition), -1);
  // Pointers index like the cells of a table: by identity.
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(1);
  const std::vector<std::shared_ptr<int>> cells = {a, b};
  EXPECT_EQ(objectAtIndexWithCheck(cells, 1), b);
  // For pointer elements a missing result is a null pointer, not an empty optional around one.
  EXPECT_EQ(objectAtIndexWithCheck(cells, 2), nullptr);
  // Both pointers hold 1, but shared_ptr compares addresses, so a is passed over and counted
  // before b is found.
  EXPECT_EQ(indexOfObject(cells, b, [](const std::shared_ptr<int>&) { return true; }), 1);
}

TEST(ArrayJoin, Table) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  struct Case {
    std::string separator;
    int maxCount;
    std::string postfix;
    std::string expected;
  };
  // The postfix depends only on whether elements were left out: a limit of 3 covers all three and
  // adds none, while a limit of 0 takes nothing and leaves the postfix alone.
  const std::vector<Case> cases = {
      {",", 2, "...", "a,b..."}, {",", 3, "...", "a,b,c"},
      {",", 0, "...", "..."},    {",", -1, "...", "a,b,c"},  // read as unsigned: every element
      {"", 2, "", "ab"},         {" | ", 0x7FFFFFFF, "", "a | b | c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joinBy(abc, c.separator, false, c.maxCount, c.postfix), c.expected) << c.maxCount;
  }
  // Nothing is left out of an empty array, so even a limit of 0 brings no postfix.
  EXPECT_EQ(joinBy(std::vector<std::string>{}, ",", false, 0, "..."), "");
  EXPECT_EQ(joinBy(abc, "-"), "a-b-c");
  // A null Value is an object with its own description, "<null>", unlike a missing element, which
  // prints "(null)".
  EXPECT_EQ(joinBy(std::vector<Value>{1, 2.5, "x", Value()}, ","), "1,2.5,x,<null>");
  // Missing elements: skipped with their separator when null is ignored.
  const std::vector<std::optional<int>> gaps = {std::nullopt, 1, std::nullopt, 2};
  // The separator waits for the first element actually written, so the skipped leading gap does
  // not leave a comma in front.
  EXPECT_EQ(joinBy(gaps, ",", true), "1,2");
  EXPECT_EQ(joinBy(gaps, ",", false), "(null),1,(null),2");
  EXPECT_EQ(joinBy(std::vector<const char*>{"a", nullptr, "b"}, ",", true), "a,b");
  EXPECT_EQ(joinBy(std::vector<const char*>{"a", nullptr}, ","), "a,(null)");
}

TEST(MutableArray, RemoveWhereRemovesAllMatchesInOneStep) {
  Ints numbers = {1, 2, 3, 4, 5, 6};
  int calls = 0;
  EXPECT_EQ(removeWhere(numbers,
                        [&](int n) {
                          ++calls;
                          return isEven(n);
                        }),
            3);
  // One call per element: a condition with side effects, like this counter, must not run twice on
  // the same element.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(numbers, (Ints{1, 3, 5}));
  EXPECT_EQ(removeWhere(numbers, kNilCondition), 0);
  EXPECT_EQ(removeWhere(numbers, [](int) { return false; }), 0);
  EXPECT_EQ(numbers, (Ints{1, 3, 5}));
  // unique_ptr cannot be copied, so this compiles only while removeWhere moves the survivors into
  // place.
  std::vector<std::unique_ptr<int>> owned;
  for (int i = 0; i < 4; ++i) owned.push_back(std::make_unique<int>(i));
  // The condition dereferences each pointer, so it must see an element before that element is
  // moved from; a moved-from unique_ptr is null.
  EXPECT_EQ(removeWhere(owned, [](const std::unique_ptr<int>& p) { return *p < 2; }), 2);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(*owned[0], 2);
  EXPECT_EQ(*owned[1], 3);
}

}  // namespace
}  // namespace tidora
