#include "platform/crypto/Keychain.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/StoredFile.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// A folder we create is owner-only, which hides the temporary file of the write as well.
bool prepareFolder(const fs::path& file, std::string* error) {
  const fs::path folder = file.parent_path();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // A file in the folder's place would only be named as the keychain file's "Not a directory".
  if (fs::exists(fs::symlink_status(folder, ec))) {
    *error = "the keychain's folder " + folder.string() +
             (fs::is_regular_file(folder, ec) ? " is a file" : " is not a folder");
    return false;
  }
  if (!createDirectories(folder, error)) return false;
  if (::chmod(folder.c_str(), kFolderMode) == 0) return true;
  *error = "make " + folder.string() + " owner-only: " + std::strerror(errno);
  return false;
}

bool validName(std::string_view service, std::string_view account) {
  return !service.empty() && !account.empty();
}

}  // namespace

std::shared_ptr<Keychain> Keychain::shared() {
  static std::mutex mutex;
  static std::shared_ptr<Keychain> current;
  const fs::path path = defaultPath();
  std::lock_guard lock(mutex);
  if (!current || current->file() != path) current = std::make_shared<Keychain>(path);
  return current;
}

fs::path Keychain::defaultPath() {
  // Only a write makes the folders (commit): a look at an empty keychain leaves the home as it is.
  return Sandbox::pathOf(Sandbox::Folder::kLibrary) / "Keychain" / "keychain.plist";
}

Keychain::Keychain(fs::path file) : file_(std::move(file)) {}

KeychainStatus Keychain::set(std::string_view service, std::string_view account, const Data& data) {
  if (!validName(service, account)) return KeychainStatus::Param;
  std::lock_guard lock(mutex_);
  Items items = loaded();
  items[std::string(service)].insert_or_assign(std::string(account), data);
  return commit(std::move(items));
}

KeychainStatus Keychain::add(std::string_view service, std::string_view account, const Data& data) {
  if (!validName(service, account)) return KeychainStatus::Param;
  std::lock_guard lock(mutex_);
  Items items = loaded();
  if (!items[std::string(service)].emplace(std::string(account), data).second) {
    return KeychainStatus::DuplicateItem;
  }
  return commit(std::move(items));
}

std::optional<Data> Keychain::get(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  const Items& items = loaded();
  const auto entry = items.find(service);
  if (entry == items.end()) return std::nullopt;
  const auto item = entry->second.find(account);
  if (item == entry->second.end()) return std::nullopt;
  return item->second;
}

KeychainStatus Keychain::remove(std::string_view service, std::string_view account) {
  if (!validName(service, account)) return KeychainStatus::Param;
  std::lock_guard lock(mutex_);
  Items items = loaded();
  const auto entry = items.find(service);
  if (entry == items.end() || entry->second.erase(std::string(account)) == 0) {
    return KeychainStatus::ItemNotFound;
  }
  if (entry->second.empty()) items.erase(entry);
  return commit(std::move(items));
}

std::optional<std::string> Keychain::lastChangeFailure() const {
  std::lock_guard lock(mutex_);
  return lastChangeFailure_;
}

std::vector<std::string> Keychain::accounts(std::string_view service) const {
  std::lock_guard lock(mutex_);
  const Items& items = loaded();
  std::vector<std::string> names;
  if (const auto entry = items.find(service); entry != items.end()) {
    for (const auto& [account, data] : entry->second) names.push_back(account);
  }
  return names;
}

const Keychain::Items& Keychain::loaded() const {
  if (items_) return *items_;
  // No file starts empty; one that cannot be used is said and left as it is, and no change is
  // written over it (openStoredFile holds it).
  const StoredFile stored = openStoredFile(file_, kFileRules);
  if (!stored.read()) return items_.emplace();
  // Every write replaces the whole file at once, so an empty one was never ours either.
  std::optional<Items> decoded = decode(stored.bytes);
  if (!decoded) {
    // Out of the way of the next change rather than overwritten by it: the app starts over
    // with an empty keychain and the old bytes stay for someone to look at.
    keepDamagedStoredFile(file_, kFileRules);
    return items_.emplace();
  }
  return items_.emplace(std::move(*decoded));
}

std::optional<Keychain::Items> Keychain::decode(std::span<const uint8_t> bytes) {
  const std::optional<Value> root = parsePropertyList(bytes);
  if (!root || !root->isDictionary()) return std::nullopt;
  // Entries of the wrong shape are dropped one by one; the rest of the store stays usable.
  Items items;
  for (const auto& [service, accounts] : *root->dictionaryPtr()) {
    const Value::Dictionary* entries = accounts.dictionaryPtr();
    if (!entries) continue;
    for (const auto& [account, value] : *entries) {
      if (const Data* data = value.dataPtr()) items[service].emplace(account, *data);
    }
  }
  return items;
}

KeychainStatus Keychain::commit(Items items) {
  Value::Dictionary root;
  for (const auto& [service, accounts] : items) {
    Value::Dictionary entries;
    for (const auto& [account, data] : accounts) entries.emplace(account, data);
    root.emplace(service, std::move(entries));
  }
  std::string error;
  const std::optional<Data> bytes =
      serializePropertyList(Value(std::move(root)), PlistFormat::Binary, &error);
  if (!bytes || !prepareFolder(file_, &error) ||
      !writeFileAtomically(file_, std::span<const uint8_t>(*bytes), kFileMode, &error)) {
    lastChangeFailure_ = std::move(error);
    return KeychainStatus::IoError;
  }
  items_ = std::move(items);
  lastChangeFailure_.reset();
  return KeychainStatus::Success;
}

}  // namespace platform
