/*
 * Reads and writes typed settings over a key-value store. Each setter ends in store, which saves
 * at once; the number and flag getters go through readOrDefault, which turns the stored object
 * into text and parses it with the rule for its type. Dates skip the text step and need a stored
 * date object. The argument count picks the overload: two read with a zero, false or absent
 * default, three write, and four read with a default that may be saved.
 */
#include <string>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/ValueDescription.h"
#include "publish/ZNCommon/Extensions/NSUserDefaults+ZNExtension.h"

namespace tidora {
namespace {

using platform::UserDefaults;
using platform::Value;

// Saving comes after setting so that the file already includes the new value. A null value removes
// the key, and that removal is saved as well.
void store(UserDefaults& defaults, std::string_view key, Value value) {
  defaults.setObject(key, std::move(value));
  defaults.synchronize();
}

// The stored object's description, or nullopt when nothing is stored under the key.
std::optional<std::string> storedText(const UserDefaults& defaults, std::string_view key) {
  // One read serves both the null test and the description, so a write from another thread in
  // between cannot mix two objects.
  Value object = defaults.object(key);
  if (object.isNull()) return std::nullopt;
  return platform::description(object);
}

// The shape every typed getter with a default shares: parse what is stored, else answer the
// default after storing it when asked.
template <typename T, typename Parse>
T readOrDefault(UserDefaults& defaults, std::string_view key, T defaultValue, bool save,
                Parse parse) {
  // Presence decides, not whether the text parses: with "no" stored, intVal answers the parsed 0
  // even when the default is 99.
  if (auto text = storedText(defaults, key)) return static_cast<T>(parse(*text));
  if (save) store(defaults, key, Value(defaultValue));
  return defaultValue;
}

}  // namespace

Value val(UserDefaults& defaults, std::string_view key) {
  return defaults.object(key);
}

Value val(UserDefaults& defaults, std::string_view key, const Value& defaultValue, bool save) {
  Value object = defaults.object(key);
  if (!object.isNull()) return object;
  // A null default with save set stores null, which leaves the key absent.
  if (save) store(defaults, key, defaultValue);
  return defaultValue;
}

void val(UserDefaults& defaults, std::string_view key, const Value& value) {
  store(defaults, key, value);
}

int intVal(UserDefaults& defaults, std::string_view key) {
  return intVal(defaults, key, 0, false);
}

int intVal(UserDefaults& defaults, std::string_view key, int defaultValue, bool save) {
  return readOrDefault(defaults, key, defaultValue, save,
                       [](std::string_view text) { return platform::intValue(text); });
}

void intVal(UserDefaults& defaults, std::string_view key, int value) {
  store(defaults, key, Value(value));
}

int64_t integerVal(UserDefaults& defaults, std::string_view key) {
  return integerVal(defaults, key, 0, false);
}

int64_t integerVal(UserDefaults& defaults, std::string_view key, int64_t defaultValue, bool save) {
  return readOrDefault(defaults, key, defaultValue, save,
                       [](std::string_view text) { return platform::integerValue(text); });
}

void integerVal(UserDefaults& defaults, std::string_view key, int64_t value) {
  store(defaults, key, Value(value));
}

int64_t longlongVal(UserDefaults& defaults, std::string_view key) {
  return longlongVal(defaults, key, 0, false);
}

int64_t longlongVal(UserDefaults& defaults, std::string_view key, int64_t defaultValue, bool save) {
  return readOrDefault(defaults, key, defaultValue, save,
                       [](std::string_view text) { return platform::longLongValue(text); });
}

void longlongVal(UserDefaults& defaults, std::string_view key, int64_t value) {
  store(defaults, key, Value(value));
}

double doubleVal(UserDefaults& defaults, std::string_view key) {
  return doubleVal(defaults, key, 0.0, false);
}

double doubleVal(UserDefaults& defaults, std::string_view key, double defaultValue, bool save) {
  return readOrDefault(defaults, key, defaultValue, save,
                       [](std::string_view text) { return platform::doubleValue(text); });
}

void doubleVal(UserDefaults& defaults, std::string_view key, double value) {
  store(defaults, key, Value(value));
}

bool boolVal(UserDefaults& defaults, std::string_view key) {
  return boolVal(defaults, key, false, false);
}

bool boolVal(UserDefaults& defaults, std::string_view key, bool defaultValue, bool save) {
  return readOrDefault(defaults, key, defaultValue, save,
                       [](std::string_view text) { return platform::boolValue(text); });
}

void boolVal(UserDefaults& defaults, std::string_view key, bool value) {
  store(defaults, key, Value(value));
}

bool boolValDefaultValueNewValue(UserDefaults& defaults, std::string_view key, bool defaultValue,
                                 bool newValue) {
  // With the key missing, a default of false and a new value of true, this stores false, the next
  // line stores true, and the answer is false. When the values agree no second write happens, so a
  // stored text "YES" stays text if the new value is true.
  bool old = boolVal(defaults, key, defaultValue, true);
  if (old != newValue) boolVal(defaults, key, newValue);
  return old;
}

std::optional<platform::Date> dateVal(UserDefaults& defaults, std::string_view key) {
  return dateVal(defaults, key, std::nullopt, false);
}

std::optional<platform::Date> dateVal(UserDefaults& defaults, std::string_view key,
                                      std::optional<platform::Date> defaultValue, bool save) {
  // asDate is empty for an object that is not a date, so text such as "2020-01-01" falls through
  // to the default.
  if (auto stored = defaults.object(key).asDate()) return stored;
  // Three arguments select the setter. A nullopt default with save set therefore removes whatever
  // non-date object was stored.
  if (save) dateVal(defaults, key, defaultValue);
  return defaultValue;
}

void dateVal(UserDefaults& defaults, std::string_view key, std::optional<platform::Date> value) {
  store(defaults, key, value ? Value(*value) : Value());
}

}  // namespace tidora
