/*
 * Gathers the SDK's shared helpers: levelled logging, reading archives, choosing folders by system
 * version, hashing, parsing, view and orientation tests, debug counters and device identifiers.
 * Lines meant for the log go through log(), which checks the level and masks secrets before
 * writing. The level and the error switch are atomics, while the cached system version and the
 * counters share one mutex that is released before anything is logged. The pasteboard identifier
 * has the longest path: a stored value is tested for length and checksum, and a new one is made
 * when it fails.
 */
#include "sdk/wendle/WendleUtil.h"

#include <cxxabi.h>
#include <fmt/core.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleKeychainWrapper.h"

namespace tidora {

namespace {

// Atomics, not members of the locked state, so a log line can be filtered on any thread without
// taking classMutex.
std::atomic<int32_t> gLogLevel{1};
std::atomic<bool> gShowErrors{false};

// Guards the cached version number and the counters, as the class lock did.
std::mutex& classMutex() {
  // Made on first use and never deleted, so a thread still working while the process tears down
  // its statics finds it alive. The counters' map is kept the same way.
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}
// 0 means that the version has not been read yet; getSystemVersionAsAnInteger fills it in under
// the lock.
int32_t gSystemVersion = 0;
std::map<std::string, int64_t>& counters() {
  static auto* const map = new std::map<std::string, int64_t>();
  return *map;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return platform::foldCase(a) == platform::foldCase(b);
}

// `value` as single precision holds it. The float goes through memory: GCC 12's vectorizer at -O2
// and above drops the conversions to float and back of two values it packs together, and the
// optimised build answered the bounds in double precision.
double singlePrecision(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}

}  // namespace

// --- Log lines -------------------------------------------------------------------------------

void WendleUtil::setLogLevel(int32_t level) {
  gLogLevel.store(level);
}

int32_t WendleUtil::logLevel() {
  return gLogLevel.load();
}

// Level 0 writes nothing, 1 only kLevel1 lines, 2 adds kLevel2 and 3 adds kLevel3. The last test
// is an exact match, so level 4 writes the first two kinds only. So does -1, which the cast turns
// into a large unsigned number.
bool WendleUtil::isWritten(LogMark mark, int32_t level) {
  switch (mark) {
    case kLevel1:
      return level != 0;
    case kLevel2:
      return static_cast<uint32_t>(level) > 1;
    case kLevel3:
      return level == 3;
  }
  return false;
}

void WendleUtil::log(LogMark mark, std::string_view line) {
  // Masking happens after the level test, so a filtered line costs no masking, though its caller
  // has already formatted it.
  if (isWritten(mark, logLevel())) platform::SystemLog::write(platform::maskSecrets(line));
}

void WendleUtil::setShowErrorInLogEnabled(bool enabled) {
  gShowErrors.store(enabled);
}

void WendleUtil::handleException(const std::exception& exception) {
  // The switch starts off, and the lines below are kLevel2: an error shows only with the switch on
  // and a level that writes that mark.
  if (!gShowErrors.load()) return;
  log(kLevel2, "Wendle: Caught Exception in Wendle Analytics Code");
  log(kLevel2, "Wendle: -----------------------------------------");
  // An exception's name is its type, and it carries no user info.
  int demangled = -1;
  // The demangled name is allocated with malloc and belongs to this function. On failure the
  // pointer is null and the status is not 0, so the raw type name is used; freeing null does
  // nothing.
  char* type = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &demangled);
  const std::string name = demangled == 0 ? type : typeid(exception).name();
  std::free(type);
  log(kLevel2, fmt::format("Wendle: Name:{} Reason:{}", name, exception.what()));
  log(kLevel2, "Wendle: (null)");
}

void WendleUtil::handleException(const WendleErrorObject& error) {
  if (!gShowErrors.load()) return;
  log(kLevel2, "Wendle: Caught Error in Wendle Analytics Code");
  log(kLevel2, "Wendle: -----------------------------------------");
  log(kLevel2, fmt::format("Wendle: Code:{} Domain:{}", error.code, error.domain));
  log(kLevel2,
      fmt::format("Wendle: {}",
                  error.userInfo.isNull() ? "(null)" : platform::description(error.userInfo)));
}

void WendleUtil::handleException(std::string_view other) {
  if (!gShowErrors.load()) return;
  log(kLevel2, "Wendle: Caught Error in Wendle Analytics Code");
  log(kLevel2, fmt::format("Wendle: {}", other));
}

// Null stands for three cases: no path, a file that could not be read, and bytes that are no
// archive. Only the last moves the file aside.
platform::ArchiveObject WendleUtil::safeUnarchiveObjectWithFile(const std::filesystem::path& path) {
  if (path.empty()) return nullptr;
  const platform::StoredFile stored = platform::openStoredFile(path, kArchiveFileRules);
  if (!stored.read()) return nullptr;
  std::string error;
  platform::ArchiveObject object = platform::KeyedUnarchiver::unarchiveObject(stored.bytes, &error);
  // The error text alone decides: an object that comes back with no error is returned as it is,
  // even if it is null.
  if (error.empty()) return object;
  // A file that cannot be read back would fail every later start the same way: it is kept out of
  // the way (a reader that only looks leaves it), so the sessions and bodies it held can still be
  // looked at.
  platform::keepDamagedStoredFile(path, kArchiveFileRules);
  // The exception is built only to be reported and is not thrown, so callers have just the null
  // result to test.
  handleException(std::runtime_error(error));
  return nullptr;
}

// --- System version, folders -------------------------------------------------------------------

int32_t WendleUtil::versionNumber(std::string_view version) {
  // Two decimal digits for each part after the first: "5.1" gives 5 * 10000 + 1 * 100 = 50100, and
  // "10.3.4" gives 100304. Missing parts count as 0, and a fourth part is not read.
  int32_t number = 0;
  int32_t weight = 10000;
  size_t start = 0;
  for (int component = 0; component < 3 && start <= version.size(); ++component) {
    // find answers npos when there is no further dot; the min turns that into the end of the text,
    // which also ends the loop below.
    const size_t end = std::min(version.find('.', start), version.size());
    number += platform::intValue(version.substr(start, end - start)) * weight;
    weight /= 100;
    if (end == version.size()) break;
    start = end + 1;
  }
  return number;
}

int32_t WendleUtil::getSystemVersionAsAnInteger() {
  // The lock covers both the test and the fill, so two first callers cannot interleave, and
  // resetSystemVersionCache cannot clear the value between them.
  std::lock_guard lock(classMutex());
  if (gSystemVersion == 0) {
    gSystemVersion = versionNumber(platform::DeviceProfile::current().systemVersion);
  }
  return gSystemVersion;
}

void WendleUtil::resetSystemVersionCache() {
  std::lock_guard lock(classMutex());
  gSystemVersion = 0;
}

std::filesystem::path WendleUtil::filePathDirectoryPath() {
  // 50100 is version 5.1. Below it the files go straight into the caches folder, with no subfolder
  // of their own.
  if (getSystemVersionAsAnInteger() < 50100) {
    return platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches);
  }
  return platform::Sandbox::pathOf(platform::Sandbox::Folder::kApplicationSupport) / "WendleFiles";
}

std::filesystem::path WendleUtil::filePathDirectory() {
  const std::filesystem::path folder = filePathDirectoryPath();
  std::error_code ec;
  // With an error code passed in, a failure to create the folder does not throw. The path is
  // returned either way, and a later write is where the failure shows.
  std::filesystem::create_directories(folder, ec);
  // The same limit as in filePathDirectoryPath, so the attribute is set on the SDK's own folder
  // and not on the shared caches folder.
  if (getSystemVersionAsAnInteger() >= 50100) addSkipBackupAttributeToItemAtURL(folder);
  log(kLevel3, fmt::format("Wendle: WendleSession directory path [{}]", folder.string()));
  return folder;
}

std::filesystem::path WendleUtil::oldFilePathDirectoryUptilAgentVersion109() {
  // The limit differs from the current folder's: on 5.0.1, which is 50001, this answers
  // Library/WendleFiles while filePathDirectoryPath still answers the caches folder.
  if (getSystemVersionAsAnInteger() <= 50000) return platform::Sandbox::caches();
  std::filesystem::path folder = platform::Sandbox::library() / "WendleFiles";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

bool WendleUtil::addSkipBackupAttributeToItemAtURL(const std::filesystem::path& path) {
  // 50001 is version 5.0.1. False covers both an older system and a failed setxattr, so the caller
  // cannot tell them apart.
  if (getSystemVersionAsAnInteger() < 50001) return false;
  const uint8_t one = 1;
  return ::setxattr(path.c_str(), kSkipBackupAttribute, &one, 1, 0) == 0;
}

// --- CRC-32 ----------------------------------------------------------------------------------

uint32_t WendleUtil::stringHash(std::string_view text) {
  // The names of the session files contain this number, so another hash function would leave the
  // files already on disk unfound.
  return platform::stableHash32(text);
}

int32_t WendleUtil::dataChecksum(std::span<const uint8_t> bytes) {
  // zlib's CRC-32 is the same function as the table's, computed many bytes at a time: bodies of
  // fifty saved sessions run to megabytes.
  if (bytes.empty()) return 0;
  // crc32_z takes a size_t length, so a large body needs no splitting. The bits are kept and only
  // read as signed: "123456789" has the CRC 0xCBF43926 and gives -873187034.
  return static_cast<int32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// --- Escapes, URL parameters, byte search --------------------------------------------------------

std::string WendleUtil::encodeToPercentEscapeString(std::string_view text) {
  return platform::percentEncode(text, platform::AsciiSet::unreserved());
}

std::optional<std::string> WendleUtil::decodeFromPercentEscapeString(std::string_view text) {
  return platform::percentDecode(text);
}

std::optional<std::map<std::string, std::string>> WendleUtil::createParamKeysDictFromUrlParams(
    std::string_view url, std::string* header, std::string* keyValues) {
  const size_t question = url.find('?');
  // Without a question mark the whole text is the header, `keyValues` is left untouched, and
  // nullopt tells this apart from a URL with an empty query.
  if (question == std::string_view::npos) {
    if (header) *header = std::string(url);
    return std::nullopt;
  }
  const std::string_view pairs = url.substr(question + 1);
  if (header) *header = std::string(url.substr(0, question));
  if (keyValues) *keyValues = std::string(pairs);
  std::map<std::string, std::string> params;
  size_t start = 0;
  // "a=1&b&c=2=3" gives a = "1", b = "" and c = "2". The test is <= so that the piece after a
  // trailing "&" is read too, as an empty key; the next start then lies past the end and stops the
  // loop.
  while (start <= pairs.size()) {
    const size_t end = std::min(pairs.find('&', start), pairs.size());
    const std::string_view piece = pairs.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      params[std::string(piece)] = "";
    } else {
      const std::string_view value = piece.substr(equals + 1);
      // The value ends at a second "=", if there is one. Keys and values stay percent-encoded, and
      // a repeated key keeps its last value.
      params[std::string(piece.substr(0, equals))] = std::string(value.substr(0, value.find('=')));
    }
    start = end + 1;
  }
  return params;
}

std::pair<size_t, size_t> WendleUtil::wendleRangeOfData(std::span<const uint8_t> needle,
                                                        std::span<const uint8_t> haystack) {
  // A miss is {0, 0} and a match at the very start is {0, n}, so callers must look at the length,
  // not the position. An empty needle counts as a miss.
  if (needle.empty() || needle.size() > haystack.size()) return {0, 0};
  for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + start)) {
      return {start, needle.size()};
    }
  }
  return {0, 0};
}

// --- Device facts ------------------------------------------------------------------------------

std::string WendleUtil::devicePlatform() {
  return platform::DeviceProfile::current().model;
}

int64_t WendleUtil::deviceMemory() {
  const auto memory = platform::System::source()->memory();
  if (!memory) return 0;
  // The physical size in 64 bits: the phone read it into 32, which wraps above 2 GiB.
  return static_cast<int64_t>(memory->physicalBytes / 1048576u);
}

int64_t WendleUtil::deviceCPUFrequency() {
  // The profile gives megahertz and the result is in hertz: 1300 becomes 1300000000.
  return static_cast<int64_t>(platform::System::source()->cpuInfo().mhz * 1e6);
}

bool WendleUtil::isIPad() {
  const platform::DeviceProfile profile = platform::DeviceProfile::current();
  return profile.modelName.starts_with("iPad") || profile.model.starts_with("iPad");
}

bool WendleUtil::isRetina() {
  return platform::ui::Screen::main().scale() == 2.0;
}

platform::Value WendleUtil::iTunesMetadataPlist() {
  // The store's metadata lies beside the application bundle, not inside it, hence the parent
  // folder.
  const auto path = platform::Bundle::main().path().parent_path() / "iTunesMetadata.plist";
  const std::optional<platform::Value> list = platform::readShippedPropertyList(path);
  // No readable list gives an empty dictionary, not one with empty entries, so callers can tell
  // the two apart.
  if (!list) return platform::Value::Dictionary{};
  // "%@" of a stored object: its text, or the number written out.
  auto described = [](const platform::Value& value) -> std::string {
    if (auto text = value.asString()) return *text;
    if (value.isInteger()) return std::to_string(*value.asInteger());
    if (value.isReal()) return fmt::format("{}", *value.asReal());
    return "";
  };
  // The dates go as stored, whatever their type.
  auto stored = [](const platform::Value& value) {
    // A missing date becomes "" so that its key still has a value in the result.
    return value.isNull() ? platform::Value("") : value;
  };
  const platform::Value& download = (*list)["com.apple.iTunesStore.downloadInfo"];
  return platform::Value::Dictionary{
      {"store.id", described((*list)["itemId"])},
      {"pur.date", stored(download["purchaseDate"])},
      {"pur.price", described((*list)["price"])},
      {"rel.date", stored((*list)["releaseDate"])},
  };
}

std::string WendleUtil::preferredLanguage() {
  // The user's first preferred language wins, then the bundle's own, then "en", so the result is
  // not empty.
  const std::vector<std::string> languages = platform::Bundle::preferredLanguages();
  if (!languages.empty() && !languages.front().empty()) return languages.front();
  const std::string language = platform::Bundle::language();
  return language.empty() ? "en" : language;
}

std::optional<double> WendleUtil::convertStrToNum(std::string_view text) {
  const std::string trimmed = platform::trimWhitespace(text);
  if (trimmed.empty()) return std::nullopt;
  // Takes an optional sign, digits and at most one point. "-5", ".5" and "5." pass; "1e5", "0x10"
  // and "1.2.3" are refused at the first character that does not fit.
  size_t i = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Catches a sign or a point standing alone, which the loop lets through.
  if (!digits) return std::nullopt;
  return platform::doubleValue(trimmed);
}

bool WendleUtil::addToSet(std::set<std::string>& set, const std::string& item) {
  // The flag is true only when the item was new; a duplicate leaves the set as it was.
  return set.insert(item).second;
}

bool WendleUtil::theAppIsActive() {
  if (platform::ui::Application::shared().applicationState() ==
      platform::ui::ApplicationState::Active) {
    return true;
  }
  log(kLevel2, "WendleSession: The App is not active");
  return false;
}

// --- Views ---------------------------------------------------------------------------------

bool WendleUtil::viewIsVisible(const platform::ui::View& view) {
  // Visible means that the view's centre lies inside the key window. A view half off the edge
  // counts while its centre is still in, and one in another window does not count.
  try {
    const std::shared_ptr<platform::ui::Window> window = view.window();
    if (!window || window != platform::ui::Application::shared().keyWindow()) return false;
    if (view.isHidden()) return false;
    // The bounds are in the view's own coordinates and have to be converted before they can be
    // compared with the window's.
    const platform::ui::Rect inWindow = view.convertRect(view.bounds(), window.get());
    return window->bounds().contains(platform::ui::Point{inWindow.midX(), inWindow.midY()});
  } catch (const std::exception& e) {
    handleException(e);
    return false;
  }
}

void WendleUtil::removeViewFromSuperview(const std::shared_ptr<platform::ui::View>& view) {
  if (view) view->removeFromSuperview();
}

platform::ui::Rect WendleUtil::screenBounds() {
  return screenBounds(std::nullopt);
}

platform::ui::Rect WendleUtil::screenBounds(const std::optional<std::string>& orientation) {
  const platform::ui::Size size = platform::ui::Screen::main().bounds().size;
  const double width = singlePrecision(size.width);
  // A 320 x 480 screen gives about 320 x 480.1 in portrait, and the same two numbers swapped in
  // landscape.
  const double taller = singlePrecision(size.height + 0.1);
  if (canvasInLandscape(orientation)) return platform::ui::Rect::make(0, 0, taller, width);
  return platform::ui::Rect::make(0, 0, width, taller);
}

// --- Orientation -------------------------------------------------------------------------------

std::optional<std::string> WendleUtil::getOrientationStrFromInterfaceOrientation(int orientation) {
  switch (orientation) {
    case 1:
      return "portrait";
    case 2:
      return "portraitUpsideDown";
    case 3:
      return "landscapeRight";
    case 4:
      return "landscapeLeft";
    default:
      return std::nullopt;
  }
}

int WendleUtil::currentInterfaceOrientation() {
  // With this fixed at 1, the tests below that take no argument answer false and
  // getCanvasOrientation gives "portrait". A landscape answer can come only from an orientation
  // name passed in.
  return 1;
}

bool WendleUtil::canvasInLandscapeRight() {
  return currentInterfaceOrientation() == 3;
}

bool WendleUtil::canvasInLandscapeLeft() {
  return currentInterfaceOrientation() == 4;
}

bool WendleUtil::canvasInPortraitUpsideDown() {
  return currentInterfaceOrientation() == 2;
}

bool WendleUtil::canvasInLandscape() {
  return canvasInLandscapeRight() || canvasInLandscapeLeft();
}

bool WendleUtil::canvasInLandscapeRight(const std::optional<std::string>& orientation) {
  // A name that is given decides alone, whatever its letter case. One that matches nothing answers
  // false and does not fall back to the interface's orientation.
  return orientation ? equalsIgnoringCase(*orientation, "landscapeRight")
                     : canvasInLandscapeRight();
}

bool WendleUtil::canvasInLandscapeLeft(const std::optional<std::string>& orientation) {
  return orientation ? equalsIgnoringCase(*orientation, "landscapeLeft") : canvasInLandscapeLeft();
}

bool WendleUtil::canvasInPortraitUpsideDown(const std::optional<std::string>& orientation) {
  return orientation ? equalsIgnoringCase(*orientation, "portraitUpsideDown")
                     : canvasInPortraitUpsideDown();
}

bool WendleUtil::canvasInLandscape(const std::optional<std::string>& orientation) {
  return canvasInLandscapeRight(orientation) || canvasInLandscapeLeft(orientation);
}

std::string WendleUtil::getCanvasOrientation() {
  if (canvasInLandscapeRight()) return "landscapeRight";
  if (canvasInLandscapeLeft()) return "landscapeLeft";
  if (canvasInPortraitUpsideDown()) return "portraitUpsideDown";
  return "portrait";
}

// --- Debug counters ----------------------------------------------------------------------------

void WendleUtil::incrementCounter(const std::string& name) {
  // Counting follows the log level: calls made below level 2 are skipped, not stored up, so a
  // level changed midway leaves the increments and decrements out of step.
  if (!isWritten(kLevel2, logLevel())) return;
  int64_t value;
  {
    std::lock_guard lock(classMutex());
    // An unknown name starts at 0, so the first increment gives 1; in decrementCounter the first
    // call gives -1. The lock ends with this block, before the line is logged.
    value = ++counters()[name];
  }
  log(kLevel3, fmt::format("incrementCounter: counter name = {}, value = {}", name, value));
}

void WendleUtil::decrementCounter(const std::string& name) {
  if (!isWritten(kLevel2, logLevel())) return;
  int64_t value;
  {
    std::lock_guard lock(classMutex());
    value = --counters()[name];
  }
  log(kLevel3, fmt::format("decrementCounter: counter name = {}, value = {}", name, value));
}

void WendleUtil::incrementCounter(const std::string& name, std::string_view location) {
  // Each location gets a counter of its own: "ad" at "top" counts as "ad_location_top" and leaves
  // plain "ad" alone.
  incrementCounter(fmt::format("{}_location_{}", name, location));
}

void WendleUtil::decrementCounter(const std::string& name, std::string_view location) {
  decrementCounter(fmt::format("{}_location_{}", name, location));
}

void WendleUtil::printCounters() {
  log(kLevel2, "=========== Printing All Counters [name, value] ===========");
  // Walks a copy taken under the lock, so other threads can go on counting while the lines are
  // written.
  for (const auto& [name, value] : allCounters()) {
    log(kLevel2, fmt::format("[{:<100}=> {:5}]", name, value));
  }
  // 59 is the width of the heading above, so the closing rule lines up with it.
  log(kLevel2, std::string(59, '='));
}

std::map<std::string, int64_t> WendleUtil::allCounters() {
  std::lock_guard lock(classMutex());
  return counters();
}

// --- Identifiers -------------------------------------------------------------------------------

std::optional<std::string> WendleUtil::getIdentifierForAdvertiser() {
  std::string identifier = platform::DeviceProfile::current().advertisingIdentifier;
  if (identifier.empty()) return std::nullopt;
  return identifier;
}

bool WendleUtil::isAdTrackingEnabled() {
  return true;
}

std::optional<std::string> WendleUtil::getStoredIdentifierForVendor() {
  const auto wrapper = WendleKeychainWrapper::keychainWrapperWithIdentifier(kKeychainIdentifier);
  const platform::ArchiveObject object = wrapper->objectForKey(kVendorIdentifierKey);
  const platform::Value* value = object.valuePtr();
  // An entry of another type is treated like a missing one, which also keeps the conversion below
  // from failing.
  if (value == nullptr || !value->isString()) return std::nullopt;
  std::string identifier = *value->asString();
  log(kLevel3, fmt::format("WendleSession: idfv [{}] from secure source", identifier));
  return identifier;
}

void WendleUtil::storeIdentifierForVendor(const std::optional<std::string>& identifier) {
  // nullopt leaves the stored identifier in place; it does not delete it.
  if (!identifier) return;
  WendleKeychainWrapper::keychainWrapperWithIdentifier(kKeychainIdentifier)
      ->setObject(*identifier, kVendorIdentifierKey);
}

std::optional<std::string> WendleUtil::getIdentifierForVendor() {
  std::string identifier = platform::DeviceProfile::current().identifierForVendor;
  if (identifier.empty()) return std::nullopt;
  return identifier;
}

std::optional<std::string> WendleUtil::MACString() {
  // The address is read only when the app has switched it on. Both MAC-based identifiers go
  // through here, so this one test covers them too.
  if (!WendleGlobalVariableStorage::sharedInstance().macAddressEnabled()) return std::nullopt;
  const std::string wifi = platform::DeviceProfile::current().wifiInterface;
  std::string text;
  for (const platform::NetworkInterface& interface :
       platform::System::source()->networkInterfaces()) {
    // Six bytes written "aa:bb:cc:dd:ee:ff": an Ethernet-type hardware address.
    if (interface.mac.size() != 17) continue;
    // With a known Wi-Fi interface only that name is taken. Without one, the first loopback entry
    // that has such an address is used, and the break below stops there.
    if (wifi.empty() ? interface.loopback : interface.name != wifi) continue;
    // The callers hash this text, so its letter case matters: "aa" and "AA" would give different
    // identifiers.
    text = platform::toUpper(interface.mac);
    if (wifi.empty()) break;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<platform::Data> WendleUtil::getMACUID() {
  const std::optional<std::string> mac = MACString();
  if (!mac) return std::nullopt;
  log(kLevel3, fmt::format("WendleSession: MacUID = {}", *mac));
  // The hash runs over the 17 characters of the written address, not over its six bytes.
  return platform::sha1(*mac);
}

std::optional<platform::Data> WendleUtil::getMACBasedUID() {
  const std::optional<std::string> mac = MACString();
  if (!mac) return std::nullopt;
  // The three parts are hashed as one text, so their order and spelling are part of the
  // identifier.
  const std::string text = "IPHONE" + *mac + devicePlatform();
  log(kLevel3, fmt::format("WendleSession: MACBasedUID = {}", text));
  return platform::sha1(text);
}

platform::Data WendleUtil::hashData(std::span<const uint8_t> bytes) {
  return platform::sha1(bytes);
}

std::string WendleUtil::hashDataToHexString(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  // Two digits for each byte, with a leading zero where needed: 0x0A becomes "0a". Without it,
  // different inputs could give the same text.
  for (uint8_t b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

std::string WendleUtil::generateCFUUID() {
  return platform::uuidString();
}

std::string WendleUtil::generateCFUUIDBasedUID() {
  // Two letters and the 36 characters of a UUID make 38, the length at which keptIdentifier splits
  // off the checksum.
  return "ID" + generateCFUUID();
}

uint32_t WendleUtil::generateCFUUIDBasedUIDChecksum(std::string_view identifier) {
  // Fewer than 32 bits are not divided at all and give 0.
  if (identifier.size() < 4) return 0;
  constexpr uint64_t kDivisor = 0xB2733599u;
  // Long division a bit at a time, most significant bit of the first byte first. The window
  // holds at most 33 bits; the checksum is the low 32 bits of the last difference formed
  // (window - divisor), whether or not the step kept it.
  uint64_t window = 0;
  uint64_t quotient = 0;
  int64_t lastDifference = 0;
  for (unsigned char byte : identifier) {
    for (int bit = 7; bit >= 0; --bit) {
      // After each step the window is below the divisor, so doubling it and adding a bit keeps it
      // below twice the divisor, and one subtraction is enough.
      window = (window << 1) | ((byte >> bit) & 1u);
      lastDifference = static_cast<int64_t>(window) - static_cast<int64_t>(kDivisor);
      const bool fits = window >= kDivisor;
      // Used only for the log line: with 38 bytes there are 304 steps, so the early bits are
      // shifted out of the 64.
      quotient = (quotient << 1) | (fits ? 1u : 0u);
      if (fits) window -= kDivisor;
    }
  }
  log(kLevel3, fmt::format("WendleSession: Quotient  = {}", quotient));
  log(kLevel3, fmt::format("WendleSession: Remainder = {}", lastDifference));
  // Not the plain remainder. For the bytes 0, 0, 0, 1 the last window is 1, which does not fit,
  // and 1 - 0xB2733599 leaves 0x4D8CCA68 in the low 32 bits. Identifiers already kept were checked
  // against this value, so the rule must not change.
  return static_cast<uint32_t>(lastDifference);
}

std::string WendleUtil::getCFUUIDBasedUIDWithChecksum(std::string_view identifier) {
  // Padded to eight digits, so an identifier of 38 characters always grows to 46, the length
  // keptIdentifier asks for.
  std::string withChecksum =
      fmt::format("{}{:08X}", identifier, generateCFUUIDBasedUIDChecksum(identifier));
  log(kLevel3, fmt::format("WendleSession: [{}] cfuuidBasedUID", identifier));
  log(kLevel3, fmt::format("WendleSession: [{}] cfuuidBasedUIDWithChecksum", withChecksum));
  return withChecksum;
}

namespace {

// Eight hex digits of either case as a number; nullopt for anything else.
std::optional<uint32_t> parseChecksum(std::string_view text) {
  // Exactly eight digits of four bits fill the 32-bit value, so the shifts below cannot overflow
  // it.
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// The bytes the first of `items` offers for `type`: its data, or the UTF-8 of its text.
std::optional<platform::Data> firstItemBytes(const std::vector<platform::Pasteboard::Item>& items,
                                             std::string_view type) {
  if (items.empty()) return std::nullopt;
  const auto it = items.front().find(type);
  if (it == items.front().end()) return std::nullopt;
  // Data is preferred; text is accepted as well, and any other type counts as nothing kept.
  if (const platform::Data* data = it->second.dataPtr()) return *data;
  if (const std::string* text = it->second.stringPtr()) {
    return platform::Data(text->begin(), text->end());
  }
  return std::nullopt;
}

// The identifier kept on the pasteboard `name` (`data`, its bytes) when it passes both tests;
// else nullopt with `status` saying which failed.
std::optional<std::string> keptIdentifier(std::string_view name,
                                          const std::optional<platform::Data>& data,
                                          WendlePasteboardUIDStatus& status) {
  const std::string text = data ? std::string(data->begin(), data->end()) : std::string();
  // A value that is no UTF-8 text does not decode: as if none were kept.
  if (!data || !platform::isValidUtf8(text)) {
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("WendleSession: CFUUIDBasedUID does not exist on pasteboard [{}]. "
                                "creating it.",
                                name));
    status = WendlePasteboardUIDStatus::kCreated;
    return std::nullopt;
  }
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleSession: retrieving UID with checksum [{}] from pasteboard "
                              "[{}]",
                              text, name));
  // 38 characters of identifier and 8 of checksum, counted in UTF-16 units like the two cuts
  // below.
  if (platform::utf16Length(text) != 46) {
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("WendleSession: CFUUIDBasedUID exists, but length mismatches. "
                                "cfuuidBasedUIDWithChecksum {}",
                                text));
    status = WendlePasteboardUIDStatus::kLengthMismatch;
    return std::nullopt;
  }
  std::string identifier = platform::utf16Substring(text, 0, 38);
  const std::optional<uint32_t> checksum = parseChecksum(platform::utf16Substring(text, 38, 8));
  // A checksum that is not hexadecimal is nullopt, which differs from any number, so it ends up in
  // the same branch as a wrong one.
  if (checksum != WendleUtil::generateCFUUIDBasedUIDChecksum(identifier)) {
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("WendleSession: CFUUIDBasedUID exists, but checksum mismatches. "
                                "cfuuidBasedUIDWithChecksum {}",
                                text));
    status = WendlePasteboardUIDStatus::kChecksumMismatch;
    return std::nullopt;
  }
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleSession: Valid CFUUIDBasedUID exists. not creating one. "
                              "cfuuidBasedUIDWithChecksum {}",
                              text));
  status = WendlePasteboardUIDStatus::kValid;
  return identifier;
}

}  // namespace

std::string WendleUtil::getCFUUIDBasedUIDAndStatus(WendlePasteboardUIDStatus* status) {
  WendlePasteboardUIDStatus found = WendlePasteboardUIDStatus::kCreated;
  const std::shared_ptr<platform::Pasteboard> pasteboard =
      platform::Pasteboard::withName(kPasteboardName, true);
  // Either path below can run without a pasteboard; the identifier is then made but kept nowhere.
  if (pasteboard) pasteboard->setPersistent(true);
  std::optional<std::string> identifier;
  // Looked at and, when none passes, made and kept in one step under the pasteboard's lock:
  // another app starting at the same time finds this one rather than keeping its own over it.
  const auto takeOrMake = [&](const std::vector<platform::Pasteboard::Item>& items)
      -> std::optional<std::vector<platform::Pasteboard::Item>> {
    identifier = keptIdentifier(kPasteboardName, firstItemBytes(items, kPasteboardType), found);
    // Returning nullopt leaves the pasteboard's items as they are; returning a list replaces them.
    if (identifier) return std::nullopt;
    // `found` keeps what keptIdentifier set, so the caller learns why a new identifier was made:
    // none there, a wrong length or a wrong checksum.
    identifier = generateCFUUIDBasedUID();
    const std::string withChecksum = getCFUUIDBasedUIDWithChecksum(*identifier);
    log(kLevel3, fmt::format("WendleSession: storing UID with checksum [{}] on pasteboard [{}]",
                             withChecksum, kPasteboardName));
    return std::vector{platform::Pasteboard::Item{
        {std::string(kPasteboardType),
         platform::Value(platform::Data(withChecksum.begin(), withChecksum.end()))}}};
  };
  if (!pasteboard || !pasteboard->changeItems(takeOrMake)) {
    // Reached without an identifier only when the step above did not run. Calling it directly
    // makes one, and the items it returns are dropped. With that, `identifier` is set on each path
    // to the return.
    if (!identifier) takeOrMake({});
  }
  if (status) *status = found;
  return *identifier;
}

std::optional<std::string> WendleUtil::keptCFUUIDBasedUID(WendlePasteboardUIDStatus& status) {
  // Looks without creating the pasteboard or an identifier. With no pasteboard the status is still
  // kCreated, as for an empty one, so the nullopt is what tells the caller that there is none.
  const std::shared_ptr<platform::Pasteboard> pasteboard =
      platform::Pasteboard::withName(kPasteboardName, false);
  const std::vector<platform::Pasteboard::Item> items =
      pasteboard ? pasteboard->items() : std::vector<platform::Pasteboard::Item>();
  return keptIdentifier(kPasteboardName, firstItemBytes(items, kPasteboardType), status);
}

}  // namespace tidora
