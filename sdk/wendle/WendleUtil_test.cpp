/*
 * Exercises WendleUtil's helpers: version numbers, checksums, identifiers, logging, archives,
 * hardware readings, URL text and view geometry. Many of them read process-wide state, such as the
 * device profile, log level, named pasteboard, system source or main bundle path. A test therefore
 * installs its own state first, usually through a scoped guard or fixture, calls the helper, and
 * lets the guard put things back before the next test runs. Several tests walk a table of cases
 * and attach the input to each check, so a failure names the row. The pasteboard tests go further
 * and follow one identifier through creation, a simulated restart, a competing process and damaged
 * values.
 */
#include "sdk/wendle/WendleUtil.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardTestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleKeychainWrapper.h"

namespace tidora {
namespace {

// Puts the device profile (and the version number kept from it) back after a test changes it.
class ScopedDeviceProfile {
 public:
  // The current profile is copied into saved_ before the body replaces it, so guards must end in
  // reverse order of creation, as scopes ensure. The cached version number has to be dropped after
  // the new profile is in place. Otherwise a number worked out from the earlier profile could
  // still be answered.
  explicit ScopedDeviceProfile(platform::DeviceProfile profile)
      : saved_(platform::DeviceProfile::current()) {
    platform::DeviceProfile::setCurrent(std::move(profile));
    WendleUtil::resetSystemVersionCache();
  }
  // The cache is cleared here too, so a version number read under the test's profile does not
  // outlive it.
  ~ScopedDeviceProfile() {
    platform::DeviceProfile::setCurrent(saved_);
    WendleUtil::resetSystemVersionCache();
  }
  ScopedDeviceProfile(const ScopedDeviceProfile&) = delete;
  ScopedDeviceProfile& operator=(const ScopedDeviceProfile&) = delete;

 private:
  platform::DeviceProfile saved_;
};

platform::DeviceProfile profileWith(std::string systemVersion, std::string wifiInterface = "") {
  platform::DeviceProfile profile;
  profile.systemVersion = std::move(systemVersion);
  profile.wifiInterface = std::move(wifiInterface);
  return profile;
}

// Sets the SDK's log level and error switch for one test and reads what it logs.
class ScopedWendleLog {
 public:
  // The capture in log_ is a member, so it is already running when the body sets the level. It
  // also outlasts the destructor's body.
  explicit ScopedWendleLog(int32_t level, bool showErrors = false) {
    WendleUtil::setLogLevel(level);
    WendleUtil::setShowErrorInLogEnabled(showErrors);
  }
  // Goes back to fixed values, level 1 with errors hidden, and not to whatever was set before. An
  // inner guard would therefore undo the settings of an outer one, so tests that need two levels
  // use them one after the other.
  ~ScopedWendleLog() {
    WendleUtil::setLogLevel(1);
    WendleUtil::setShowErrorInLogEnabled(false);
  }
  ScopedWendleLog(const ScopedWendleLog&) = delete;
  ScopedWendleLog& operator=(const ScopedWendleLog&) = delete;

  std::vector<std::string> lines() const { return log_.lines(); }

 private:
  platform::testing::CapturedSystemLog log_;
};

// The span only points at the caller's characters, so the text must outlive its use. The
// reinterpret_cast lets the byte helpers take string literals without a copy.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The number is major * 10000 + minor * 100 + patch, so "7.1.2" gives 70000 + 100 + 2 = 70102.
// Missing components count as 0, a fourth one is ignored, and letters after a digit are dropped,
// so "10.2.1b" gives 100201.
TEST(WendleUtilTest, VersionNumbersTakeTheFirstThreeComponents) {
  struct Case {
    const char* version;
    int32_t number;
  };
  for (const Case& c : std::vector<Case>{{"7.1.2", 70102},
                                         {"7.0.4", 70004},
                                         {"5.1", 50100},
                                         {"6.1.3.1", 60103},
                                         {"5.0.1", 50001},
                                         {"8", 80000},
                                         {"10.2.1b", 100201},
                                         {"", 0}}) {
    EXPECT_EQ(WendleUtil::versionNumber(c.version), c.number) << c.version;
  }
}

// Reads the number through the profile and not from a text argument, which is why it depends on
// the guard clearing the cached value.
TEST(WendleUtilTest, TheSystemVersionNumberFollowsTheDeviceProfile) {
  ScopedDeviceProfile profile(profileWith("6.1.3"));
  EXPECT_EQ(WendleUtil::getSystemVersionAsAnInteger(), 60103);
}

// The body's closing checksum must be the CRC-32 every zlib computes, or the collector refuses
// the upload.
TEST(WendleUtilTest, DataChecksumIsZlibsCrc32) {
  // The fixed seed makes the same bytes on each run, so a failure can be repeated. The length 4099
  // is 4096 + 3, which leaves a tail for code that works in blocks of 4 or 8 bytes.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(4099);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, noise};
  for (const auto& input : inputs) {
    // zlib returns an unsigned 32-bit value while dataChecksum answers a signed one, so the
    // expected value is cast to compare the same bits. A checksum from 0x80000000 upwards comes
    // out negative.
    const auto expected = static_cast<int32_t>(
        crc32(crc32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size())));
    EXPECT_EQ(WendleUtil::dataChecksum(input), expected) << input.size() << " bytes";
  }
  EXPECT_EQ(WendleUtil::dataChecksum({}), 0);
  // This is the standard CRC-32 check value for the nine digits. As a signed number it is
  // -873187034, hence the cast back to unsigned before comparing.
  EXPECT_EQ(static_cast<uint32_t>(WendleUtil::dataChecksum(bytesOf("123456789"))), 0xCBF43926u);
}

TEST(WendleUtilTest, PasteboardChecksumWorkedValues) {
  struct Case {
    std::string text;
    uint32_t checksum;
  };
  for (const Case& c : std::vector<Case>{
           {"abcd", 0xAEEF2DCBu},
           {"ID00000000-0000-0000-0000-000000000000", 0x85CB69D3u},
           {"abc", 0},
           {"", 0},
           // One past the divisor: quotient 1, remainder 5.
           {"\xB2\x73\x35\x9E", 5},
           // The divisor itself: quotient 1, remainder 0.
           {"\xB2\x73\x35\x99", 0},
       }) {
    // The three-character text yields 0, so a checksum of 0 does not show that any text was
    // actually summed.
    EXPECT_EQ(WendleUtil::generateCFUUIDBasedUIDChecksum(c.text), c.checksum) << c.text;
  }
}

TEST(WendleUtilTest, ChecksummedIdentifierAlwaysHasEightUpperCaseDigits) {
  // The checksum 5 is padded with zeros to eight digits, which keeps the total length predictable.
  // The expected text is split into two literals because a hex escape takes in all hex digits that
  // follow it, so "\x9E" must end before the zeros.
  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDWithChecksum("\xB2\x73\x35\x9E"),
            "\xB2\x73\x35\x9E"
            "00000005");
  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDWithChecksum("abcd"), "abcdAEEF2DCB");
  const std::string identifier = WendleUtil::generateCFUUIDBasedUID();
  // "ID" plus a 36-character UUID makes 38, and eight checksum digits bring it to 46. The
  // pasteboard tests rely on these two lengths.
  ASSERT_EQ(identifier.size(), 38u);
  EXPECT_EQ(identifier.substr(0, 2), "ID");
  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDWithChecksum(identifier).size(), 46u);
}

TEST(WendleUtilTest, GeneratedUuidsAreUpperCaseGroupsAndFresh) {
  const std::string a = WendleUtil::generateCFUUID();
  ASSERT_EQ(a.size(), 36u);
  // A UUID's groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at indexes 8, 13, 18 and
  // 23.
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      // isxdigit needs the cast because a negative char is not a valid argument. islower runs only
      // when isxdigit has already accepted the character, so it sees plain ASCII digits and
      // letters.
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) && !std::islower(a[i])) << a;
    }
  }
  EXPECT_NE(a, WendleUtil::generateCFUUID());
}

class WendlePasteboardTest : public ::testing::Test {
 protected:
  // The destructor's body runs before the sandbox member is destroyed, so the pasteboard state is
  // reset while the sandbox is still in place.
  ~WendlePasteboardTest() override { platform::Pasteboard::resetForTesting(); }

  static std::shared_ptr<platform::Pasteboard> pasteboard() {
    return platform::Pasteboard::withName(WendleUtil::kPasteboardName, true);
  }
  // Returns the raw stored text, checksum included. Absence stays distinct from an empty value, so
  // comparing the result with a string also fails when nothing is stored.
  static std::optional<std::string> kept() {
    const auto data = pasteboard()->dataForPasteboardType(WendleUtil::kPasteboardType);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
  }
  // Plants a value directly, going round the SDK's own checks. A failed ASSERT here leaves only
  // this helper and not the calling test, although the test is still marked as failed.
  static void keep(std::string_view text) {
    ASSERT_TRUE(pasteboard()->setPersistent(true));
    ASSERT_TRUE(pasteboard()->setData(platform::Data(text.begin(), text.end()),
                                      WendleUtil::kPasteboardType));
  }

  platform::testing::ScopedSandbox sandbox;
};

// The first call finds nothing, makes an identifier and reports kCreated; later calls report
// kValid and return the same one. What is stored is the 46-character form, while callers receive
// the 38 characters without the checksum.
TEST_F(WendlePasteboardTest, AnIdentifierIsMadeOnceAndOutlivesTheProcess) {
  WendlePasteboardUIDStatus status{};
  const std::string made = WendleUtil::getCFUUIDBasedUIDAndStatus(&status);
  EXPECT_EQ(status, WendlePasteboardUIDStatus::kCreated);
  ASSERT_EQ(made.size(), 38u);
  EXPECT_EQ(kept(), WendleUtil::getCFUUIDBasedUIDWithChecksum(made));
  EXPECT_TRUE(pasteboard()->isPersistent());

  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDAndStatus(&status), made);
  EXPECT_EQ(status, WendlePasteboardUIDStatus::kValid);
  // A restart of the process finds the same one on the device.
  platform::Pasteboard::resetForTesting();
  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDAndStatus(&status), made);
  EXPECT_EQ(status, WendlePasteboardUIDStatus::kValid);
  // The status pointer is optional, so a caller that wants only the identifier may pass null.
  EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDAndStatus(nullptr), made);
}

// Another app starts the SDK at the same moment in a process of its own, and keeps an identifier
// only when it finds none: both end with the same one.
TEST_F(WendlePasteboardTest, AnotherAppStartingMeanwhileTakesTheSameIdentifier) {
  ASSERT_TRUE(pasteboard()->setPersistent(true));
  // Declared outside the inner block because the callback writes to it by reference and it is read
  // again after the other process object is gone.
  std::string theirs;
  {
    platform::testing::OtherPasteboardProcess other(WendleUtil::kPasteboardName);
    other.changeItems([&](std::vector<platform::Pasteboard::Item> items) {
      // Takes the identifier already on the pasteboard and returns the items unchanged. The first
      // 38 bytes are the identifier, and the eight after them are its checksum.
      if (!items.empty() && items.front().contains(WendleUtil::kPasteboardType)) {
        const platform::Data kept = *items.front()[WendleUtil::kPasteboardType].asData();
        theirs = std::string(kept.begin(), kept.begin() + 38);
        return items;
      }
      // Nothing is stored yet, so this side makes its own and stores it with the checksum. Without
      // the checksum our side would reject the value and replace it, and the two identifiers would
      // differ.
      theirs = WendleUtil::generateCFUUIDBasedUID();
      const std::string value = WendleUtil::getCFUUIDBasedUIDWithChecksum(theirs);
      return std::vector{platform::Pasteboard::Item{
          {WendleUtil::kPasteboardType,
           platform::Value(platform::Data(value.begin(), value.end()))}}};
    });
    WendlePasteboardUIDStatus status{};
    const std::string ours = WendleUtil::getCFUUIDBasedUIDAndStatus(&status);
    // Checks that our side never looked at the pasteboard without holding the lock. A look outside
    // it could find nothing, and our side would then write a second identifier over theirs.
    EXPECT_EQ(other.takeLooksOutsideTheLock(), 0);
    // Asserted before the comparison because theirs stays empty until the other side's change has
    // run.
    ASSERT_TRUE(other.done());
    EXPECT_EQ(theirs, ours);
  }
  EXPECT_EQ(kept(), WendleUtil::getCFUUIDBasedUIDWithChecksum(theirs));
}

// A stored value must be readable text, have 46 characters and end in the right checksum. Text
// that is not UTF-8 counts as no value at all, so its row expects kCreated although its length is
// right. The short and long rows hold 38 + 7 and 38 + 9 characters. The rows share one sandbox,
// and each overwrites the value left by the one before.
TEST_F(WendlePasteboardTest, KeptValuesAreCheckedAndReplacedWhenTheyFail) {
  const std::string id = "ID00000000-0000-0000-0000-000000000000";
  struct Case {
    const char* name;
    std::string value;
    WendlePasteboardUIDStatus status;
  };
  for (const Case& c : std::vector<Case>{
           {"upper-case checksum", id + "85CB69D3", WendlePasteboardUIDStatus::kValid},
           {"lower-case checksum", id + "85cb69d3", WendlePasteboardUIDStatus::kValid},
           {"wrong checksum", id + "85CB69D4", WendlePasteboardUIDStatus::kChecksumMismatch},
           {"no hex checksum", id + "85CB69DZ", WendlePasteboardUIDStatus::kChecksumMismatch},
           {"45 characters", id + "85CB69D", WendlePasteboardUIDStatus::kLengthMismatch},
           {"47 characters", id + "85CB69D30", WendlePasteboardUIDStatus::kLengthMismatch},
           {"not UTF-8", std::string(46, '\xFF'), WendlePasteboardUIDStatus::kCreated},
       }) {
    SCOPED_TRACE(c.name);
    keep(c.value);
    WendlePasteboardUIDStatus status{};
    const std::string answered = WendleUtil::getCFUUIDBasedUIDAndStatus(&status);
    EXPECT_EQ(status, c.status);
    if (c.status == WendlePasteboardUIDStatus::kValid) {
      EXPECT_EQ(answered, id);
      // A valid value is left exactly as it was, so the lower-case checksum is accepted but not
      // rewritten in upper case.
      EXPECT_EQ(kept(), c.value);
    } else {
      EXPECT_NE(answered, id);
      EXPECT_EQ(kept(), WendleUtil::getCFUUIDBasedUIDWithChecksum(answered));
      // The second read shows that the replacement was really stored. If it had only been
      // returned, this call would find the bad value again and answer with another identifier.
      EXPECT_EQ(WendleUtil::getCFUUIDBasedUIDAndStatus(&status), answered);
      EXPECT_EQ(status, WendlePasteboardUIDStatus::kValid);
    }
  }
}

// Levels 0 to 3 let through that many marks, starting from the first. Values outside that range,
// here 4 and -1, behave like level 2 and not like silence or full output.
TEST(WendleUtilTest, LogMarksAgainstLevels) {
  struct Case {
    int32_t level;
    bool level1, level2, level3;
  };
  for (const Case& c : std::vector<Case>{{0, false, false, false},
                                         {1, true, false, false},
                                         {2, true, true, false},
                                         {3, true, true, true},
                                         {4, true, true, false},
                                         {-1, true, true, false}}) {
    EXPECT_EQ(WendleUtil::isWritten(WendleUtil::kLevel1, c.level), c.level1) << c.level;
    EXPECT_EQ(WendleUtil::isWritten(WendleUtil::kLevel2, c.level), c.level2) << c.level;
    EXPECT_EQ(WendleUtil::isWritten(WendleUtil::kLevel3, c.level), c.level3) << c.level;
  }
}

TEST(WendleUtilTest, LinesReachTheSystemLogByTheirMark) {
  struct Case {
    int32_t level;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{{0, {}},
                                         {1, {"one"}},
                                         {2, {"one", "two"}},
                                         {3, {"one", "two", "three"}},
                                         {-1, {"one", "two"}}}) {
    // A new guard for each row starts a new capture, so lines from earlier rows do not count
    // towards this one.
    ScopedWendleLog log(c.level);
    WendleUtil::log(WendleUtil::kLevel1, "one");
    WendleUtil::log(WendleUtil::kLevel2, "two");
    WendleUtil::log(WendleUtil::kLevel3, "three");
    EXPECT_EQ(log.lines(), c.lines) << c.level;
  }
}

// Error output hangs on its own switch and not on the level: at level 3 with the switch off
// nothing is written, while level 2 with it on writes everything. In both cases guarded keeps the
// exception from reaching the test.
TEST(WendleUtilTest, TheExceptionGuardIsSilentUntilErrorsAreShown) {
  {
    ScopedWendleLog log(3);
    WendleUtil::guarded([] { throw std::runtime_error("boom"); });
    WendleUtil::handleException(WendleErrorObject{"NSCocoaErrorDomain", 4, "", {}});
    EXPECT_TRUE(log.lines().empty());
  }
  ScopedWendleLog log(2, true);
  WendleUtil::guarded([] { throw std::runtime_error("boom"); });
  WendleUtil::handleException(WendleErrorObject{"NSCocoaErrorDomain", 4, "", {}});
  WendleUtil::handleException(std::string_view("odd object"));
  // The exception and the error object give four lines each, and the plain text gives two, with
  // neither a rule nor a closing "(null)" line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Wendle: Caught Exception in Wendle Analytics Code",
                             "Wendle: -----------------------------------------",
                             "Wendle: Name:std::runtime_error Reason:boom",
                             "Wendle: (null)",
                             "Wendle: Caught Error in Wendle Analytics Code",
                             "Wendle: -----------------------------------------",
                             "Wendle: Code:4 Domain:NSCocoaErrorDomain",
                             "Wendle: (null)",
                             "Wendle: Caught Error in Wendle Analytics Code",
                             "Wendle: odd object",
                         }));
}

// The two folders change at different versions. The old one moves from caches to the library at
// 5.0.1, the current one from caches to application support at 5.1. On 5.0.1 they therefore
// differ, with caches as the current folder and the library as the old one.
TEST(WendleUtilTest, FilesFolderFollowsTheSystemVersion) {
  platform::testing::ScopedSandbox sandbox;
  struct Case {
    const char* version;
    std::filesystem::path folder;
    std::filesystem::path oldFolder;
  };
  const auto support = platform::Sandbox::applicationSupport() / "WendleFiles";
  const auto library = platform::Sandbox::library() / "WendleFiles";
  const auto caches = platform::Sandbox::caches();
  for (const Case& c : std::vector<Case>{{"5.0", caches, caches},
                                         {"5.0.1", caches, library},
                                         {"5.1", support, library},
                                         {"7.1.2", support, library}}) {
    ScopedDeviceProfile profile(profileWith(c.version));
    EXPECT_EQ(WendleUtil::filePathDirectory(), c.folder) << c.version;
    // Checked after the call to filePathDirectory, so callers can write into the returned folder
    // without creating it first.
    EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.version;
    EXPECT_EQ(WendleUtil::oldFilePathDirectoryUptilAgentVersion109(), c.oldFolder) << c.version;
  }
}

// Three outcomes are kept apart. A good archive is returned and left on disk, a path with no file
// gives nil without a log line, and a file that does not decode gives nil, is deleted and is
// logged.
TEST(WendleUtilTest, SafeUnarchivingDeletesWhatDoesNotDecode) {
  platform::testing::ScopedTempDir dir;
  ScopedWendleLog log(2, true);
  const auto good = dir / "good.archive";
  ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(platform::Value("kept"), good));
  EXPECT_EQ(WendleUtil::safeUnarchiveObjectWithFile(good),
            platform::ArchiveObject(platform::Value("kept")));
  EXPECT_TRUE(std::filesystem::exists(good));
  EXPECT_TRUE(log.lines().empty());

  EXPECT_TRUE(WendleUtil::safeUnarchiveObjectWithFile("").isNil());
  EXPECT_TRUE(WendleUtil::safeUnarchiveObjectWithFile(dir / "missing.archive").isNil());
  EXPECT_TRUE(log.lines().empty());

  // Cut short, and not an archive at all.
  const auto bytes = *platform::KeyedArchiver::archivedData(platform::Value("kept"));
  // The first text is the front half of a real archive. The second is only the eight-byte header
  // of a binary property list, so it starts correctly but holds no content.
  for (const std::string& damaged :
       {std::string(bytes.begin(), bytes.begin() + bytes.size() / 2), std::string("bplist00")}) {
    const auto path = dir.write("damaged.archive", damaged);
    EXPECT_TRUE(WendleUtil::safeUnarchiveObjectWithFile(path).isNil());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Wendle: Caught Exception in Wendle Analytics Code");
}

TEST(WendleUtilTest, TheVendorIdentifierCopyLivesInTheKeychain) {
  platform::testing::ScopedSandbox sandbox;
  EXPECT_EQ(WendleUtil::getStoredIdentifierForVendor(), std::nullopt);
  // Storing no value is accepted and leaves nothing behind that could be read back.
  WendleUtil::storeIdentifierForVendor(std::nullopt);
  EXPECT_EQ(WendleUtil::getStoredIdentifierForVendor(), std::nullopt);
  WendleUtil::storeIdentifierForVendor("9C1D6E2B-47A0-4B83-B5F2-0E6A3D8C51F7");
  EXPECT_EQ(WendleUtil::getStoredIdentifierForVendor(), "9C1D6E2B-47A0-4B83-B5F2-0E6A3D8C51F7");
  WendleUtil::storeIdentifierForVendor("11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(WendleUtil::getStoredIdentifierForVendor(), "11111111-2222-3333-4444-555555555555");

  // A copy that is not a string is none.
  auto wrapper = WendleKeychainWrapper::keychainWrapperWithIdentifier("com.wendle.analytics");
  // Writes under the same wrapper identifier and key that WendleUtil uses, so the number replaces
  // the string stored above. If either name stopped matching, the next check would still find that
  // string and fail.
  ASSERT_TRUE(wrapper->setObject(platform::Value(int64_t{7}), "WendleDataKey"));
  EXPECT_EQ(WendleUtil::getStoredIdentifierForVendor(), std::nullopt);
}

TEST(WendleUtilTest, IdentifiersTheProfileDoesNotGiveAreAbsent) {
  platform::DeviceProfile profile;
  profile.advertisingIdentifier = "";
  profile.identifierForVendor = "";
  {
    ScopedDeviceProfile scoped(profile);
    EXPECT_EQ(WendleUtil::getIdentifierForAdvertiser(), std::nullopt);
    EXPECT_EQ(WendleUtil::getIdentifierForVendor(), std::nullopt);
  }
  profile.advertisingIdentifier = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
  profile.identifierForVendor = "9C1D6E2B-47A0-4B83-B5F2-0E6A3D8C51F7";
  // The guard took a copy of the profile, so the changed fields take effect only through a new
  // guard, made after the first has ended.
  ScopedDeviceProfile scoped(profile);
  EXPECT_EQ(WendleUtil::getIdentifierForAdvertiser(), "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58");
  EXPECT_EQ(WendleUtil::getIdentifierForVendor(), "9C1D6E2B-47A0-4B83-B5F2-0E6A3D8C51F7");
}

// The machine reading behind the MAC identifier, with a loopback, a wired and a wireless
// interface.
class WendleMacTest : public ::testing::Test {
 protected:
  // The source is filled before it is installed, which is why the guard sits in a unique_ptr and
  // is created last. The order of the interfaces matters, because the fallback takes the first
  // suitable one.
  WendleMacTest() {
    auto source = std::make_shared<platform::FakeSystemSource>();
    source->setNetworkInterfaces({interface("lo", "00:00:00:00:00:00", true), interface("tun0", ""),
                                  interface("eth0", "00:1a:2b:3c:4d:5e"),
                                  interface("wlan0", "a0:b1:c2:d3:e4:f5")});
    scopedSource_ = std::make_unique<platform::ScopedSystemSource>(source);
  }
  // The switch lives in a shared instance that outlasts the test. It is turned on again here even
  // when a check has failed.
  ~WendleMacTest() override {
    WendleGlobalVariableStorage::sharedInstance().setMacAddressEnabled(true);
  }

  static platform::NetworkInterface interface(std::string name, std::string mac,
                                              bool loopback = false) {
    platform::NetworkInterface up;
    up.name = std::move(name);
    up.up = up.running = true;
    up.loopback = loopback;
    up.mac = std::move(mac);
    return up;
  }

  std::unique_ptr<platform::ScopedSystemSource> scopedSource_;
};

// With no interface named, lo and tun0 are passed over and eth0 answers. A named interface is
// taken as it is, so "lo" gives its zero address, and one that is unknown or has no address gives
// nothing, without falling back to eth0.
TEST_F(WendleMacTest, MacTextComesFromTheProfilesInterfaceElseTheFirstWithAnAddress) {
  struct Case {
    const char* wifiInterface;
    std::optional<std::string> mac;
  };
  for (const Case& c : std::vector<Case>{{"", "00:1A:2B:3C:4D:5E"},
                                         {"wlan0", "A0:B1:C2:D3:E4:F5"},
                                         {"lo", "00:00:00:00:00:00"},
                                         {"tun0", std::nullopt},
                                         {"en0", std::nullopt}}) {
    ScopedDeviceProfile profile(profileWith("7.1.2", c.wifiInterface));
    EXPECT_EQ(WendleUtil::MACString(), c.mac) << c.wifiInterface;
  }
}

// The letter case of the text is part of the identifier, since hashing the lower-case address
// gives a different digest. getMACBasedUID hashes a longer text, with a prefix before the address
// and the device model after it, so the two identifiers are not interchangeable.
TEST_F(WendleMacTest, MacIdentifierIsTheSha1OfTheUpperCaseText) {
  ScopedDeviceProfile profile(profileWith("7.1.2"));
  const auto uid = WendleUtil::getMACUID();
  ASSERT_TRUE(uid);
  EXPECT_EQ(platform::hexEncode(*uid), "7eea0b498f9cc0f7fc6b3eff0aab3fa973a5e491");
  EXPECT_NE(*uid, platform::sha1("00:1a:2b:3c:4d:5e"));
  EXPECT_EQ(WendleUtil::getMACBasedUID(),
            platform::sha1("IPHONE00:1A:2B:3C:4D:5E" + platform::DeviceProfile::current().model));
}

// The fake interfaces are still present, so the missing results come from the switch alone. Both
// digests depend on the address text and disappear with it.
TEST_F(WendleMacTest, TheSwitchOffLeavesNoMacIdentifier) {
  ScopedDeviceProfile profile(profileWith("7.1.2"));
  WendleGlobalVariableStorage::sharedInstance().setMacAddressEnabled(false);
  EXPECT_EQ(WendleUtil::MACString(), std::nullopt);
  EXPECT_EQ(WendleUtil::getMACUID(), std::nullopt);
  EXPECT_EQ(WendleUtil::getMACBasedUID(), std::nullopt);
}

// Each byte gives two digits, so 0x0A becomes "0a" and the four bytes give eight characters.
TEST(WendleUtilTest, HexStringIsLowerCaseWithoutSeparators) {
  const platform::Data bytes = {0x00, 0x0A, 0xBC, 0xFF};
  EXPECT_EQ(WendleUtil::hashDataToHexString(bytes), "000abcff");
  EXPECT_EQ(WendleUtil::hashData(bytesOf("abc")), platform::sha1("abc"));
}

// The phone's sysctl answer went into 32 bits, which wrapped every phone and every machine
// with more than 2 GiB.
TEST(WendleUtilTest, DeviceMemoryIsRightAboveTwoGibibytes) {
  struct Case {
    uint64_t bytes;
    int64_t megabytes;
  };
  for (const Case& c : std::vector<Case>{{512ull << 20, 512},
                                         {(2ull << 30) + (1ull << 20), 2049},
                                         {3ull << 30, 3072},
                                         {6ull << 30, 6144},
                                         {64ull << 30, 65536}}) {
    auto source = std::make_shared<platform::FakeSystemSource>();
    source->setMemory(platform::FakeSystemSource::memoryWith(c.bytes, c.bytes / 4));
    platform::ScopedSystemSource scoped(source);
    EXPECT_EQ(WendleUtil::deviceMemory(), c.megabytes) << c.bytes;
  }
  auto unreadable = std::make_shared<platform::FakeSystemSource>();
  unreadable->setMemory(std::nullopt);
  platform::ScopedSystemSource scoped(unreadable);
  // An unreadable memory figure is reported as 0, so callers cannot take 0 as a measured size.
  EXPECT_EQ(WendleUtil::deviceMemory(), 0);
}

TEST(WendleUtilTest, CpuFrequencyAboveTwoGigahertzIsKept) {
  auto source = std::make_shared<platform::FakeSystemSource>();
  platform::CpuInfo cpu;
  cpu.mhz = 3400;
  source->setCpuInfo(cpu);
  platform::ScopedSystemSource scoped(source);
  // 3400 MHz times 1000000 is 3400000000 Hz, which exceeds a signed 32-bit integer, so the result
  // must stay 64 bits wide.
  EXPECT_EQ(WendleUtil::deviceCPUFrequency(), 3'400'000'000);
}

TEST(WendleUtilTest, UrlParameters) {
  std::string header = "unset";
  std::string keyValues = "unset";
  // Without a question mark the whole address becomes the header, no map is returned, and
  // keyValues is not written. Callers must not read keyValues after an absent result.
  EXPECT_EQ(WendleUtil::createParamKeysDictFromUrlParams("http://h/p", &header, &keyValues),
            std::nullopt);
  EXPECT_EQ(header, "http://h/p");
  EXPECT_EQ(keyValues, "unset");

  const auto params = WendleUtil::createParamKeysDictFromUrlParams("http://h/p?a=1&b&c=2=3&a=4",
                                                                   &header, &keyValues);
  ASSERT_TRUE(params);
  // A repeated key keeps its last value, so a is "4". A key without an equals sign maps to empty
  // text, and a value ends at the next equals sign, so "c=2=3" gives "2".
  EXPECT_EQ(*params, (std::map<std::string, std::string>{{"a", "4"}, {"b", ""}, {"c", "2"}}));
  EXPECT_EQ(header, "http://h/p");
  EXPECT_EQ(keyValues, "a=1&b&c=2=3&a=4");
}

// The pair is start and length of the first match, so "cd" in "abcdcd" gives {2, 2}. A miss gives
// {0, 0}, and a match at the front also starts at 0, so callers must test the length and not the
// start.
TEST(WendleUtilTest, RangeOfData) {
  struct Case {
    std::string needle, haystack;
    std::pair<size_t, size_t> range;
  };
  for (const Case& c : std::vector<Case>{{"cd", "abcdcd", {2, 2}},
                                         {"ab", "abcd", {0, 2}},
                                         {"abcd", "abcd", {0, 4}},
                                         {"d", "abcd", {3, 1}},
                                         {"x", "abcd", {0, 0}},
                                         {"", "abcd", {0, 0}},
                                         {"abcde", "abcd", {0, 0}},
                                         {"a", "", {0, 0}}}) {
    EXPECT_EQ(WendleUtil::wendleRangeOfData(bytesOf(c.needle), bytesOf(c.haystack)), c.range)
        << c.needle << " in " << c.haystack;
  }
}

// Only letters, digits and ~ - . _ stay as they are. Other characters are escaped byte by byte, so
// the two UTF-8 bytes of the last letter become %C3%A9. A percent sign without two hex digits
// after it makes decoding fail as a whole.
TEST(WendleUtilTest, PercentEscapesRoundTrip) {
  const std::string text = "a b&c=d/e?f#g!*'();:@+$,%[]~-._\xC3\xA9";
  const std::string escaped = WendleUtil::encodeToPercentEscapeString(text);
  EXPECT_EQ(escaped,
            "a%20b%26c%3Dd%2Fe%3Ff%23g%21%2A%27%28%29%3B%3A%40%2B%24%2C%25%5B%5D~-._%C3%A9");
  EXPECT_EQ(WendleUtil::decodeFromPercentEscapeString(escaped), text);
  EXPECT_EQ(WendleUtil::decodeFromPercentEscapeString("100%"), std::nullopt);
}

TEST(WendleUtilTest, SkipBackupMarkFromSystemVersion501) {
  platform::testing::ScopedTempDir dir;
  struct Case {
    const char* version;
    bool marks;
  };
  for (const Case& c : std::vector<Case>{{"5.0", false}, {"5.0.1", true}, {"7.1.2", true}}) {
    ScopedDeviceProfile profile(profileWith(c.version));
    // Each version gets its own file, so a mark set for one row cannot be seen in another.
    const auto file = dir.write(std::string("file-") + c.version, "x");
    const bool marked = WendleUtil::addSkipBackupAttributeToItemAtURL(file);
    uint8_t value = 0;
    // Reads the attribute straight from the file system, so the helper's answer is compared with
    // what is really there. A set mark is one byte with the value 1.
    const ssize_t size = ::getxattr(file.c_str(), WendleUtil::kSkipBackupAttribute, &value, 1);
    // A file system without user attributes refuses the mark: the answer says so.
    EXPECT_EQ(marked, size == 1 && value == 1) << c.version;
    if (!c.marks) {
      EXPECT_FALSE(marked) << c.version;
    }
  }
  EXPECT_FALSE(WendleUtil::addSkipBackupAttributeToItemAtURL(dir / "missing"));
}

// Values on either side of the valid range, here 0 and 5, have no name. The landscape check
// ignores letter case and treats a missing orientation as not landscape.
TEST(WendleUtilTest, OrientationNames) {
  EXPECT_EQ(WendleUtil::getOrientationStrFromInterfaceOrientation(0), std::nullopt);
  EXPECT_EQ(WendleUtil::getOrientationStrFromInterfaceOrientation(3), "landscapeRight");
  EXPECT_EQ(WendleUtil::getOrientationStrFromInterfaceOrientation(5), std::nullopt);
  EXPECT_TRUE(WendleUtil::canvasInLandscape(std::string("LANDSCAPELEFT")));
  EXPECT_FALSE(WendleUtil::canvasInLandscape(std::string("portrait")));
  EXPECT_FALSE(WendleUtil::canvasInLandscape(std::nullopt));
  EXPECT_EQ(WendleUtil::getCanvasOrientation(), "portrait");
}

// Only the horizontal middle decides between the three views in a window 320 wide. halfOut spans
// 260 to 360 with its middle at 310, which is inside; mostlyOut spans 300 to 400 with its middle
// at 350, which is outside. The view must also be unhidden and still attached to the key window.
TEST(WendleUtilTest, AViewIsVisibleWhenItsMiddleShowsInTheKeyWindow) {
  using platform::ui::Rect;
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 480));
  auto inside = std::make_shared<platform::ui::View>(Rect::make(10, 10, 100, 50));
  auto halfOut = std::make_shared<platform::ui::View>(Rect::make(260, 10, 100, 50));
  auto mostlyOut = std::make_shared<platform::ui::View>(Rect::make(300, 10, 100, 50));
  window->addSubview(inside);
  window->addSubview(halfOut);
  window->addSubview(mostlyOut);
  EXPECT_FALSE(WendleUtil::viewIsVisible(*inside));  // not the key window yet
  window->makeKeyAndVisible();
  EXPECT_TRUE(WendleUtil::viewIsVisible(*inside));
  EXPECT_TRUE(WendleUtil::viewIsVisible(*halfOut));
  EXPECT_FALSE(WendleUtil::viewIsVisible(*mostlyOut));
  inside->setHidden(true);
  EXPECT_FALSE(WendleUtil::viewIsVisible(*inside));
  WendleUtil::removeViewFromSuperview(halfOut);
  EXPECT_FALSE(WendleUtil::viewIsVisible(*halfOut));
  WendleUtil::removeViewFromSuperview(nullptr);
  // The shared application outlasts this test, so it is reset to keep the window from carrying
  // over.
  platform::ui::Application::shared().reset();
}

TEST(WendleUtilTest, ScreenBoundsAreATenthTallerAndTurnWithTheCanvas) {
  const platform::ui::Size screen = platform::ui::Screen::main().bounds().size;
  // The sum is rounded to float and then widened again. For a height of 480 this gives about
  // 480.100006 and not 480.1, so an exact comparison must go through the same cast. In landscape
  // the taller side becomes the width.
  const double taller = static_cast<float>(screen.height + 0.1);
  EXPECT_EQ(WendleUtil::screenBounds().size.width, screen.width);
  EXPECT_EQ(WendleUtil::screenBounds().size.height, taller);
  EXPECT_NE(taller, screen.height + 0.1);  // kept in single precision
  const platform::ui::Rect landscape = WendleUtil::screenBounds(std::string("landscapeLeft"));
  EXPECT_EQ(landscape.size.width, taller);
  EXPECT_EQ(landscape.size.height, screen.width);
  EXPECT_EQ(WendleUtil::screenBounds(std::string("portrait")), WendleUtil::screenBounds());
}

// Below debug level the calls leave no entry at all. At level 3 a first decrement starts from 0
// and gives -1, and a call with a location counts under its own joined key without adding to the
// plain "uploads" count.
TEST(WendleUtilTest, DebugCountersCountOnlyWhileDebugLogging) {
  {
    ScopedWendleLog log(1);
    WendleUtil::incrementCounter("uploads");
    EXPECT_TRUE(WendleUtil::allCounters().empty());
  }
  ScopedWendleLog log(3);
  WendleUtil::incrementCounter("uploads");
  WendleUtil::incrementCounter("uploads");
  WendleUtil::decrementCounter("sessions");
  WendleUtil::incrementCounter("uploads", "sender");
  EXPECT_EQ(WendleUtil::allCounters(), (std::map<std::string, int64_t>{
                                           {"sessions", -1},
                                           {"uploads", 2},
                                           {"uploads_location_sender", 1},
                                       }));
  WendleUtil::printCounters();
  const auto lines = log.lines();
  // Asserted before the indexing below, which would otherwise reach before the start of a short
  // list. Counters print in key order, so "uploads_location_sender" comes last, just above the
  // closing rule.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), std::string(59, '='));
  EXPECT_EQ(lines[lines.size() - 2],
            "[" + fmt::format("{:<100}", "uploads_location_sender") + "=>     1]");
}

TEST(WendleUtilTest, AppStoreFactsBesideTheBundle) {
  platform::testing::ScopedTempDir dir;
  // The main bundle path belongs to the whole process, so it is saved here and put back on the
  // last line. The checks between are EXPECTs, which carry on after a failure, so that line is
  // still reached.
  const std::filesystem::path saved = platform::Bundle::main().path();
  platform::Bundle::setMainPath(dir.makeFolder("Tidora.app"));
  EXPECT_EQ(WendleUtil::iTunesMetadataPlist(), platform::Value(platform::Value::Dictionary{}));
  dir.write("iTunesMetadata.plist",
            "<plist version=\"1.0\"><dict><key>itemId</key><integer>412345678</integer>"
            "<key>price</key><real>0.99</real>"
            "<key>com.apple.iTunesStore.downloadInfo</key><dict><key>purchaseDate</key>"
            "<date>2014-03-01T10:00:00Z</date></dict></dict></plist>");
  // The file is looked for beside the bundle folder and not inside it. Numbers come back as text,
  // the date as 1393668000 seconds since 1970, which is 10:00 UTC on 1 March 2014, and the release
  // date, absent from the file, as empty text.
  EXPECT_EQ(WendleUtil::iTunesMetadataPlist(),
            platform::Value(platform::Value::Dictionary{{"store.id", "412345678"},
                                                        {"pur.date", platform::Date{1393668000}},
                                                        {"pur.price", "0.99"},
                                                        {"rel.date", ""}}));
  platform::Bundle::setMainPath(saved);
}

// The whole text must be a number: "12abc" is refused and not read as 12.
TEST(WendleUtilTest, DecimalTextsAsNumbers) {
  EXPECT_EQ(WendleUtil::convertStrToNum("12.5"), 12.5);
  EXPECT_EQ(WendleUtil::convertStrToNum("-3"), -3);
  EXPECT_EQ(WendleUtil::convertStrToNum("12abc"), std::nullopt);
  EXPECT_EQ(WendleUtil::convertStrToNum(""), std::nullopt);
}

}  // namespace
}  // namespace tidora
