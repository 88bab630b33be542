// User-defaults accessors that write through: every setter saves the store at once, and every
// typed getter reads the stored object's description (ValueDescription.h) with the shared
// number rules (NumberParsing.h), so a number and a numeric string both read back, and a stored
// true reads as the text "1". Getters with a default answer it when nothing is stored under the
// key, storing it first (through the typed setter) when `save` is true.
//
// Names follow the original's selectors: `intVal(defaults, key)` reads, `intVal(defaults, key,
// value)` writes, `intVal(defaults, key, defaultValue, save)` reads with a default. All
// functions are safe on any thread, as UserDefaults is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace tidora {

// The stored object as it is (null when absent; a registered default counts as stored).
platform::Value val(platform::UserDefaults& defaults, std::string_view key);
platform::Value val(platform::UserDefaults& defaults, std::string_view key,
                    const platform::Value& defaultValue, bool save);
// Stores `value` as given (null removes the key) and saves.
void val(platform::UserDefaults& defaults, std::string_view key, const platform::Value& value);

int intVal(platform::UserDefaults& defaults, std::string_view key);
int intVal(platform::UserDefaults& defaults, std::string_view key, int defaultValue, bool save);
void intVal(platform::UserDefaults& defaults, std::string_view key, int value);

int64_t integerVal(platform::UserDefaults& defaults, std::string_view key);
int64_t integerVal(platform::UserDefaults& defaults, std::string_view key, int64_t defaultValue,
                   bool save);
void integerVal(platform::UserDefaults& defaults, std::string_view key, int64_t value);

int64_t longlongVal(platform::UserDefaults& defaults, std::string_view key);
int64_t longlongVal(platform::UserDefaults& defaults, std::string_view key, int64_t defaultValue,
                    bool save);
void longlongVal(platform::UserDefaults& defaults, std::string_view key, int64_t value);

double doubleVal(platform::UserDefaults& defaults, std::string_view key);
double doubleVal(platform::UserDefaults& defaults, std::string_view key, double defaultValue,
                 bool save);
void doubleVal(platform::UserDefaults& defaults, std::string_view key, double value);

bool boolVal(platform::UserDefaults& defaults, std::string_view key);
bool boolVal(platform::UserDefaults& defaults, std::string_view key, bool defaultValue, bool save);
void boolVal(platform::UserDefaults& defaults, std::string_view key, bool value);
// Test-and-set: reads the flag with boolVal(key, defaultValue, save = true), stores `newValue`
// when it differs from what was read, and answers what was read before the change.
bool boolValDefaultValueNewValue(platform::UserDefaults& defaults, std::string_view key,
                                 bool defaultValue, bool newValue);

// The stored date; any other stored object counts as absent (and is replaced by the default
// when `save` is true). nullopt when there is no date and no default.
std::optional<platform::Date> dateVal(platform::UserDefaults& defaults, std::string_view key);
std::optional<platform::Date> dateVal(platform::UserDefaults& defaults, std::string_view key,
                                      std::optional<platform::Date> defaultValue, bool save);
// Stores the date (nullopt removes the key) and saves.
void dateVal(platform::UserDefaults& defaults, std::string_view key,
             std::optional<platform::Date> value);

}  // namespace tidora
