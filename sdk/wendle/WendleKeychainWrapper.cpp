/*
 * Maps string keys to items of the platform keychain, kept under one service name that is fixed
 * when the wrapper is built. Reads, updates and deletes turn the key into a query, the query into
 * a list of existing accounts, and then act on those accounts. Text and objects are converted to
 * or from bytes around dataForKey and setData. The wrapper caches nothing, so a read sees what the
 * keychain holds at that moment.
 */
#include "sdk/wendle/WendleKeychainWrapper.h"

#include <vector>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"

namespace tidora {

namespace {

// The accounts a query matches: its own, or every account of the service.
std::vector<std::string> matchingAccounts(const platform::Keychain& keychain,
                                          const WendleKeychainWrapper::Query& query) {
  if (query.account) {
    // The item is fetched just to learn whether it exists; a missing one gives an empty list,
    // which updateValueData turns into false and dataForKey into nullopt.
    if (!keychain.get(query.service, *query.account)) return {};
    return {*query.account};
  }
  return keychain.accounts(query.service);
}

}  // namespace

std::unique_ptr<WendleKeychainWrapper> WendleKeychainWrapper::keychainWrapperWithIdentifier(
    std::string_view identifier) {
  if (identifier.empty()) return nullptr;
  return std::unique_ptr<WendleKeychainWrapper>(new WendleKeychainWrapper(
      platform::Bundle::main().bundleIdentifier() + std::string(identifier)));
}

WendleKeychainWrapper::WendleKeychainWrapper(std::string identifier)
    : identifier_(std::move(identifier)) {}

WendleKeychainWrapper::Query WendleKeychainWrapper::setupSearchForKey(std::string_view key) const {
  Query query{identifier_, std::nullopt};
  // An unset account widens the query to the whole service, so a caller that must touch a single
  // item has to reject an empty key itself, as setData does.
  if (!key.empty()) query.account = std::string(key);
  return query;
}

std::optional<platform::Data> WendleKeychainWrapper::dataForKey(std::string_view key) const {
  const auto keychain = platform::Keychain::shared();
  const std::vector<std::string> accounts = matchingAccounts(*keychain, setupSearchForKey(key));
  if (accounts.empty()) return std::nullopt;
  return keychain->get(identifier_, accounts.front());
}

std::optional<std::string> WendleKeychainWrapper::stringForKey(std::string_view key) const {
  const std::optional<platform::Data> data = dataForKey(key);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

platform::ArchiveObject WendleKeychainWrapper::objectForKey(std::string_view key) const {
  const std::optional<platform::Data> data = dataForKey(key);
  if (!data) return nullptr;
  return platform::KeyedUnarchiver::unarchiveObject(*data);
}

bool WendleKeychainWrapper::setObject(const platform::ArchiveObject& object, std::string_view key) {
  if (object.isNil() || key.empty()) return false;
  const std::optional<platform::Data> archive = platform::KeyedArchiver::archivedData(object);
  return archive && setData(*archive, key);
}

bool WendleKeychainWrapper::setData(const platform::Data& data, std::string_view key) {
  if (key.empty()) return false;
  // Trying the add first lets the keychain decide whether the item exists, with no separate check
  // that could be out of date by the time of the write.
  switch (platform::Keychain::shared()->add(identifier_, key, data)) {
    case platform::KeychainStatus::Success:
      return true;
    case platform::KeychainStatus::DuplicateItem:
      return updateValueData(data, key);
    default:
      return false;
  }
}

bool WendleKeychainWrapper::setString(std::string_view text, std::string_view key) {
  return setData(platform::Data(text.begin(), text.end()), key);
}

bool WendleKeychainWrapper::updateValueData(const platform::Data& data, std::string_view key) {
  const auto keychain = platform::Keychain::shared();
  const std::vector<std::string> accounts = matchingAccounts(*keychain, setupSearchForKey(key));
  if (accounts.empty()) return false;
  bool updated = true;
  for (const std::string& account : accounts) {
    // The write stands left of && so that it still runs after an earlier failure: with two
    // accounts and a failed first write, the second is written and the result is false.
    updated =
        keychain->set(identifier_, account, data) == platform::KeychainStatus::Success && updated;
  }
  return updated;
}

void WendleKeychainWrapper::removeObjectForKey(std::string_view key) {
  const auto keychain = platform::Keychain::shared();
  // The accounts are copied into a vector before the first removal, so deleting items does not
  // disturb the loop.
  for (const std::string& account : matchingAccounts(*keychain, setupSearchForKey(key))) {
    keychain->remove(identifier_, account);
  }
}

}  // namespace tidora
