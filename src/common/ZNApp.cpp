// The framework object's device identifiers and facts, folders, sounds and event calls.
#include "src/common/ZNApp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"
#include "platform/ui/SoundSink.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/ZNAppShareHost.h"

namespace tidora {
namespace {

// "Linux 6.1.0-18-amd64"; "" without a release.
std::string kernelRelease(const platform::KernelInfo& kernel) {
  if (kernel.release.empty()) return "";
  return kernel.sysname.empty() ? kernel.release : kernel.sysname + " " + kernel.release;
}

constexpr std::string_view kDefaultRandomCharacters = "0123456789abcdef";
constexpr int kUdidLength = 40;

std::string removing(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

std::string lowerCased(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the cast
  // to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Looks for the folder on every call, so one deleted in the meantime is made again.
std::filesystem::path madeFolder(const std::filesystem::path& path) {
  if (!platform::isDirectory(path)) platform::createDirectories(path);
  return path;
}

}  // namespace

// The alert handler captures this object, so the destructor has to replace it with an empty one.
ZNApp::ZNApp()
    : wendle_(std::make_shared<WendleEventLogger>()),
      alertOwner_(std::make_shared<AlertView2Owner>()) {
  alertOwner_->setAlertHandler(
      std::string(kLiveMessageAlertPrefix), AlertView2Callback::ClickedButtonAtIndex,
      AlertView2Owner::ButtonHandler(
          [this](UIAlertView2& alert, int buttonIndex) { alertLiveMessage(alert, buttonIndex); }));
}

// Ends whatever could still call back into this object before its members go: first the work that
// reports to it, then the timers, then the alert handler.
ZNApp::~ZNApp() {
  if (isLightUpdateEnable_) {
    // The pass reports to this object: let it end, and report to nobody after.
    lightUpdate().waitUntilIdle();
    lightUpdate().setDelegate(nullptr);
  }
  // So does a new-version check.
  while (newVersionChecks_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stopHeartBeat();
  if (liveMessageTimer_) liveMessageTimer_->invalidate();
  // An alert still queued must not answer to a gone object.
  alertOwner_->setAlertHandler(std::string(kLiveMessageAlertPrefix),
                               AlertView2Callback::ClickedButtonAtIndex,
                               AlertView2Owner::ButtonHandler());
  clearSystemSoundCache();
}

ZNApp& ZNApp::sharedInstance() {
  // A static local is initialised once even when several threads arrive together. The instance is
  // never deleted, so the destructor does not run for it.
  static ZNApp* const app = [] {
    // The share framework beneath asks the app through its host from the app's first use on.
    installAppShareHost();
    return new ZNApp();  // lives until the process ends, as services use it
  }();
  return *app;
}

// --- Device identifiers and facts ------------------------------------------------------------

std::string ZNApp::udid() {
  // A stored identifier wins, and an empty one counts as none. Otherwise 40 random characters from
  // 0-9a-f are made and saved at once, so that later calls and launches get the same text.
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (auto stored = defaults.stringForKey("udid"); stored && !stored->empty()) return *stored;
  std::string made = generateRandomStringWithLength(kUdidLength, std::nullopt);
  defaults.setString("udid", made);
  defaults.synchronize();
  return made;
}

// Looks in memory, then in the defaults, and only then builds "mac|udid". Once stored the value
// stays, even if the network interface changes later; without a MAC address it starts with "|".
std::string ZNApp::deviceID() {
  if (deviceID_) return *deviceID_;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (auto stored = defaults.stringForKey("deviceIdentifier")) {
    deviceID_ = *stored;
    return *deviceID_;
  }
  deviceID_ = pureWifiMacAddress() + "|" + udid();
  defaults.setString("deviceIdentifier", *deviceID_);
  defaults.synchronize();
  return *deviceID_;
}

std::string ZNApp::advertisingIdentifier() {
  const platform::DeviceProfile profile = platform::DeviceProfile::current();
  // System versions below 6 get an empty identifier; from 6 on the dashes are taken out.
  if (platform::floatValue(profile.systemVersion) < 6) return "";
  return removing(profile.advertisingIdentifier, '-');
}

std::string ZNApp::wifiMacAddress() {
  // A failed lookup is remembered as "", so the interfaces are not searched again for the life of
  // this object.
  if (!wifiMacAddress_) wifiMacAddress_ = getWifiMac().value_or("");
  return *wifiMacAddress_;
}

std::string ZNApp::pureWifiMacAddress() {
  return lowerCased(removing(wifiMacAddress(), '-'));
}

std::string ZNApp::deviceModel() {
  if (!deviceModel_) deviceModel_ = platform::DeviceProfile::current().model;
  return *deviceModel_;
}

std::string ZNApp::systemVersion() {
  return platform::DeviceProfile::current().systemVersion;
}

std::string ZNApp::machineModel() {
  const auto source = platform::System::source();
  const std::string model = source->machine().model();
  // Falls back step by step: the machine's own model, then "Linux PC (x86_64)" with the kernel's
  // machine type, then plain "Linux PC".
  if (!model.empty()) return model;
  const std::string type = source->kernel().machine;
  return type.empty() ? "Linux PC" : "Linux PC (" + type + ")";
}

std::string ZNApp::machineSystemName() {
  const auto source = platform::System::source();
  const std::string system = source->machine().systemName;
  return system.empty() ? kernelRelease(source->kernel()) : system;
}

std::string ZNApp::machineSystemVersion() {
  const auto source = platform::System::source();
  const std::string system = source->machine().systemName;
  const std::string release = kernelRelease(source->kernel());
  // Joins the two only when both are known, as in "Debian 12, Linux 6.1.0-18-amd64". With one
  // missing the other stands alone, and with neither the result is empty.
  if (system.empty() || release.empty()) return system.empty() ? release : system;
  return system + ", " + release;
}

std::string ZNApp::machineName() {
  const platform::KernelInfo kernel = platform::System::source()->kernel();
  return kernel.hostname.empty() ? kernel.nodename : kernel.hostname;
}

std::string ZNApp::carrier() {
  return "";
}

std::string ZNApp::currentLanguage() {
  const platform::Value languages = platform::UserDefaults::standard().object("AppleLanguages");
  // An absent, non-text or empty first entry falls through to the bundle's language.
  if (auto first = languages[size_t{0}].asString(); first && !first->empty()) return *first;
  return platform::Bundle::language();
}

std::string ZNApp::currentLocale() {
  // An unset variable becomes "", so unset and empty are treated alike below.
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  return localeForEnvironment(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"));
}

std::string ZNApp::localeForEnvironment(std::string_view lcAll, std::string_view lcMessages,
                                        std::string_view lang) {
  std::string_view locale;
  // The first non-empty value wins, in the order POSIX gives these variables.
  for (std::string_view value : {lcAll, lcMessages, lang}) {
    if (!value.empty()) {
      locale = value;
      break;
    }
  }
  // Drops the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE". "C.UTF-8" becomes "C" and
  // so ends as "en_US" below.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
  return std::string(locale);
}

std::string ZNApp::currentTimezone() {
  return platform::localTimeZoneName();
}

uint32_t ZNApp::timeTick() {
  // Goes through a 64-bit integer because converting a double straight to uint32_t is undefined
  // when it does not fit; the second cast just keeps the low 32 bits.
  return static_cast<uint32_t>(static_cast<int64_t>(platform::Clock::current().seconds()));
}

std::string ZNApp::generateRandomStringWithLength(int length,
                                                  std::optional<std::string_view> characters) {
  // Also keeps a negative length from becoming a huge size in the reserve below.
  if (length <= 0) return "";
  // An empty set falls back to the default characters, so set.size() - 1 below cannot wrap round.
  const std::string_view set =
      characters && !characters->empty() ? *characters : kDefaultRandomCharacters;
  // One engine for each thread, seeded on its first use, so calls from several threads need no
  // lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, set.size() - 1);
  std::string text;
  text.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) text += set[pick(engine)];
  return text;
}

bool ZNApp::isReleaseEdition() {
  // An embedded provisioning profile in the bundle marks a build that is not a release.
  return !platform::fileExists(platform::Bundle::main().path() / "embedded.mobileprovision");
}

bool ZNApp::isConnectedToHost(std::string_view host) {
  if (host.empty()) return false;
  // The host is only checked for being non-empty. The answer tells whether there is a network at
  // all, the same for every host, and not whether this one responds.
  return platform::Reachability::currentReachabilityStatus() !=
         platform::NetworkStatus::NotReachable;
}

std::optional<std::string> ZNApp::getWifiMac() {
  return getIfMac(platform::DeviceProfile::current().wifiInterface);
}

std::optional<std::string> ZNApp::getIfMac(std::string_view name) {
  for (const platform::NetworkInterface& interface :
       platform::System::source()->networkInterfaces()) {
    // An empty name takes the first interface that is not loopback and has an address; otherwise
    // the name must match exactly.
    const bool wanted =
        name.empty() ? !interface.loopback && !interface.mac.empty() : interface.name == name;
    if (!wanted) continue;
    const std::string hex = lowerCased(removing(interface.mac, ':'));
    // "AA:BB:CC:00:11:22" becomes the 12 characters "aabbcc001122". Any other length ends the
    // search without trying further interfaces.
    if (hex.size() != 12) return std::nullopt;
    return hex;
  }
  return std::nullopt;
}

// --- Folders ---------------------------------------------------------------------------------

std::filesystem::path ZNApp::getDocumentsPath() {
  return platform::Sandbox::documents();
}

std::filesystem::path ZNApp::getLibraryPath() {
  return platform::Sandbox::library();
}

std::filesystem::path ZNApp::getCachesPath() {
  return madeFolder(platform::Sandbox::caches());
}

std::filesystem::path ZNApp::getPackagesPath() {
  return madeFolder(getLibraryPath() / "znpackages");
}

const std::filesystem::path& ZNApp::documentsPath() {
  if (!documentsPath_) documentsPath_ = getDocumentsPath();
  return *documentsPath_;
}

const std::filesystem::path& ZNApp::libraryPath() {
  if (!libraryPath_) libraryPath_ = getLibraryPath();
  return *libraryPath_;
}

const std::filesystem::path& ZNApp::cachesPath() {
  // Only the first call reaches getCachesPath, so the folder is made then and not looked for again
  // here.
  if (!cachesPath_) cachesPath_ = getCachesPath();
  return *cachesPath_;
}

std::filesystem::path ZNApp::getPackagePath(std::string_view name) {
  // Makes the packages folder if needed, but not the package's own entry.
  return getPackagesPath() / name;
}

std::optional<std::filesystem::path> ZNApp::pathForFile(std::string_view fileName) {
  // Splits at the last dot: "a.b.caf" is looked up as "a.b" of type "caf". A name without a dot is
  // looked up with an empty type.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return platform::Bundle::main().pathForResource(fileName, "");
  return platform::Bundle::main().pathForResource(fileName.substr(0, dot),
                                                  fileName.substr(dot + 1));
}

// --- Sounds and events -----------------------------------------------------------------------

bool ZNApp::playAudioWithFileName(std::string_view fileName) {
  // A name that reads as a non-zero number is a system sound: "1007" plays sound 1007. Anything
  // else is looked up as a file in the bundle.
  if (const int64_t id = platform::integerValue(fileName); id != 0) {
    return platform::ui::SoundSink::shared().playSystemSound(
        static_cast<platform::ui::SystemSoundID>(id));
  }
  const auto path = pathForFile(fileName);
  return path && playAudioWithFilePath(*path);
}

bool ZNApp::playAudioWithFilePath(const std::filesystem::path& path) {
  platform::ui::SoundSink& sink = platform::ui::SoundSink::shared();
  // Each path is registered with the sink once and its ID reused. A failed registration is not
  // kept, so the next call tries again.
  auto cached = systemSoundIDs_.find(path.string());
  if (cached == systemSoundIDs_.end()) {
    const auto made = sink.createSystemSound(path);
    if (!made) return false;
    cached = systemSoundIDs_.emplace(path.string(), *made).first;
  }
  return sink.playSystemSound(cached->second);
}

void ZNApp::clearSystemSoundCache() {
  // The IDs must be disposed of before the map is cleared, as it holds the record of them used
  // here.
  for (const auto& [path, id] : systemSoundIDs_) {
    platform::ui::SoundSink::shared().disposeSystemSound(id);
  }
  systemSoundIDs_.clear();
}

void ZNApp::logEvent(std::string_view name) {
  if (isWendleEnable_) wendle_->logEvent(name);
}

void ZNApp::logEvent(std::string_view name,
                     const std::optional<platform::Value::Dictionary>& parameters) {
  if (!isWendleEnable_) return;
  // An empty dictionary still goes out as parameters; only nullopt takes the call without them.
  if (parameters) {
    wendle_->logEvent(name, *parameters);
  } else {
    wendle_->logEvent(name);
  }
}

void ZNApp::setWendleLogger(std::shared_ptr<WendleEventLogger> logger) {
  // Null puts a default logger back, so logEvent can call through wendle_ without a check.
  wendle_ = logger ? std::move(logger) : std::make_shared<WendleEventLogger>();
}

}  // namespace tidora
