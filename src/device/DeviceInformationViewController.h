// The device information screen: a table whose header shows live gauges (CPU load and memory use
// as rings, disk use as a bar) and whose five sections list the machine's model, system version
// and name, the Wi-Fi and cellular addresses, the boot and running time, and the model's CPU and
// hardware facts from the device-model table. The first section reads the machine itself
// (ZNApp's machineModel, machineSystemName and machineName), never the device profile, which
// only sets the look; a machine the table does not know gets the fallback model's fact rows
// filled from its own readings. The memory-boost and storage-clean screens push
// it from their device button and expect nothing back.
//
// The header fills itself 0.5 s after the screen is made (the rings and the bar sweep in), and
// from 5 s after that fill a 1-second timer refreshes it on two ticks of five while the screen is
// on view. The CPU figure is the user share of the ticks counted since the previous reading; the
// first reading of the process covers the time since boot. Rows are rebuilt each time the
// screen is about to appear.
//
// Figures come from platform::System::source(), so tests install a FakeSystemSource. Make with
// create(). Main thread only; the process-wide state below is touched only there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "src/device/DeviceHDiskBarView.h"
#include "src/device/DeviceInformationFigures.h"
#include "src/device/DeviceProgressControl.h"

namespace tidora {

class DeviceInformationViewController final : public platform::ui::ViewController,
                                              public platform::ui::TableViewDataSource,
                                              public platform::ui::TableViewDelegate {
 public:
  static constexpr char kPageName[] = "/DeviceInfoPage";
  // The model whose labels stand in when the device's own model is not in the table.
  static constexpr char kFallbackModel[] = "iPhone3,1";
  static constexpr double kRefreshInterval = 1.0;
  // The first fill's steps, counted from the header's creation and then from the fill.
  static constexpr double kFirstFillDelay = 0.5;
  static constexpr double kMemoryRingDelay = 0.3;
  static constexpr double kDiskBarDelay = 1.1;
  static constexpr double kRefreshEnableDelay = 5.0;
  // The CPU ring's least share on the first fill, and its text for a share of exactly 0.
  static constexpr double kFirstFillCpuFloor = 0.15;
  static constexpr double kHeaderHeight = 290;
  static constexpr double kSectionHeaderHeight = 25;
  static constexpr double kRowHeight = 41;

  // One row: its cell kind (1 in the first section, 4 elsewhere), label and value; a row with
  // no value shows only its label.
  struct Row {
    int kind = 4;
    std::string label;
    std::optional<std::string> value;
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Section {
    std::string title;
    std::vector<Row> rows;
  };

  // State shared by every instance for the life of the process.
  struct ProcessState {
    DeviceCpuTicks previousCpuTicks;  // all zero before the first reading
    uint64_t physicalMemory = 0;      // bytes, read once; 0 = not read yet
    int refreshTick = 0;              // the timer's counter; never reset by a screen
    bool headerFirstLoadDone = false;
    bool headerRefreshEnabled = false;
  };
  static ProcessState& processState();
  // Back to a fresh process (tests).
  static void resetProcessStateForTesting();

  // The screen with its table and header built and its first header fill scheduled
  // kFirstFillDelay later on the main run loop.
  static std::shared_ptr<DeviceInformationViewController> create();
  ~DeviceInformationViewController() override;

  // ---- Life cycle ----
  void viewDidLoad() override;
  // The navigation bar and title, the page view, then the rows (delayLoad).
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Starts the repeating kRefreshInterval timer (unless one runs) or stops it.
  void startTimer(bool start);
  bool isTimerRunning() const { return timer_ != nullptr; }
  // One timer tick: refreshes the header on the cadence of advanceRefreshTick.
  void refreshState();
  // Does nothing until the periodic refresh is enabled; else reads the figures and moves the
  // gauges and texts to them (the CPU ring and text stay when no user tick passed).
  void refreshHeader();
  // The first fill; runs once per screen.
  void refreshHeaderWhenFirstLoad();
  // Rebuilds the rows from the device-model table and the machine and reloads the table.
  void delayLoad();
  // Pops the screen, animated.
  void pressBackBarButton();

  // ---- Readings (each changes the process state as the live figures do) ----

  // The shares since the previous reading, which this reading replaces; zeros when the ticks
  // cannot be read (the previous reading then stays).
  static DeviceCpuShares getCPUInfo();
  // The memory figures; all zero when memory cannot be read.
  static DeviceMemoryFigures getMemoryInfo();
  // The disk holding the app's documents; zeros when it cannot be examined.
  static DeviceDiskFigures getDiskInfo();
  // "wifiipaddress", "wifimacaddress", "GSM_3G_ADD" and "GSM_3G_ISP", all strings.
  static platform::Value getNetworkInfo();
  // "未知" in a Chinese interface, else "Unknown".
  static std::string getDefaultUnknownValue();
  // {"CPU": [[label, value]...], "Hardware": [...]} with the fallback model's labels in the
  // current language (else "default"), each with this machine's reading for that row
  // (machineFactText of the row's "default" label) or the unknown value; the "CPU" rows start
  // with the processor's model name when it can be read. Empty arrays when the table lacks the
  // fallback model.
  static platform::Value getDefaultUnknownDeviceDict(const platform::Value& models);
  // What the machine tells about its processor, memory and display, through System::source().
  static DeviceMachineReadings getMachineReadings();
  static std::string getRecordUsingName() { return "system"; }

  // ---- What the screen shows (tests and the gallery) ----
  const std::vector<Section>& currentDeviceInfo() const { return currentDeviceInfo_; }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::View>& tableHeader() const { return vTableHeader_; }
  const std::vector<std::shared_ptr<platform::ui::View>>& sectionHeaders() const {
    return allHeaderView_;
  }
  const std::shared_ptr<DeviceProgressControl>& cpuRing() const { return vProgressCPU_; }
  const std::shared_ptr<DeviceProgressControl>& memoryRing() const { return vProgressMem_; }
  const std::shared_ptr<DeviceHDiskBarView>& diskBar() const { return vBarHDisk_; }
  const std::shared_ptr<platform::ui::Label>& cpuPercentLabel() const { return lblCPUPercent_; }
  const std::shared_ptr<platform::ui::Label>& memorySizeLabel() const { return lblMemSize_; }
  // The disk's left (used) and right (free) groups: caption, percentage, size.
  std::vector<std::shared_ptr<platform::ui::Label>> usedGroupLabels() const {
    return {lblHDDisavi_, lblHDPercentDisavi_, lblHDSizeDisavi_};
  }
  std::vector<std::shared_ptr<platform::ui::Label>> freeGroupLabels() const {
    return {lblHDAvi_, lblHDPercentAvi_, lblHDSizeAvi_};
  }

  // ---- Table ----
  int numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
  int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&,
                                                const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, int) override {
    return kSectionHeaderHeight;
  }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& tableView,
                                                             int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                               const platform::ui::IndexPath& indexPath) override;

 private:
  struct Passkey {};

 public:
  explicit DeviceInformationViewController(Passkey);

 private:
  void configInitView();
  void configHeaderView();
  std::shared_ptr<platform::ui::Label> addHeaderLabel(const platform::ui::Rect& frame,
                                                      double fontSize);
  void setHeaderTexts(const DeviceHeaderTexts& texts, bool withCpu);
  void resetLblHDFrame();
  void fadeIn(const std::vector<std::shared_ptr<platform::ui::Label>>& labels, double seconds);
  // Runs `step` on this screen `delay` seconds later, if it still lives.
  void after(double delay, std::function<void(DeviceInformationViewController&)> step);
  std::vector<Section> buildRows() const;
  std::shared_ptr<platform::ui::View> makeSectionHeader(const std::string& title,
                                                        bool withImage) const;

  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::vector<Section> allDeviceInfo_;
  std::vector<Section> currentDeviceInfo_;
  std::vector<std::shared_ptr<platform::ui::View>> allHeaderView_;
  std::shared_ptr<platform::ui::View> vTableHeader_;
  std::shared_ptr<DeviceProgressControl> vProgressCPU_;
  std::shared_ptr<DeviceProgressControl> vProgressMem_;
  std::shared_ptr<DeviceHDiskBarView> vBarHDisk_;
  std::shared_ptr<platform::ui::Label> lblCPU_, lblMem_, lblHDisk_;
  std::shared_ptr<platform::ui::Label> lblCPUPercent_, lblMemSize_;
  std::shared_ptr<platform::ui::Label> lblHDDisavi_, lblHDPercentDisavi_, lblHDSizeDisavi_;
  std::shared_ptr<platform::ui::Label> lblHDAvi_, lblHDPercentAvi_, lblHDSizeAvi_;
  std::shared_ptr<platform::ui::ImageView> ivHeaderLine_, ivHDBarMask_;
};

}  // namespace tidora
