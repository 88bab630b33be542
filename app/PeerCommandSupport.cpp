/*
 * Gives the commands that talk to a peer service their shared steps: finding the peer's address,
 * refusing a fault it cannot play, collecting share reports, reading settings back, and handling
 * pictures and screenshots. Failures are told on the error output or returned as text, and the
 * caller decides how the command ends. Reports arrive through the default notification center, are
 * printed as they come and are kept in order, so a command can ask for the reason of a failure
 * afterwards. Settings are read through a snapshot that hides whether the store could keep them.
 */
#include "app/PeerCommandSupport.h"

#include <cstdint>
#include <cstdlib>

#include "app/ExitCodes.h"
#include "app/LaunchScript.h"
#include "app/Preflight.h"
#include "app/ReadableError.h"
#include "platform/crypto/Keychain.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NamedFile.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora::app {

// The peer counts only when the table names every role asked for: with two roles and a table that
// has just the first, the answer is nullopt, not half a peer. The address returned is the first
// role's, so the order of `roles` matters to the caller.
std::optional<std::string> hostsTablePeer(std::span<const std::string_view> roles) {
  const std::filesystem::path named = platform::HostRoles::namedTable();
  if (named.empty() || roles.empty()) return std::nullopt;
  const platform::HostRoles table{named};
  for (std::string_view role : roles) {
    if (!table.baseUrl(role)) return std::nullopt;
  }
  return table.baseUrl(roles.front());
}

// Always returns the usage exit code, so a caller can return the result directly.
int faultOnlyInProcess(std::string_view fault, const std::string& peerUrl,
                       std::string_view peerOption) {
  platform::print(
      stderr,
      "tidora: --fault {} is played by the service in process, but TIDORA_HOSTS names the "
      "peer at {}: start that peer with {} instead\n",
      fault, platform::maskSecrets(peerUrl), peerOption);
  return kExitUsage;
}

// The observer holds `this`, so the object must stay where it is for as long as the registration
// lasts.
ShareReports::ShareReports(Describe describe)
    : describe_(std::move(describe)),
      token_(platform::NotificationCenter::defaultCenter().addObserver(
          std::string(SDKUtility::kNotification), nullptr,
          [this](const platform::Notification& notification) { take(notification); })) {}

// A notification without a class counts as kind 0, and one without a status as failed. When both
// error lookups find something, the login's error replaces the first, since it is assigned last.
void ShareReports::take(const platform::Notification& notification) {
  Report report;
  const platform::Value& info = notification.userInfo;
  report.kind = static_cast<int>(info[SDKUtility::kClassKey].asInteger().value_or(0));
  report.status = info[SDKUtility::kStatusKey].asBool().value_or(false);
  if (const platform::Error* error = SDKUtility::errorOf(notification)) report.error = *error;
  // A failed login's error, which the notification itself does not carry.
  if (const platform::Error* error = SDKUtility::loginErrorOf(notification)) report.error = *error;
  // A report may carry an error's details, and they the address or answer that failed.
  platform::print("report: {}\n", platform::maskSecrets(describe_(report)));
  reports_.push_back(std::move(report));
}

// Searches from the newest report back, and a later success does not hide an earlier failure:
// after failure A, failure B and a success, the reason given is B's.
std::string ShareReports::failureReason() const {
  for (auto report = reports_.rbegin(); report != reports_.rend(); ++report) {
    if (report->status) continue;
    return report->error ? readableError(*report->error) : "the client gave no reason";
  }
  return "nothing failed";
}

std::optional<std::string> loginNotStored() {
  const std::optional<std::string> why = platform::Keychain::shared()->lastChangeFailure();
  if (!why) return std::nullopt;
  return "the login could not be stored in the keychain: " + *why;
}

// With `kept` set the live store is asked, so later changes show; otherwise the answer comes from
// the values read from the file earlier.
std::optional<std::string> StoredSettings::stringForKey(std::string_view key) const {
  if (kept) return platform::UserDefaults::standard().stringForKey(key);
  return values[key].asString();
}

std::optional<platform::Date> StoredSettings::dateForKey(std::string_view key) const {
  if (kept) return platform::UserDefaults::standard().dateForKey(key);
  return values[key].asDate();
}

StoredSettings storedSettings() {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (defaults.synchronize()) return {};
  // Read as bytes, not through a store: a file that does not parse stays where it is. Looked at
  // as the store meets it, so a FIFO or a runaway file is not waited on; the store has said why
  // it could not keep the settings, so this says nothing more.
  const platform::StoredFile stored =
      platform::lookAtStoredFile(defaults.file(), platform::kSettingsFileRules, SIZE_MAX);
  // A file that cannot be read or parsed becomes an empty dictionary, so each later lookup finds
  // nothing instead of failing.
  std::optional<platform::Value::Dictionary> values =
      stored.read() ? platform::parseUserDefaultsFile(stored.bytes) : std::nullopt;
  return {false, platform::Value(values.value_or(platform::Value::Dictionary{}))};
}

std::optional<CommandPicture> readCommandPicture(const std::string& path, std::string_view use) {
  std::string error;
  std::optional<platform::Data> bytes =
      platform::readNamedFile(path, platform::kLargestNamedPicture, &error);
  if (!bytes) {
    platform::print(stderr, "tidora: the picture cannot be read: {}\n",
                    platform::printedText(error));
    return std::nullopt;
  }
  std::shared_ptr<platform::ui::Image> image = platform::ui::Image::withData(*bytes, 1, &error);
  if (!image) {
    platform::print(stderr, "tidora: {} cannot be {}: {}\n", path, use,
                    error.empty() ? "it is not a PNG or JPEG picture" : error);
    return std::nullopt;
  }
  // The bytes are moved out only now, after the decoder has used them.
  return CommandPicture{std::move(*bytes), std::move(image)};
}

bool canShowLogin(std::string_view what, const std::string& screenshotDir) {
  // The folder first: it costs nothing, and the engine takes a display and a second to start.
  if (!outputFolderUsable(screenshotDir)) return false;
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) {
    platform::print(stderr, "tidora: the {} cannot be shown: {}\n", what, why);
    return false;
  }
  return true;
}

// The success line goes to the standard output only once the picture is written, so its presence
// there means the file was drawn.
bool drawWindowToPng(platform::ui::Window& window, const std::filesystem::path& path) {
  std::string error;
  if (!platform::ui::Renderer::renderToPng(window, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    platform::print(stderr, "tidora: {} cannot be written: {}\n", path.string(), error);
    return false;
  }
  platform::print("Drawn to {}\n", path.string());
  return true;
}

}  // namespace tidora::app
