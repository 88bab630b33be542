/*
 * Holds the store's texts and objects behind one mutex, with getters that return by value, so a
 * caller gets no reference into the store. Setters replace a whole value, except addLaunchOption,
 * which appends. The API key and the push token are cleaned and logged before the lock is taken.
 * Each call locks for itself, so two reads in a row may see values from different moments.
 */
#include "sdk/wendle/WendleGlobalVariableStorage.h"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SecretMask.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

namespace {

// An empty bundle version becomes nullopt, so a reader of the default has one case to test for "no
// version".
std::optional<std::string> mainBundleVersion() {
  std::string version = platform::Bundle::main().version();
  if (version.empty()) return std::nullopt;
  return version;
}

}  // namespace

// The bundle is asked once, here. A later setAppVersion(nullopt) leaves no version at all; it does
// not bring the bundle's back.
WendleGlobalVariableStorage::WendleGlobalVariableStorage() : appVersion_(mainBundleVersion()) {}

WendleGlobalVariableStorage& WendleGlobalVariableStorage::sharedInstance() {
  // The static is initialised once even when threads race to it. The object is never deleted, so
  // code that runs during process exit can still use it.
  static WendleGlobalVariableStorage* const storage = new WendleGlobalVariableStorage();
  return *storage;
}

std::optional<std::string> WendleGlobalVariableStorage::apiKey() const {
  std::lock_guard lock(mutex_);
  return apiKey_;
}

void WendleGlobalVariableStorage::setApiKey(std::string_view key) {
  std::string trimmed(key);
  // Takes spaces out of the middle as well as the ends. A key of spaces alone is stored as an
  // empty text, which is not the same as nullopt.
  std::erase(trimmed, ' ');
  WendleUtil::log(WendleUtil::kLevel2,
                  fmt::format("Wendle: Trim white space and use apiKey[{}]", trimmed));
  // Locked only for the assignment, so formatting and logging hold up no other thread. The mutex
  // is not recursive: nothing called under it may come back to a locking accessor.
  std::lock_guard lock(mutex_);
  apiKey_ = std::move(trimmed);
}

std::optional<std::string> WendleGlobalVariableStorage::appVersion() const {
  std::lock_guard lock(mutex_);
  return appVersion_;
}

void WendleGlobalVariableStorage::setAppVersion(std::optional<std::string> version) {
  std::lock_guard lock(mutex_);
  appVersion_ = std::move(version);
}

std::optional<platform::Date> WendleGlobalVariableStorage::pauseTime() const {
  std::lock_guard lock(mutex_);
  return pauseTime_;
}

void WendleGlobalVariableStorage::setPauseTime(std::optional<platform::Date> time) {
  std::lock_guard lock(mutex_);
  pauseTime_ = time;
}

std::optional<std::string> WendleGlobalVariableStorage::userID() const {
  std::lock_guard lock(mutex_);
  return userID_;
}

void WendleGlobalVariableStorage::setUserID(std::optional<std::string> id) {
  std::lock_guard lock(mutex_);
  userID_ = std::move(id);
}

std::optional<std::string> WendleGlobalVariableStorage::gender() const {
  std::lock_guard lock(mutex_);
  return gender_;
}

void WendleGlobalVariableStorage::setGender(std::optional<std::string> gender) {
  std::lock_guard lock(mutex_);
  gender_ = std::move(gender);
}

std::map<std::string, std::vector<platform::Value>> WendleGlobalVariableStorage::launchOptions()
    const {
  std::lock_guard lock(mutex_);
  return launchOptions_;
}

void WendleGlobalVariableStorage::addLaunchOption(const std::string& key, platform::Value value) {
  std::lock_guard lock(mutex_);
  // The first use of a key creates its empty list; repeated values are kept, not merged.
  launchOptions_[key].push_back(std::move(value));
}

std::optional<std::string> WendleGlobalVariableStorage::pushToken() const {
  std::lock_guard lock(mutex_);
  return pushToken_;
}

std::string WendleGlobalVariableStorage::tokenDescription(const platform::Data& token) {
  std::string text = "<";
  for (size_t i = 0; i < token.size(); ++i) {
    // A space goes in before bytes 4, 8, 12 and so on, only when such a byte exists, so four bytes
    // give "<00112233>" with no space at the end.
    if (i > 0 && i % 4 == 0) text += ' ';
    // Padding to two digits keeps every byte the same width: 5 becomes "05", not "5".
    text += fmt::format("{:02x}", token[i]);
  }
  return text + ">";
}

void WendleGlobalVariableStorage::setPushToken(const platform::Data& token) {
  // The token arrives as bytes and is kept as the text of its description with the brackets
  // and the group spaces taken out.
  std::string text = tokenDescription(token);
  // None of these characters is a hex digit, so no token byte is lost. An empty token leaves "",
  // and pushToken() then holds an empty text rather than nullopt.
  std::erase_if(text, [](char c) { return c == '<' || c == '>' || c == ' '; });
  // The log gets the masked text. It must come before the move below, which empties the text of
  // its value.
  WendleUtil::log(WendleUtil::kLevel2,
                  fmt::format("Wendle: setPushToken[{}]", platform::maskSecret(text)));
  std::lock_guard lock(mutex_);
  pushToken_ = std::move(text);
}

platform::Value WendleGlobalVariableStorage::location() const {
  std::lock_guard lock(mutex_);
  return location_;
}

void WendleGlobalVariableStorage::setLocation(platform::Value location) {
  std::lock_guard lock(mutex_);
  location_ = std::move(location);
}

std::optional<std::string> WendleGlobalVariableStorage::savedResponseUrl() const {
  return std::nullopt;
}

}  // namespace tidora
