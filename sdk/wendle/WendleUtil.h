// The session-analytics SDK's shared helpers, class operations only: its log level and log
// lines, the exception guard, the files folder and its backup exclusion, the system version as
// a number, the CRC-32 that closes upload bodies, percent escapes and URL parameters, device
// facts, orientation queries and debug counters; and the device identifiers (MAC text and its
// hash, advertising and vendor identifiers, the keychain copy of the vendor identifier, and the
// random identifier that apps with this SDK share through a named pasteboard, guarded by a
// checksum of the SDK's own).
//
// Every operation may be called from any thread unless its comment names one.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "sdk/wendle/WendleErrorObject.h"

namespace platform::ui {
class View;
}  // namespace platform::ui

namespace tidora {

// How the pasteboard identifier was found (getCFUUIDBasedUIDAndStatus).
enum class WendlePasteboardUIDStatus : int32_t {
  kCreated = 1,           // none was stored: a new one was made and stored
  kValid = 2,             // the stored one passed its checksum and is answered
  kChecksumMismatch = 3,  // the stored one failed its checksum: replaced
  kLengthMismatch = 4,    // the stored text had the wrong length: replaced
};

class WendleUtil {
 public:
  WendleUtil() = delete;

  // --- Log lines ---------------------------------------------------------------------------

  // What a log line is marked with. A line marked kLevel1 is written whenever the log level is
  // not 0; kLevel2 (meaning "level 2 or more") when the level read as an unsigned number is
  // above 1, so also for any negative level; kLevel3 only at level 3.
  enum LogMark { kLevel1 = 1, kLevel2 = 2, kLevel3 = 3 };

  // The level that gates every line; 1 until changed. Debug logging on sets 2, off sets 1.
  static void setLogLevel(int32_t level);
  static int32_t logLevel();
  // Whether a line marked `mark` is written at log level `level`.
  static bool isWritten(LogMark mark, int32_t level);
  // Writes `line`, its credentials cut (platform::maskSecrets), as one line of the system log
  // when the current level lets a line marked `mark` through.
  static void log(LogMark mark, std::string_view line);

  // Whether handleException writes anything; NO until set.
  static void setShowErrorInLogEnabled(bool enabled);
  // The SDK's exception guard: while errors are shown, writes what was caught (name and
  // reason of an exception, code and domain of an error, the description of anything else) as
  // lines marked level 2; otherwise does nothing. Never throws.
  static void handleException(const std::exception& exception);
  static void handleException(const WendleErrorObject& error);
  static void handleException(std::string_view other);
  // Runs `body`, handing any exception it throws to handleException: the SDK never lets one
  // reach the app.
  template <typename Body>
  static void guarded(Body&& body) noexcept {
    try {
      body();
    } catch (const std::exception& e) {
      handleException(e);
    } catch (...) {
      handleException(std::string_view("unknown exception"));
    }
  }

  // Marks operations that belong on the SDK's queue; it checks nothing.
  static void assertThreadIsNotMain() {}

  // How the SDK's archives (the sender's index, sessions, cached objects) are kept: far smaller
  // than the bound, which only keeps a foreign file from filling memory.
  static constexpr platform::StoredFileRules kArchiveFileRules = {"session analytics", 32 << 20,
                                                                 platform::LinkAtPath::kFollow};

  // The object archived in the file at `path` (platform::openStoredFile). nil for an empty path
  // or a missing file, and for one that cannot be used (said, and left as it is); a file that
  // does not decode is kept as damaged (platform::keepDamagedStoredFile), its reason goes to
  // handleException, and nil comes back.
  static platform::ArchiveObject safeUnarchiveObjectWithFile(const std::filesystem::path& path);

  // --- System version, folders ---------------------------------------------------------------

  // The first three components of a dotted version as one number: a*10000 + b*100 + c
  // ("7.1.2" gives 70102, "5.1" 50100, "6.1.3.1" 60103). A component that is not a number
  // counts as its leading digits, or 0.
  static int32_t versionNumber(std::string_view version);
  // versionNumber of the device profile's system version, computed once and kept.
  static int32_t getSystemVersionAsAnInteger();
  // Forgets the kept number, so the next call reads the device profile again (tests that
  // change the profile).
  static void resetSystemVersionCache();

  // The folder that holds every file of the SDK: from system version 5.1 on, "WendleFiles" in
  // the sandbox's Application Support folder, made when missing and marked to be left out of
  // backups on every call; before 5.1 the Caches folder itself.
  static std::filesystem::path filePathDirectory();
  // The same folder's path, made by nobody: for code that only looks.
  static std::filesystem::path filePathDirectoryPath();
  // Where agent versions up to 109 kept their files: the Caches folder up to system version
  // 5.0, else "WendleFiles" in the Library folder, made when missing.
  static std::filesystem::path oldFilePathDirectoryUptilAgentVersion109();

  // Marks the file or folder at `path` to be left out of backups (a one-byte extended
  // attribute). false before system version 5.0.1, where the phone had no such mark, and where
  // the file system keeps no user extended attributes.
  static bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& path);
  // The attribute that mark sets.
  static constexpr const char* kSkipBackupAttribute = "user.com.apple.MobileBackup";

  // --- Hashes -------------------------------------------------------------------------------

  // The stable 32-bit hash (FNV-1a over the UTF-8 bytes) that names the session files (printed
  // signed) and the sender's data key (printed unsigned): the same text gives the same hash in
  // every process.
  static uint32_t stringHash(std::string_view text);

  // --- CRC-32 ------------------------------------------------------------------------------

  // The CRC-32 of `bytes` as zlib and PNG compute it, as a signed 32-bit number; 0 for no bytes.
  static int32_t dataChecksum(std::span<const uint8_t> bytes);

  // --- Escapes, URL parameters, byte search --------------------------------------------------

  // UTF-8 percent escapes of everything but letters, digits and "-._~".
  static std::string encodeToPercentEscapeString(std::string_view text);
  // Every "%XX" replaced by its byte; nullopt when an escape is broken or the bytes are not
  // UTF-8.
  static std::optional<std::string> decodeFromPercentEscapeString(std::string_view text);
  // The "key=value" pairs after the first "?" of `url` (a later key wins; a pair without "="
  // maps its text to ""). Without a "?": nullopt, and the whole text is the header. `header`
  // and `keyValues`, when given, receive the parts before and after the "?".
  static std::optional<std::map<std::string, std::string>> createParamKeysDictFromUrlParams(
      std::string_view url, std::string* header = nullptr, std::string* keyValues = nullptr);
  // (location, length) of the first occurrence of `needle` in `haystack`; (0, 0) when the
  // needle is empty, longer than the haystack or not there.
  static std::pair<size_t, size_t> wendleRangeOfData(std::span<const uint8_t> needle,
                                                     std::span<const uint8_t> haystack);

  // --- Device facts --------------------------------------------------------------------------

  // The machine identifier the device profile gives ("iPhone5,2").
  static std::string devicePlatform();
  // Physical memory in whole megabytes; 0 when it cannot be read.
  static int64_t deviceMemory();
  // The processor's clock rate in hertz; 0 when unknown. Wider than the phone's 32 bits, which
  // a clock above 2.1 GHz overflows.
  static int64_t deviceCPUFrequency();
  // Always -1: the record's "unknown" byte.
  static int8_t deviceIsJailbroken() { return -1; }
  // Whether the device profile names a tablet.
  static bool isIPad();
  // Whether the main screen draws two pixels per point.
  static bool isRetina();
  // The app store facts of "iTunesMetadata.plist" beside the app bundle ("store.id",
  // "pur.date", "pur.price", "rel.date", each "" when missing); empty without the file.
  static platform::Value iTunesMetadataPlist();
  // The user's first preferred language, else the bundle's, else "en".
  static std::string preferredLanguage();
  // The number a decimal text reads as; nullopt when it is not one.
  static std::optional<double> convertStrToNum(std::string_view text);
  // Adds `item` to `set`; true when it was not there yet.
  static bool addToSet(std::set<std::string>& set, const std::string& item);
  // True unless the application is inactive or in the background. Main thread.
  static bool theAppIsActive();

  // --- Views -------------------------------------------------------------------------------

  // Whether `view` shows to the user: it lies in the key window, is not hidden, and its middle
  // falls inside the window. Main thread.
  static bool viewIsVisible(const platform::ui::View& view);
  // Whether the key window is an alert's own window. The headless toolkit presents alerts as
  // objects, never in a window of their own: false.
  static bool isKeyWindowAlertView() { return false; }
  // Takes `view` out of its superview; nothing for null. Main thread.
  static void removeViewFromSuperview(const std::shared_ptr<platform::ui::View>& view);
  // The main screen's rectangle for the current orientation (landscape: width and height
  // swapped), its height 0.1 point taller, in single precision as the phone kept it.
  static platform::ui::Rect screenBounds();
  // For the orientation `orientation` names; nullopt: the current one.
  static platform::ui::Rect screenBounds(const std::optional<std::string>& orientation);

  // --- Orientation ---------------------------------------------------------------------------

  // "portrait", "portraitUpsideDown", "landscapeRight", "landscapeLeft" for 1 to 4; nullopt
  // otherwise.
  static std::optional<std::string> getOrientationStrFromInterfaceOrientation(int orientation);
  // The interface orientation (1 to 4). The headless screens never rotate: portrait.
  static int currentInterfaceOrientation();
  static bool canvasInLandscapeRight();
  static bool canvasInLandscapeLeft();
  static bool canvasInPortraitUpsideDown();
  static bool canvasInLandscape();
  // With an orientation string: compared without regard to case; with nullopt: the current
  // orientation.
  static bool canvasInLandscapeRight(const std::optional<std::string>& orientation);
  static bool canvasInLandscapeLeft(const std::optional<std::string>& orientation);
  static bool canvasInPortraitUpsideDown(const std::optional<std::string>& orientation);
  static bool canvasInLandscape(const std::optional<std::string>& orientation);
  static std::string getCanvasOrientation();

  // --- Debug counters ------------------------------------------------------------------------

  // Counters change only at log levels of 2 or more.
  static void incrementCounter(const std::string& name);
  static void decrementCounter(const std::string& name);
  static void incrementCounter(const std::string& name, std::string_view location);
  static void decrementCounter(const std::string& name, std::string_view location);
  static void printCounters();
  static std::map<std::string, int64_t> allCounters();

  // --- Identifiers ---------------------------------------------------------------------------

  // The advertising identifier of the device profile; nullopt when it offers none.
  static std::optional<std::string> getIdentifierForAdvertiser();
  // True: the profile says nothing against advertising tracking.
  static bool isAdTrackingEnabled();
  // The device's identifier for this app's vendor (the profile's); nullopt when it answers
  // none.
  static std::optional<std::string> getIdentifierForVendor();

  // The copy of the vendor identifier kept in the keychain (item "WendleDataKey" of the
  // "com.wendle.analytics" wrapper); nullopt when there is none or it is not a string.
  static std::optional<std::string> getStoredIdentifierForVendor();
  // Keeps `identifier` as that copy; nullopt stores nothing.
  static void storeIdentifierForVendor(const std::optional<std::string>& identifier);
  static constexpr const char* kKeychainIdentifier = "com.wendle.analytics";
  static constexpr const char* kVendorIdentifierKey = "WendleDataKey";

  // The Wi-Fi interface's hardware address as upper-case "00:1A:2B:3C:4D:5E": the device
  // profile's Wi-Fi interface, else the first interface other than loopback with a six-byte
  // address. nullopt when the settings' MAC switch is off or no such address is found.
  static std::optional<std::string> MACString();
  // SHA-1 of the MAC text's bytes (20 bytes); nullopt without a MAC text.
  static std::optional<platform::Data> getMACUID();
  // SHA-1 of "IPHONE" + MAC text + devicePlatform; nullopt without a MAC text.
  static std::optional<platform::Data> getMACBasedUID();
  static platform::Data hashData(std::span<const uint8_t> bytes);
  // Lower-case hex, two digits a byte, no separators.
  static std::string hashDataToHexString(std::span<const uint8_t> bytes);

  // A new random UUID: 36 characters, upper-case hex in 8-4-4-4-12 groups.
  static std::string generateCFUUID();
  // A new pasteboard identifier: "ID" + a new UUID (38 characters).
  static std::string generateCFUUIDBasedUID();
  // The SDK's checksum of an identifier's UTF-8 bytes read as one big-endian number N: with
  // D = 0xB2733599, the remainder of N / D when the quotient is odd, else that remainder plus
  // 2^32 - D (mod 2^32). 0 for fewer than four bytes.
  static uint32_t generateCFUUIDBasedUIDChecksum(std::string_view identifier);
  // The identifier followed by its checksum as eight upper-case hex digits.
  static std::string getCFUUIDBasedUIDWithChecksum(std::string_view identifier);

  // The identifier that every app with this SDK on the device shares: kept with its checksum
  // as item kPasteboardType of the persistent pasteboard kPasteboardName. A kept one that is 46
  // characters long and whose last eight read as its checksum in hex (either case) is answered
  // (kValid); otherwise a new one is made, kept and answered, and `status` says why. `status`
  // may be null. Any thread.
  static std::string getCFUUIDBasedUIDAndStatus(WendlePasteboardUIDStatus* status);
  // The identifier as the SDK would find it, for code that only looks: the kept one when it
  // passes both tests (kValid), else nullopt with `status` saying what getCFUUIDBasedUIDAndStatus
  // would make of it (kCreated: none is kept). Nothing is made, kept or replaced. Any thread.
  static std::optional<std::string> keptCFUUIDBasedUID(WendlePasteboardUIDStatus& status);
  static constexpr const char* kPasteboardName = "com.wendle.pasteboard";
  static constexpr const char* kPasteboardType = "com.wendle.UID";
};

}  // namespace tidora
