// How the collection categories read the blocks they are given and the values the blocks answer.
//
// A block is any callable. An empty std::function (or a null function pointer) is a nil block,
// which each operation answers in its own documented way. A block answers "nil" with an empty
// std::optional or a null pointer; a platform::Value is never nil (a null Value is the null
// object, kept where nil would be dropped). Where an operation stores a nil answer it stores the
// null object instead: the stored type's empty value (a null Value, a null pointer, nullopt).
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/foundation/ValueDescription.h"

namespace tidora::zn_detail {

template <typename T>
struct IsStdFunction : std::false_type {};
template <typename R, typename... Args>
struct IsStdFunction<std::function<R(Args...)>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
inline constexpr bool kIsPointerLike = std::is_pointer_v<T> || IsSharedPtr<T>::value;

// Whether `block` is a nil block.
template <typename F>
bool isNilBlock(const F& block) {
  if constexpr (IsStdFunction<F>::value) {
    return !block;
  } else if constexpr (std::is_pointer_v<F>) {
    return block == nullptr;
  } else {
    return false;
  }
}

// Whether a block's answer is nil.
template <typename R>
bool isNil(const R& result) {
  if constexpr (IsOptional<R>::value) {
    return !result.has_value();
  } else if constexpr (kIsPointerLike<R>) {
    return result == nullptr;
  } else {
    return false;
  }
}

// The object inside a block's answer: an optional's value, anything else as it is.
template <typename R>
struct Unwrapped {
  using type = R;
};
template <typename R>
struct Unwrapped<std::optional<R>> {
  using type = R;
};
template <typename R>
using UnwrappedT = typename Unwrapped<std::remove_cvref_t<R>>::type;

template <typename R>
decltype(auto) unwrap(R&& result) {
  if constexpr (IsOptional<std::remove_cvref_t<R>>::value) {
    return *std::forward<R>(result);
  } else {
    return std::forward<R>(result);
  }
}

// The answer of `block` for `args`, decayed.
template <typename F, typename... Args>
using ResultOf = std::remove_cvref_t<std::invoke_result_t<const F&, const Args&...>>;

// An element that may be missing: pointers stand for themselves (null is missing), any other
// type is wrapped in std::optional.
template <typename T>
using Nullable = std::conditional_t<kIsPointerLike<T>, T, std::optional<T>>;

// What a collection stores for a block's answer that may be nil: a Value in place of an
// optional Value (nil becomes the null Value), any other answer as it is.
template <typename R>
using Stored =
    std::conditional_t<std::is_same_v<R, std::optional<platform::Value>>, platform::Value, R>;

template <typename R>
Stored<R> insteadNil(R&& result) {
  using S = Stored<std::remove_cvref_t<R>>;
  if constexpr (std::is_same_v<S, platform::Value> && IsOptional<std::remove_cvref_t<R>>::value) {
    return result ? *std::forward<R>(result) : platform::Value();
  } else {
    return std::forward<R>(result);
  }
}

// The value to store in a slot of type S for an answer that may be nil.
template <typename S, typename R>
S storedAs(R&& result) {
  if (isNil(result)) return S{};
  return S(unwrap(std::forward<R>(result)));
}

// --- Descriptions ----------------------------------------------------------------------------

template <typename T>
concept HasFreeDescription = requires(const T& object) {
  { description(object) } -> std::convertible_to<std::string>;
};
template <typename T>
concept HasMemberDescription = requires(const T& object) {
  { object.description() } -> std::convertible_to<std::string>;
};

// What an element of type T prints as (its `description`): Values and numbers as
// platform::description gives them, strings as themselves, objects through their own
// description() or a free description() found beside them. A missing object prints "(null)".
template <typename T>
std::string describe(const T& object) {
  if constexpr (std::is_same_v<T, platform::Value>) {
    return platform::description(object);
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> ||
                       std::is_same_v<std::decay_t<T>, char*>) {
    return object ? std::string(object) : std::string("(null)");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(object));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return platform::description(platform::Value(object));
  } else if constexpr (IsOptional<T>::value || kIsPointerLike<T>) {
    if (isNil(object)) return "(null)";
    return describe(*object);
  } else if constexpr (HasMemberDescription<T>) {
    return object.description();
  } else {
    static_assert(HasFreeDescription<T>, "the element type needs a description");
    return description(object);
  }
}

}  // namespace tidora::zn_detail
