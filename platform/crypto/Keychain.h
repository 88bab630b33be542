// The app's keychain: small secrets (a device identifier that must survive reinstalls of the
// cache, account tokens) kept as generic-password items keyed by service and account. The store
// is one binary property list of service -> account -> bytes under the sandbox's Library, owner
// read/write only, replaced atomically on every change so that a crash never tears it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace platform {

enum class KeychainStatus : int32_t {
  Success = 0,
  IoError = -36,           // the store could not be written; nothing changed
  Param = -50,             // an empty service or account
  DuplicateItem = -25299,  // add() found an item already there
  ItemNotFound = -25300,   // remove() found nothing to remove
};

class Keychain {
 public:
  // The keychain of the current sandbox: the same instance while Sandbox's home stays the
  // same, a fresh one for the new home after Sandbox::setHome. Any thread.
  static std::shared_ptr<Keychain> shared();
  // Where shared() keeps its items: <Library>/Keychain/keychain.plist.
  static std::filesystem::path defaultPath();
  // How its file is kept: a few small secrets, far under the bound. A link the user put there
  // is followed, as the writer follows it.
  static constexpr StoredFileRules kFileRules = {"keychain", 4 << 20, LinkAtPath::kFollow};

  // A keychain stored in `file`. Nothing is read until the first call. A file that cannot be
  // read as a store (an empty one too) is set aside as "<file>.corrupt" (or ".corrupt.1", ...
  // when earlier copies are kept), with a line on standard error, and the keychain starts empty.
  // One that cannot be used at all (no permission, an I/O error, a FIFO, too large) is said and
  // left as it is (platform::openStoredFile): the keychain starts empty and every change fails. Keep one
  // instance per file: an instance does not see changes another one makes after its first read.
  explicit Keychain(std::filesystem::path file);
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // Every method may be called from any thread.

  // Stores `data` (empty allowed) under (service, account), adding or replacing it. Success, or
  // Param / IoError with the store unchanged.
  KeychainStatus set(std::string_view service, std::string_view account, const Data& data);
  // Like set, but DuplicateItem when an item is already there.
  KeychainStatus add(std::string_view service, std::string_view account, const Data& data);
  // The bytes stored under (service, account); nullopt when there is no such item.
  std::optional<Data> get(std::string_view service, std::string_view account) const;
  // Deletes the item: Success, ItemNotFound, or Param / IoError with the store unchanged.
  KeychainStatus remove(std::string_view service, std::string_view account);
  // The accounts with an item under `service`, in byte order; empty for an unknown service.
  std::vector<std::string> accounts(std::string_view service) const;

  // Why the last change (set, add or remove that found something to change) could not be written
  // to the file, naming the file or the folder that failed; nullopt when it was written, or no
  // change was made yet. Callers that ignore a change's status, as the phone's clients do, leave
  // this for whoever must say what was not kept.
  std::optional<std::string> lastChangeFailure() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  using Accounts = std::map<std::string, Data, std::less<>>;
  using Items = std::map<std::string, Accounts, std::less<>>;

  // Reads the file on first use. Called with mutex_ held.
  const Items& loaded() const;
  // The items of a store's bytes; nullopt when they are not a property list dictionary.
  static std::optional<Items> decode(std::span<const uint8_t> bytes);
  // Writes `items` to the file and adopts them; on failure keeps the old ones. mutex_ held.
  KeychainStatus commit(Items items);

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable std::optional<Items> items_;
  std::optional<std::string> lastChangeFailure_;
};

}  // namespace platform
