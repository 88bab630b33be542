// The device information screen on a fake machine and a virtual clock: the rows it builds from
// the device-model table and the machine (unknown models, languages, system versions, carriers,
// running time), the header's first fill and its periodic refresh, and the timer's life.
#include "src/device/DeviceInformationViewController.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/TDNavigationBar.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ZNApp.h"
#include "src/device/DeviceInfoDataSource.h"

namespace tidora {
namespace {

using platform::Value;
using Row = DeviceInformationViewController::Row;
using Screen = DeviceInformationViewController;

// The constant is 64-bit unsigned, so products such as 16 * kGiB do not overflow an int. kNow is
// the moment the virtual clock starts at, in seconds since 1970; boot times are set as offsets
// back from it.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr double kNow = 1800000000.0;

// Expected texts come from the main bundle by key, so the tests check which string a row uses and
// do not depend on its wording.
std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// Facts rows under the table's English labels, or under `labels` (architecture, cores, clock
// speed, graphics; memory, display) when given.
Value facts(const std::string& architecture, const std::string& memory,
            const std::vector<std::string>& labels = {"Architecture", "Cores", "Clock speed",
                                                      "Graphics cores", "Memory", "Display"}) {
  // The fixed values (2 cores, 1 GHz, 1 core, 4 inch) differ from what the fake machine gives (8
  // cores, 2.4 GHz, no graphics reading, 14 inch), so a row shows whether it came from the table
  // or from the machine. `labels` is indexed without a check and needs at least six entries in the
  // order given above.
  return Value::Dictionary{
      {"CPU", Value::Array{Value::Array{labels[0], architecture}, Value::Array{labels[1], "2"},
                           Value::Array{labels[2], "1 GHz"}, Value::Array{labels[3], "1 core"}}},
      {"Hardware",
       Value::Array{Value::Array{labels[4], memory}, Value::Array{labels[5], "4 inch"}}}};
}

// The model the fake machine names itself by.
constexpr char kMachineModel[] = "Quill Book 14";

// A table with the fallback model (English and Chinese facts) and, when asked, this machine's.
Value table(bool withDevice, bool deviceHasFacts = true) {
  // The fallback entry is present in both forms of the table. Its values, 32-bit and 512 MB, match
  // neither the machine's entry nor its readings, so a fallback value that slipped through in
  // place of a reading would fail a test.
  Value models = Value::Dictionary{
      {Screen::kFallbackModel,
       Value::Dictionary{{"Name", "iPhone 4"},
                         {"DeviceInformation",
                          Value::Dictionary{{"default", facts("32-bit", "512 MB")},
                                            {"zh-Hans", facts("32位", "512 MB",
                                                              {"架构", "核心数", "主频", "图形",
                                                               "内存", "屏幕"})}}}}}};
  if (withDevice) {
    // The entry's name carries "(2024)" while its key does not, which lets a test tell a name
    // taken from the table from one the machine gave itself.
    Value entry = Value::Dictionary{{"Name", "Quill Book 14 (2024)"}};
    if (deviceHasFacts) {
      // There are facts for "default" and "ja" but none for "en" or "zh-Hans", so an English
      // interface has to fall back to "default" while a Japanese one finds its own rows.
      entry.set("DeviceInformation", Value::Dictionary{{"default", facts("64-bit", "16 GB")},
                                                       {"ja", facts("64ビット", "16 GB")}});
    }
    models.set(kMachineModel, entry);
  }
  return models;
}

// The fake machine: a laptop whose firmware, system, processor, memory and screen all read.
void describeMachine(platform::FakeSystemSource& fake) {
  platform::MachineInfo machine;
  machine.productName = kMachineModel;
  machine.systemName = "Debian GNU/Linux 12 (bookworm)";
  // The physical size sets the expected display row: the diagonal of 301 by 188 mm is about 354.9
  // mm, and divided by 25.4 that is 13.97, shown as "14 inch".
  machine.displays = {platform::DisplayInfo{
      .connector = "card0-eDP-1", .width = 2560, .height = 1600, .widthMm = 301, .heightMm = 188}};
  fake.setMachine(machine);
  fake.setKernel(platform::KernelInfo{.sysname = "Linux",
                                      .nodename = "desk",
                                      .release = "6.1.0-18-amd64",
                                      .version = "#1 SMP",
                                      .machine = "x86_64",
                                      .hostname = "desk"});
  // These readings become the rows "8" and "2.4 GHz" (2400 MHz), and the model name becomes the
  // extra processor row at the top of the hardware section.
  fake.setCpuInfo(
      platform::CpuInfo{.onlineCount = 8, .configuredCount = 8, .model = "Quill Q7", .mhz = 2400});
  fake.setMemory(platform::FakeSystemSource::memoryWith(16 * kGiB, 4 * kGiB));
}

// Builds one reading of the cumulative CPU counters. The screen shows the difference between two
// readings, so a test that sets a second load must give running totals, not the ticks passed since
// the first.
platform::CpuLoad ticks(uint64_t user, uint64_t system, uint64_t idle, uint64_t nice = 0) {
  platform::CpuLoad load;
  load.all.user = user;
  load.all.system = system;
  load.all.idle = idle;
  load.all.nice = nice;
  return load;
}

// Puts one fake machine, one virtual clock and one window around each test. Time moves when a test
// calls runFor, so the rows can be read straight after show() while the header is still waiting
// for its first fill.
class DeviceInformationScreenTest : public ::testing::Test {
 protected:
  // The profile is copied in the initializer list, before the body changes the system version, so
  // that the destructor can put the original back. The sandbox and the clock are members declared
  // earlier, so they already exist when the body writes the table.
  DeviceInformationScreenTest() : savedProfile_(platform::DeviceProfile::current()) {
    platform::System::setSource(fake_);
    Screen::resetProcessStateForTesting();
    describeMachine(*fake_);
    setSystemVersion("8.1");
    fake_->setNetworkInterfaces({});
    fake_->setBootTime(platform::Date{kNow - 3600});
    // Zero counters match the zero previous reading of a fresh process, so a test's own load, set
    // before the first fill, is measured from nothing.
    fake_->setCpuLoad(ticks(0, 0, 0));
    writeTable(table(true));
  }
  ~DeviceInformationScreenTest() override {
    // The window, the test and the navigation stack each hold the screen, so all three let go
    // first. The loop then runs 10 s, longer than the 0.5 s and 5 s steps together, while the fake
    // source is still installed; delayed steps of this test thus run out here and not in the next
    // one.
    window_->setRootViewController(nullptr);
    screen_.reset();
    navigation_.reset();
    platform::RunLoop::main().runFor(10);
    platform::System::setSource(nullptr);
    platform::DeviceProfile::setCurrent(savedProfile_);
    Screen::resetProcessStateForTesting();
  }

  static void setSystemVersion(const std::string& version) {
    // Works on a copy of the current profile and replaces just the version, so other fields a test
    // has set, such as the model, stay as they were.
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }
  static void writeTable(const Value& models) {
    // A failed ASSERT_TRUE returns from this helper alone. The failure is recorded, but the
    // calling test goes on with whatever table was there before.
    ASSERT_TRUE(
        DeviceInfoDataSource::sharedSingleton().writeDeviceDataFromServerToDocument(models));
  }
  static void useLanguage(const std::string& language) {
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{language});
  }

  // Makes the screen and puts it on view as the root of a navigation stack.
  Screen& show() {
    // May be called several times in one test: each call makes a new screen and replaces the old
    // stack, so a reference returned earlier must not be used afterwards. The process-wide state
    // is not reset in between. The rows are built by the time this returns, so tables, languages
    // and readings must be set before the call.
    screen_ = Screen::create();
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    return *screen_;
  }
  static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

  const std::vector<Row>& section(int index) const {
    // at() throws when the section is missing, which fails the test instead of reading past the
    // end of the vector.
    return screen_->currentDeviceInfo().at(index).rows;
  }
  std::vector<std::string> labels(int index) const {
    std::vector<std::string> result;
    for (const Row& row : section(index)) result.push_back(row.label);
    return result;
  }
  // The filled part's width over the whole bar's width, from 0 to 1. It means something only when
  // the bar has a width, which the first-fill test asserts before using it.
  double barShare() const {
    const auto& bar = *screen_->diskBar();
    return bar.barView()->frame().size.width / bar.bounds().size.width;
  }

  platform::testing::ScopedSandbox home_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;

 private:
  platform::DeviceProfile savedProfile_;
};

TEST_F(DeviceInformationScreenTest, FiveSectionsInOrderWithTheirKinds) {
  show();
  const auto& sections = screen_->currentDeviceInfo();
  // This has to be fatal, because the lines below index the sections and the titles together.
  ASSERT_EQ(sections.size(), 5u);
  // These are the string keys themselves: a section's title holds the key, not the translated
  // text.
  const std::vector<std::string> titles = {
      "detail_device_infomation", "device_info_wifi_network", "device_info_cell_network",
      "device_info_system_runtime_title", "device_info_harware_model"};
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].title, titles[i]);
    for (const Row& row : sections[i].rows) EXPECT_EQ(row.kind, i == 0 ? 1 : 4) << row.label;
  }
  EXPECT_EQ(section(0)[0], (Row{1, localized("device_info_model"), "Quill Book 14 (2024)"}));
  EXPECT_EQ(screen_->tableView()->numberOfSections(), 5);
  // Four CPU facts and two hardware facts make six. A model found in the table gets no processor
  // row; that row belongs to machines the table does not know.
  EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(4), 6);
  EXPECT_EQ(screen_->sectionHeaders().size(), 5u);
}

// The first section describes the machine the app runs on, whatever phone the device profile
// sets the look for; a name the machine does not give is unknown, never the profile's.
TEST_F(DeviceInformationScreenTest, TheDeviceRowsReadTheMachineNotTheProfile) {
  platform::DeviceProfile profile = platform::DeviceProfile::current();
  profile.model = "iPhone5,2";
  profile.systemVersion = "7.1.2";
  platform::DeviceProfile::setCurrent(profile);
  // Without an entry for the machine the first row has to show the machine's own name, so neither
  // the table nor the profile's iPhone5,2 could supply the expected text.
  writeTable(table(false));
  useLanguage("en");
  // Builds a fresh screen at each call, so the values reflect what the fake machine says at that
  // moment.
  const auto rows = [this] {
    show();
    std::vector<std::optional<std::string>> values;
    for (const Row& row : section(0)) values.push_back(row.value);
    return values;
  };
  using Values = std::vector<std::optional<std::string>>;
  EXPECT_EQ(rows(), (Values{"Quill Book 14", "Debian GNU/Linux 12 (bookworm)", "desk"}));

  // No firmware names and no os-release: the kernel's machine type and release, the node name.
  fake_->setMachine({});
  // The host name is empty here, so the expected "desk" can come only from the node name; in the
  // first case both were "desk".
  fake_->setKernel(platform::KernelInfo{.sysname = "Linux",
                                        .nodename = "desk",
                                        .release = "6.1.0",
                                        .version = "",
                                        .machine = "aarch64",
                                        .hostname = ""});
  EXPECT_EQ(rows(), (Values{"Linux PC (aarch64)", "Linux 6.1.0", "desk"}));

  // With no machine type the name loses its bracketed part but is still "Linux PC", while the
  // system and the name rows have nothing left to draw on and become unknown.
  fake_->setKernel({});
  EXPECT_EQ(rows(), (Values{"Linux PC", "Unknown", "Unknown"}));
}

TEST_F(DeviceInformationScreenTest, ModelNameAndHardwareRowsForEachTableAndLanguage) {
  const std::string model = kMachineModel;
  const auto row = [](std::string label, std::string value) {
    return Row{4, std::move(label), std::move(value)};
  };
  // A machine the table does not know: the fallback model's rows filled from the machine.
  const std::vector<Row> readEnglish = {row(localized("device_info_processor"), "Quill Q7"),
                                        row("Architecture", "x86_64"),
                                        row("Cores", "8"),
                                        row("Clock speed", "2.4 GHz"),
                                        row("Graphics cores", "Unknown"),
                                        row("Memory", "16 GB"),
                                        row("Display", "14 inch")};
  struct Case {
    const char* name;
    Value models;
    std::string language;
    std::string nameValue;
    std::vector<Row> hardware;
  };
  // In the last case the entry has a name but no facts, and the expected name is still the
  // machine's own "Quill Book 14", not "Quill Book 14 (2024)": an entry without facts counts as an
  // unknown model for the first section too.
  const std::vector<Case> cases = {
      {"known model, no facts for the language: default",
       table(true),
       "en",
       "Quill Book 14 (2024)",
       {row("Architecture", "64-bit"), row("Cores", "2"), row("Clock speed", "1 GHz"),
        row("Graphics cores", "1 core"), row("Memory", "16 GB"), row("Display", "4 inch")}},
      {"known model in its language",
       table(true),
       "ja",
       "Quill Book 14 (2024)",
       {row("Architecture", "64ビット"), row("Cores", "2"), row("Clock speed", "1 GHz"),
        row("Graphics cores", "1 core"), row("Memory", "16 GB"), row("Display", "4 inch")}},
      {"model missing from the table", table(false), "en", model, readEnglish},
      {"model missing, Chinese interface: the Chinese labels with the same readings",
       table(false),
       "zh-Hans",
       model,
       {row(localized("device_info_processor"), "Quill Q7"), row("架构", "x86_64"),
        row("核心数", "8"), row("主频", "2.4 GHz"), row("图形", "未知"), row("内存", "16 GB"),
        row("屏幕", "14 inch")}},
      {"entry without facts", table(true, false), "en", model, readEnglish},
  };
  // Table and language are set before show() because the rows are built as the screen appears; a
  // change made afterwards would not be seen until the next appearance.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTable(c.models);
    useLanguage(c.language);
    show();
    EXPECT_EQ(section(0)[0].value, c.nameValue);
    EXPECT_EQ(section(4), c.hardware);
  }
}

TEST_F(DeviceInformationScreenTest, NetworkRowsBySystemVersionAndInterfaces) {
  const auto interface =
      [](std::string name, std::string mac,
         std::vector<std::pair<platform::AddressFamily, std::string>> addresses) {
        platform::NetworkInterface result;
        result.name = std::move(name);
        result.up = true;
        result.loopback = result.name == "lo";
        result.mac = std::move(mac);
        for (const auto& [family, text] : addresses) {
          platform::InterfaceAddress address;
          address.family = family;
          address.address = text;
          result.addresses.push_back(address);
        }
        return result;
      };
  using platform::AddressFamily;
  const auto loopback = interface("lo", "", {{AddressFamily::IPv4, "127.0.0.1"}});
  const auto wifi =
      interface("wlan0", "02:42:ac:11:00:0b",
                {{AddressFamily::IPv6, "fe80::1"}, {AddressFamily::IPv4, "192.168.1.20"}});
  const auto cellular = interface("pdp_ip0", "", {{AddressFamily::IPv4, "10.64.3.7"}});
  const std::string none = localized("device_info_no_network");
  struct Case {
    const char* name;
    std::string version;
    std::vector<platform::NetworkInterface> interfaces;
    std::vector<Row> wifiRows, cellRows;
  };
  const std::vector<Case> cases = {
      {"7.x has no MAC row",
       "7.1.2",
       {loopback, wifi},
       {{4, localized("device_info_wifi_ip_add"), "192.168.1.20"}},
       {{4, localized("device_info_cell_carrier"), localized("device_info_no_carrier")},
        {4, localized("device_info_cell_ip"), none}}},
      {"8.x shows the MAC in capitals",
       "8.1",
       {loopback, wifi, cellular},
       {{4, localized("device_info_wifi_mac_add"), "02:42:AC:11:00:0B"},
        {4, localized("device_info_wifi_ip_add"), "192.168.1.20"}},
       {{4, localized("device_info_cell_carrier"), localized("device_info_no_carrier")},
        {4, localized("device_info_cell_ip"), "10.64.3.7"}}},
      {"no interfaces, and a system before 4 has no carrier row",
       "3.1.3",
       {loopback},
       {{4, localized("device_info_wifi_mac_add"), ""},
        {4, localized("device_info_wifi_ip_add"), none}},
       {{4, localized("device_info_cell_ip"), none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setSystemVersion(c.version);
    fake_->setNetworkInterfaces(c.interfaces);
    show();
    EXPECT_EQ(section(1), c.wifiRows);
    EXPECT_EQ(section(2), c.cellRows);
  }
}

TEST_F(DeviceInformationScreenTest, BootAndRunningTime) {
  struct Case {
    double secondsSinceBoot;
    int64_t days, hours, minutes;
  };
  // Each part is cut off, not rounded: 90061.7 s is 86400 + 3600 + 60 + 1.7, so 1 day, 1 hour, 1
  // minute; 59 s gives zeros; 3599 s past the twelfth day is 59 minutes and not yet an hour.
  const std::vector<Case> cases = {
      {90061.7, 1, 1, 1}, {59, 0, 0, 0}, {86400 * 12 + 3599, 12, 0, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsSinceBoot);
    const platform::Date boot{kNow - c.secondsSinceBoot};
    fake_->setBootTime(boot);
    show();
    ASSERT_EQ(section(3).size(), 2u);
    // The boot moment is cut to a whole second before formatting: 90061.7 s before kNow ends in
    // .3, and that fraction is dropped.
    EXPECT_EQ(section(3)[0].value,
              platform::formatDate(platform::Date{std::floor(boot.secondsSince1970)},
                                   localized("device_info_system_boottime_format")));
    EXPECT_EQ(section(3)[1].value, fmt::sprintf(localized("device_info_system_runtime_format"),
                                                c.days, c.hours, c.minutes));
  }
}

TEST_F(DeviceInformationScreenTest, UnreadableBootTimeShowsUnknown) {
  fake_->setBootTime(std::nullopt);
  // The text for an unknown value depends on the interface language, so the language is fixed
  // before comparing with "Unknown".
  useLanguage("en");
  show();
  ASSERT_EQ(section(3).size(), 2u);
  EXPECT_EQ(section(3)[0].value, "Unknown");
  EXPECT_EQ(section(3)[1].value, "Unknown");
}

TEST_F(DeviceInformationScreenTest, RowsAreRebuiltEachTimeTheScreenAppears) {
  useLanguage("en");
  show();
  ASSERT_EQ(section(4).size(), 6u);
  // The screen is already on view, so this write alone changes no row. Covering and uncovering it
  // makes it appear again, and the unknown model then puts the processor row first. Both moves are
  // unanimated, so no run of the loop is needed.
  writeTable(table(false));
  navigation_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  navigation_->popViewControllerAnimated(false);
  EXPECT_EQ(section(4)[0].value, "Quill Q7");
}

// A machine that gives none of the readings gets every fallback row unknown and no processor
// row; nothing stands in for a reading.
TEST_F(DeviceInformationScreenTest, AMachineWithoutReadingsShowsUnknownRows) {
  fake_->setKernel({});
  fake_->setCpuInfo({});
  fake_->setMemory(std::nullopt);
  fake_->setMachine({});
  writeTable(table(false));
  useLanguage("en");
  show();
  std::vector<std::string> values;
  for (const Row& row : section(4)) values.push_back(row.value.value_or("<none>"));
  EXPECT_EQ(labels(4), (std::vector<std::string>{"Architecture", "Cores", "Clock speed",
                                                 "Graphics cores", "Memory", "Display"}));
  EXPECT_EQ(values, std::vector<std::string>(6, "Unknown"));
}

TEST_F(DeviceInformationScreenTest, EachAppearanceRecordsThePageView) {
  // The shared instance must exist before the screen appears for the first page view to be found
  // in its records. The pages are copied out before it is released, and it is released before the
  // comparison so that it does not outlive the test.
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  show();
  navigation_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  navigation_->popViewControllerAnimated(false);
  std::vector<Value> pages;
  for (const QVStatRecord& record : stat->records()) {
    if (record.values.count("page")) pages.push_back(record.values.at("page"));
  }
  QVStat::releaseSharedInstance();
  // One view is recorded by show() and one by the return after the pop.
  EXPECT_EQ(pages, (std::vector<Value>(2, Value(Screen::kPageName))));
}

// With the clean module shown the bar's left button goes back; without it the bar shows only
// the title and its left button does nothing.
TEST_F(DeviceInformationScreenTest, BackButtonOnlyWithTheCleanModule) {
  for (bool showClean : {true, false}) {
    SCOPED_TRACE(showClean);
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    // Saving and loading are both done before the screen is made, so that the switch is in force
    // when the screen sets up its navigation bar.
    ASSERT_TRUE(switches.saveToCurrentConfig(Value::Dictionary{{"i.s.c", showClean}}));
    switches.loadCurrentConfig();
    screen_ = Screen::create();
    // The screen is pushed on top of a plain root instead of using show(), since a navigation
    // stack cannot pop its root and the button would then seem to do nothing in both cases.
    navigation_ = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    navigation_->pushViewController(screen_, false);

    std::shared_ptr<TDNavigationBar> bar;
    for (const auto& view : navigation_->navigationBar()->subviews()) {
      if (auto content = std::dynamic_pointer_cast<TDNavigationBar>(view)) bar = content;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->textLabel()->text(), localized("detail_device_infomation"));
    bar->leftButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    // The pop is animated, so the loop runs for a second before the top of the stack is examined.
    runFor(1);
    EXPECT_EQ(navigation_->topViewController() == screen_, !showClean);
  }
  // The switches live in a singleton, so an empty configuration is saved and loaded to keep the
  // last case from reaching later tests.
  RemoteSwitchConfigManager::sharedSingleton().saveToCurrentConfig(Value::Dictionary{});
  RemoteSwitchConfigManager::sharedSingleton().loadCurrentConfig();
}

TEST_F(DeviceInformationScreenTest, FirstFillShowsTheFiguresInSteps) {
  // Of 16 GiB, 4 are free, so 12.0GB or 75.0% is used. Memory below has 2 GiB with 512 MiB free,
  // giving 1536M and a ring at 0.75. The first CPU reading counts from zero: 40 user ticks of 100
  // are 40%.
  fake_->setDisk(platform::DiskInfo{16 * kGiB, 4 * kGiB, 4 * kGiB});
  fake_->setMemory(platform::FakeSystemSource::memoryWith(2 * kGiB, kGiB / 2));
  fake_->setCpuLoad(ticks(40, 10, 50));
  show();
  ASSERT_GT(screen_->diskBar()->bounds().size.width, 0)
      << "the disk bar takes its size from the bundle's mask picture";
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), "");
  runFor(Screen::kFirstFillDelay);
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), "40%");
  EXPECT_EQ(screen_->memorySizeLabel()->text(), "1536M");
  std::vector<std::string> used, free;
  for (const auto& label : screen_->usedGroupLabels()) used.push_back(label->text());
  for (const auto& label : screen_->freeGroupLabels()) free.push_back(label->text());
  EXPECT_EQ(used,
            (std::vector<std::string>{localized("device_info_disk_used"), "75.0%", "12.0GB"}));
  EXPECT_EQ(free,
            (std::vector<std::string>{localized("device_info_memory_free"), "25.0%", "4.0GB"}));
  // The disk figures wait for the bar, which starts 1.1 s after the fill and settles after 2 s.
  EXPECT_EQ(screen_->usedGroupLabels()[1]->alpha(), 0);
  EXPECT_EQ(barShare(), 0);
  // The wait covers the 1.1 s delay and the 2 s sweep with half a second to spare, so the bar, the
  // rings and the labels are compared at rest.
  runFor(Screen::kDiskBarDelay + 2.5);
  EXPECT_NEAR(barShare(), 0.75, 1e-6);
  EXPECT_EQ(screen_->usedGroupLabels()[1]->alpha(), 1);
  EXPECT_NEAR(screen_->cpuRing()->progress(), 0.4, 1e-6);
  EXPECT_NEAR(screen_->memoryRing()->progress(), 0.75, 1e-6);
}

TEST_F(DeviceInformationScreenTest, FirstFillWithNoUserTicksShowsTheFloor) {
  // The ticks do advance, 100 in all, but none is a user tick. The share is therefore exactly 0,
  // and both the text and the ring take the floor of 0.15.
  fake_->setCpuLoad(ticks(0, 30, 70));
  show();
  runFor(Screen::kFirstFillDelay + 3);
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), "15%");
  EXPECT_NEAR(screen_->cpuRing()->progress(), 0.15, 1e-6);
}

TEST_F(DeviceInformationScreenTest, DiskLabelsLineUpFromTheLeftAndToTheRightEdge) {
  show();
  runFor(Screen::kFirstFillDelay);
  const auto used = screen_->usedGroupLabels();
  EXPECT_EQ(used[0]->frame().origin.x, 15);
  for (size_t i = 1; i < used.size(); ++i) {
    EXPECT_DOUBLE_EQ(used[i]->frame().origin.x, used[i - 1]->frame().maxX() + 5);
  }
  const auto free = screen_->freeGroupLabels();
  // The right group is anchored at its end: the size label stops at 306 and the others are placed
  // leftwards from it with gaps of 5. Label widths follow their texts, so only the two outer edges
  // are fixed numbers.
  EXPECT_DOUBLE_EQ(free[2]->frame().maxX(), 306);
  for (size_t i = 0; i + 1 < free.size(); ++i) {
    EXPECT_DOUBLE_EQ(free[i]->frame().maxX() + 5, free[i + 1]->frame().origin.x);
  }
  EXPECT_EQ(used[1]->frame().origin.y, 260);
  EXPECT_EQ(free[0]->frame().origin.y, 259);
}

// The timer starts as the screen appears; its counter refreshes on ticks 3, 6, 8, 11, 13, 16,
// and the refresh at tick 3 comes before refreshing is enabled (0.5 s + 5 s after appearing).
TEST_F(DeviceInformationScreenTest, TimerRefreshesOnTwoTicksOfFiveOnceEnabled) {
  show();
  std::vector<int> changedAt;
  for (int tick = 1; tick <= 16; ++tick) {
    const std::string before = screen_->memorySizeLabel()->text();
    // Free memory grows by 64 MiB each round, so the used figure differs each time and a changed
    // text proves that a refresh took place. The new value is set before the loop runs, because
    // the timer fires at the very end of that second.
    fake_->setMemory(platform::FakeSystemSource::memoryWith(4 * kGiB, tick * 64 * (kGiB / 1024)));
    runFor(1.0);
    if (screen_->memorySizeLabel()->text() != before) changedAt.push_back(tick);
  }
  // Tick 1 is the first fill at 0.5 s.
  EXPECT_EQ(changedAt, (std::vector<int>{1, 6, 8, 11, 13, 16}));
}

TEST_F(DeviceInformationScreenTest, RefreshBeforeItIsEnabledChangesNothing) {
  fake_->setCpuLoad(ticks(10, 0, 90));
  show();
  runFor(Screen::kFirstFillDelay + 1);
  const std::string cpu = screen_->cpuPercentLabel()->text();
  const std::string memory = screen_->memorySizeLabel()->text();
  fake_->setCpuLoad(ticks(100, 0, 100));
  fake_->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, kGiB));
  screen_->refreshHeader();
  // The clock stands at 4.5 s here, one second short of the 5.5 s at which refreshing is enabled.
  // The timer's own refresh at 3 s has also passed by then and must have changed nothing. The next
  // run goes to 6 s, past that point.
  runFor(Screen::kRefreshEnableDelay - 2);
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), cpu);
  EXPECT_EQ(screen_->memorySizeLabel()->text(), memory);
  runFor(1.5);
  screen_->refreshHeader();
  EXPECT_NE(screen_->memorySizeLabel()->text(), memory);
}

TEST_F(DeviceInformationScreenTest, RefreshWithNoUserTicksKeepsTheCpuFigure) {
  fake_->setCpuLoad(ticks(20, 0, 80));
  show();
  runFor(Screen::kFirstFillDelay + Screen::kRefreshEnableDelay);
  const std::string cpu = screen_->cpuPercentLabel()->text();
  const float ring = screen_->cpuRing()->progress();
  // User ticks stay at 20 while 5 system and 120 idle ticks pass, so the new user share is 0. The
  // floor applies to the first fill alone; here the old figure has to stay, also through the
  // timer's refreshes during the next 3 s.
  fake_->setCpuLoad(ticks(20, 5, 200));
  screen_->refreshHeader();
  runFor(3);
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), cpu);
  EXPECT_EQ(screen_->cpuRing()->progress(), ring);
}

// Counters that wrapped around between two readings still give the share of the ticks between,
// and a first reading of more than 2^32 ticks since boot keeps its high bits.
TEST_F(DeviceInformationScreenTest, CpuShareAcrossWrapAroundAndBeyondThirtyTwoBits) {
  // nearWrap is 100 below 2^64. Adding 300 wraps to 200 and adding 700 wraps to 600, yet unsigned
  // subtraction of the earlier reading still gives 300 and 700, and 300 of 1000 is 30%.
  const uint64_t nearWrap = ~uint64_t{0} - 99;
  const uint64_t manyTicks = uint64_t{1} << 33;
  // 2^33 user ticks of 4 * 2^33 are 25%. Cut to 32 bits both counters would be 0 and the share
  // would be lost.
  fake_->setCpuLoad(ticks(manyTicks, 0, 3 * manyTicks));
  show();
  runFor(Screen::kFirstFillDelay);
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), "25%");
  fake_->setCpuLoad(ticks(nearWrap, 0, nearWrap));
  runFor(Screen::kRefreshEnableDelay);
  // This refresh makes the near-top counters the previous reading; the figure it shows is not
  // checked. No time passes before the next refresh, so the timer cannot take a reading in
  // between.
  screen_->refreshHeader();
  // 300 user ticks and 700 idle ones since, each counter passing its top.
  fake_->setCpuLoad(ticks(nearWrap + 300, 0, nearWrap + 700));
  screen_->refreshHeader();
  EXPECT_EQ(screen_->cpuPercentLabel()->text(), "30%");
}

// A machine of 6 GiB with 1.5 GiB free: the memory figure counts all of its bytes.
TEST_F(DeviceInformationScreenTest, MemoryFigureOfALargeMachine) {
  // 4.5 GiB in use is 4608 MiB, or 0.75 of the total. Six GiB does not fit in 32 bits, where it
  // would shrink to 2 GiB, so the stored byte count is checked as well.
  fake_->setMemory(platform::FakeSystemSource::memoryWith(6 * kGiB, 3 * kGiB / 2));
  show();
  runFor(Screen::kFirstFillDelay + 1);
  EXPECT_EQ(screen_->memorySizeLabel()->text(), "4608M");
  EXPECT_NEAR(screen_->memoryRing()->progress(), 0.75, 1e-6);
  EXPECT_EQ(Screen::processState().physicalMemory, 6 * kGiB);
}

TEST_F(DeviceInformationScreenTest, LeavingTheScreenStopsTheTimerAndLetsTheScreenGo) {
  show();
  EXPECT_TRUE(screen_->isTimerRunning());
  navigation_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  EXPECT_FALSE(screen_->isTimerRunning());
  // The counter is process-wide and outlives the screen's timer, so the test compares it with its
  // value at the moment of leaving, not with zero.
  const int counter = Screen::processState().refreshTick;
  runFor(5);
  EXPECT_EQ(Screen::processState().refreshTick, counter);

  navigation_->popViewControllerAnimated(false);
  EXPECT_TRUE(screen_->isTimerRunning());
  // The timer is running when the owners let go, so expiry proves that neither it nor a delayed
  // step keeps the screen alive. The window, the stack and the test's own pointer must each be
  // dropped before the check.
  std::weak_ptr<Screen> weak = screen_;
  window_->setRootViewController(nullptr);
  navigation_.reset();
  screen_.reset();
  EXPECT_TRUE(weak.expired());
  // The flag is shared by the whole process while the first fill belongs to one screen, so it has
  // to be down once the screen is gone, leaving the next screen free to fill its header.
  EXPECT_FALSE(Screen::processState().headerFirstLoadDone);
}

}  // namespace
}  // namespace tidora
