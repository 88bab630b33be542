#include "platform/foundation/UserDefaults.h"

#include <fmt/format.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

bool containsNull(const Value& value) {
  if (value.isNull()) return true;
  if (auto* array = value.arrayPtr()) {
    for (const Value& item : *array) {
      if (containsNull(item)) return true;
    }
  }
  if (auto* dictionary = value.dictionaryPtr()) {
    for (const auto& [key, item] : *dictionary) {
      if (containsNull(item)) return true;
    }
  }
  return false;
}

std::string standardFileName() {
  std::string identifier = Bundle::main().bundleIdentifier();
  return (identifier.empty() ? std::string("tidora") : identifier) + ".plist";
}

}  // namespace

UserDefaults::UserDefaults(fs::path file) : followsSandbox_(false), file_(std::move(file)) {}

UserDefaults::UserDefaults(StandardTag) : followsSandbox_(true) {}

UserDefaults::~UserDefaults() {
  synchronize();
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults{StandardTag{}};
  return defaults;
}

void UserDefaults::resetStandardForTesting() {
  UserDefaults& defaults = standard();
  std::lock_guard save(defaults.saveMutex_);
  std::lock_guard lock(defaults.mutex_);
  defaults.loaded_ = false;
  defaults.values_.clear();
  defaults.registered_.clear();
  defaults.changes_ = 0;
  defaults.savedChanges_ = 0;
}

std::optional<Value::Dictionary> parseUserDefaultsFile(std::span<const uint8_t> bytes) {
  auto parsed = parsePropertyList(bytes);
  if (!parsed || !parsed->dictionaryPtr()) return std::nullopt;
  return std::move(*parsed->dictionaryPtr());
}

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  loaded_ = true;
  values_.clear();
  // Reading makes no folder: a home that only has its settings read stays as it was.
  if (followsSandbox_) file_ = standardFile();

  // No file yet starts empty. One that is there but cannot be read is left as it is, and no
  // save replaces it: it holds the running totals and the device's identity.
  const StoredFile stored = openStoredFile(file_, kSettingsFileRules);
  if (!stored.read()) return;
  if (auto parsed = parseUserDefaultsFile(stored.bytes)) {
    values_ = std::move(*parsed);
    return;
  }
  // A damaged file is kept for inspection, out of the way of the next save. Saying so matters:
  // everything kept in it (the running totals) starts again from nothing.
  keepDamagedStoredFile(file_, kSettingsFileRules);
}

const Value* UserDefaults::find(std::string_view key) const {
  loadIfNeeded();
  if (auto it = values_.find(key); it != values_.end()) return &it->second;
  if (auto it = registered_.find(key); it != registered_.end()) return &it->second;
  return nullptr;
}

Value UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  return value ? *value : Value();
}

bool UserDefaults::boolForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value) return false;
  if (auto* text = value->stringPtr()) return boolValue(*text);
  return value->asBool().value_or(false);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value) return 0;
  if (auto* text = value->stringPtr()) return integerValue(*text);
  return value->asInteger().value_or(0);
}

double UserDefaults::doubleForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value) return 0;
  if (auto* text = value->stringPtr()) return doubleValue(*text);
  return value->asReal().value_or(0);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value) return std::nullopt;
  switch (value->type()) {
    case Value::Type::String:
      return *value->stringPtr();
    case Value::Type::Bool:
      return std::string(*value->asBool() ? "1" : "0");
    case Value::Type::Integer:
      return std::to_string(*value->asInteger());
    case Value::Type::Real:
      return fmt::format("{}", *value->asReal());
    default:
      return std::nullopt;
  }
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value || !value->dataPtr()) return std::nullopt;
  return *value->dataPtr();
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value || !value->arrayPtr()) return std::nullopt;
  return *value->arrayPtr();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  if (!value || !value->dictionaryPtr()) return std::nullopt;
  return *value->dictionaryPtr();
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* value = find(key);
  return value ? value->asDate() : std::nullopt;
}

bool UserDefaults::setObject(std::string_view key, Value value) {
  if (value.isNull()) {
    remove(key);
    return true;
  }
  if (containsNull(value)) return false;
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  auto it = values_.find(key);
  if (it != values_.end()) {
    // Unchanged means nothing to save; the kind must match too, since numbers compare equal
    // across kinds and setBool over a stored 1 should still store a bool.
    if (it->second.type() == value.type() && it->second == value) return true;
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  ++changes_;
  return true;
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  ++changes_;
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  Value::Dictionary all = values_;
  all.insert(registered_.begin(), registered_.end());  // keeps the stored value of a shared key
  return all;
}

bool UserDefaults::synchronize(std::string* error) {
  // Saves are serialized so that a slower, older snapshot never lands after a newer one; setters
  // only wait for the snapshot copy, not for the disk.
  std::lock_guard save(saveMutex_);
  Value snapshot;
  fs::path file;
  uint64_t changes = 0;
  {
    std::lock_guard lock(mutex_);
    if (!loaded_ || changes_ == savedChanges_) return true;  // unread means unchanged
    if (isOnlyReading()) {
      // A process that only looks writes nothing, least of all over a damaged file it left.
      if (error) *error = "not saved: this process only reads";
      return false;
    }
    snapshot = Value(values_);
    file = file_;
    changes = changes_;
  }
  auto bytes = serializePropertyList(snapshot, PlistFormat::Binary, error);
  if (!bytes) return false;
  if (file.has_parent_path() && !createDirectories(file.parent_path(), error)) return false;
  if (!writeFileAtomically(file, *bytes, error)) return false;
  std::lock_guard lock(mutex_);
  savedChanges_ = changes;
  return true;
}

fs::path UserDefaults::standardFile() {
  return Sandbox::pathOf(Sandbox::Folder::kPreferences) / standardFileName();
}

fs::path UserDefaults::file() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return file_;
}

}  // namespace platform
