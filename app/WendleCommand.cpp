// `tidora wendle status`: what the session-analytics SDK would put in an upload made now, read
// as a person checks it: the settings a new process starts from, the files folder, the device
// facts, each identifier in the form the upload body carries it, the identifier the SDK's apps
// share through the device's pasteboard (as it is kept there), the network status and the server
// URL. Nothing is uploaded, and nothing is made or kept: not the files folder, not the
// identifier, which the SDK makes when it first needs one.
#include <fmt/core.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OnlyReadingRun.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/system/DeviceProfile.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora::app {
namespace {

std::string yesNo(bool value) {
  return value ? "yes" : "no";
}

std::string orNone(const std::optional<std::string>& text) {
  return text ? *text : "none";
}

void line(std::string_view label, std::string_view value) {
  platform::print("  {:<26}{}\n", fmt::format("{}:", label), value);
}

void printSettings() {
  const WendleGlobalVariableStorage& settings = WendleGlobalVariableStorage::sharedInstance();
  platform::print("Settings (a new process's defaults):\n");
  line("API key", orNone(settings.apiKey()));
  line("App version", orNone(settings.appVersion()));
  line("New session after",
       fmt::format("{} s away", settings.pauseSecondsBeforeStartingNewSession()));
  line("Reports on close", yesNo(settings.sessionReportsOnCloseEnabled()));
  line("Reports on pause", yesNo(settings.sessionReportsOnPauseEnabled()));
  line("Background sessions", yesNo(settings.backgroundSessionEnabled()));
  line("Crash reporting", yesNo(settings.crashReportingEnabled()));
  line("Event logging", yesNo(settings.eventLoggingEnabled()));
  line("Age", settings.age() < 0 ? "unknown" : std::to_string(settings.age()));
  line("MAC address", settings.macAddressEnabled() ? "used" : "not used");
}

void printDevice() {
  platform::print("Device:\n");
  line("System version", fmt::format("{} ({})", platform::DeviceProfile::current().systemVersion,
                                     WendleUtil::getSystemVersionAsAnInteger()));
  line("Machine", WendleUtil::devicePlatform());
  line("Tablet", yesNo(WendleUtil::isIPad()));
  const int64_t memory = WendleUtil::deviceMemory();
  line("Memory", memory > 0 ? platform::formatMegabyteCount(memory) : "unknown");
  const int64_t hertz = WendleUtil::deviceCPUFrequency();
  line("CPU clock", hertz > 0 ? fmt::format("{} MHz", hertz / 1000000) : "unknown");
  line("Jailbroken", fmt::format("{} (not tested)", WendleUtil::deviceIsJailbroken()));
}

void printIdentifiers() {
  platform::print("Identifiers (as an upload body carries them):\n");
  line("Advertising identifier", orNone(WendleUtil::getIdentifierForAdvertiser()));
  const std::optional<std::string> vendor = WendleUtil::getIdentifierForVendor();
  line("Vendor identifier", orNone(vendor));
  // The keychain's copy travels as an identifier of its own only once it differs.
  const std::optional<std::string> stored = WendleUtil::getStoredIdentifierForVendor();
  line("Stored vendor identifier",
       !stored ? "none" : (*stored == vendor ? *stored + " (the same: not sent)" : *stored));
  const std::optional<std::string> mac = WendleUtil::MACString();
  const std::optional<platform::Data> macUid = WendleUtil::getMACUID();
  line("MAC identifier", macUid
                             ? fmt::format("{} (SHA-1 of {})", platform::hexEncode(*macUid), *mac)
                             : "none (no Wi-Fi interface with a hardware address)");
}

// What the SDK would make of the pasteboard's identifier, which this command leaves as it is.
std::string statusText(WendlePasteboardUIDStatus status) {
  switch (status) {
    case WendlePasteboardUIDStatus::kCreated:
      return "status 1: none is kept; the SDK makes one when it first needs it";
    case WendlePasteboardUIDStatus::kValid:
      return "status 2: kept and valid";
    case WendlePasteboardUIDStatus::kChecksumMismatch:
      return "status 3: the kept one fails its checksum; the SDK replaces it";
    case WendlePasteboardUIDStatus::kLengthMismatch:
      return "status 4: the kept one has the wrong length; the SDK replaces it";
  }
  return "status unknown";
}

// Prints the identifier the apps share through the pasteboard, as it is kept there.
void printPasteboardIdentifier() {
  WendlePasteboardUIDStatus status{};
  const std::optional<std::string> identifier = WendleUtil::keptCFUUIDBasedUID(status);
  line("Pasteboard identifier",
       fmt::format("{} ({})", identifier.value_or("none"), statusText(status)));
}

std::string networkText() {
  if (!WendleNetworkUtil::isNetworkReachable()) return "not reachable (link kind 0)";
  switch (WendleNetworkUtil::networkStatus()) {
    case WendleNetworkUtil::kStatusWiFi:
      return "reachable over Wi-Fi or another non-cellular link (link kind 2)";
    case WendleNetworkUtil::kStatusWWAN:
      return "reachable over the cellular network (link kind 3)";
    default:
      return "reachable (link kind 0)";
  }
}

}  // namespace

int runWendleStatus() {
  const OnlyReadingRun reading;
  printSettings();

  const std::filesystem::path folder = WendleUtil::filePathDirectoryPath();
  platform::print(
      "Files folder: {}{}\n", folder.string(),
      std::filesystem::is_directory(folder) ? "" : " (not made yet: the SDK has not run)");

  printDevice();
  printIdentifiers();
  printPasteboardIdentifier();

  WendleNetworkUtil::initNetworkReachability();
  platform::print("Network:\n");
  line("Status", networkText());
  line("Watched host", WendleNetworkUtil::watchedHostName());
  line("Server URL", platform::maskSecrets(WendleNetworkUtil::serverURL()));
  return reading.status(kExitDone);
}

}  // namespace tidora::app
