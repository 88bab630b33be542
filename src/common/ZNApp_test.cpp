// The framework object across launches: the context file through first launch, relaunch,
// upgrade, downgrade and a damaged file; its identity; the device identifiers; the folders and
// the sounds.
#include "src/common/ZNApp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundSink.h"
#include "src/common/NSString+ZNApp.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

constexpr double kNow = 1700000000;
// The same moment as the 2020-09-13T12:26:40Z that storedContext() writes as text, so the two have
// to change together.
constexpr double kEarlier = 1600000000;

// Wraps finished key and value elements in a dictionary. The entries go in as they are; an empty
// string gives an empty dictionary.
std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

// Nothing is escaped, so a key or value with an ampersand or an angle bracket would break the XML.
std::string stringEntry(const std::string& key, const std::string& value) {
  return "<key>" + key + "</key><string>" + value + "</string>";
}

// A tenth of a second of 8 kHz, 8-bit mono silence as a RIFF WAVE file.
std::string silentWave() {
  // Shifts the bytes out lowest first, so the result does not depend on the machine's byte order:
  // 8000 is 0x1F40 and becomes 40 1F 00 00.
  const auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto le16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  // 800 samples at 8000 a second last 0.1 seconds. Eight-bit samples are unsigned, so silence is
  // the middle value 0x80, not zero.
  const std::string samples(800, '\x80');
  // PCM, one channel, 8000 samples and 8000 bytes a second, one byte a frame, eight bits a sample.
  // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the chunk size written below.
  const std::string format = le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
  const std::string body = "WAVE" + std::string("fmt ") + le32(16) + format + "data" +
                           le32(static_cast<uint32_t>(samples.size())) + samples;
  // The RIFF size counts what follows it: 4 for WAVE, 8 + 16 for the format chunk and 8 + 800 for
  // the data chunk, 836 in all.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// A sandbox, a virtual clock at kNow, a bundle of our own (Info.plist and, when given,
// znapp.info), a device profile and a machine with the interfaces a test sets. Everything is
// put back when the test ends.
class ZNAppTest : public ::testing::Test {
 protected:
  // The profile is saved before a test can replace it. eth0 is the one interface here that is not
  // loopback, so it supplies the hardware address unless a test sets others.
  ZNAppTest() : machine_(std::make_shared<platform::FakeSystemSource>()), scopedMachine_(machine_) {
    savedProfile_ = platform::DeviceProfile::current();
    setInterfaces({{.name = "lo", .up = true, .loopback = true, .mac = "00:00:00:00:00:00"},
                   {.name = "eth0", .up = true, .mac = "02:42:AC:11:00:02"}});
    writeBundle("1.2.3", plist("<key>appid</key><integer>783421096</integer>"
                               "<key>appchannel</key><integer>5</integer>" +
                               stringEntry("appversion", "2.3.1")));
  }
  // Just the bundle path and the profile are put back by hand; the sandbox, the clock and the
  // machine are restored by their scoped members.
  ~ZNAppTest() override {
    platform::Bundle::setMainPath({});
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  // Replaces the bundle: CFBundleVersion `version`, and znapp.info holding `info` (none when
  // empty).
  void writeBundle(const std::string& version, const std::string& info) {
    // Each call makes a new folder, bundle-1, bundle-2 and so on, so the main path changes every
    // time and a znapp.info from an earlier call cannot be found in the new bundle.
    const std::filesystem::path bundle = bundleDir_ / ("bundle-" + std::to_string(++bundles_));
    // bundleDir_ takes paths relative to itself, hence the folder's name and not its full path.
    bundleDir_.write(bundle.filename() / "Info.plist",
                     plist(stringEntry("CFBundleVersion", version) +
                           stringEntry("CFBundleExecutable", "tidora") +
                           stringEntry("CFBundleDisplayName", "Tidora")));
    if (!info.empty()) bundleDir_.write(bundle.filename() / "znapp.info", info);
    platform::Bundle::setMainPath(bundle);
  }

  void setInterfaces(std::vector<platform::NetworkInterface> interfaces) {
    machine_->setNetworkInterfaces(std::move(interfaces));
  }

  std::filesystem::path contextFile() const {
    return platform::Sandbox::documents() / "znapp.context";
  }

  // What the file on disk holds now.
  Value contextOnDisk() const {
    // A missing or unreadable file reads as a null Value, so the caller's comparison fails and
    // nothing is dereferenced.
    return platform::readPropertyListFile(contextFile()).value_or(Value());
  }

  // One launch as the application delegate runs it: a fresh object, initialize, count, save.
  std::unique_ptr<ZNApp> launch() {
    // The reset hook is set before the calls that can find a version change, so none is missed. It
    // captures the fixture, which the returned object must not outlive. EXPECT is used because
    // ASSERT cannot leave a function that returns a value.
    auto app = std::make_unique<ZNApp>();
    app->setReviewReminderReset([this] { ++reviewResets_; });
    EXPECT_TRUE(app->initialize());
    app->countLaunch();
    EXPECT_TRUE(app->flushContext());
    return app;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::testing::ScopedTempDir bundleDir_;
  // Must stay before scopedMachine_: members are initialized in the order of their declaration,
  // and scopedMachine_ is built from this one.
  std::shared_ptr<platform::FakeSystemSource> machine_;
  platform::ScopedSystemSource scopedMachine_;
  platform::DeviceProfile savedProfile_;
  int bundles_ = 0;
  int reviewResets_ = 0;
};

// Runs one launch for each stored context and compares the object first and the file afterwards,
// so a value that is right in memory but not saved still fails.
TEST_F(ZNAppTest, LaunchContextAcrossInstallsAndUpdates) {
  // A context as version `version` left it after seven launches since kEarlier.
  const auto storedContext = [](const std::string& version) {
    // Channel 3 differs from the 5 in the bundles below, so appLastChannel() can be told from the
    // running channel.
    return plist(
        "<key>firstlaunchtime</key><date>2020-09-13T12:26:40Z</date>"
        "<key>launchcount</key><integer>7</integer>"
        "<key>appcurrentchannel</key><integer>3</integer>"
        "<key>installtype</key><string>0</string>" +
        stringEntry("appcurrentversion", version));
  };
  struct Case {
    const char* name;
    std::optional<std::string> fileBefore;  // none: no context file yet
    std::string running;
    std::string installType;
    std::string lastVersion;
    uint32_t launchCount;
    double firstLaunchTime;
    bool versionChanged;
  };
  const Case cases[] = {
      {"first launch", std::nullopt, "1.2.3", "0", "", 1, kNow, false},
      {"same version", storedContext("1.2.3"), "1.2.3", "0", "", 8, kEarlier, false},
      {"same numbers", storedContext("1.2"), "1.2.0", "0", "", 8, kEarlier, false},
      {"upgrade", storedContext("1.2.3"), "1.2.4", "1", "1.2.3", 1, kNow, true},
      {"downgrade", storedContext("1.3"), "1.2", "1", "1.3", 1, kNow, true},
      {"placeholder version", storedContext("0.0.0.0"), "1.2.3", "0", "", 8, kEarlier, false},
      {"damaged file", "not a property list", "1.2.3", "0", "", 1, kNow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, so a case without a stored context really begins with no
    // file.
    platform::removeItem(contextFile());
    if (c.fileBefore) {
      ASSERT_TRUE(platform::writeFileAtomically(contextFile(), std::string_view(*c.fileBefore)));
    }
    writeBundle(c.running, plist("<key>appchannel</key><integer>5</integer>"));
    reviewResets_ = 0;

    const auto app = launch();
    EXPECT_EQ(app->installType(), c.installType);
    EXPECT_EQ(app->appLastVersion(), c.lastVersion);
    EXPECT_EQ(app->launchCount(), c.launchCount);
    EXPECT_EQ(app->firstLaunchTime(), Date{c.firstLaunchTime});
    EXPECT_EQ(app->needPostResetNotification(), c.versionChanged);
    EXPECT_EQ(reviewResets_, c.versionChanged ? 1 : 0);
    // The earlier channel is reported just when the version changed; otherwise there is none,
    // although the stored context names one.
    EXPECT_EQ(app->appLastChannel(), c.versionChanged ? std::optional<int64_t>(3) : std::nullopt);

    const Value disk = contextOnDisk();
    EXPECT_EQ(disk["launchcount"], Value(c.launchCount)) << "the count reaches the file";
    EXPECT_EQ(disk["appcurrentversion"].asString(),
              c.running == "1.2.0" ? "1.2" : c.running)  // an equal version is not rewritten
        << "the running version is recorded";
    EXPECT_EQ(disk["installtype"].asString(), c.installType);
  }
}

// Separates the steps that launch() runs together, to show what is on disk between them.
TEST_F(ZNAppTest, TheCountGrowsByOneALaunchAndTheFileIsWrittenBeforeTheFirstCount) {
  auto first = std::make_unique<ZNApp>();
  first->initialize();
  // initialize() alone leaves a file with count 0 and the first launch time. The count becomes 1
  // with countLaunch(), and flushContext() leaves it for the next object.
  EXPECT_EQ(contextOnDisk()["launchcount"], Value(0)) << "a new context is written at once";
  EXPECT_EQ(contextOnDisk()["firstlaunchtime"].asDate(), Date{kNow});
  EXPECT_EQ(first->countLaunch(), 1u);
  first->flushContext();

  // An hour passes before the later launches, so a first launch time that is still kNow must come
  // from the file and not from the clock.
  clock_->advance(3600);
  EXPECT_EQ(launch()->launchCount(), 2u);
  EXPECT_EQ(launch()->launchCount(), 3u);
  EXPECT_EQ(contextOnDisk()["firstlaunchtime"].asDate(), Date{kNow});
}

// The first text is no property list at all; the second is one, but holds an array where a
// dictionary is needed. Both lead to a fresh context, with the old bytes kept.
TEST_F(ZNAppTest, DamagedContextsAreKeptAsideOneCopyEachAndSaidOnce) {
  const std::string damaged[] = {"not a property list", "<plist><array/></plist>"};
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(damaged[i]);
    ASSERT_TRUE(platform::writeFileAtomically(contextFile(), std::string_view(damaged[i])));
    std::filesystem::path copy = contextFile();
    // The first copy is named .corrupt and the second .corrupt.1, as the first name is taken by
    // then.
    copy += i == 0 ? ".corrupt" : ".corrupt." + std::to_string(i);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launch()->launchCount(), 1u) << "a fresh context";
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(contextFile().string()), std::string::npos) << said;
    EXPECT_NE(said.find(copy.string()), std::string::npos) << said;
    // The first line break is also the last character, so exactly one line was written. Empty
    // output would pass here too, with npos on both sides, but the two checks above rule it out.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(platform::readFileString(copy), damaged[i]);
  }
  // Read again after the second round, to show that the later copy did not overwrite the first.
  EXPECT_EQ(platform::readFileString(contextFile().string() + ".corrupt"), damaged[0]);
  EXPECT_EQ(contextOnDisk()["launchcount"], Value(1));
}

// Fields missing from znapp.info fall back one by one: the version to CFBundleVersion, the
// internal name to CFBundleExecutable, and the id and channel to 0. An id given as text is read as
// a number too.
TEST_F(ZNAppTest, IdentityFromTheInfoFileElseFromTheBundle) {
  struct Case {
    const char* name;
    std::string info;
    uint32_t appId;
    std::string appIdString;
    uint32_t channel;
    std::string version;
    std::string internalName;
  };
  const Case cases[] = {
      {"numbers",
       plist("<key>appid</key><integer>783421096</integer>"
             "<key>appchannel</key><integer>5</integer>" +
             stringEntry("appversion", "2.3.1") + stringEntry("appinternalname", "zncleaner")),
       783421096, "783421096", 5, "2.3.1", "zncleaner"},
      {"id as text", plist(stringEntry("appid", "42")), 42, "42", 0, "1.2.3", "tidora"},
      {"no info file", "", 0, "0", 0, "1.2.3", "tidora"},
      {"not a dictionary", "<plist version=\"1.0\"><array/></plist>", 0, "0", 0, "1.2.3", "tidora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBundle("1.2.3", c.info);
    // A new object for each case, so nothing read from the bundle before can linger.
    ZNApp app;
    app.initialize();
    EXPECT_EQ(app.appId(), c.appId);
    EXPECT_EQ(app.appIdString(), c.appIdString);
    EXPECT_EQ(app.appChannel(), c.channel);
    EXPECT_EQ(app.appVersion(), c.version);
    EXPECT_EQ(app.appInternalVersion(), "1.2.3");
    EXPECT_EQ(app.appInternalName(), c.internalName);
    EXPECT_EQ(app.appName(), "Tidora");
  }
}

// The first object is built before the profile is set, the second after it; in both cases the
// profile is in place by the time of initialize().
TEST_F(ZNAppTest, TheProfileDecidesJailbreakAndSimulator) {
  platform::DeviceProfile profile;
  {
    ZNApp app;
    platform::DeviceProfile::setCurrent(profile);
    app.initialize();
    EXPECT_FALSE(app.isJailBreakDevice()) << "this machine's /bin/bash proves nothing";
    EXPECT_FALSE(app.isInSimulator());
    EXPECT_FALSE(app.isWendleEnable());
  }
  profile.jailbroken = true;
  profile.modelName = "iPhone Simulator";
  platform::DeviceProfile::setCurrent(profile);
  ZNApp app;
  app.initialize();
  EXPECT_TRUE(app.isJailBreakDevice());
  EXPECT_TRUE(app.isInSimulator());
}

TEST_F(ZNAppTest, TheUdidIsMadeOnceAndSurvivesARestart) {
  ZNApp app;
  const std::string udid = app.udid();
  ASSERT_EQ(udid.size(), 40u);
  // Forty lower-case hexadecimal digits. The cast matters because isxdigit() is undefined for a
  // negative char; isupper() is reached only for characters that passed it.
  for (char c : udid) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
  EXPECT_EQ(app.udid(), udid);

  platform::UserDefaults::resetStandardForTesting();  // a restart that loses nothing saved
  // The temporary object has no identifier of its own yet, so an equal one must have come from the
  // saved user defaults.
  EXPECT_EQ(ZNApp().udid(), udid);

  platform::UserDefaults::standard().setString("udid", "");
  EXPECT_NE(ZNApp().udid(), udid) << "an empty stored value is no identifier";
}

// The first identifier joins the hardware address, without colons and in lower case, to the udid
// with a bar. Later calls return that stored text, whatever its parts would give by then.
TEST_F(ZNAppTest, TheDeviceIdentifierKeepsItsFirstValue) {
  const std::string udid = ZNApp().udid();
  EXPECT_EQ(ZNApp().deviceID(), "0242ac110002|" + udid);

  // Both sources change, the interface and the stored udid, so an identifier put together anew
  // would differ in each half.
  setInterfaces({{.name = "eth1", .up = true, .mac = "0a:0b:0c:0d:0e:0f"}});
  platform::UserDefaults::standard().setString("udid", "another");
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(ZNApp().deviceID(), "0242ac110002|" + udid);
}

// The profile names an interface that the fixture's machine lacks, so the address is empty. The
// bar stays, which keeps the udid in its place.
TEST_F(ZNAppTest, WithoutAMacTheDeviceIdentifierIsTheUdidAfterABar) {
  platform::DeviceProfile profile;
  profile.wifiInterface = "wlan0";  // not on this machine
  platform::DeviceProfile::setCurrent(profile);
  ZNApp app;
  EXPECT_EQ(app.wifiMacAddress(), "");
  EXPECT_EQ(app.deviceID(), "|" + app.udid());
}

// Named interfaces are looked up exactly. One without an address, tun0, and one that does not
// exist, en0, both give nullopt.
TEST_F(ZNAppTest, MacOfAnInterface) {
  setInterfaces({{.name = "lo", .up = true, .loopback = true, .mac = "00:00:00:00:00:00"},
                 {.name = "tun0", .up = true},
                 {.name = "eth0", .up = true, .mac = "02:42:AC:11:00:02"},
                 {.name = "wlan0", .up = true, .mac = "a4:5e:60:c2:19:07"}});
  struct Case {
    std::string name;
    std::optional<std::string> mac;
  };
  // For the empty name lo is passed over as loopback and tun0 for having no address, so eth0 is
  // taken although wlan0 would do as well.
  const Case cases[] = {
      {"wlan0", "a45e60c21907"},
      {"", "0242ac110002"},  // the first one that is not loopback and has an address
      {"tun0", std::nullopt},
      {"en0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZNApp::getIfMac(c.name), c.mac) << c.name;
}

// The identifier loses its four hyphens, 36 characters becoming 32. Under 5.1.1 the answer is
// empty although the profile holds an identifier; 6.0 is the lowest version here that gives it.
TEST_F(ZNAppTest, AdvertisingIdentifierFromSystemSix) {
  struct Case {
    std::string systemVersion;
    std::string identifier;
    std::string expected;
  };
  const Case cases[] = {
      {"7.1.2", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", "5E0C27A49B134F6D8A2E71C3D94B0F58"},
      {"6.0", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", "5E0C27A49B134F6D8A2E71C3D94B0F58"},
      {"5.1.1", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", ""},
      {"7.1.2", "", ""},
  };
  for (const Case& c : cases) {
    platform::DeviceProfile profile;
    profile.systemVersion = c.systemVersion;
    profile.advertisingIdentifier = c.identifier;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(ZNApp::advertisingIdentifier(), c.expected) << c.systemVersion;
  }
}

// The machine's model, system and name come from the machine, each from the first reading that
// can be had, and never from the profile's phone.
TEST_F(ZNAppTest, TheMachineIsDescribedByItsOwnReadings) {
  // A phone is set on purpose: if a reading came from the profile, iPhone5,2 or 7.1.2 would turn
  // up in the results.
  platform::DeviceProfile profile;
  profile.model = "iPhone5,2";
  profile.systemVersion = "7.1.2";
  platform::DeviceProfile::setCurrent(profile);
  const platform::KernelInfo kernel{.sysname = "Linux",
                                    .nodename = "node",
                                    .release = "6.1.0-18-amd64",
                                    .version = "#1 SMP",
                                    .machine = "x86_64",
                                    .hostname = "desk"};
  struct Case {
    const char* name;
    platform::MachineInfo machine;
    platform::KernelInfo kernel;
    std::vector<std::string> expected;  // model, system name, system version, name
  };
  platform::MachineInfo laptop;
  laptop.productName = "Quill Book 14";
  laptop.vendor = "Quill Devices";
  laptop.systemName = "Debian GNU/Linux 12 (bookworm)";
  // Only the device tree names this machine, so the model has to come from there while the system
  // falls back to the kernel.
  platform::MachineInfo board;
  board.deviceTreeModel = "Quill Board 4";
  platform::KernelInfo noHostname = kernel;
  noHostname.hostname = "";
  // The system name is that of os-release, else Linux with the kernel release; the version joins
  // the two with a comma, or gives the one that is there. The machine's name is the hostname, else
  // the nodename, so noHostname gives node.
  const std::vector<Case> cases = {
      {"everything reads",
       laptop,
       kernel,
       {"Quill Book 14", "Debian GNU/Linux 12 (bookworm)",
        "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64", "desk"}},
      {"a board without DMI tables or os-release",
       board,
       noHostname,
       {"Quill Board 4", "Linux 6.1.0-18-amd64", "Linux 6.1.0-18-amd64", "node"}},
      {"os-release but no kernel figures",
       laptop,
       {},
       {"Quill Book 14", "Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)", ""}},
      {"nothing but the machine type",
       {},
       kernel,
       {"Linux PC (x86_64)", "Linux 6.1.0-18-amd64", "Linux 6.1.0-18-amd64", "desk"}},
      {"nothing at all", {}, {}, {"Linux PC", "", "", ""}},
  };
  for (const Case& c : cases) {
    // The functions are static and read the machine at each call, so replacing its figures is
    // enough and no object has to be made anew.
    machine_->setMachine(c.machine);
    machine_->setKernel(c.kernel);
    EXPECT_EQ((std::vector<std::string>{ZNApp::machineModel(), ZNApp::machineSystemName(),
                                        ZNApp::machineSystemVersion(), ZNApp::machineName()}),
              c.expected)
        << c.name;
  }
}

TEST_F(ZNAppTest, DeviceFactsComeFromTheProfileAndTheClock) {
  platform::DeviceProfile profile;
  profile.model = "iPod5,1";
  profile.systemVersion = "6.1.3";
  platform::DeviceProfile::setCurrent(profile);
  ZNApp app;
  EXPECT_EQ(app.deviceModel(), "iPod5,1");
  EXPECT_EQ(ZNApp::systemVersion(), "6.1.3");
  EXPECT_EQ(ZNApp::carrier(), "");

  // Three quarters of a second past kNow still gives kNow: the fraction is cut off, not rounded.
  clock_->set(kNow + 0.75);
  EXPECT_EQ(ZNApp::timeTick(), 1700000000u);

  // The current language is the first of the list; en is there to show that later ones are
  // ignored.
  platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{"ja", "en"});
  EXPECT_EQ(ZNApp::currentLanguage(), "ja");
}

TEST(ZNAppLocaleTest, LocaleFromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* locale;
  };
  // The first variable that is not empty decides, in the order of the fields. What follows a dot
  // or an at sign is cut, so de_DE@euro gives de_DE; C, POSIX and no setting at all give en_US.
  const Case cases[] = {
      {"", "", "zh_CN.UTF-8", "zh_CN"},     {"", "ja_JP", "zh_CN.UTF-8", "ja_JP"},
      {"de_DE@euro", "ja_JP", "", "de_DE"}, {"C.UTF-8", "", "", "en_US"},
      {"POSIX", "", "", "en_US"},           {"", "", "", "en_US"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZNApp::localeForEnvironment(c.lcAll, c.lcMessages, c.lang), c.locale)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
}

// A length of zero or less gives an empty string. A set of one character makes the result
// predictable, so that length and set can be checked together.
TEST_F(ZNAppTest, RandomStrings) {
  EXPECT_EQ(ZNApp::generateRandomStringWithLength(0, std::nullopt), "");
  EXPECT_EQ(ZNApp::generateRandomStringWithLength(-3, "ab"), "");
  EXPECT_EQ(ZNApp::generateRandomStringWithLength(5, "z"), "zzzzz");
  const std::string text = ZNApp::generateRandomStringWithLength(64, "");
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos)
      << "an empty set is the default set";
}

// Caches exists as soon as its path has been asked for, and so does the packages folder, which is
// checked to be absent first.
TEST_F(ZNAppTest, FoldersLiveInTheSandbox) {
  ZNApp app;
  EXPECT_EQ(app.documentsPath(), sandbox_ / "Documents");
  EXPECT_EQ(app.libraryPath(), sandbox_ / "Library");
  EXPECT_EQ(app.cachesPath(), sandbox_ / "Library" / "Caches");
  EXPECT_TRUE(platform::isDirectory(app.cachesPath()));

  const std::filesystem::path packages = sandbox_ / "Library" / "znpackages";
  EXPECT_FALSE(platform::isDirectory(packages));
  EXPECT_EQ(ZNApp::getPackagePath("remoteconfig"), packages / "remoteconfig");
  EXPECT_TRUE(platform::isDirectory(packages)) << "asking for a package makes the folder";
}

TEST_F(ZNAppTest, BundleFilesAndTheReleaseEdition) {
  const std::filesystem::path bundle = platform::Bundle::main().path();
  // Added after the bundle became the main one and found all the same, so the lookup goes to the
  // disk when it is asked.
  bundleDir_.write(bundle.filename() / "apprecommend.plist", plist(""));
  EXPECT_EQ(ZNApp::pathForFile("apprecommend.plist"), bundle / "apprecommend.plist");
  EXPECT_EQ(ZNApp::pathForFile("missing.plist"), std::nullopt);

  EXPECT_TRUE(ZNApp::isReleaseEdition());
  // The same bundle changes its answer once this file is in it, so the edition is not remembered
  // from the call before.
  bundleDir_.write(bundle.filename() / "embedded.mobileprovision", "profile");
  EXPECT_FALSE(ZNApp::isReleaseEdition());
}

// Four plays are asked for and three reach the sink: the missing file fails without leaving an
// entry in the log.
TEST_F(ZNAppTest, SoundsAreMadeOncePerFileAndNumbersPlayBuiltInSounds) {
  platform::ui::SoundSink& sink = platform::ui::SoundSink::shared();
  sink.reset();
  const std::filesystem::path bundle = platform::Bundle::main().path();
  bundleDir_.write(bundle.filename() / "click.wav", silentWave());

  ZNApp app;
  EXPECT_TRUE(app.playAudioWithFileName("1005"));
  EXPECT_TRUE(app.playAudioWithFileName("click.wav"));
  EXPECT_TRUE(app.playAudioWithFileName("click.wav"));
  EXPECT_FALSE(app.playAudioWithFileName("missing.wav"));

  const auto log = sink.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].soundId, 1005u);
  EXPECT_EQ(log[0].file, "") << "a number plays without looking for a file";
  // Sounds made from files are expected at 4096 or above, apart from built-in numbers such as
  // 1005.
  EXPECT_GE(log[1].soundId, 4096u);
  EXPECT_EQ(log[1].soundId, log[2].soundId) << "the second play reuses the sound";

  app.clearSystemSoundCache();
  // log is a copy, so the old id is still at hand after the cache is cleared. The sink must refuse
  // it, while playing by file name makes the sound again.
  EXPECT_FALSE(sink.playSystemSound(log[1].soundId)) << "the cleared sound is disposed";
  EXPECT_TRUE(app.playAudioWithFileName("click.wav"));
  sink.reset();
}

TEST_F(ZNAppTest, AppStoreLinksUseTheConfiguredHost) {
  platform::ui::Application& application = platform::ui::Application::shared();
  application.reset();
  ZNApp app;
  app.initialize();

  // Scheme, port and path are all given, to show that just the host goes into the links.
  platform::HostRoles::shared().setOverride("appstore", "https://itunes.example.test:8443/x");
  EXPECT_EQ(app.urlForWriteAReview(),
            "itms-apps://itunes.example.test/WebObjects/MZStore.woa/wa/"
            "viewContentsUserReviews?type=Purple+Software&id=783421096");
  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold; an id cut to that width
  // would come out as 0.
  EXPECT_EQ(ZNApp::iTunesUrlForAppId(4294967296u),
            "http://itunes.example.test/cn/app/id4294967296?ls=1&mt=8");
  // One id goes in as a number and one as text, and both end in the same form of link.
  EXPECT_TRUE(ZNApp::openAppStoreWithAppId(42));
  EXPECT_TRUE(ZNApp::openAppStoreWithAppIdString("783421096"));
  EXPECT_EQ(application.openedURLs(),
            (std::vector<std::string>{"itms-apps://itunes.example.test/cn/app/id42?mt=8",
                                      "itms-apps://itunes.example.test/cn/app/id783421096?mt=8"}));

  platform::HostRoles::shared().clearOverride("appstore");
  // The placeholder host is used when no base address is set for the role. Where the surroundings
  // supply one even without the override, there is nothing to check.
  if (!platform::HostRoles::shared().baseUrl("appstore")) {
    EXPECT_EQ(ZNApp::iTunesUrlForAppId(7), "http://appstore.tidora.invalid/cn/app/id7?ls=1&mt=8");
  }
  application.reset();
}

// Puts the same list in each of three places in turn. Each round removes its list at the end, so a
// result can only come from the place under test.
TEST_F(ZNAppTest, RecommendedAppsFromTheFirstListFound) {
  const std::string bundleName = platform::Bundle::main().path().filename().string();
  // Four elements, of which two survive: the first has the id of the fixture's own bundle and the
  // last is a string. Charger has a name for ja, which wins over its default and its plain name;
  // Clock has neither an icon nor other names.
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
      "<dict><key>appid</key><integer>783421096</integer>" +  // this app itself
      stringEntry("name", "Tidora") +
      "</dict>"
      "<dict><key>appid</key><integer>11</integer>" +
      stringEntry("name", "Charger") + stringEntry("image", "charger.png") +
      stringEntry("urlschemes", "charger") + "<key>localizable_name</key><dict>" +
      stringEntry("ja", "チャージャー") + stringEntry("default", "Charger Pro") +
      "</dict></dict>"
      "<dict><key>appid</key><integer>12</integer>" +
      stringEntry("name", "Clock") + "</dict><string>not an entry</string></array></plist>";
  // Two by two pixels make the four values; the width of 2 is checked later to show that this very
  // icon was loaded.
  const auto icon = platform::ui::Image::withPixels(2, 2, std::vector<uint32_t>(4, 0xff336699));
  ASSERT_TRUE(icon);
  const platform::Data png = icon->pngData();
  const std::string pngText(png.begin(), png.end());

  struct Case {
    const char* name;
    std::filesystem::path folder;  // where the list goes, inside the sandbox or the bundle
    bool inBundle;
  };
  const Case cases[] = {
      {"package", std::filesystem::path("Library") / "znpackages" / "apprecommend", false},
      {"documents", std::filesystem::path("Documents") / "apprecommend", false},
      {"bundle", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path base;
    if (c.inBundle) {
      // write() gives back the file's path, so its parent is the bundle folder, where the list is
      // removed again below.
      base = bundleDir_.write(bundleName + "/apprecommend.plist", list).parent_path();
      bundleDir_.write(bundleName + "/charger.png", pngText);
    } else {
      base = sandbox_ / c.folder;
      ASSERT_TRUE(platform::createDirectories(base));
      ASSERT_TRUE(
          platform::writeFileAtomically(base / "apprecommend.plist", std::string_view(list)));
      ASSERT_TRUE(platform::writeFileAtomically(base / "charger.png", std::string_view(pngText)));
    }
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{"ja"});
    // The list is kept by the object once read, so each place needs an object of its own.
    ZNApp app;
    app.initialize();
    const auto& apps = app.recommendAppList();
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 2u) << "the app itself and what is no entry are left out";
    EXPECT_EQ((*apps)[0]->appId(), 11u);
    EXPECT_EQ((*apps)[0]->name(), "チャージャー");
    EXPECT_EQ((*apps)[0]->urlSchemes(), "charger");
    ASSERT_TRUE((*apps)[0]->image()) << "the icon beside the list";
    EXPECT_EQ((*apps)[0]->image()->size().width, 2);
    EXPECT_EQ((*apps)[1]->name(), "Clock");
    EXPECT_EQ((*apps)[1]->image(), nullptr);
    EXPECT_EQ(&app.recommendAppList(), &apps) << "read once";
    platform::removeItem(base / "apprecommend.plist");  // the next place must not see it
  }
  // With every list removed the answer is nullopt, which differs from a list that was found but is
  // empty.
  ZNApp none;
  EXPECT_EQ(none.recommendAppList(), std::nullopt);
}

// Keeps just the names, from both overloads, and copies each into a string, since a string_view
// does not own its text.
class RecordingWendle : public WendleEventLogger {
 public:
  void logEvent(std::string_view name) override { events.emplace_back(name); }
  void logEvent(std::string_view name, const Value::Dictionary&) override {
    events.emplace_back(name);
  }
  std::vector<std::string> events;
};

// Calls logEvent() without parameters, with a dictionary and with nullopt, so no form can slip
// past the switch to the logger.
TEST_F(ZNAppTest, EventsStayHereWhileWendleIsOff) {
  auto wendle = std::make_shared<RecordingWendle>();
  ZNApp app;
  app.setWendleLogger(wendle);
  app.logEvent("boost");
  app.logEvent("clean", Value::Dictionary{{"size", 12}});
  app.logEvent("clean", std::nullopt);
  EXPECT_TRUE(wendle->events.empty());
}

TEST(NSStringZNAppTest, UrlCodingRoundTrips) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Letters, digits and the four marks in the first case stay as they are. Everything else goes
  // byte by byte in upper-case hexadecimal: a space becomes %20, and each of the two Chinese
  // characters gives three groups.
  const Case cases[] = {
      {"abc-._~XYZ09", "abc-._~XYZ09"},
      {"a b", "a%20b"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"\xe5\x86\x85\xe5\xad\x98", "%E5%86%85%E5%AD%98"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(URLEncodedString(c.text), c.encoded) << c.text;
    EXPECT_EQ(URLDecodedString(c.encoded), c.text) << c.encoded;
  }
  // A percent sign without two digits after it makes the whole text undecodable; the part before
  // it is not returned.
  EXPECT_EQ(URLDecodedString("100%"), std::nullopt);
  EXPECT_EQ(URLDecodedString("%FF"), std::nullopt) << "not UTF-8";
  // A plus sign stays a plus sign: only %20 stands for a space here.
  EXPECT_EQ(URLDecodedString("a+b"), "a+b");
}

}  // namespace
}  // namespace tidora

namespace tidora {
namespace {

// These are the names that an update's filter can use, as in znapp.appChannel == 5, so both their
// spelling and the type of their values matter.
TEST_F(ZNAppTest, PropertiesByNameAreWhatAFilterCanRead) {
  auto app = launch();
  struct Case {
    const char* key;
    Value expected;
  };
  // The id is offered as a number and as text, and flags are 0 or 1. A wrong letter case, an
  // unknown name and an empty one all give null.
  const Case cases[] = {
      {"appChannel", Value(5)},
      {"appId", Value(783421096)},
      {"appIdString", Value("783421096")},
      {"appVersion", Value("2.3.1")},
      {"appInternalVersion", Value("1.2.3")},
      {"appName", Value("Tidora")},
      {"launchCount", Value(1)},
      {"installType", Value("0")},
      {"firstLaunchTime", Value(Date{kNow})},
      {"appLastChannel", Value()},  // none before an update
      {"isInSimulator", Value(0)},
      {"isWendleEnable", Value(0)},
      {"documentsPath", Value(platform::Sandbox::documents().string())},
      {"appchannel", Value()},  // names are exact
      {"notAProperty", Value()},
      {"", Value()},
  };
  for (const Case& c : cases) {
    const Value value = app->valueForKey(c.key);
    EXPECT_EQ(value, c.expected) << c.key;
    // The type is checked apart from the value, so a number that turned into text or a flag that
    // became a boolean is reported as such.
    EXPECT_EQ(value.type(), c.expected.type()) << c.key;
  }
  // Flags are numbers, whatever the profile says.
  EXPECT_TRUE(app->valueForKey("isJailBreakDevice").isInteger());
  EXPECT_TRUE(app->valueForKey("isReleaseEdition").isInteger());
}

}  // namespace
}  // namespace tidora
