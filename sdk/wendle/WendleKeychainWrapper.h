// The SDK's keychain store: generic-password items of one service (the app's bundle identifier
// directly followed by the wrapper's identifier), one item per key. The SDK keeps the copy of
// the vendor identifier and the first-launch time here, so that they outlive the app's files.
// The items live in the platform keychain of the current sandbox.
//
// Every method may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

namespace tidora {

class WendleKeychainWrapper {
 public:
  // What identifies the items of one key: the service always, the account only for a non-empty
  // key (without one, a query matches every item of the service).
  struct Query {
    std::string service;
    std::optional<std::string> account;
  };

  // A wrapper for `identifier`; nullptr for an empty one.
  static std::unique_ptr<WendleKeychainWrapper> keychainWrapperWithIdentifier(
      std::string_view identifier);
  WendleKeychainWrapper(const WendleKeychainWrapper&) = delete;
  WendleKeychainWrapper& operator=(const WendleKeychainWrapper&) = delete;

  // The service name: the main bundle's identifier with the wrapper's identifier appended, no
  // separator between them ("com.tidora.appcom.wendle.analytics").
  const std::string& identifier() const { return identifier_; }

  Query setupSearchForKey(std::string_view key) const;

  // The bytes of the key's item (for an empty key: of the service's first item); nullopt when
  // there is none.
  std::optional<platform::Data> dataForKey(std::string_view key) const;
  // dataForKey read as UTF-8 text; nullopt without an item or when it is not UTF-8.
  std::optional<std::string> stringForKey(std::string_view key) const;

  // dataForKey decoded as a keyed archive; nil without an item or when it does not decode.
  platform::ArchiveObject objectForKey(std::string_view key) const;

  // Adds an item for the key, or updates the one there. false for an empty key, or when the
  // keychain cannot be written.
  bool setData(const platform::Data& data, std::string_view key);
  bool setString(std::string_view text, std::string_view key);
  // The object's keyed archive through setData; false for nil or an object that cannot be
  // archived.
  bool setObject(const platform::ArchiveObject& object, std::string_view key);
  // Replaces the bytes of every item the key's query matches; false when none matches or the
  // keychain cannot be written.
  bool updateValueData(const platform::Data& data, std::string_view key);
  // Deletes the key's item; an empty key deletes every item of the service.
  void removeObjectForKey(std::string_view key);

 private:
  explicit WendleKeychainWrapper(std::string identifier);

  const std::string identifier_;
};

}  // namespace tidora
