// One command that an ad page sends to native code by navigating to a command URL. Pages speak
// two forms: "vmsg://any-host/name?query", where the path names the command, and the older
// "vudoz://launch?url=...", "vudoz://closecanvas" and "vudoz://log?..." forms, where the host
// does. The web view's delegate refuses such a navigation and turns it into a command; a URL
// that is no command gives none, and parsing never throws to its caller.
//
// Commands are plain values made per navigation. Any thread (in practice the main thread).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"

namespace tidora {

class VZANotification {
 public:
  VZANotification(std::string name, std::optional<platform::Value::Dictionary> parameters)
      : name_(std::move(name)), parameters_(std::move(parameters)) {}

  // The scheme as written is exactly "vmsg" ("vudoz", either). They test the scheme only: a
  // URL that passes may still give no command. An upper-case scheme is no command scheme.
  static bool isVMSGNotificationURL(const platform::Url& url);
  static bool isVuDozNotificationURL(const platform::Url& url);
  static bool isNotificationURL(const platform::Url& url);

  // The command `url` carries, or nullopt when it carries none: another scheme, a "vmsg" URL
  // with an empty path, or a "vudoz" URL whose host is not "launch", "closecanvas" or "log".
  // Query pairs that do not split into one key and one value, or do not percent-decode as
  // UTF-8, are skipped; a later pair replaces an earlier one of the same key.
  static std::optional<VZANotification> notificationFromURL(const platform::Url& url);

  // The command's name, case kept.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // The command's arguments, every value a string; nullopt for a command that has none
  // ("close" of the older form), as opposed to an empty dictionary.
  const std::optional<platform::Value::Dictionary>& parameters() const { return parameters_; }
  void setParameters(std::optional<platform::Value::Dictionary> parameters) {
    parameters_ = std::move(parameters);
  }

  // "VZANotification<0x...>: name:<name> parameters:<parameters>".
  std::string description() const;

 private:
  std::string name_;
  std::optional<platform::Value::Dictionary> parameters_;
};

}  // namespace tidora
