// The device readings of the signals: each from an injected machine, profile or view tree, and
// the navigation caller over given stack lines and over this test's own stack.
#include "sdk/ads/SignalReadings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/VZAGestureUtil.h"
#include "tools/peers/AdSignalDecoder.h"

// Frames of a real stack for the navigation caller: names the symbolizer must find through the
// dynamic linker, so they live in a named namespace with external linkage.
namespace tidora::signal_probe {

// Has the class and method name of the line the caller search waits for. Stack lines keep no
// namespaces, so its place in signal_probe makes no difference.
class VZABannerWebViewDelegate {
 public:
  // Both overloads print the same stack line, because the argument list is cut from the symbol.
  [[gnu::noinline]] static std::string shouldStartLoadWithRequest();
  // The decision on a click: answers the click signal made there.
  [[gnu::noinline]] static std::string shouldStartLoadWithRequest(const char* clickKey);
};

// Calls the delegate from member functions, so the search should answer with this class's name.
class ProbeWebView {
 public:
  [[gnu::noinline]] std::string loadRequest();
  [[gnu::noinline]] std::string clickRequest();
};

// A click signal made away from the delegate.
[[gnu::noinline]] std::string probeClickSignal();

// Calls the delegate from a plain function, so the search should answer in the "name()" form.
[[gnu::noinline]] std::string probeNavigateFreely();

std::string VZABannerWebViewDelegate::shouldStartLoadWithRequest() {
  std::string caller = ReadNavigationCaller();
  caller += "";  // keeps the call from being the last instruction
  return caller;
}

std::string ProbeWebView::loadRequest() {
  std::string caller = VZABannerWebViewDelegate::shouldStartLoadWithRequest();
  // Work after the call rules out a tail call, which would take this frame off the stack before
  // the search gets to it.
  caller += "";
  return caller;
}

std::string VZABannerWebViewDelegate::shouldStartLoadWithRequest(const char* clickKey) {
  std::string signal;
  // The signal is built while this frame is on the stack, so the caller recorded in it is whoever
  // called this function.
  AppendClickSignal(clickKey, &signal);
  signal += "";
  return signal;
}

std::string probeClickSignal() {
  std::string signal;
  AppendClickSignal("k3y", &signal);
  signal += "";
  return signal;
}

std::string ProbeWebView::clickRequest() {
  // The key must be the one the click test decodes with.
  std::string signal = VZABannerWebViewDelegate::shouldStartLoadWithRequest("k3y");
  signal += "";
  return signal;
}

std::string probeNavigateFreely() {
  std::string caller = VZABannerWebViewDelegate::shouldStartLoadWithRequest();
  caller += "";
  return caller;
}

// An ad panel and its cover, with hierarchy names of their own.
class ProbeAdPanel : public platform::ui::View {
 public:
  using View::View;
};

}  // namespace tidora::signal_probe

namespace tidora {
namespace {

using platform::ui::Rect;

// Runs each reading against injected state: changeProfile sets the device profile, addSupply the
// power supplies, and source_ the machine.
class SignalReadingsTest : public testing::SignalWorld {};

// A tablet reads "iPad" whatever its profile's model name is, and an empty model or version leaves
// no answer at all. Each case sets all three profile fields, so none depends on the one before.
TEST_F(SignalReadingsTest, SystemInfoIsTheModelAndTheSystemVersion) {
  const struct {
    std::string modelName;
    bool tablet;
    std::string version;
    std::optional<std::string> info;
  } cases[] = {
      {"iPhone", false, "7.1.2", "iPhone 7.1.2"}, {"iPod touch", false, "6.1", "iPod touch 6.1"},
      {"Tablet", true, "7.0", "iPad 7.0"},        {"iPhone", false, "", std::nullopt},
      {"", false, "7.0", std::nullopt},
  };
  for (const auto& c : cases) {
    changeProfile([&c](platform::DeviceProfile& p) {
      p.modelName = c.modelName;
      p.tablet = c.tablet;
      p.systemVersion = c.version;
    });
    EXPECT_EQ(ReadSystemInfo(), c.info) << c.modelName << " " << c.version;
  }
}

TEST_F(SignalReadingsTest, BatteriesAreReadFromThePowerSupplies) {
  EXPECT_EQ(ReadBatteryState(), 0) << "no supplies at all";
  EXPECT_EQ(ReadBatteryLevel(), -100);
  addSupply("AC", "Mains", "", "");
  EXPECT_EQ(ReadBatteryState(), 0) << "a mains adapter is no battery";
  EXPECT_EQ(ReadBatteryLevel(), -100);

  // Status and capacity are judged apart: a capacity of "140" or "x" gives -100 while the charging
  // state is still 2, and an unknown status gives state 0 while the level stays 42.
  const struct {
    std::string status;
    std::string capacity;
    int state;
    int level;
  } cases[] = {
      {"Discharging", "57", 1, 57}, {"Not charging", "80", 1, 80}, {"Charging", "3", 2, 3},
      {"Full", "100", 3, 100},      {"Unknown", "42", 0, 42},      {"", "", 0, -100},
      {"Charging", "140", 2, -100}, {"Charging", "x", 2, -100},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so that a file one case leaves out is not found from the
    // case before.
    platform::testing::ScopedTempDir machine;
    machine.write("ACAD/type", "Mains\n");
    machine.write("BAT1/type", "Battery\n");
    // BAT1 is written before BAT0 and would answer state 3 and level -100 in every case. The
    // expected values therefore show that BAT0 is chosen by its name, not by the order of writing.
    machine.write("BAT1/status", "Full\n");
    machine.write("BAT0/type", "Battery\n");
    // An empty string in the table means that the file does not exist, not that it is empty.
    if (!c.status.empty()) machine.write("BAT0/status", c.status + "\n");
    if (!c.capacity.empty()) machine.write("BAT0/capacity", c.capacity + "\n");
    platform::PowerSupply::setRootForTesting(machine.path());
    EXPECT_EQ(ReadBatteryState(), c.state) << c.status;
    EXPECT_EQ(ReadBatteryLevel(), c.level) << c.capacity;
  }
  // The root still points at the last case's directory, which lived only inside the loop, so the
  // fixture's own is put back.
  platform::PowerSupply::setRootForTesting(supplies_.path());
}

TEST_F(SignalReadingsTest, BatteryReadingsLeaveTheMonitoringSwitchAsTheyFoundIt) {
  addSupply("BAT0", "Battery", "Charging", "64");
  auto& device = platform::ui::Device::currentDevice();
  // Read directly, without the wrapper: this shows that the readings below get their values only
  // by switching monitoring on.
  EXPECT_EQ(device.batteryLevel(), -1) << "off: no reading";
  EXPECT_EQ(device.batteryState(), platform::ui::BatteryState::Unknown);
  EXPECT_EQ(ReadBatteryLevel(), 64);
  EXPECT_EQ(ReadBatteryState(), 2);
  EXPECT_FALSE(device.isBatteryMonitoringEnabled());
  // The second half starts with monitoring on. A reading that simply switched it off at the end
  // would pass the check above and fail here.
  device.setBatteryMonitoringEnabled(true);
  EXPECT_EQ(ReadBatteryLevel(), 64);
  EXPECT_TRUE(device.isBatteryMonitoringEnabled());
}

TEST_F(SignalReadingsTest, OrientationOnlyWhileItsNotificationsAreOn) {
  auto& device = platform::ui::Device::currentDevice();
  EXPECT_EQ(ReadOrientation(), -1);
  device.beginGeneratingDeviceOrientationNotifications();
  // Asked for twice, because the device counts requests: one end must leave the notifications on.
  device.beginGeneratingDeviceOrientationNotifications();
  EXPECT_EQ(ReadOrientation(), 1);
  device.endGeneratingDeviceOrientationNotifications();
  EXPECT_EQ(ReadOrientation(), 1) << "one request is left";
  device.endGeneratingDeviceOrientationNotifications();
  // One end more than there were begins. If the count fell to -1, the next begin would only bring
  // it to 0 and the orientation would stay at -1.
  device.endGeneratingDeviceOrientationNotifications();
  EXPECT_EQ(ReadOrientation(), -1);
  device.beginGeneratingDeviceOrientationNotifications();
  EXPECT_EQ(ReadOrientation(), 1) << "ending too often did not go below none";
}

TEST_F(SignalReadingsTest, NetworkTypeFromTheReachabilityFlags) {
  using Flags = platform::ReachabilityFlags;
  // Without kReachable the other flags do not matter, so kIsWWAN alone is still -1. Among
  // reachable networks only kIsWWAN changes the answer, from 1 to 0.
  const struct {
    uint32_t flags;
    int type;
  } cases[] = {
      {0, -1},
      {Flags::kConnectionRequired, -1},
      {Flags::kIsWWAN, -1},
      {Flags::kReachable, 1},
      {Flags::kReachable | Flags::kIsDirect, 1},
      {Flags::kReachable | Flags::kIsWWAN, 0},
  };
  for (const auto& c : cases) {
    platform::ReachabilityWatcher::setOverrideForTesting(c.flags);
    EXPECT_EQ(ReadNetworkType(), c.type) << c.flags;
  }
}

// Plays the app's own delegate and keeps the x of each sample forwarded to it, to show that
// chaining does not cut the app off.
class RecordingAccelerometerDelegate : public platform::ui::AccelerometerDelegate {
 public:
  void accelerometer(platform::ui::Accelerometer&, const platform::ui::Acceleration& acceleration,
                     double) override {
    xs.push_back(acceleration.x);
  }
  std::vector<double> xs;
};

TEST_F(SignalReadingsTest, TheAccelerometerChainKeepsTheRecordAndForwards) {
  EXPECT_EQ(ReadAccelerometerRecord().x, 0) << "no script: zeros";
  // Two samples with distinct values, so that each check below tells which of them has arrived.
  platform::ui::MotionManager::setSamples({{0.456, -0.999, 1.0}, {-0.25, 0.5, 0.011}});
  auto& shared = platform::ui::Accelerometer::sharedAccelerometer();
  RecordingAccelerometerDelegate app;
  // With samples 1.5 seconds apart, the first run of 1.6 seconds sees one, at 1.5. The second run
  // ends at 3.1 and sees the next, at 3.0.
  shared.setUpdateInterval(1.5);
  shared.setDelegate(&app);

  // Started after the app has set its delegate, so the library finds the app in the role and keeps
  // it as the one to forward to.
  SignalLibraryStart("v");
  EXPECT_EQ(shared.delegate(), &VZAGestureUtil::accelerometerDelegate());
  EXPECT_EQ(VZAGestureUtil::previousDelegate(), &app);
  platform::RunLoop::main().runFor(1.6);
  SignalAccelerometerRecord record = ReadAccelerometerRecord();
  // The record holds hundredths cut toward zero, not rounded: 0.456 becomes 45 and -0.999 becomes
  // -99.
  EXPECT_EQ(record.x, 45);
  EXPECT_EQ(record.y, -99);
  EXPECT_EQ(record.z, 100);
  EXPECT_EQ(record.t, static_cast<int>(testing::kSignalTestStart + 1.5));
  // The app gets the sample as delivered, not the scaled whole number of the record.
  EXPECT_EQ(app.xs, (std::vector<double>{0.456}));

  // The app takes the role back; the next reading chains again and still forwards.
  shared.setDelegate(&app);
  record = ReadAccelerometerRecord();
  EXPECT_EQ(shared.delegate(), &VZAGestureUtil::accelerometerDelegate());
  EXPECT_EQ(VZAGestureUtil::previousDelegate(), &app);
  platform::RunLoop::main().runFor(1.5);
  record = ReadAccelerometerRecord();
  EXPECT_EQ(record.x, -25);
  EXPECT_EQ(record.z, 1);
  EXPECT_EQ(app.xs, (std::vector<double>{0.456, -0.25}));

  ResetSignalLibraryForTesting();
  EXPECT_EQ(shared.delegate(), &app) << "the chain undone";
  // The app delegate is a local object and the accelerometer is shared, so the pointer must be
  // cleared before this test returns.
  shared.setDelegate(nullptr);
}

TEST_F(SignalReadingsTest, TheNavigationCallerOverGivenLines) {
  const std::string delegate =
      "#3  tidora                              0x55d0c1a2b3c4 -[VZABannerWebViewDelegate "
      "shouldStartLoadWithRequest]";
  const struct {
    std::vector<std::string> lines;
    std::string caller;
  } cases[] = {
      {{"#0  tidora 0x1 -[A b]", delegate, "#4  tidora 0x2 -[WebView loadRequest]",
        "#5  tidora 0x3 -[App run]"},
       "WebView"},
      {{delegate, "#4  libc.so.6 0x2 +[Loader start]"}, "Loader"},
      {{delegate, "#4  tidora 0x2 navigate()", "#5  tidora 0x3 -[App run]"}, "navigate()"},
      {{delegate, "#4  tidora 0x2 ???", "#5 x 0x3 main()"}, "main()"},
      {{"#4  tidora 0x2 -[WebView loadRequest]", "#5  tidora 0x3 main()"}, "INVALID"},
      {{delegate}, "INVALID"},
      {{delegate, "#4 tidora -[Short]", "#5 a b"}, "INVALID"},
      {{"#3 tidora 0x1 -[VZABannerWebViewDelegate", "shouldStartLoadWithRequest]",
        "#4 tidora 0x2 -[WebView loadRequest]"},
       "INVALID"},
      {{}, "INVALID"},
  };
  for (const auto& c : cases) {
    std::string text;
    // Line breaks go between lines and not after the last, as in the symbolizer's own output.
    for (const std::string& line : c.lines) text += (text.empty() ? "" : "\n") + line;
    EXPECT_EQ(ReadNavigationCallerFromLines(text), c.caller) << text;
  }
}

TEST_F(SignalReadingsTest, TheNavigationCallerOverThisStack) {
  signal_probe::ProbeWebView webView;
  // Goes through the real stack: loadRequest calls the delegate, which reads its caller. Unlike
  // the test over given lines, it also needs the dynamic linker to find these symbols.
  EXPECT_EQ(webView.loadRequest(), "ProbeWebView");
  EXPECT_EQ(signal_probe::probeNavigateFreely(), "probeNavigateFreely()");
  EXPECT_EQ(ReadNavigationCaller(), "INVALID") << "no delegate on this stack";
}

TEST_F(SignalReadingsTest, TheClickSignalNamesTheCallerOfTheNavigationDecision) {
  // Decodes a click signal and picks out the recorded caller. Each way to fail returns a text of
  // its own, so a failed comparison tells which step went wrong.
  const auto stacktraceOf = [](const std::string& signal) -> std::string {
    if (!signal.starts_with("ms=")) return "no signal: " + signal;
    // Three characters are dropped because the encoded part begins after "ms=".
    const auto fields = platform::decodeAdSignal(signal.substr(3), "k3y");
    if (!fields) return "undecodable";
    for (const platform::AdSignalField& field : *fields) {
      if (field.number == 13) return field.valueText();
    }
    return "no field 13";
  };
  EXPECT_EQ(stacktraceOf(signal_probe::ProbeWebView().clickRequest()), "ProbeWebView");
  EXPECT_EQ(stacktraceOf(signal_probe::probeClickSignal()), "INVALID")
      << "made away from the delegate";
}

TEST_F(SignalReadingsTest, StackLinesHaveTheirColumns) {
  const std::string stack = CallStackSymbolizer();
  ASSERT_FALSE(stack.empty());
  // Allows the three forms a name can take, and at least eight address digits, since the address
  // is padded to that width but may be longer.
  const std::regex layout(R"(#(\d+) *\S* +0x[0-9a-f]{8,} (-\[\S+ \S+\]|\S+\(\)|\?\?\?))");
  size_t start = 0;
  int expected = 0;
  while (start < stack.size()) {
    const size_t end = std::min(stack.find('\n', start), stack.size());
    const std::string line = stack.substr(start, end - start);
    start = end + 1;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
    // Numbers must run from 0 without a gap, although the symbolizer leaves out its own frame.
    EXPECT_EQ(std::stoi(match[1]), expected++);
    // Number sign, two-wide number and a space fill columns 0 to 3, and the image fills 4 to 38.
    // The 36th character taken from column 4 is therefore the separating space in column 39.
    EXPECT_EQ(line.substr(4, 36).back(), ' ') << "the image column is 35 wide: " << line;
  }
  // At least this test's body and the function that called it.
  EXPECT_GE(expected, 2);

  const std::string probe = signal_probe::ProbeWebView().loadRequest();
  EXPECT_EQ(probe, "ProbeWebView") << stack;
}

TEST_F(SignalReadingsTest, FrameNamesTellMembersFromFunctions) {
  // In the vector case the "::" inside the template arguments does not split the name, the space
  // in "> >" is dropped, and the scope counts as a class although it is lower-case. The trailing
  // "const" of a member goes with the argument list.
  const std::pair<std::string, std::string> cases[] = {
      {"tidora::VZABannerWebViewDelegate::shouldStartLoadWithRequest(platform::ui::WebView&, "
       "int)",
       "-[VZABannerWebViewDelegate shouldStartLoadWithRequest]"},
      {"platform::ui::View::layoutSubviews()", "-[View layoutSubviews]"},
      {"tidora::(anonymous namespace)::Probe::run() const", "-[Probe run]"},
      {"std::vector<int, std::allocator<int> >::push_back(int const&)",
       "-[vector<int,std::allocator<int>> push_back]"},
      {"tidora::app::runAdsSignal(std::optional<std::string> const&, bool)", "runAdsSignal()"},
      {"tidora::ReadNavigationCaller[abi:cxx11]()", "ReadNavigationCaller()"},
      {"tidora::Probe::name[abi:cxx11]() const", "-[Probe name]"},
      {"main", "main()"},
      {"__libc_start_main", "__libc_start_main()"},
      {"(anonymous namespace)::helper()", "helper()"},
      {"", "???"},
  };
  for (const auto& [symbol, name] : cases) EXPECT_EQ(SignalFrameName(symbol), name) << symbol;
}

// Adds a visible key window to the injected world, because the view walk starts from the key
// window.
class SignalViewTreeTest : public testing::SignalWorld {
 protected:
  void SetUp() override {
    // The base comes first here and last in TearDown, so the window lives entirely within the
    // injected world.
    SignalWorld::SetUp();
    window_ = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    window_->setHidden(true);
    window_.reset();
    SignalWorld::TearDown();
  }

  // Adds the view as the parent's last child, which draws it over the siblings added earlier. With
  // panel set, the view gets the class whose hierarchy name is kPanel.
  std::shared_ptr<platform::ui::View> add(const std::shared_ptr<platform::ui::View>& parent,
                                          Rect frame, bool panel = false) {
    std::shared_ptr<platform::ui::View> view =
        panel ? std::make_shared<signal_probe::ProbeAdPanel>(frame)
              : std::make_shared<platform::ui::View>(frame);
    parent->addSubview(view);
    return view;
  }

  // The class and its bases joined by colons, the most derived first and without namespaces.
  static constexpr char kPanel[] = "ProbeAdPanel:View:Responder";
  std::shared_ptr<platform::ui::Window> window_;
};

TEST_F(SignalViewTreeTest, HierarchyNamesFollowTheFirstBases) {
  EXPECT_EQ(VZAGestureUtil::viewInheritenceHierarchy(window_.get(), 128), "Window:View:Responder");
  const auto panel = add(window_, Rect::make(0, 0, 10, 10), true);
  EXPECT_EQ(VZAGestureUtil::viewInheritenceHierarchy(panel.get(), 128), kPanel);
  // The second argument limits the length: "ProbeAdPanel" is exactly 12 characters, so the bases
  // are cut off.
  EXPECT_EQ(VZAGestureUtil::viewInheritenceHierarchy(panel.get(), 12), "ProbeAdPanel");
  EXPECT_EQ(VZAGestureUtil::viewInheritenceHierarchy(nullptr, 128), "");
}

TEST_F(SignalViewTreeTest, TheWalkSkipsHiddenViewsAndStopsAtTheTarget) {
  const auto container = add(window_, Rect::make(10, 100, 300, 200));
  // At (5, 10) inside a container at (10, 100), the panel lies at (15, 110) in the window, as
  // checked below.
  const auto panel = add(container, Rect::make(5, 10, 100, 50), true);
  add(panel, Rect::make(0, 0, 1, 1));
  const auto hidden = add(window_, Rect::make(0, 0, 50, 50));
  // Not hidden itself, but it must be missing from the walk along with its hidden parent.
  add(hidden, Rect::make(0, 0, 5, 5));
  hidden->setHidden(true);
  // The walk reports a fractional frame unchanged; it is the visibility reading that refuses it.
  add(window_, Rect::make(0.5, 0, 2, 2));

  const std::vector<platform::Value> views = VZAGestureUtil::walkViews(kPanel);
  // Reaching the target ends only the descent into it: the sibling added later is still listed,
  // and the visibility reading needs it as a possible cover.
  ASSERT_EQ(views.size(), 4u) << "window, container, panel (not its subview), the last view";
  EXPECT_EQ(views[0]["ViewName"].asString(), "Window:View:Responder");
  EXPECT_EQ(views[2]["ViewName"].asString(), kPanel);
  EXPECT_EQ(views[2]["x"].asReal(), 15.0) << "in the window's coordinates";
  EXPECT_EQ(views[2]["y"].asReal(), 110.0);
  EXPECT_EQ(views[2]["w"].asReal(), 100.0);
  EXPECT_EQ(views[2]["h"].asReal(), 50.0);
  EXPECT_EQ(views[3]["x"].asReal(), 0.5);

  EXPECT_EQ(VZAGestureUtil::walkViews("").size(), 5u) << "the panel's subview too";
  window_->setHidden(true);
  // With the key window taken away, the walk has nowhere to start and gives an empty list.
  platform::ui::Application::shared().setKeyWindow(nullptr);
  EXPECT_TRUE(VZAGestureUtil::walkViews(kPanel).empty());
}

TEST_F(SignalViewTreeTest, VisibilityIsTheFirstOverlapDrawnOverTheAd) {
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), -1) << "absent";
  // The panel covers y 200 to 250 over the full width of 320; the views added below are placed
  // against this band.
  const auto panel = add(window_, Rect::make(0, 200, 320, 50), true);
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), 0) << "nothing over it";
  add(window_, Rect::make(0, 400, 320, 100));
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), 0) << "a later view beside it";
  // Covers y 225 to 325, so it shares 25 rows of 320 points with the panel: 8000.
  add(window_, Rect::make(0, 225, 320, 100));
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), 8000) << "half covered from its middle down";
  // Covers the whole panel, an area of 16000, but comes later in the walk. The answer is neither
  // the largest overlap nor the sum.
  add(window_, Rect::make(0, 200, 320, 50));
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), 8000) << "the first overlap counts";
  // The covers are still there, but a hidden panel is not in the walk, so there is no target to
  // compare them with.
  panel->setHidden(true);
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), -1) << "hidden";
  EXPECT_EQ(MeasureAdVisibility(), -1) << "no ad web view on screen";
}

TEST_F(SignalViewTreeTest, AFractionalFrameEndsTheScan) {
  add(window_, Rect::make(0, 200, 320, 50), true);
  // Its y of 225.5 cannot be read as a whole number, which ends the scan. The next view would give
  // 8000 but is not reached, and the 0 set on finding the panel stands.
  add(window_, Rect::make(0, 225.5, 320, 100));
  add(window_, Rect::make(0, 225, 320, 100));
  EXPECT_EQ(MeasureVisibilityOfView(kPanel), 0);
}

TEST_F(SignalReadingsTest, TheDeviceIdentifierIsHashedWithItsTypeAndOptOut) {
  const std::string id = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
  // Computes the expected text with the platform's own MD5 and Base64, not with the ads library's
  // versions that the reading uses.
  const auto hashed = [](const std::string& text) {
    return platform::base64Encode(
        platform::md5(text), {.alphabet = platform::Base64Alphabet::WebSafe, .padding = false});
  };
  changeProfile([&id](platform::DeviceProfile& p) { p.advertisingIdentifier = id; });
  SignalDeviceIdRecord record = ReadDeviceIdRecord();
  ASSERT_TRUE(record.text);
  EXPECT_EQ(*record.text, hashed(id));
  // 16 digest bytes are 128 bits, and at 6 bits a character they need 22 characters without
  // padding.
  EXPECT_EQ(record.text->size(), 22u);
  EXPECT_EQ(record.type, 3);
  EXPECT_EQ(record.optedOut, 0);

  changeProfile([](platform::DeviceProfile& p) { p.advertisingTrackingEnabled = false; });
  EXPECT_EQ(ReadDeviceIdRecord().optedOut, 1);
  changeProfile([](platform::DeviceProfile& p) { p.advertisingIdentifier.clear(); });
  EXPECT_FALSE(ReadDeviceIdRecord().text);
}

TEST_F(SignalReadingsTest, BeforeSystemSixTheIdentifierIsAKeptUuid) {
  // Tracking is off and the advertising identifier is empty, yet the checks below expect an
  // identifier and no opt-out: on this system version neither profile field counts.
  changeProfile([](platform::DeviceProfile& p) {
    p.systemVersion = "5.1.1";
    p.advertisingTrackingEnabled = false;
    p.advertisingIdentifier.clear();
  });
  platform::testing::ScopedTempDir folder;
  platform::UserDefaults defaults(folder / "ads.plist");
  VZAGestureIdUtil& ids = VZAGestureIdUtil::sharedInstance();
  ids.setUserDefaults(&defaults);
  const std::optional<std::string> first = ids.deviceIdentifier();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(defaults.stringForKey(kVZAGestureIdDefaultsKey), first);
  // Asking again must return the stored UUID, not make a new one.
  EXPECT_EQ(ids.deviceIdentifier(), first);
  EXPECT_EQ(ids.deviceIdentifierType(), 1);
  EXPECT_FALSE(ids.deviceOptedOut());
  const SignalDeviceIdRecord record = ReadDeviceIdRecord();
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.optedOut, 0);
  EXPECT_TRUE(record.text);
  // The defaults object is local while the identifier utility is a shared instance, so it must let
  // go of the pointer before the test ends.
  ids.setUserDefaults(nullptr);
}

TEST_F(SignalReadingsTest, SystemVersionTests) {
  // Missing parts count as 0, so "5.1" is below 5.1.1. A part is read up to its first character
  // that is no digit, which makes "6b" a 6 and "x" a 0.
  const struct {
    std::string version;
    int parts[3];
    bool atLeastSix;
    bool atLeastFiveOneOne;
  } cases[] = {
      {"7.1.2", {7, 1, 2}, true, true},  {"6.0", {6, 0, 0}, true, true},
      {"5.1.1", {5, 1, 1}, false, true}, {"5.1", {5, 1, 0}, false, false},
      {"10", {10, 0, 0}, true, true},    {"6b.x.3", {6, 0, 3}, true, true},
      {"", {0, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    changeProfile([&c](platform::DeviceProfile& p) { p.systemVersion = c.version; });
    // Start at -1, which no case expects, so a part left unwritten would show up.
    int major = -1, minor = -1, bug = -1;
    VZAGestureIdUtil::getOSMajor(&major, &minor, &bug);
    EXPECT_EQ((std::vector<int>{major, minor, bug}),
              (std::vector<int>{c.parts[0], c.parts[1], c.parts[2]}))
        << c.version;
    // A caller may pass null for the parts it does not want.
    VZAGestureIdUtil::getOSMajor(nullptr, &minor, nullptr);
    EXPECT_EQ(VZAGestureIdUtil::isOSAtLeastMajor(6, 0, 0), c.atLeastSix) << c.version;
    EXPECT_EQ(VZAGestureIdUtil::isOSAtLeastMajor(5, 1, 1), c.atLeastFiveOneOne) << c.version;
  }
}

TEST_F(SignalReadingsTest, ProcessorsAndBootTimeFromTheMachine) {
  platform::CpuInfo cpu;
  cpu.onlineCount = 6;
  source_->setCpuInfo(cpu);
  // The extra half second shows that the reading cuts to whole seconds: 3600.5 gives 3600.
  source_->setBootTime(platform::Date{testing::kSignalTestStart - 3600.5});
  EXPECT_EQ(ReadOnlineProcessors(), 6);
  EXPECT_EQ(ReadSecondsSinceBoot(), 3600);
  source_->setBootTime(std::nullopt);
  EXPECT_EQ(ReadSecondsSinceBoot(), -1);
}

}  // namespace
}  // namespace tidora
