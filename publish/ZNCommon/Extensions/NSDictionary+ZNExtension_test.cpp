/*
 * Exercises the map helpers on Value dictionaries and on maps with typed keys or shared objects,
 * then the small helpers for missing and empty values. Reading, copying and joining leave the
 * source map as it was, while the typed objectForKey() and setObjectWithType() forms write into
 * the map they are given. Those tests therefore check both the returned object and the entry left
 * behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNCommon/Extensions/NSDictionary+ZNExtension.h"
#include "publish/ZNCommon/Extensions/NSMutableDictionary+ZNExtension.h"
#include "publish/ZNCommon/Extensions/ZNInlineHelpers.h"

namespace tidora {
namespace {

using platform::Value;

TEST(DictionaryReads, DefaultsAndPresence) {
  const Value::Dictionary dictionary{{"n", 3}, {"null", Value()}};
  EXPECT_EQ(objectForKey(dictionary, "n", 9), Value(3));
  EXPECT_EQ(objectForKey(dictionary, "missing", 9), Value(9));
  // A stored null object is an entry: it is answered, and the key is contained.
  EXPECT_EQ(objectForKey(dictionary, "null", 9), Value());
  EXPECT_TRUE(containsKey(dictionary, "null"));
  EXPECT_FALSE(containsKey(dictionary, "missing"));
  const std::map<std::optional<int>, int> byOptional{{std::nullopt, 1}, {2, 2}};
  // The map does hold 1 under the empty key, yet a nil key is turned away before the lookup, so
  // the fallback 7 comes back.
  EXPECT_EQ(objectForKey(byOptional, std::optional<int>(), 7), 7);
  EXPECT_FALSE(containsKey(byOptional, std::optional<int>()));
  EXPECT_TRUE(containsKey(byOptional, std::optional<int>(2)));
}

TEST(DictionaryReads, CopyToDictionaryOverwritesButNeverIntoItself) {
  const Value::Dictionary source{{"a", 1}, {"b", 2}};
  Value::Dictionary target{{"b", "old"}, {"c", 3}};
  copyToDictionary(source, &target);
  // "b" is overwritten although its old value was a text, "a" is added, and "c", which the source
  // lacks, stays.
  EXPECT_EQ(target, (Value::Dictionary{{"a", 1}, {"b", 2}, {"c", 3}}));
  Value::Dictionary self = source;
  // Source and target are the same map here, which the address check catches; the null target on
  // the next line is caught by the same condition.
  copyToDictionary(self, &self);
  copyToDictionary(self, static_cast<Value::Dictionary*>(nullptr));
  EXPECT_EQ(self, source);
}

TEST(DictionaryJoin, SeparatorFollowsTheTextSoFar) {
  const Value::Dictionary dictionary{{"a", 1}, {"b", 2}, {"c", 3}};
  const auto pair = [](const std::string& key, const Value& value) {
    return key + "=" + platform::description(value);
  };
  // The order of the parts is fixed because std::map visits its keys sorted, whatever order they
  // were inserted in.
  EXPECT_EQ(joinBy(dictionary, "&", pair), "a=1&b=2&c=3");
  // An empty first text leaves the result empty, so the next text gets no separator.
  const auto emptyFirst = [](const std::string& key, const Value&) {
    return key == "a" ? std::string() : key;
  };
  EXPECT_EQ(joinBy(dictionary, ",", emptyFirst), "b,c");
  const auto skipB = [](const std::string& key, const Value&) {
    return key == "b" ? std::nullopt : std::optional<std::string>(key);
  };
  EXPECT_EQ(joinBy(dictionary, ",", skipB, true), "a,c");
  // Not ignored, a nil text still brings its separator.
  EXPECT_EQ(joinBy(dictionary, ",", skipB, false), "a,,c");
  // No entries give an empty text, whereas an empty std::function as converter gives nullopt, so a
  // caller can tell the two apart.
  EXPECT_EQ(joinBy(Value::Dictionary{}, ",", pair), "");
  EXPECT_EQ(joinBy(dictionary, ",", std::function<std::string(const std::string&, const Value&)>()),
            std::nullopt);
}

// Has a virtual destructor, so its dynamic type can be tested at run time; count lets a test mark
// one object and recognise a new one by its 0.
struct Listeners {
  virtual ~Listeners() = default;
  int count = 0;
};
struct OtherKind {
  virtual ~OtherKind() = default;
};
struct Base {
  virtual ~Base() = default;
};
// Can be stored through shared_ptr<Base> and still be used as Listeners. OtherEntry shares the
// Base but has no Listeners part, which makes it the wrong kind for the lookup.
struct ListenersEntry : Base, Listeners {};
struct OtherEntry : Base, OtherKind {};

TEST(MutableDictionary, ObjectForKeyMakesTheKindOnDemand) {
  std::map<std::string, std::shared_ptr<Base>> events;
  auto first = objectForKey<ListenersEntry>(events, "tap");
  ASSERT_TRUE(first);
  first->count = 4;
  // The stored object of the right kind is answered again.
  EXPECT_EQ(objectForKey<ListenersEntry>(events, "tap"), first);
  // An object of another kind is replaced by a new one.
  events["swipe"] = std::make_shared<OtherEntry>();
  auto replaced = objectForKey<ListenersEntry>(events, "swipe");
  ASSERT_TRUE(replaced);
  // The replacement must also be stored in the map, not just returned, or the next lookup would
  // find the old kind again.
  EXPECT_EQ(events["swipe"], replaced);
  // setObjectWithType always replaces.
  auto fresh = setObjectWithType<ListenersEntry>(events, "tap");
  // first still owns the earlier object, so its address cannot be reused and unequal pointers
  // prove that a new one was made.
  EXPECT_NE(fresh, first);
  EXPECT_EQ(fresh->count, 0);
}

TEST(MutableDictionary, ValueEntriesOfAType) {
  Value::Dictionary dictionary{{"list", Value::Array{1}}, {"text", "x"}};
  // The result is a reference to the stored entry, so appending to it changes the dictionary
  // itself. A copy held in a plain Value would leave the entry at one element.
  Value& list = objectForKey(dictionary, "list", Value::Type::Array);
  list.append(2);
  EXPECT_EQ(dictionary["list"], (Value::Array{1, 2}));
  // The entry holds a text, not a dictionary, so it is replaced by an empty dictionary before the
  // key is set, and "x" is lost.
  objectForKey(dictionary, "text", Value::Type::Dictionary).set("k", 1);
  EXPECT_EQ(dictionary["text"], (Value::Dictionary{{"k", 1}}));
  objectForKey(dictionary, "new", Value::Type::Array).append("a");
  EXPECT_EQ(dictionary["new"], (Value::Array{"a"}));
  EXPECT_EQ(setObjectWithType(dictionary, "list", Value::Type::String), Value(""));
}

TEST(InlineHelpers, MissingAndEmpty) {
  EXPECT_EQ(ValueOrDefault(Value(), Value(5)), Value(5));
  // Zero is a value, not a missing one, so the default is not used.
  EXPECT_EQ(ValueOrDefault(Value(0), Value(5)), Value(0));
  EXPECT_EQ(ValueOrDefault(std::optional<int>(), 5), 5);
  EXPECT_EQ(StringOrEmpty(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(StringOrEmpty(std::optional<std::string>("a")), "a");
  EXPECT_EQ(DictionaryOrEmpty(Value()), Value(Value::Dictionary{}));
  EXPECT_EQ(DictionaryOrEmpty(Value(Value::Dictionary{{"a", 1}})),
            Value(Value::Dictionary{{"a", 1}}));
  struct Case {
    Value value;
    bool nilOrEmpty;
  };
  // Of these values, just null and the zero-length text count as nil or empty. A space, 0, false
  // and even empty containers do not.
  for (const Case& c :
       {Case{Value(), true}, Case{Value(""), true}, Case{Value(" "), false}, Case{Value(0), false},
        Case{Value(false), false}, Case{Value(Value::Array{}), false},
        Case{Value(Value::Dictionary{}), false}, Case{Value(platform::Data{}), false}}) {
    EXPECT_EQ(IsNilOrEmpty(c.value), c.nilOrEmpty) << platform::description(c.value);
  }
  EXPECT_TRUE(IsNilOrEmpty(std::optional<std::string>()));
  EXPECT_TRUE(IsNilOrEmpty(""));
}

// An object whose destructor looks at the field that owned it.
struct Watcher {
  // Raw pointers to the test's locals, which must outlive each Watcher because the destructor
  // reads one and writes the other.
  std::shared_ptr<Watcher>* field;
  bool* fieldWasEmpty;
  ~Watcher() { *fieldWasEmpty = *field == nullptr; }
};

TEST(InlineHelpers, ReleaseAndNilClearsTheFieldBeforeTheObjectGoes) {
  std::shared_ptr<Watcher> field;
  bool fieldWasEmpty = false;
  // The temporary Watcher that is copied here also runs its destructor, at the end of this
  // statement. By then field is set, so it writes false, and a true seen later can come only from
  // the stored object.
  field = std::make_shared<Watcher>(Watcher{&field, &fieldWasEmpty});
  // The last owner goes away in this call. If the object were destroyed before field was cleared,
  // its destructor would still see a pointer there and record false.
  ReleaseAndNil(field);
  EXPECT_EQ(field, nullptr);
  EXPECT_TRUE(fieldWasEmpty);
  ReleaseAndNil(field);  // nothing held: nothing happens
  EXPECT_EQ(field, nullptr);
}

}  // namespace
}  // namespace tidora
