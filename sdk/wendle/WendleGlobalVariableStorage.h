// The session-analytics SDK's settings and the visitor facts that outlive one session. The
// public interface writes it, mostly before the start, and applies its values to every new
// session; the session, the upload body and the identifiers read it. Nothing here is kept on
// disk: every process starts from the defaults.
//
// Every accessor may be called from any thread: scalars are atomic, texts and the other
// objects are read and written whole under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

class WendleGlobalVariableStorage {
 public:
  // A store with every default. The SDK uses sharedInstance(); tests make their own.
  WendleGlobalVariableStorage();
  WendleGlobalVariableStorage(const WendleGlobalVariableStorage&) = delete;
  WendleGlobalVariableStorage& operator=(const WendleGlobalVariableStorage&) = delete;

  // The process's store, made on first use.
  static WendleGlobalVariableStorage& sharedInstance();

  // The API key without any space in it (logged, level 2).
  std::optional<std::string> apiKey() const;
  void setApiKey(std::string_view key);

  // The main bundle's build number until set.
  std::optional<std::string> appVersion() const;
  void setAppVersion(std::optional<std::string> version);

  // How long the app may stay away before its next activation starts a new session: 10 s.
  int32_t pauseSecondsBeforeStartingNewSession() const { return pauseSeconds_.load(); }
  void setPauseSecondsBeforeStartingNewSession(int32_t seconds) { pauseSeconds_.store(seconds); }

  std::optional<platform::Date> pauseTime() const;
  void setPauseTime(std::optional<platform::Date> time);

  bool sessionReportsOnCloseEnabled() const { return reportsOnClose_.load(); }
  void setSessionReportsOnCloseEnabled(bool on) { reportsOnClose_.store(on); }
  bool sessionReportsOnPauseEnabled() const { return reportsOnPause_.load(); }
  void setSessionReportsOnPauseEnabled(bool on) { reportsOnPause_.store(on); }
  bool backgroundSessionEnabled() const { return backgroundSession_.load(); }
  void setBackgroundSessionEnabled(bool on) { backgroundSession_.store(on); }
  bool crashReportingEnabled() const { return crashReporting_.load(); }
  void setCrashReportingEnabled(bool on) { crashReporting_.store(on); }
  bool eventLoggingEnabled() const { return eventLogging_.load(); }
  void setEventLoggingEnabled(bool on) { eventLogging_.store(on); }

  std::optional<std::string> userID() const;
  void setUserID(std::optional<std::string> id);
  // -1 until set: no age known.
  int32_t age() const { return age_.load(); }
  void setAge(int32_t age) { age_.store(age); }
  std::optional<std::string> gender() const;
  void setGender(std::optional<std::string> gender);

  bool startSessionCalled() const { return startSessionCalled_.load(); }
  void setStartSessionCalled(bool called) { startSessionCalled_.store(called); }

  // The launch options: each key with the values given for it, in order. Empty at first.
  std::map<std::string, std::vector<platform::Value>> launchOptions() const;
  void addLaunchOption(const std::string& key, platform::Value value);

  // The push token as plain lower-case hex, without the brackets and spaces of its
  // description (logged, level 2).
  std::optional<std::string> pushToken() const;
  void setPushToken(const platform::Data& token);
  // The phone's description of token bytes: hex in angle brackets, a space after every four
  // bytes ("<12ab>", "<00112233 44>").
  static std::string tokenDescription(const platform::Data& token);

  // The last location given; nothing in the SDK reads it.
  platform::Value location() const;
  void setLocation(platform::Value location);

  // No writer: both stay on.
  bool macAddressEnabled() const { return macAddressEnabled_.load(); }
  void setMacAddressEnabled(bool on) { macAddressEnabled_.store(on); }
  bool udidEnabled() const { return true; }

  // No writer: none.
  std::optional<std::string> savedResponseUrl() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> apiKey_;
  std::optional<std::string> appVersion_;
  std::optional<platform::Date> pauseTime_;
  std::optional<std::string> userID_;
  std::optional<std::string> gender_;
  std::map<std::string, std::vector<platform::Value>> launchOptions_;
  std::optional<std::string> pushToken_;
  platform::Value location_;

  std::atomic<int32_t> pauseSeconds_{10};
  std::atomic<bool> reportsOnClose_{true};
  std::atomic<bool> reportsOnPause_{true};
  std::atomic<bool> backgroundSession_{false};
  std::atomic<bool> crashReporting_{false};
  std::atomic<bool> eventLogging_{true};
  std::atomic<int32_t> age_{-1};
  std::atomic<bool> startSessionCalled_{false};
  std::atomic<bool> macAddressEnabled_{true};
};

}  // namespace tidora
