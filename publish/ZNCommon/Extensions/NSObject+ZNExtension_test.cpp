/*
 * Checks the kind tests, the number readings, the pool hand-over and the main-thread calls, partly
 * through tables of named cases. The main-thread tests share a fixture that keeps one record of
 * what the called function received. A test makes the call, runs the main loop when the call was
 * queued, and then compares the record. The record has to be reset before another queued call is
 * awaited, because the wait ends as soon as its count is above zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/NSObject+ZNExtension.h"

namespace tidora {
namespace {

using platform::Value;

TEST(NSObjectZNExtensionTest, KindsFollowTheOriginalClasses) {
  struct Case {
    const char* name;
    Value value;
    ZNValueClass kind;
  };
  const Case cases[] = {
      {"null", Value(), ZNValueClass::NSNull},
      {"bool is a number", Value(true), ZNValueClass::NSNumber},
      {"integer", Value(3), ZNValueClass::NSNumber},
      {"real", Value(3.5), ZNValueClass::NSNumber},
      {"string", Value("3"), ZNValueClass::NSString},
      {"data", Value(platform::Data{1}), ZNValueClass::NSData},
      {"date", Value(platform::Date{0}), ZNValueClass::NSDate},
      {"array", Value(Value::Array{}), ZNValueClass::NSArray},
      {"dictionary", Value(Value::Dictionary{}), ZNValueClass::NSDictionary},
  };
  const ZNValueClass allKinds[] = {
      ZNValueClass::NSNull, ZNValueClass::NSNumber, ZNValueClass::NSString,    ZNValueClass::NSData,
      ZNValueClass::NSDate, ZNValueClass::NSArray,  ZNValueClass::NSDictionary};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each value is tried against every kind, so a value that answered to two kinds would fail as
    // well as one that answered to none.
    for (ZNValueClass kind : allKinds) {
      EXPECT_EQ(is(c.value, kind), kind == c.kind);
      // Compares addresses: as must point at the caller's own value, not at a copy.
      EXPECT_EQ(as(c.value, kind), kind == c.kind ? &c.value : nullptr);
    }
  }
}

struct Shape {
  // The virtual destructor makes Shape polymorphic, which dynamic_cast from a Shape pointer
  // requires.
  virtual ~Shape() = default;
};
struct Circle : Shape {};
struct Square : Shape {};

TEST(NSObjectZNExtensionTest, ClassTestsAcceptSubclassesOnly) {
  // Held as a Shape but made as a Circle, so the answers below depend on the runtime type.
  std::shared_ptr<Shape> shape = std::make_shared<Circle>();
  EXPECT_TRUE(is<Circle>(shape));
  EXPECT_TRUE(is<Shape>(shape));
  EXPECT_FALSE(is<Square>(shape));
  EXPECT_EQ(as<Circle>(shape).get(), shape.get());
  EXPECT_EQ(as<Square>(shape), nullptr);
  EXPECT_EQ(as<Circle>(shape.get()), shape.get());
  EXPECT_FALSE(is<Circle>(std::shared_ptr<Shape>()));
  EXPECT_EQ(as<Circle>(static_cast<Shape*>(nullptr)), nullptr);
}

TEST(NSObjectZNExtensionTest, NumbersAreReadFromTheDescription) {
  struct Case {
    const char* name;
    Value value;
    int defaultValue;
    int asInt;
    bool asBool;  // toBoolWithDefault with defaultValue != 0
  };
  // The defaults differ from the expected numbers where the text is not empty but has no leading
  // digits: null with default 5 and the array with default 9 both still give 0.
  const Case cases[] = {
      {"null is not empty", Value(), 5, 0, false},
      {"real truncates", Value(3.7), 0, 3, true},
      {"negative real", Value(-3.7), 0, -3, true},
      {"digits then letters", Value("42abc"), 0, 42, true},
      {"empty string takes the default", Value(""), 5, 5, true},
      {"empty string, default 0", Value(""), 0, 0, false},
      {"bool true", Value(true), 0, 1, true},
      {"word YES reads 0", Value("YES"), 1, 0, false},
      {"word true reads 0", Value("true"), 1, 0, false},
      {"text 1", Value("1"), 0, 1, true},
      {"array description", Value(Value::Array{Value(7)}), 9, 0, false},
      {"too large clamps", Value("99999999999"), 0, 2147483647, true},
      {"date reads its year", Value(platform::Date{0}), 0, 1970, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toInt(c.value, c.defaultValue), c.asInt);
    EXPECT_EQ(toBoolWithDefault(c.value, c.defaultValue != 0), c.asBool);
  }
  EXPECT_EQ(toInt(Value("12")), 12);
  EXPECT_FALSE(toBool(Value("")));
  EXPECT_TRUE(toBool(Value(2)));
  // Beyond 32 bits, where toInt would clamp to 2147483647.
  EXPECT_EQ(toLongLong(Value("9999999999")), 9999999999LL);
  EXPECT_EQ(toLongLong(Value(""), 7), 7);
  EXPECT_EQ(toLongLong(Value(int64_t{-9000000000})), -9000000000LL);
}

// Keeps the two arguments of the latest addObjectToPool call so the test can compare them.
class RecordingPool : public ZNAutoReleasePoolProtocol {
 public:
  void addObjectToPool(std::shared_ptr<void> object,
                       const std::shared_ptr<void>& replaceObj) override {
    added = std::move(object);
    replaced = replaceObj;
  }
  void drain() override {}
  std::shared_ptr<void> added;
  std::shared_ptr<void> replaced;
};

TEST(NSObjectZNExtensionTest, AutoreleaseHandsTheObjectToThePoolAndGivesItBack) {
  RecordingPool pool;
  auto old = std::make_shared<int>(1);
  auto object = std::make_shared<std::string>("kept");
  std::shared_ptr<std::string> back = autorelease(object, pool, old);
  EXPECT_EQ(back, object);
  EXPECT_EQ(pool.added, object);
  EXPECT_EQ(pool.replaced, old);
}

// What a call on the main thread received.
struct Received {
  // The starting values differ from the zero values a parameter gets when no argument fills it, so
  // "passed as zero" can be told from "never written".
  int count = 0;
  int i = -1;
  double d = -1;
  Value object = Value("unset");
  std::string text = "unset";
};

class PerformOnMainTest : public ::testing::Test {
 protected:
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  Received received_;

  // A target of five parameters of different kinds.
  std::function<void(int, double, Value, std::string, char)> target() {
    // The lambda captures the fixture, so a queued call has to run before the test ends. The char
    // has no field of its own and is added to i: 7 with char 1 records 8.
    return [this](int i, double d, Value object, std::string text, char c) {
      ++received_.count;
      received_.i = i + c;
      received_.d = d;
      received_.object = std::move(object);
      received_.text = std::move(text);
    };
  }
  // Answers false if no call arrives within the limit of 1.0. A count left over from an earlier
  // call would end the wait at once.
  bool runUntilCalled() {
    return platform::RunLoop::main().runUntil([this] { return received_.count > 0; }, 1.0);
  }
};

TEST_F(PerformOnMainTest, ArgumentsAreConvertedToTheParameterTypes) {
  struct Case {
    const char* name;
    Value::Array args;
    int i;
    double d;
    Value object;
    std::string text;
  };
  // Rows with fewer than five elements also check that the remaining parameters stay at zero. In
  // the char row, 258 is 0x102, whose low byte is 2, so i becomes 0 + 2.
  const Case cases[] = {
      {"all given", {7, 2.5, Value::Array{1}, "hi", 1}, 8, 2.5, Value(Value::Array{1}), "hi"},
      {"real to int truncates, int to double", {3.9, 4}, 3, 4.0, Value(), ""},
      {"numeric text for a number stays zero", {"12", "2.5"}, 0, 0.0, Value(), ""},
      {"null leaves the parameter zero", {Value(), Value(), Value(), Value()}, 0, 0.0, Value(), ""},
      {"an object parameter takes anything", {1, 1, "text", 5}, 1, 1.0, Value("text"), ""},
      {"char keeps the low byte", {0, 0, Value(), "", 258}, 2, 0.0, Value(), ""},
      {"bool is a number", {true}, 1, 0.0, Value(), ""},
      {"no arguments", {}, 0, 0.0, Value(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the count of the previous case, which both the inline check and the wait below rely
    // on.
    received_ = Received{};
    ASSERT_TRUE(performSelectorOnMainThread(target(), c.args, false));
    // The test is already on the main thread, so a zero count here shows that passing false defers
    // the call.
    EXPECT_EQ(received_.count, 0) << "queued, not run inline";
    ASSERT_TRUE(runUntilCalled());
    EXPECT_EQ(received_.i, c.i);
    EXPECT_DOUBLE_EQ(received_.d, c.d);
    EXPECT_EQ(received_.object, c.object);
    EXPECT_EQ(received_.text, c.text);
  }
}

TEST_F(PerformOnMainTest, MoreArgumentsThanParametersCallsNothing) {
  auto one = [this](int i) {
    ++received_.count;
    received_.i = i;
  };
  EXPECT_FALSE(performSelectorOnMainThread(one, Value::Array{1, 2}, true));
  // Refused for the empty function alone, since zero arguments fit its one parameter.
  EXPECT_FALSE(performSelectorOnMainThread(std::function<void(int)>(), Value::Array{}, true));
  // Gives a wrongly queued call the chance to run, so that the zero count below means something.
  platform::RunLoop::main().runFor(0.1);
  EXPECT_EQ(received_.count, 0);
}

TEST_F(PerformOnMainTest, WaitingOnTheMainThreadRunsAtOnce) {
  // One element for five parameters: the char stays 0, so i is 5 + 0. No run loop is turned before
  // the checks.
  ASSERT_TRUE(performSelectorOnMainThread(target(), Value::Array{5}, true));
  EXPECT_EQ(received_.count, 1);
  EXPECT_EQ(received_.i, 5);
}

TEST_F(PerformOnMainTest, TwoArgumentFormPassesTheSecondAfterAMissingFirst) {
  auto two = [this](Value first, int second) {
    ++received_.count;
    received_.object = std::move(first);
    received_.i = second;
  };
  // The missing first argument becomes a null element that keeps its place, so 9 still reaches the
  // second parameter.
  ASSERT_TRUE(performSelectorOnMainThread(two, std::nullopt, Value(9), true));
  EXPECT_EQ(received_.object, Value());
  EXPECT_EQ(received_.i, 9);
}

TEST_F(PerformOnMainTest, ThreeArgumentFormStopsAtTheFirstMissingArgument) {
  auto three = [this](int a, int b, int c) {
    ++received_.count;
    // Gives each parameter its own decimal digit, so the sum shows which slot every argument
    // landed in.
    received_.i = a * 100 + b * 10 + c;
  };
  ASSERT_TRUE(performSelectorOnMainThread(three, Value(1), Value(2), Value(3), true));
  EXPECT_EQ(received_.i, 123);
  // The list ends at the gap, so the 3 is dropped: the result is 100, where passing it on in place
  // would give 103.
  ASSERT_TRUE(performSelectorOnMainThread(three, Value(1), std::nullopt, Value(3), true));
  EXPECT_EQ(received_.i, 100);
  ASSERT_TRUE(performSelectorOnMainThread(three, std::nullopt, Value(2), Value(3), true));
  EXPECT_EQ(received_.i, 0);
  // Even the call whose list ended up empty ran, with all its parameters at zero.
  EXPECT_EQ(received_.count, 3);
}

TEST_F(PerformOnMainTest, ABackgroundCallerWaitsUntilTheMainThreadRanIt) {
  // Atomic because one thread writes these while the other may be reading them.
  std::atomic<bool> returned{false};
  std::atomic<int> seenOnReturn{-1};
  std::atomic<bool> ranOnMain{false};
  auto target = [&](int i) {
    ranOnMain = platform::isMainThread();
    received_.i = i;
    ++received_.count;
  };
  platform::runInBackground([&] {
    performSelectorOnMainThread(target, Value::Array{4}, true);
    // Read only after the waiting call has returned; had it not waited, the count could still be 0
    // here.
    seenOnReturn = received_.count;
    returned = true;
  });
  // The main loop has to turn here: the background thread is waiting for work that only this
  // thread can run, so blocking without the loop would leave both stuck.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return returned.load(); }, 5.0));
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(seenOnReturn, 1);
  EXPECT_EQ(received_.i, 4);
}

}  // namespace
}  // namespace tidora
