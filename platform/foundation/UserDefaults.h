// The app's small persistent settings: a dictionary of Values kept in memory and saved as a
// binary property list. UserDefaults::standard() is the app's own store, in
// Sandbox::preferences()/"<bundle identifier>.plist"; other code and tests may keep a store in a
// file of their own. Reads fall back to a registration domain of defaults that is never saved.
//
// The file is read on first use (openStoredFile): no file starts the store empty. One that is
// there but cannot be read (no permission, an I/O error, no regular file, too large) is left as
// it is and never saved over; the store then starts empty and synchronize() fails. A file that
// cannot be parsed (a torn or foreign file) is moved aside to "<file>.corrupt" (or ".corrupt.1",
// ... when earlier copies are kept), with a line on standard error, and the store starts empty;
// it never throws. In a process that only
// reads (setOnlyReading) the file is left where it is and nothing is ever saved. synchronize()
// replaces the file atomically, so a crash leaves either the previous good file or the new one.
//
// Every method may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace platform {

// How a settings file is kept: a few hundred keys at most, far under the bound, which only keeps
// a foreign file from filling memory. A link the user put there is followed, as the writer
// follows it.
inline constexpr StoredFileRules kSettingsFileRules = {"settings", 16 << 20, LinkAtPath::kFollow};

class UserDefaults {
 public:
  // A store kept in `file` (read on first use; its folder is created when first saved).
  explicit UserDefaults(std::filesystem::path file);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;
  // Saves unsaved changes, as the app does when it exits normally.
  ~UserDefaults();

  // The app's store. Its file is chosen when it is first read: the sandbox's preferences folder,
  // named after the main bundle's identifier, or "tidora.plist" when the bundle has none.
  static UserDefaults& standard();
  // Makes standard() behave as after a restart that lost unsaved changes: it forgets its values,
  // unsaved changes and registered defaults, and reads its file again (from the sandbox current
  // at that time) on next use. For tests; references to standard() stay valid.
  static void resetStandardForTesting();

  // The stored value for `key`, else the registered default, else null.
  Value object(std::string_view key) const;

  // Typed reads of object(key). Each answers a neutral value (false, 0, nullopt) when the key is
  // absent or holds a type that does not convert.
  //
  // A number is true when non-zero. A string is true when, after leading white space, it starts
  // with 'Y', 'y', 'T' or 't', or is a decimal number whose first significant digit is 1-9
  // (so "yes", "true", " 12", "-3" and "007" are true; "no", "0", "0.5" and "" are false).
  bool boolForKey(std::string_view key) const;
  // A real is truncated toward zero. A string reads as its leading decimal integer ("42px" is 42,
  // "x" is 0), clamped to the int64 range.
  int64_t integerForKey(std::string_view key) const;
  // A string reads as its leading decimal number ("2.5kg" is 2.5, "x" is 0).
  double doubleForKey(std::string_view key) const;
  // A string, or a number written out in decimal ("42", "0.5", true as "1").
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<Data> dataForKey(std::string_view key) const;
  std::optional<Value::Array> arrayForKey(std::string_view key) const;
  std::optional<Value::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<Date> dateForKey(std::string_view key) const;

  // Stores `value` under `key`; a null value removes the key. The change is kept in memory until
  // synchronize() or destruction saves it. False, storing nothing, when `value` holds a null
  // inside an array or dictionary: a property list cannot hold one, and storing it would make
  // every later save fail.
  bool setObject(std::string_view key, Value value);
  void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
  void setInteger(std::string_view key, int64_t value) { setObject(key, Value(value)); }
  void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
  void setString(std::string_view key, std::string_view value) { setObject(key, Value(value)); }
  void setDate(std::string_view key, Date value) { setObject(key, Value(value)); }
  void remove(std::string_view key);

  // Adds `defaults` to the registration domain (a later registration of the same key wins). They
  // answer reads of keys that have no stored value and are never saved.
  void registerDefaults(const Value::Dictionary& defaults);

  // Registered defaults overlaid with the stored values.
  Value::Dictionary dictionaryRepresentation() const;

  // Saves the stored values when they changed since the last save (true at once otherwise).
  // True on success; on failure the previous file is intact and the changes stay pending.
  bool synchronize(std::string* error = nullptr);

  // The file this store reads and writes (for standard(), once it has been used).
  std::filesystem::path file() const;
  // The file standard() keeps in the current sandbox, found without reading it.
  static std::filesystem::path standardFile();

 private:
  struct StandardTag {};
  explicit UserDefaults(StandardTag);

  void loadIfNeeded() const;
  const Value* find(std::string_view key) const;

  const bool followsSandbox_;  // standard(): the file is chosen on each fresh load
  std::mutex saveMutex_;       // one save at a time, so files are written in change order
  mutable std::mutex mutex_;   // guards the members below
  mutable std::filesystem::path file_;
  mutable bool loaded_ = false;
  mutable Value::Dictionary values_;
  Value::Dictionary registered_;
  uint64_t changes_ = 0;  // counts changes, to tell whether a save is still current
  uint64_t savedChanges_ = 0;
};

// The stored values of a defaults file: the dictionary at the top of a property list in either
// form. nullopt for anything else (a torn or foreign file). Pure; any thread.
std::optional<Value::Dictionary> parseUserDefaultsFile(std::span<const uint8_t> bytes);

}  // namespace platform
