/*
 * Keeps a dictionary of remote switches in memory and in a property list under Documents, and
 * refreshes it from a JSON answer. The manager loads the stored file when it is made. A check then
 * either applies the default switches, for a non-zero channel, or sends a request carrying facts
 * about the app. A 200 answer that parses to a dictionary replaces the switches and is written to
 * the file; other outcomes leave them as they were. isCheckUpdateIng_ is raised while a request is
 * out, and both callbacks lower it so that a later check can run.
 */
#include "src/common/RemoteSwitchConfig.h"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "src/common/CommomURL.h"
#include "publish/ZNCommon/common.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

// A reply is stored as it came, so these keys serve both the service's JSON and the saved file.
// Renaming this one would make isShowClearModule() read false from files already saved.
constexpr std::string_view kShowClearModuleKey = "i.s.c";
constexpr std::string_view kShowAdsKey = "i.s.a";
constexpr std::string_view kConfigFileName = "remote_cfg.cfg";
// Earlier versions kept the switches under their own version's name; newest first.
constexpr std::array<std::string_view, 2> kOldConfigFileNames = {"remote_4.2.12151.346.cfg",
                                                                 "remote_4.1.11725.343.cfg"};

RemoteSwitchAppFacts factsOfThisApp() {
  const ZNApp& app = ZNApp::sharedInstance();
  return {.version = app.appInternalVersion(),
          .language = ZNApp::currentLanguage(),
          .token = common::deviceToken(platform::Value(std::string())).asString().value_or(""),
          .channel = app.appChannel(),
          .jailbroken = app.isJailBreakDevice()};
}

}  // namespace

RemoteSwitchConfig RemoteSwitchConfig::defaultConfig() {
  return RemoteSwitchConfig(platform::Value::Dictionary{{std::string(kShowAdsKey), true},
                                                        {std::string(kShowClearModuleKey), true}});
}

bool RemoteSwitchConfig::isShowClearModule() const {
  return config_[kShowClearModuleKey].asBool().value_or(false);
}

// A value that is no dictionary counts as empty, and so does a stored {}; in both cases a check
// with onlyWhenEmpty asks again.
bool RemoteSwitchConfig::isEmpty() const {
  const auto* dictionary = config_.dictionaryPtr();
  return dictionary == nullptr || dictionary->empty();
}

// A value that is no dictionary is refused before anything is written, so the file already there
// stays.
bool RemoteSwitchConfig::saveToFile(const std::filesystem::path& path) const {
  if (!config_.isDictionary()) return false;
  const auto bytes = platform::serializePropertyList(config_, platform::PlistFormat::Xml);
  return bytes && platform::writeFileAtomically(path, *bytes);
}

std::optional<RemoteSwitchConfig> parseRemoteSwitchReply(std::string_view text) {
  auto parsed = common::jsonStringToDictionary(text);
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  return RemoteSwitchConfig(std::move(*parsed));
}

std::optional<RemoteSwitchConfig> parseRemoteSwitchFile(std::span<const uint8_t> bytes) {
  auto stored = platform::parsePropertyList(bytes);
  if (!stored || !stored->isDictionary()) return std::nullopt;
  return RemoteSwitchConfig(std::move(*stored));
}

std::string appendRequestArgs(std::string_view url, const RemoteSwitchAppFacts& facts) {
  // A URL that already has a query is continued with "&": "cfg?a=1" becomes "cfg?a=1&ver=...",
  // while "cfg" becomes "cfg?ver=...".
  const char* joiner = url.find('?') == std::string_view::npos ? "?" : "&";
  return fmt::format("{}{}ver={}&lang={}&product=zudovaz&token={}&channel={}&jb={}", url, joiner,
                     facts.version, facts.language, facts.token, facts.channel,
                     facts.jailbroken ? 1 : 0);
}

// The manager is never deleted, so it stays usable until the process ends. The first call also
// reads the stored file, while holding the lock.
RemoteSwitchConfigManager& RemoteSwitchConfigManager::sharedSingleton() {
  static std::mutex creation;
  std::lock_guard lock(creation);
  static RemoteSwitchConfigManager* manager = new RemoteSwitchConfigManager(factsOfThisApp);
  return *manager;
}

// Only keeps the source of the facts; it is called at each check that gets past the guard, so
// language and token are current then.
RemoteSwitchConfigManager::RemoteSwitchConfigManager(FactsSource facts) : facts_(std::move(facts)) {
  loadCurrentConfig();
}

RemoteSwitchConfigManager::~RemoteSwitchConfigManager() {
  // The request outlives us by holding itself; it must not call back into a dead manager.
  if (request_) request_->setDelegate(nullptr);
}

// Has a side effect: when the current file is missing, the newest old one found is moved to its
// name. The search stops there, so an even older file stays where it is.
std::filesystem::path RemoteSwitchConfigManager::getConfigFile() {
  const std::filesystem::path documents = platform::Sandbox::documents();
  const std::filesystem::path path = documents / kConfigFileName;
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path;
  for (std::string_view oldName : kOldConfigFileNames) {
    const std::filesystem::path candidate = documents / oldName;
    if (!std::filesystem::exists(candidate, error)) continue;
    platform::moveItem(candidate, path);  // a failed move leaves no switches
    break;
  }
  return path;
}

void RemoteSwitchConfigManager::loadCurrentConfig() {
  // A damaged file is kept rather than replaced by the next download's switches.
  config_ = platform::readStoredFile(getConfigFile(), kConfigFileRules, parseRemoteSwitchFile)
                .value_or(RemoteSwitchConfig());
}

// Writes the file only; the switches in memory do not change until the next load.
bool RemoteSwitchConfigManager::saveToCurrentConfig(const platform::Value& config) const {
  return RemoteSwitchConfig(config).saveToFile(getConfigFile());
}

void RemoteSwitchConfigManager::checkUpdateRemoteSwitchConfig(bool onlyWhenEmpty) {
  if (isCheckUpdateIng_ || (onlyWhenEmpty && !config_.isEmpty())) return;
  const RemoteSwitchAppFacts facts = facts_();
  // Builds with a non-zero channel never ask the service: the defaults are applied and saved at
  // once, and the flag stays down.
  if (facts.channel != 0) {
    doUpdateWithConfig(RemoteSwitchConfig::defaultConfig());
    return;
  }
  // Raised before the request starts, so a callback that came during the start could still lower
  // it for good.
  isCheckUpdateIng_ = true;
  downloadUrl(appendRequestArgs(CommomURL::sharedMyURL().get_DEF_URL_REMOTESWITCHCONFIG(), facts),
              kSwitchTag);
}

// Memory is updated first, so when the save fails the new switches still hold for this run.
void RemoteSwitchConfigManager::doUpdateWithConfig(RemoteSwitchConfig config) {
  config_ = std::move(config);
  config_.saveToFile(getConfigFile());
}

void RemoteSwitchConfigManager::downloadUrl(const std::string& url, int32_t tag) {
  auto request = httpRequestWithASI::create();
  request->setURL(url);
  request->setDelegate(this);
  request->setTag(tag);
  // Stored before start(), so that the callbacks find the request there to release.
  request_ = request;
  request->start();
}

void RemoteSwitchConfigManager::requestFinished(kHttpRequest& request) {
  const auto running = std::move(request_);  // keeps the request alive to the end of this call
  // Only a good answer is kept: an error page or a body that is not a JSON object leaves the
  // switches unset, so the next launch asks again instead of storing a hidden module for good.
  if (request.tag() == kSwitchTag && request.responseStatusCode() == 200) {
    const auto text = request.responseStringWithUtf8();
    if (auto parsed = text ? parseRemoteSwitchReply(*text) : std::nullopt) {
      doUpdateWithConfig(std::move(*parsed));
    }
  }
  // Lowered whatever the answer was; left up, it would block later checks for the rest of the run.
  isCheckUpdateIng_ = false;
  request.setUserInfo({});
}

void RemoteSwitchConfigManager::requestFailed(kHttpRequest& request) {
  const auto running = std::move(request_);
  isCheckUpdateIng_ = false;
  request.setUserInfo({});
}

}  // namespace tidora
