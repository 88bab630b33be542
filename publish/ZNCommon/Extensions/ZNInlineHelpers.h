// The small helpers every subsystem reaches for when a value may be missing: the value or a
// fallback, a string or "", a dictionary or an empty one, whether a value is missing or empty,
// and dropping an owned object with the owner's field already cleared. Pure; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Value.h"

namespace tidora {

// The value when present, else `fallback`. A null Value counts as missing: a missing entry of a
// Value dictionary reads as null.
template <typename T>
T ValueOrDefault(const std::optional<T>& value, std::type_identity_t<T> fallback) {
  return value ? *value : std::move(fallback);
}
template <typename T>
std::shared_ptr<T> ValueOrDefault(const std::shared_ptr<T>& value,
                                  std::type_identity_t<std::shared_ptr<T>> fallback) {
  return value ? value : std::move(fallback);
}
inline platform::Value ValueOrDefault(const platform::Value& value, platform::Value fallback) {
  return value.isNull() ? std::move(fallback) : value;
}

// The string when present, else "".
inline std::string StringOrEmpty(const std::optional<std::string>& text) {
  return text.value_or(std::string());
}
inline std::string StringOrEmpty(const char* text) {
  return text ? std::string(text) : std::string();
}

// The value when it is not null, else a new empty dictionary.
inline platform::Value DictionaryOrEmpty(const platform::Value& dictionary) {
  return dictionary.isNull() ? platform::Value(platform::Value::Dictionary()) : dictionary;
}
inline platform::Value::Dictionary DictionaryOrEmpty(
    const std::optional<platform::Value::Dictionary>& dictionary) {
  return dictionary.value_or(platform::Value::Dictionary());
}

// True for null (missing or the null object) and for the empty string; false for everything
// else, an empty array, an empty dictionary and the number 0 included.
inline bool IsNilOrEmpty(const platform::Value& value) {
  if (value.isNull()) return true;
  const std::string* text = value.stringPtr();
  return text && text->empty();
}
inline bool IsNilOrEmpty(const std::optional<std::string>& text) {
  return !text || text->empty();
}
inline bool IsNilOrEmpty(const char* text) {
  return !text || *text == '\0';
}
template <typename T>
bool IsNilOrEmpty(const std::shared_ptr<T>& object) {
  return object == nullptr;
}

// Clears `field` first and only then lets go of the object it held, so that the object's
// destructor, or anything it triggers, finds the field already empty.
template <typename T>
void ReleaseAndNil(std::shared_ptr<T>& field) {
  std::shared_ptr<T> old = std::exchange(field, nullptr);
  old.reset();
}
template <typename T, typename D>
void ReleaseAndNil(std::unique_ptr<T, D>& field) {
  std::unique_ptr<T, D> old = std::exchange(field, nullptr);
  old.reset();
}

}  // namespace tidora
