// A dynamic value: what property lists, JSON, user defaults, notification user info and remote
// configuration hold. Reads follow the habit of the code built on it: asking a value for the
// wrong type, or a dictionary for a missing key, gives an empty answer, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

using Data = std::vector<uint8_t>;

class Value {
 public:
  using Array = std::vector<Value>;
  // Ordered by key, as a property list writes its dictionaries.
  using Dictionary = std::map<std::string, Value, std::less<>>;

  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(unsigned i) : v_(int64_t{i}) {}
  Value(long i) : v_(int64_t{i}) {}
  Value(long long i) : v_(int64_t{i}) {}
  // Values above INT64_MAX wrap, as the original stored unsigned figures in signed numbers.
  Value(unsigned long i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(double{f}) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(platform::Data d) : v_(std::move(d)) {}
  Value(Date d) : v_(d) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  // Bool, integer and real are all numbers, as they were one number class in the original.
  bool isNumber() const { return isBool() || isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Numbers convert among themselves (a real is truncated toward zero for asInteger, any
  // non-zero number is true for asBool); every other type answers nullopt.
  std::optional<bool> asBool() const {
    switch (type()) {
      case Type::Bool:
        return std::get<bool>(v_);
      case Type::Integer:
        return std::get<int64_t>(v_) != 0;
      case Type::Real:
        return std::get<double>(v_) != 0.0;
      default:
        return std::nullopt;
    }
  }
  std::optional<int64_t> asInteger() const;
  std::optional<double> asReal() const {
    switch (type()) {
      case Type::Bool:
        return std::get<bool>(v_) ? 1.0 : 0.0;
      case Type::Integer:
        return static_cast<double>(std::get<int64_t>(v_));
      case Type::Real:
        return std::get<double>(v_);
      default:
        return std::nullopt;
    }
  }
  std::optional<std::string> asString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return std::nullopt;
  }
  std::optional<Date> asDate() const {
    if (auto* d = std::get_if<Date>(&v_)) return *d;
    return std::nullopt;
  }
  std::optional<platform::Data> asData() const {
    if (auto* d = std::get_if<platform::Data>(&v_)) return *d;
    return std::nullopt;
  }

  // Borrowed views: null when the type differs. Valid while this value is unchanged.
  const std::string* stringPtr() const { return std::get_if<std::string>(&v_); }
  const platform::Data* dataPtr() const { return std::get_if<platform::Data>(&v_); }
  const Array* arrayPtr() const { return std::get_if<Array>(&v_); }
  const Dictionary* dictionaryPtr() const { return std::get_if<Dictionary>(&v_); }
  Array* arrayPtr() { return std::get_if<Array>(&v_); }
  Dictionary* dictionaryPtr() { return std::get_if<Dictionary>(&v_); }

  // Dictionary lookup: the shared null value when this is not a dictionary or has no such key.
  const Value& operator[](std::string_view key) const {
    if (auto* d = dictionaryPtr()) {
      if (auto it = d->find(key); it != d->end()) return it->second;
    }
    return null();
  }
  // Array lookup: the shared null value when this is not an array or the index is out of range.
  const Value& operator[](size_t index) const {
    if (auto* a = arrayPtr(); a && index < a->size()) return (*a)[index];
    return null();
  }
  bool contains(std::string_view key) const {
    auto* d = dictionaryPtr();
    return d && d->find(key) != d->end();
  }
  // Element count of an array or dictionary, byte count of data or a string, else 0.
  size_t size() const;

  // Writes: turn a null value into an empty dictionary or array first; on any other type they
  // do nothing and answer false.
  bool set(std::string key, Value value);
  bool erase(std::string_view key);
  bool append(Value value);

  static const Value& null() {
    static const Value kNull;
    return kNull;
  }

  // Deep equality. Numbers compare by value whatever their kind, as the original's one number
  // class did: true == 1 == 1.0, while 1 != 1.5 and a large integer equals only the real that
  // is exactly it. A NaN equals a NaN, so that a value always equals its own copy. Other kinds
  // never equal each other (the string "1" is not the number 1, data is not a string).
  friend bool operator==(const Value& a, const Value& b);

 private:
  static bool numbersEqual(const Value& a, const Value& b);

  std::variant<std::monostate, bool, int64_t, double, std::string, platform::Data, Date, Array,
               Dictionary>
      v_;
};

inline std::optional<int64_t> Value::asInteger() const {
  switch (type()) {
    case Type::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer:
      return std::get<int64_t>(v_);
    case Type::Real: {
      double d = std::get<double>(v_);
      if (!(d == d)) return 0;  // NaN
      if (d >= 9.2233720368547758e18) return INT64_MAX;
      if (d <= -9.2233720368547758e18) return INT64_MIN;
      return static_cast<int64_t>(d);
    }
    default:
      return std::nullopt;
  }
}

inline bool Value::numbersEqual(const Value& a, const Value& b) {
  if (!a.isReal() && !b.isReal()) return a.asInteger() == b.asInteger();
  if (a.isReal() && b.isReal()) {
    const double x = std::get<double>(a.v_);
    const double y = std::get<double>(b.v_);
    return x == y || (x != x && y != y);
  }
  const double real = a.isReal() ? std::get<double>(a.v_) : std::get<double>(b.v_);
  const int64_t integer = a.isReal() ? *b.asInteger() : *a.asInteger();
  // Exact: the real must be a whole number inside int64's range, compared as an integer (a
  // conversion of the integer to double would round above 2^53).
  if (!(real >= -9.2233720368547758e18 && real < 9.2233720368547758e18)) return false;
  const auto truncated = static_cast<int64_t>(real);
  return static_cast<double>(truncated) == real && truncated == integer;
}

inline bool operator==(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return Value::numbersEqual(a, b);
  return a.v_ == b.v_;
}

inline size_t Value::size() const {
  switch (type()) {
    case Type::String:
      return std::get<std::string>(v_).size();
    case Type::Data:
      return std::get<platform::Data>(v_).size();
    case Type::Array:
      return std::get<Array>(v_).size();
    case Type::Dictionary:
      return std::get<Dictionary>(v_).size();
    default:
      return 0;
  }
}

inline bool Value::set(std::string key, Value value) {
  if (isNull()) v_ = Dictionary{};
  auto* d = dictionaryPtr();
  if (!d) return false;
  (*d)[std::move(key)] = std::move(value);
  return true;
}

inline bool Value::erase(std::string_view key) {
  auto* d = dictionaryPtr();
  if (!d) return false;
  if (auto it = d->find(key); it != d->end()) d->erase(it);
  return true;
}

inline bool Value::append(Value value) {
  if (isNull()) v_ = Array{};
  auto* a = arrayPtr();
  if (!a) return false;
  a->push_back(std::move(value));
  return true;
}

}  // namespace platform
