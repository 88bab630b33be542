// What every subsystem asks of an object it did not make: is it of a kind (`is`), the object as
// that kind or nothing (`as`), and the number its text reads as (`toInt`, `toLongLong`,
// `toBool`), tolerating anything. Also hands objects to a pool that owns them for a screen
// (`autorelease`), and calls a function on the main thread with a list of dynamic arguments
// converted to its parameter types (`performSelectorOnMainThread`).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "publish/ZNCommon/Extensions/ZNAutoReleasePoolProtocol.h"

namespace tidora {

// --- Kinds -----------------------------------------------------------------------------------

// The kinds of object a dynamic value holds, named after the original's classes. NSNumber covers
// booleans, integers and reals alike, as one number class did.
enum class ZNValueClass { NSNull, NSNumber, NSString, NSData, NSDate, NSArray, NSDictionary };

// Whether `value` is of the kind.
bool is(const platform::Value& value, ZNValueClass kind);
// `value` when it is of the kind, else null. Borrowed: valid while `value` is unchanged.
const platform::Value* as(const platform::Value& value, ZNValueClass kind);

// The same tests over C++ objects: the object when it is a T or derives from one, else null.
template <typename T, typename U>
std::shared_ptr<T> as(const std::shared_ptr<U>& object) {
  return std::dynamic_pointer_cast<T>(object);
}
template <typename T, typename U>
T* as(U* object) {
  return dynamic_cast<T*>(object);
}
template <typename T, typename U>
bool is(const std::shared_ptr<U>& object) {
  return dynamic_cast<const T*>(object.get()) != nullptr;
}
template <typename T, typename U>
bool is(const U* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// --- Numbers from descriptions ---------------------------------------------------------------

// The `intValue` of the object's description (ValueDescription.h): `defaultValue` only when that
// text is empty (an empty string). So a number 3.7 gives 3, "12ab" gives 12, and null gives 0
// whatever the default, since its description "<null>" is not empty.
int toInt(const platform::Value& object, int defaultValue = 0);
// The same with `longLongValue`.
int64_t toLongLong(const platform::Value& object, int64_t defaultValue = 0);
// toInt(object, defaultValue ? 1 : 0) != 0: the text "1" or the number 1 is true, while words
// such as "YES" or "true" read as 0 and are false.
bool toBoolWithDefault(const platform::Value& object, bool defaultValue);
bool toBool(const platform::Value& object);

// --- Pools -----------------------------------------------------------------------------------

// Hands `object` to `pool` (replacing `replaceObj` there) and gives `object` back, so a screen's
// field can be filled and owned in one expression.
template <typename T>
std::shared_ptr<T> autorelease(std::shared_ptr<T> object, ZNAutoReleasePoolProtocol& pool,
                               const std::shared_ptr<void>& replaceObj = nullptr) {
  pool.addObjectToPool(object, replaceObj);
  return object;
}

// --- Calls on the main thread with dynamic arguments -----------------------------------------

namespace zn_detail {

template <typename T>
T numberAs(const platform::Value& number) {
  if constexpr (std::is_same_v<T, bool>) {
    // BOOL was a char: the number's char value decides.
    return numberAs<signed char>(number) != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    double value = *number.asReal();
    if constexpr (std::is_same_v<T, float>) {
      if (value > std::numeric_limits<float>::max()) return HUGE_VALF;
      if (value < -std::numeric_limits<float>::max()) return -HUGE_VALF;
    }
    return static_cast<T>(value);
  } else {
    int64_t value = 0;
    if (number.isReal()) {
      // Truncated toward zero; beyond the 64-bit range (or NaN) there is no sound integer.
      double real = *number.asReal();
      if (real > -9.2e18 && real < 9.2e18) value = static_cast<int64_t>(real);
    } else {
      value = *number.asInteger();
    }
    // Narrower types keep the low bits, as the original's charValue, shortValue... did.
    return static_cast<T>(value);
  }
}

// Fills `slot` from `element` as the original's invocation did: null leaves the slot at its
// zero value; a Value parameter takes the element as it is; a string parameter takes a string;
// a number parameter takes a number converted to its type; anything else is left alone.
template <typename T>
void setArgument(T& slot, const platform::Value& element) {
  if (element.isNull()) return;
  if constexpr (std::is_same_v<T, platform::Value>) {
    slot = element;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto* text = element.stringPtr()) slot = *text;
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (element.isNumber()) slot = numberAs<T>(element);
  }
}

template <typename... Args>
bool performWithArgs(std::function<void(Args...)> fn, const platform::Value::Array& args,
                     bool waitUntilDone) {
  if (!fn || args.size() > sizeof...(Args)) return false;
  std::tuple<std::decay_t<Args>...> values{};
  std::apply(
      [&args](auto&... slots) {
        size_t index = 0;
        auto fill = [&args, &index](auto& slot) {
          if (index < args.size()) setArgument(slot, args[index]);
          ++index;
        };
        (fill(slots), ...);
      },
      values);
  platform::runOnMain(
      [fn = std::move(fn), values = std::move(values)]() mutable { std::apply(fn, values); },
      waitUntilDone);
  return true;
}

}  // namespace zn_detail

// Calls `fn` on the main thread with `args` converted to its parameters in order (see
// zn_detail::setArgument); parameters without an element keep their zero value. The converted
// arguments are copies owned by the call until it has run. waitUntilDone as in
// platform::runOnMain (on the main thread with true it runs at once). Answers false and calls
// nothing when `fn` is empty or `args` holds more elements than `fn` takes parameters. `fn` is a
// function, a lambda with one call signature, or a std::function. Any thread.
template <typename F>
bool performSelectorOnMainThread(F&& fn, const platform::Value::Array& args, bool waitUntilDone) {
  return zn_detail::performWithArgs(std::function{std::forward<F>(fn)}, args, waitUntilDone);
}
// Two arguments; a missing one (nullopt) is passed as null, so it leaves its parameter at zero.
template <typename F>
bool performSelectorOnMainThread(F&& fn, const std::optional<platform::Value>& arg1,
                                 const std::optional<platform::Value>& arg2, bool waitUntilDone) {
  platform::Value::Array args{arg1.value_or(platform::Value()), arg2.value_or(platform::Value())};
  return performSelectorOnMainThread(std::forward<F>(fn), args, waitUntilDone);
}
// Three arguments; the first missing one ends the list, so it and the ones after it are not
// passed at all (their parameters keep their zero value).
template <typename F>
bool performSelectorOnMainThread(F&& fn, const std::optional<platform::Value>& arg1,
                                 const std::optional<platform::Value>& arg2,
                                 const std::optional<platform::Value>& arg3, bool waitUntilDone) {
  platform::Value::Array args;
  for (const auto* arg : {&arg1, &arg2, &arg3}) {
    if (!arg->has_value()) break;
    args.push_back(**arg);
  }
  return performSelectorOnMainThread(std::forward<F>(fn), args, waitUntilDone);
}

}  // namespace tidora
