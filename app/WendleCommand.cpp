// `tidora wendle status`: what the session-analytics SDK would put in an upload made now, read
// as a person checks it: the settings a new process starts from, the files folder, the device
// facts, each identifier in the form the upload body carries it, the identifier the SDK's apps
// share through the device's pasteboard (made on the first run, found valid on the next), the
// network status and the server URL. Nothing is uploaded.
#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/DataCodec.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Pasteboard.h"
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
  fmt::print("  {:<26}{}\n", fmt::format("{}:", label), value);
}

void printSettings() {
  const WendleGlobalVariableStorage& settings = WendleGlobalVariableStorage::sharedInstance();
  fmt::print("Settings (a new process's defaults):\n");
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
  fmt::print("Device:\n");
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
  fmt::print("Identifiers (as an upload body carries them):\n");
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

std::string statusText(WendlePasteboardUIDStatus status) {
  switch (status) {
    case WendlePasteboardUIDStatus::kCreated:
      return "status 1: none was kept, made now";
    case WendlePasteboardUIDStatus::kValid:
      return "status 2: kept and valid";
    case WendlePasteboardUIDStatus::kChecksumMismatch:
      return "status 3: the kept one failed its checksum, replaced";
    case WendlePasteboardUIDStatus::kLengthMismatch:
      return "status 4: the kept one had the wrong length, replaced";
  }
  return "status unknown";
}

// Prints the identifier the apps share through the pasteboard; false when the pasteboard does
// not hold it afterwards.
bool printPasteboardIdentifier() {
  WendlePasteboardUIDStatus status{};
  const std::string identifier = WendleUtil::getCFUUIDBasedUIDAndStatus(&status);
  line("Pasteboard identifier", fmt::format("{} ({})", identifier, statusText(status)));
  const auto pasteboard = platform::Pasteboard::withName(WendleUtil::kPasteboardName, false);
  const auto kept =
      pasteboard ? pasteboard->dataForPasteboardType(WendleUtil::kPasteboardType) : std::nullopt;
  const std::string expected = WendleUtil::getCFUUIDBasedUIDWithChecksum(identifier);
  // Kept in this process only, the next app (or run) would not find it.
  return kept && std::string(kept->begin(), kept->end()) == expected &&
         std::filesystem::exists(platform::Pasteboard::filePath(WendleUtil::kPasteboardName));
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
  printSettings();

  const std::filesystem::path folder = WendleUtil::filePathDirectory();
  if (!std::filesystem::is_directory(folder)) {
    std::fflush(stdout);
    fmt::print(stderr, "tidora: the SDK's files folder {} cannot be made\n", folder.string());
    return kExitFailed;
  }
  fmt::print("Files folder: {}\n", folder.string());

  printDevice();
  printIdentifiers();
  if (!printPasteboardIdentifier()) {
    std::fflush(stdout);
    fmt::print(stderr, "tidora: the pasteboard {} cannot be written in {}\n",
               WendleUtil::kPasteboardName,
               platform::Pasteboard::filePath(WendleUtil::kPasteboardName).parent_path().string());
    return kExitFailed;
  }

  WendleNetworkUtil::initNetworkReachability();
  fmt::print("Network:\n");
  line("Status", networkText());
  line("Watched host", WendleNetworkUtil::watchedHostName());
  line("Server URL", WendleNetworkUtil::serverURL());
  return kExitDone;
}

}  // namespace tidora::app
