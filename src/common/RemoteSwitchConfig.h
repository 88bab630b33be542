// The remote switches: a small dictionary of feature flags the maker's service sets per device.
// The app reads one of them, "i.s.c", to decide whether the storage-clean module exists at all.
// RemoteSwitchConfigManager keeps the switches in memory and in Documents/"remote_cfg.cfg",
// downloads them while none are stored, and channel builds get the defaults without asking.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "src/common/httpRequestWithASI.h"

namespace tidora {

// One set of switches. A value type: copies are independent.
class RemoteSwitchConfig {
 public:
  // Holds `config`; a null or non-dictionary value holds no switches.
  explicit RemoteSwitchConfig(platform::Value config = {}) : config_(std::move(config)) {}

  // {"i.s.a": YES, "i.s.c": YES}: what a channel build stores.
  static RemoteSwitchConfig defaultConfig();

  // The truth of "i.s.c"; false when the key is absent, not a boolean-like value, or there are
  // no switches at all.
  bool isShowClearModule() const;
  // True when there is no dictionary or it has no entries.
  bool isEmpty() const;
  // Writes the dictionary as a property list, atomically. False (the old file untouched) when it
  // cannot be written or there is no dictionary to write.
  bool saveToFile(const std::filesystem::path& path) const;

  const platform::Value& config() const { return config_; }
  void setConfig(platform::Value config) { config_ = std::move(config); }

 private:
  platform::Value config_;
};

// The switches in the text of the service's answer: a JSON object. nullopt for any other JSON
// and for broken text, so that an error page never passes for switches. Pure; any thread.
std::optional<RemoteSwitchConfig> parseRemoteSwitchReply(std::string_view text);
// The switches kept in the switch file: a property list dictionary. nullopt for anything else
// (a damaged or foreign file). Pure; any thread.
std::optional<RemoteSwitchConfig> parseRemoteSwitchFile(std::span<const uint8_t> bytes);

// What the switch request tells the server about this app.
struct RemoteSwitchAppFacts {
  std::string version{};   // ZNApp appInternalVersion
  std::string language{};  // ZNApp currentLanguage
  std::string token{};     // the stored push token, "" when none
  uint32_t channel = 0;  // non-zero on a channel build
  bool jailbroken = false;
};

// `url` with the switch request's arguments joined by "?" (or "&" when `url` already has a
// query). The values go in as they are, without percent escapes.
std::string appendRequestArgs(std::string_view url, const RemoteSwitchAppFacts& facts);

// Holds the current switches and fetches them. Everything runs on the main thread: the check at
// launch and the request's callbacks.
class RemoteSwitchConfigManager final : private kHttpRequestDelegate {
 public:
  using FactsSource = std::function<RemoteSwitchAppFacts()>;

  // The process's manager, made on first use under a lock (it reads the switch file then).
  // The app facts come from ZNApp and the stored push token.
  static RemoteSwitchConfigManager& sharedSingleton();

  // A manager reading the switch file now; `facts` is asked at each check. Tests make their own.
  explicit RemoteSwitchConfigManager(FactsSource facts);
  ~RemoteSwitchConfigManager() override;
  RemoteSwitchConfigManager(const RemoteSwitchConfigManager&) = delete;
  RemoteSwitchConfigManager& operator=(const RemoteSwitchConfigManager&) = delete;

  // The switches held now (possibly empty). This is how every caller asks:
  // sharedSingleton().config().isShowClearModule().
  const RemoteSwitchConfig& config() const { return config_; }
  // True while a download runs.
  bool isCheckUpdateIng() const { return isCheckUpdateIng_; }

  // Does nothing while a download runs, or when `onlyWhenEmpty` and switches are held. A channel
  // build applies the defaults and saves them without a request; otherwise the download starts
  // and ends through the main loop. Main thread.
  void checkUpdateRemoteSwitchConfig(bool onlyWhenEmpty);
  // True when no switches are held and a download runs: what the start-up waits on.
  bool isConfigEmptyAndLoading() const { return config_.isEmpty() && isCheckUpdateIng_; }

  // Reads the switch file again; a missing or unreadable file gives empty switches.
  void loadCurrentConfig();
  // Holds `config` for the rest of the process only; the switch file keeps what it has.
  void holdForThisRun(RemoteSwitchConfig config) { config_ = std::move(config); }
  // Writes `config` to the switch file; false when it cannot be written.
  bool saveToCurrentConfig(const platform::Value& config) const;
  // Documents/"remote_cfg.cfg"; when it does not exist yet, an older switch file
  // ("remote_4.2.12151.346.cfg", else "remote_4.1.11725.343.cfg") is moved there first.
  static std::filesystem::path getConfigFile();
  // How it is kept: a few switches, far under the bound.
  static constexpr platform::StoredFileRules kConfigFileRules = {"remote switches", 4 << 20,
                                                                 platform::LinkAtPath::kFollow};

 private:
  static constexpr int32_t kSwitchTag = 1;

  void doUpdateWithConfig(RemoteSwitchConfig config);
  void downloadUrl(const std::string& url, int32_t tag);
  void requestFinished(kHttpRequest& request) override;
  void requestFailed(kHttpRequest& request) override;

  const FactsSource facts_;
  RemoteSwitchConfig config_;
  bool isCheckUpdateIng_ = false;
  std::shared_ptr<kHttpRequest> request_;  // the running download, so it can be told we left
};

}  // namespace tidora
