/*
 * Runs a screen that shows live CPU, memory and disk figures in a table header above sections of
 * facts about the device. create() builds the table and header and queues the first fill, which
 * animates the figures in and later allows periodic refreshes. Each appearance rebuilds the rows
 * from the model table and the system readings, and a timer runs between appearing and
 * disappearing to drive the header. The first-fill and refresh flags, the tick counter, the last
 * CPU ticks and the physical memory size live in one process-wide state, not in the screen.
 * Delayed steps and the timer hold the screen weakly, so neither keeps it alive.
 */
#include "src/device/DeviceInformationViewController.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/UIScrollView+ZNExtension.h"
#include "publish/ZNCommon/common.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ZNApp.h"
#include "src/device/DeviceInfoDataSource.h"
#include "src/device/MyDeviceTableViewCell.h"

namespace tidora {

using platform::Value;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

namespace {

// The interface whose IPv4 address fills the cellular address row. On a machine without it the
// lookup gives "", and the row shows the no-network text.
constexpr char kCellularInterface[] = "pdp_ip0";
const Color kCaptionColor = Color::rgb(69, 69, 69);
const Color kUsedPercentColor = Color::rgb(33, 174, 255);
const Color kFreePercentColor = Color::rgb(42, 180, 62);
constexpr double kFigureFadeSeconds = 0.8;
constexpr double kDiskFigureFadeSeconds = 1.0;
constexpr double kDiskGap = 5;
// Matches the right edge that lblHDSizeAvi_ is created with: x 250 plus width 56.
constexpr double kFreeGroupRightEdge = 306;

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// The first IPv4 address of interface `name`, "" when it has none.
std::string ipv4Of(const std::vector<platform::NetworkInterface>& interfaces,
                   std::string_view name) {
  for (const auto& interface : interfaces) {
    // A match without an IPv4 address does not end the search, so a later entry of the same name
    // can still supply one.
    if (interface.name != name || interface.loopback) continue;
    for (const auto& address : interface.addresses) {
      // 15 characters is the longest dotted IPv4 text, four groups of three digits and three dots.
      if (address.family == platform::AddressFamily::IPv4) return address.address.substr(0, 15);
    }
  }
  return {};
}

// The Wi-Fi interface: the profile's, else the first non-loopback interface with a hardware
// address (a Linux machine has no "en0").
const platform::NetworkInterface* wifiInterfaceOf(
    const std::vector<platform::NetworkInterface>& interfaces) {
  const std::string wanted = platform::DeviceProfile::current().wifiInterface;
  for (const auto& interface : interfaces) {
    if (interface.loopback) continue;
    // The hardware-address rule applies only when the profile names no interface. A named
    // interface that is absent gives nullptr, with no second choice. The result points into the
    // caller's vector and is valid only as long as that vector is unchanged.
    if (wanted.empty() ? !interface.mac.empty() : interface.name == wanted) return &interface;
  }
  return nullptr;
}

std::string upperMac(std::string mac) {
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold.
  std::transform(mac.begin(), mac.end(), mac.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return mac;
}

int majorVersion(const std::string& version) {
  // atoi stops at the first character that is not a digit, so "7.1.2" gives 7, and an empty text
  // gives 0.
  return std::atoi(version.c_str());
}

// The [label, value] pairs of `list` as rows of kind 4; entries that are not pairs of texts
// are skipped.
void appendPairs(const Value& list, std::vector<DeviceInformationViewController::Row>& rows) {
  const Value::Array* pairs = list.arrayPtr();
  if (!pairs) return;
  for (const Value& pair : *pairs) {
    // The label decides whether a row is made. A value that is not text leaves the row's value
    // unset, and the cell then shows it blank.
    auto label = pair[size_t{0}].asString();
    if (!label) continue;
    rows.push_back({4, *label, pair[size_t{1}].asString()});
  }
}

}  // namespace

// ---- Process state -----------------------------------------------------------------------

DeviceInformationViewController::ProcessState& DeviceInformationViewController::processState() {
  // Created on first use and kept until the process ends, so a later screen goes on from the CPU
  // ticks, memory size and tick count that an earlier one left.
  static ProcessState state;
  return state;
}

void DeviceInformationViewController::resetProcessStateForTesting() {
  // Also forgets the previous CPU ticks, so the next reading covers the time since boot again, and
  // the physical size, which is then read anew.
  processState() = {};
}

// ---- Creation ----------------------------------------------------------------------------

DeviceInformationViewController::DeviceInformationViewController(Passkey) {
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
}

// The set-up cannot move into the constructor: configInitView calls shared_from_this, which works
// only once a shared_ptr owns the object. That is why it runs after make_shared.
std::shared_ptr<DeviceInformationViewController> DeviceInformationViewController::create() {
  auto screen = std::make_shared<DeviceInformationViewController>(Passkey{});
  screen->configInitView();
  return screen;
}

DeviceInformationViewController::~DeviceInformationViewController() {
  // Clearing both flags lets the next screen run its own first fill and keeps refreshes off until
  // that fill is over. The CPU ticks, the memory size and the tick counter are kept.
  processState().headerFirstLoadDone = false;
  processState().headerRefreshEnabled = false;
  if (timer_) timer_->invalidate();
  // Drops the steps still queued by after(), which registers them under this same pointer.
  platform::RunLoop::main().cancel(this);
  // The view hierarchy or another owner may keep the table alive longer than the screen, so it is
  // detached from its delegate and data source here.
  if (tableView_) {
    tableView_->setDelegate({});
    tableView_->setDataSource({});
  }
}

void DeviceInformationViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::white());
}

void DeviceInformationViewController::configInitView() {
  const double height = view()->bounds().size.height - (common::isIos7() ? 64 : 44);
  tableView_ = std::make_shared<platform::ui::TableView>(Rect::make(0, 0, 320, height));
  // The screen owns the table, so the table gets only weak pointers back. Strong ones would form a
  // cycle and the destructor would never run.
  auto self = std::static_pointer_cast<DeviceInformationViewController>(shared_from_this());
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self));
  tableView_->setAllowsSelection(false);
  tableView_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  auto background = std::make_shared<View>(tableView_->bounds());
  background->setBackgroundColor(Color::rgb(246, 246, 246));
  tableView_->setBackgroundView(background);
  view()->addSubview(tableView_);
  // Comes after the table exists, because the finished header is handed to tableView_ at the end
  // of that call.
  configHeaderView();
}

// Adds the label to vTableHeader_, which must therefore exist already. The order of calls is also
// the stacking order within the header.
std::shared_ptr<Label> DeviceInformationViewController::addHeaderLabel(const Rect& frame,
                                                                       double fontSize) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFontOfSize(fontSize));
  label->setBackgroundColor(Color::clear());
  vTableHeader_->addSubview(label);
  return label;
}

void DeviceInformationViewController::configHeaderView() {
  using platform::ui::TextAlignment;
  vTableHeader_ = std::make_shared<View>(Rect::make(0, 0, 320, kHeaderHeight));

  lblCPU_ = addHeaderLabel(Rect::make(45, 130, 90, 19), 16);
  lblCPU_->setText(localized("device_info_new_cpu"));
  lblMem_ = addHeaderLabel(Rect::make(173, 130, 120, 19), 16);
  lblMem_->setText(localized("device_info_new_memory"));
  for (const auto& caption : {lblCPU_, lblMem_}) {
    caption->setTextColor(kCaptionColor);
    caption->setTextAlignment(TextAlignment::Center);
  }
  lblHDisk_ = addHeaderLabel(Rect::make(15, 170, 170, 19), 16);
  lblHDisk_->setText(localized("device_info_new_harddisk"));
  lblHDisk_->setTextColor(Color::black());

  ivHeaderLine_ = std::make_shared<ImageView>(Rect::make(0, 160, 320, 1));
  ivHeaderLine_->setImage(Image::namedOrMissing("device_info_sep_line.png"));
  vTableHeader_->addSubview(ivHeaderLine_);

  vProgressCPU_ = std::make_shared<DeviceProgressControl>(Rect::make(36, 14, 102, 102),
                                                          "device_info_green_round.png");
  vProgressMem_ = std::make_shared<DeviceProgressControl>(Rect::make(180, 14, 102, 102),
                                                          "device_info_blue_round.png");
  vTableHeader_->addSubview(vProgressCPU_);
  vTableHeader_->addSubview(vProgressMem_);

  const auto mask = Image::namedOrMissing("device_info_hdisk_mask.png");
  // Without a mask image the size is zero and both frames collapse to nothing in width. With a
  // mask 280 points wide, x is (320 - 280) / 2 = 20. The mask frame is 2 points taller than the
  // image, and the bar takes those 2 points off again.
  const platform::ui::Size maskSize = mask ? mask->size() : platform::ui::Size{};
  const Rect maskFrame =
      Rect::make((320 - maskSize.width) / 2, 205, maskSize.width, maskSize.height + 2);
  vBarHDisk_ = std::make_shared<DeviceHDiskBarView>(Rect::make(
      maskFrame.origin.x, maskFrame.origin.y, maskFrame.size.width, maskFrame.size.height - 2));
  vTableHeader_->addSubview(vBarHDisk_);
  // Added after the bar so that the mask lies on top of it and shapes its visible outline.
  ivHDBarMask_ = std::make_shared<ImageView>(maskFrame);
  ivHDBarMask_->setImage(mask);
  vTableHeader_->addSubview(ivHDBarMask_);

  // The frame is relative to the ring, since the label is the ring's subview. Alpha 0 hides the
  // figure until fadeIn raises it, so no empty or stale text shows before the first fill.
  auto figureLabel = [&](const std::shared_ptr<View>& ring) {
    auto label = std::make_shared<Label>(Rect::make(15, 42, 75, 25));
    label->setFont(Font::systemFontOfSize(13));
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setAlpha(0);
    ring->addSubview(label);
    return label;
  };
  lblCPUPercent_ = figureLabel(vProgressCPU_);
  lblMemSize_ = figureLabel(vProgressMem_);

  // Captions start visible but without text, which setHeaderTexts supplies; figures start
  // transparent and are faded in by the first fill.
  auto diskLabel = [&](const Rect& frame, bool isFigure) {
    auto label = addHeaderLabel(frame, 13);
    label->setTextAlignment(TextAlignment::Right);
    if (isFigure) label->setAlpha(0);
    return label;
  };
  // These frames are starting values: resetLblHDFrame fits each label to its text and lines the
  // groups up again. Of the used group, only this caption's x of 15 lasts, as the group's left
  // edge.
  lblHDDisavi_ = diskLabel(Rect::make(15, 259, 32, 19), false);
  lblHDPercentDisavi_ = diskLabel(Rect::make(50, 260, 50, 19), true);
  lblHDSizeDisavi_ = diskLabel(Rect::make(90, 260, 56, 19), true);
  lblHDAvi_ = diskLabel(Rect::make(175, 259, 32, 19), false);
  lblHDPercentAvi_ = diskLabel(Rect::make(210, 260, 50, 19), true);
  lblHDSizeAvi_ = diskLabel(Rect::make(250, 260, 56, 19), true);
  lblHDPercentDisavi_->setTextColor(kUsedPercentColor);
  lblHDPercentAvi_->setTextColor(kFreePercentColor);

  tableView_->setTableHeaderView(vTableHeader_);
  after(kFirstFillDelay,
        [](DeviceInformationViewController& s) { s.refreshHeaderWhenFirstLoad(); });
  // No rows have been built yet at this point, so this shows the header alone. The sections follow
  // when viewWillAppear calls delayLoad.
  tableView_->reloadData();
}

// Queues a step for this screen. The step receives the screen as an argument instead of capturing
// it, and the locked pointer keeps the screen alive while the step runs. If the screen is gone by
// then, the step does nothing.
void DeviceInformationViewController::after(
    double delay, std::function<void(DeviceInformationViewController&)> step) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::RunLoop::main().postAfter(this, delay, [weak, step = std::move(step)] {
    if (auto self = std::static_pointer_cast<DeviceInformationViewController>(weak.lock())) {
      step(*self);
    }
  });
}

// ---- Appearance --------------------------------------------------------------------------

void DeviceInformationViewController::viewWillAppear(bool animated) {
  const std::string title = localized("detail_device_infomation");
  // The switch decides whether the bar gets a back handler of this screen or none. The handler
  // captures a weak pointer, so the navigation bar does not keep the screen alive.
  if (RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    NavigationBarConfig::configNavigationBar(
        *this,
        [weak] {
          if (auto self = std::static_pointer_cast<DeviceInformationViewController>(weak.lock())) {
            self->pressBackBarButton();
          }
        },
        title);
  } else {
    NavigationBarConfig::configNavigationBar(*this, nullptr, nullptr, title);
  }
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
  // Runs at once, despite its name, and on each appearance, so addresses, carrier and running time
  // are read again whenever the screen comes back.
  delayLoad();
}

void DeviceInformationViewController::viewDidAppear(bool animated) {
  startTimer(true);
}

void DeviceInformationViewController::viewDidDisappear(bool animated) {
  startTimer(false);
  resignScrollToTopView(*tableView_);
}

void DeviceInformationViewController::pressBackBarButton() {
  // The controller is null when the screen is not on a navigation stack, and the press then has no
  // effect.
  if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Timer and header refresh --------------------------------------------------------------

void DeviceInformationViewController::startTimer(bool start) {
  // Stopping also clears timer_, because a timer that is still set makes the next start return
  // early. Both directions can be repeated: a second start keeps the running timer, and a second
  // stop finds nothing to invalidate.
  if (!start) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    return;
  }
  if (timer_) return;
  // The timer holds the screen only weakly, so a screen popped without disappearing still goes.
  std::weak_ptr<ViewController> weak = weak_from_this();
  timer_ = platform::Timer::scheduled(
      kRefreshInterval, true, std::function<void()>([weak] {
        if (auto self = std::static_pointer_cast<DeviceInformationViewController>(weak.lock())) {
          self->refreshState();
        }
      }));
}

void DeviceInformationViewController::refreshState() {
  // The counter moves on each timer call, even while refreshHeader is still held back by its flag.
  // Since it is process-wide, the cadence carries on from one screen to the next.
  if (advanceRefreshTick(processState().refreshTick)) refreshHeader();
}

void DeviceInformationViewController::setHeaderTexts(const DeviceHeaderTexts& texts, bool withCpu) {
  // Without withCpu the label keeps its last text, in step with the CPU ring, which refreshHeader
  // leaves alone in the same case.
  if (withCpu) lblCPUPercent_->setText(texts.cpu);
  lblMemSize_->setText(texts.memory);
  lblHDAvi_->setText(localized("device_info_memory_free"));
  lblHDPercentAvi_->setText(texts.freePercent);
  lblHDSizeAvi_->setText(texts.freeSize);
  lblHDDisavi_->setText(localized("device_info_disk_used"));
  lblHDPercentDisavi_->setText(texts.usedPercent);
  lblHDSizeDisavi_->setText(texts.usedSize);
}

void DeviceInformationViewController::fadeIn(const std::vector<std::shared_ptr<Label>>& labels,
                                             double seconds) {
  using platform::ui::ViewAnimation;
  // Only changes made between begin and commit are animated, so the duration and curve are set
  // first and the alpha change comes after them.
  ViewAnimation::beginAnimations("banneerEaseIn");
  ViewAnimation::setAnimationDuration(seconds);
  ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::EaseOut);
  for (const auto& label : labels) label->setAlpha(1);
  ViewAnimation::commitAnimations();
}

void DeviceInformationViewController::refreshHeaderWhenFirstLoad() {
  ProcessState& state = processState();
  // The flag is process-wide and is cleared by the destructor, which makes this a single fill for
  // the life of a screen.
  if (state.headerFirstLoadDone) return;
  state.headerFirstLoadDone = true;

  const DeviceCpuShares cpu = getCPUInfo();
  const DeviceMemoryFigures memory = getMemoryInfo();
  const DeviceDiskFigures disk = getDiskInfo();
  // The floor keeps the ring from starting empty. The text is replaced only when the share is
  // exactly 0; a share between 0 and the floor lifts the ring but keeps its true figure in the
  // text.
  vProgressCPU_->setProgress(static_cast<float>(std::max(cpu.user, kFirstFillCpuFloor)));
  vProgressCPU_->beginAnimationOnce();
  DeviceHeaderTexts texts = headerTextsOf(cpu.user, memory, disk);
  if (cpu.user == 0) texts.cpu = cpuPercentText(kFirstFillCpuFloor);
  fadeIn({lblCPUPercent_}, kFigureFadeSeconds);

  vProgressMem_->setProgress(static_cast<float>(memory.usedShare()));
  setHeaderTexts(texts, true);
  // Must follow setHeaderTexts, as the widths are measured from the texts.
  resetLblHDFrame();

  after(kMemoryRingDelay, [](DeviceInformationViewController& s) {
    s.vProgressMem_->beginAnimationOnce();
    s.fadeIn({s.lblMemSize_}, kFigureFadeSeconds);
  });
  // Worked out now and captured by value, so the bar shows the same reading as the texts although
  // it is drawn later. With 4 of 16 GB free it is 0.75.
  const auto usedShare = static_cast<float>(1 - disk.freeShare());
  after(kDiskBarDelay, [usedShare](DeviceInformationViewController& s) {
    s.vBarHDisk_->showAnimated(true, usedShare, 1.0f, 0.5f, 0.5f);
    s.fadeIn({s.lblHDPercentDisavi_, s.lblHDSizeDisavi_, s.lblHDPercentAvi_, s.lblHDSizeAvi_},
             kDiskFigureFadeSeconds);
  });
  // Until this step runs, refreshHeader returns at once, so the timer cannot cut into the opening
  // animations. If the screen goes first, the step is dropped and the flag stays false.
  after(kRefreshEnableDelay,
        [](DeviceInformationViewController&) { processState().headerRefreshEnabled = true; });
}

void DeviceInformationViewController::refreshHeader() {
  // Checked before any reading is taken, so a refused refresh does not use up the CPU interval
  // that the next accepted one measures.
  if (!processState().headerRefreshEnabled) return;
  const DeviceCpuShares cpu = getCPUInfo();
  const DeviceMemoryFigures memory = getMemoryInfo();
  const DeviceDiskFigures disk = getDiskInfo();
  // A user share of 0 also stands for a failed CPU reading, so the ring and its text then keep
  // their last figures instead of falling to zero.
  const bool cpuMoved = cpu.user != 0;
  if (cpuMoved) {
    vProgressCPU_->setProgress(static_cast<float>(cpu.user));
    vProgressCPU_->beginAnimationNotFromZeroOnce();
  }
  vProgressMem_->setProgress(static_cast<float>(memory.usedShare()));
  vProgressMem_->beginAnimationNotFromZeroOnce();
  vBarHDisk_->showAnimated1(true, static_cast<float>(1 - disk.freeShare()), 1.0f, 0.5f, 0.5f);
  setHeaderTexts(headerTextsOf(cpu.user, memory, disk), cpuMoved);
  resetLblHDFrame();
}

void DeviceInformationViewController::resetLblHDFrame() {
  // Sizes a label to its text and leaves its origin alone. The 10000 by 10000 limit is large
  // enough not to constrain these short texts. The new frame is returned so that the caller can
  // set x from it.
  auto fit = [](const std::shared_ptr<Label>& label) {
    const platform::ui::Size size = label->sizeThatFits(platform::ui::Size{10000, 10000});
    Rect frame = label->frame();
    frame.size.width = size.width;
    frame.size.height = size.height;
    label->setFrame(frame);
    return frame;
  };
  // The used group runs left to right from its caption's x.
  double x = lblHDDisavi_->frame().origin.x;
  // With the caption at 15 and 30 points wide, the next label starts at 15 + 30 + 5 = 50.
  for (const auto& label : usedGroupLabels()) {
    Rect frame = fit(label);
    frame.origin.x = x;
    label->setFrame(frame);
    x += frame.size.width + kDiskGap;
  }
  // The free group ends at the right edge: size, then percentage, then caption, right to left.
  x = kFreeGroupRightEdge;
  // Held in one variable so that rbegin and rend belong to the same container. A last label 40
  // points wide starts at 306 - 40 = 266, and the one before it ends at 261.
  const auto group = freeGroupLabels();
  for (auto it = group.rbegin(); it != group.rend(); ++it) {
    Rect frame = fit(*it);
    frame.origin.x = x - frame.size.width;
    (*it)->setFrame(frame);
    x = frame.origin.x - kDiskGap;
  }
}

// ---- Readings ----------------------------------------------------------------------------

DeviceCpuShares DeviceInformationViewController::getCPUInfo() {
  // Each successful call ends one interval and starts the next, so the shares cover the time since
  // the previous call, from whichever screen. The first call has no earlier ticks and covers the
  // time since boot. A failed reading leaves the stored ticks alone, and the next interval is
  // simply longer.
  const auto load = platform::System::source()->cpuLoad();
  if (!load) return {};
  const DeviceCpuTicks ticks = DeviceCpuTicks::from(load->all);
  const DeviceCpuShares shares = cpuSharesBetween(processState().previousCpuTicks, ticks);
  processState().previousCpuTicks = ticks;
  return shares;
}

DeviceMemoryFigures DeviceInformationViewController::getMemoryInfo() {
  const auto memory = platform::System::source()->memory();
  if (!memory) return {};
  // A reference, so the size found here is stored for the whole process. When the system gives no
  // byte count it is pages times page size, for example 1048576 x 4096 = 4 GiB. If that is 0 as
  // well, the next call tries again, and memoryFiguresOf returns zeros meanwhile.
  uint64_t& physical = processState().physicalMemory;
  if (physical == 0) {
    physical =
        memory->physicalBytes != 0 ? memory->physicalBytes : memory->totalPages * memory->pageSize;
  }
  return memoryFiguresOf(*memory, physical, memory->freeBytes());
}

DeviceDiskFigures DeviceInformationViewController::getDiskInfo() {
  // Measures the volume that holds the documents directory, which need not be the only one on the
  // machine.
  const auto disk = platform::System::source()->disk(ZNApp::currentApp().documentsPath());
  if (!disk) return {};
  return DeviceDiskFigures{disk->totalBytes, disk->freeBytes};
}

Value DeviceInformationViewController::getNetworkInfo() {
  const auto interfaces = platform::System::source()->networkInterfaces();
  const std::string noNetwork = localized("device_info_no_network");
  Value info = Value::Dictionary{};
  // Points into interfaces, which therefore has to stay in scope until the last use of wifi below.
  const platform::NetworkInterface* wifi = wifiInterfaceOf(interfaces);
  std::string wifiAddress = wifi ? ipv4Of(interfaces, wifi->name) : std::string();
  // Anything shorter than 3 characters, the empty text included, counts as no address.
  if (wifiAddress.size() < 3) wifiAddress = noNetwork;
  std::string cellAddress = ipv4Of(interfaces, kCellularInterface);
  if (cellAddress.empty()) cellAddress = noNetwork;
  info.set("wifiipaddress", wifiAddress);
  info.set("wifimacaddress", wifi ? upperMac(wifi->mac) : std::string());
  info.set("GSM_3G_ADD", cellAddress);
  std::string carrier;
  if (majorVersion(ZNApp::systemVersion()) < 4) {
    // buildRows recognises this exact text and leaves out the carrier row. The no-carrier text
    // below is not treated that way and does get a row.
    carrier = noNetwork;
  } else {
    carrier = ZNApp::carrier();
    if (carrier.empty()) carrier = localized("device_info_no_carrier");
  }
  info.set("GSM_3G_ISP", ispNameWithCarrier(carrier));
  return info;
}

std::string DeviceInformationViewController::getDefaultUnknownValue() {
  return LanguageCheck::isChinese() ? "未知" : "Unknown";
}

DeviceMachineReadings DeviceInformationViewController::getMachineReadings() {
  const auto source = platform::System::source();
  const platform::CpuInfo cpu = source->cpuInfo();
  DeviceMachineReadings readings;
  readings.architecture = source->kernel().machine;
  readings.processor = cpu.model;
  // The configured count comes first because it can include cores that are offline at the moment;
  // the online count is used only when it is not positive.
  readings.cores = cpu.configuredCount > 0 ? cpu.configuredCount : cpu.onlineCount;
  readings.mhz = cpu.mhz;
  // A failed reading leaves the field at its default, which machineFactText reports as unknown
  // rather than as 0.
  if (const auto memory = source->memory()) readings.memoryBytes = memory->physicalBytes;
  const platform::MachineInfo machine = source->machine();
  if (!machine.displays.empty()) readings.display = machine.displays.front();
  return readings;
}

// Builds the facts for a device the table does not describe. Labels come from the fallback model's
// lists, but that model's own values are not used: each row gets this machine's reading, or the
// unknown text when there is none.
Value DeviceInformationViewController::getDefaultUnknownDeviceDict(const Value& models) {
  const Value& facts = models[kFallbackModel]["DeviceInformation"];
  const Value* language = &facts[ZNApp::currentLanguage()];
  if (language->isNull()) language = &facts["default"];
  const std::string unknown = getDefaultUnknownValue();
  const DeviceMachineReadings readings = getMachineReadings();
  Value result = Value::Dictionary{};
  for (const char* group : {"CPU", "Hardware"}) {
    Value pairs = Value::Array{};
    // The string_view makes this a comparison of characters; two const char pointers would be
    // compared by address. The processor row is added here because it comes from the reading
    // itself, not from a label in the list.
    if (group == std::string_view("CPU") && !readings.processor.empty()) {
      pairs.append(Value::Array{localized("device_info_processor"), readings.processor});
    }
    // A row's reading is chosen by its English label, at the same place in the "default" list,
    // so every language's rows get the same readings.
    const Value& englishRows = facts["default"][group];
    if (const Value::Array* list = (*language)[group].arrayPtr()) {
      for (size_t i = 0; i < list->size(); ++i) {
        const auto label = (*list)[i][size_t{0}].asString();
        // The index still moves on after a skipped row, so later rows keep their place against the
        // English list.
        if (!label) continue;
        const auto english = englishRows[i][size_t{0}].asString();
        const auto reading = english ? machineFactText(*english, readings) : std::nullopt;
        pairs.append(Value::Array{*label, reading.value_or(unknown)});
      }
    }
    result.set(group, pairs);
  }
  return result;
}

// ---- Rows --------------------------------------------------------------------------------

std::vector<DeviceInformationViewController::Section> DeviceInformationViewController::buildRows()
    const {
  // entry and facts below point into this value, so it has to outlive both.
  const Value models = DeviceInfoDataSource::sharedSingleton().getDeviceDataDictionary();
  const std::string model = ZNApp::machineModel();
  // Set when the model has no entry, or has one without device facts. Either way the facts are
  // replaced by this machine's own readings, and the model row shows the raw model identifier
  // instead of a name.
  bool unknown = false;
  const Value* entry = &models[model];
  if (entry->isNull()) {
    entry = &models[kFallbackModel];
    unknown = true;
  }
  const Value* facts = &(*entry)["DeviceInformation"];
  if (facts->isNull()) {
    facts = &models[kFallbackModel]["DeviceInformation"];
    unknown = true;
  }
  Value languageFacts = (*facts)[ZNApp::currentLanguage()];
  if (languageFacts.isNull()) languageFacts = (*facts)["default"];
  if (unknown) languageFacts = getDefaultUnknownDeviceDict(models);

  const auto readingOrUnknown = [](std::string reading) {
    return reading.empty() ? getDefaultUnknownValue() : reading;
  };
  std::vector<Section> sections;
  // The order in which sections are added matters: delayLoad picks the headers with a picture by
  // index. Titles are stored as keys and translated only in makeSectionHeader.
  sections.push_back(
      {"detail_device_infomation",
       {{1, localized("device_info_model"),
         unknown ? std::optional<std::string>(model) : (*entry)["Name"].asString()},
        {1, localized("device_info_system_version"), readingOrUnknown(ZNApp::machineSystemName())},
        {1, localized("device_info_name"), readingOrUnknown(ZNApp::machineName())}}});

  const Value network = getNetworkInfo();
  Section wifi{"device_info_wifi_network", {}};
  if (!common::isIos7()) {
    wifi.rows.push_back(
        {4, localized("device_info_wifi_mac_add"), network["wifimacaddress"].asString()});
  }
  wifi.rows.push_back(
      {4, localized("device_info_wifi_ip_add"), network["wifiipaddress"].asString()});
  sections.push_back(std::move(wifi));

  Section cell{"device_info_cell_network", {}};
  const std::string carrier = network["GSM_3G_ISP"].asString().value_or("");
  // getNetworkInfo passes the no-network text through ispNameWithCarrier, which returns names it
  // does not know unchanged, so the comparison still holds.
  if (carrier != localized("device_info_no_network")) {
    cell.rows.push_back({4, localized("device_info_cell_carrier"), carrier});
  }
  cell.rows.push_back({4, localized("device_info_cell_ip"), network["GSM_3G_ADD"].asString()});
  sections.push_back(std::move(cell));

  Section runtime{"device_info_system_runtime_title", {}};
  if (const auto boot = platform::System::source()->bootTime()) {
    // Whole seconds, so that the boot time shown and the running time are counted from the same
    // instant.
    const platform::Date bootSeconds{std::floor(boot->secondsSince1970)};
    runtime.rows.push_back(
        {4, localized("device_info_system_boottime"),
         platform::formatDate(bootSeconds, localized("device_info_system_boottime_format"))});
    // If the clock has been set back to before the boot time, the difference is negative and
    // uptimeOf gives zeros.
    const auto uptime =
        uptimeOf(static_cast<int64_t>(platform::Clock::now().timeIntervalSince(bootSeconds)));
    // The translated format has to take days, hours and minutes as numbers in this order; 90061
    // seconds passes 1, 1 and 1.
    runtime.rows.push_back({4, localized("device_info_system_runtime"),
                            fmt::sprintf(localized("device_info_system_runtime_format"),
                                         uptime.days, uptime.hours, uptime.minutes)});
  } else {
    // An unreadable boot time shows the unknown value rather than a running time from 1970.
    runtime.rows.push_back({4, localized("device_info_system_boottime"), getDefaultUnknownValue()});
    runtime.rows.push_back({4, localized("device_info_system_runtime"), getDefaultUnknownValue()});
  }
  sections.push_back(std::move(runtime));

  Section hardware{"device_info_harware_model", {}};
  // Both groups share one section, CPU rows first. A group that is missing adds no rows.
  appendPairs(languageFacts["CPU"], hardware.rows);
  appendPairs(languageFacts["Hardware"], hardware.rows);
  sections.push_back(std::move(hardware));
  return sections;
}

std::shared_ptr<View> DeviceInformationViewController::makeSectionHeader(const std::string& title,
                                                                         bool withImage) const {
  // Starts 20 points left of the table and is 360 wide, so it reaches 20 points past the 320-point
  // table on either side.
  auto header = std::make_shared<View>(Rect::make(-20, 0, 360, kSectionHeaderHeight));
  header->setBackgroundColor(Color::rgb(235, 235, 235));
  auto image = std::make_shared<ImageView>(Rect::make(0, 0, 360, 30));
  if (withImage) image->setImage(Image::namedOrMissing("title_bg_320.png"));
  header->addSubview(image);
  auto label = std::make_shared<Label>(Rect::make(15, 3, 305, 19));
  label->setFont(Font::boldSystemFontOfSize(16));
  label->setTextColor(kCaptionColor);
  label->setBackgroundColor(Color::clear());
  label->setText(localized(title));
  header->addSubview(label);
  return header;
}

void DeviceInformationViewController::delayLoad() {
  allDeviceInfo_ = buildRows();
  // The header views are matched to sections by index, so they are rebuilt together with the rows
  // and before the reload that asks for them.
  allHeaderView_.clear();
  for (size_t i = 0; i < allDeviceInfo_.size(); ++i) {
    // Only the running-time and hardware sections carry the title picture.
    allHeaderView_.push_back(makeSectionHeader(allDeviceInfo_[i].title, i >= 3));
  }
  tableView_->reloadData();
}

// ---- Table -------------------------------------------------------------------------------

int DeviceInformationViewController::numberOfSectionsInTableView(platform::ui::TableView&) {
  // Takes the snapshot that the row count and the cells are served from, so one reload works on
  // one consistent list. A table asks for its sections first; until it has, the snapshot is empty
  // and the row count is 0.
  currentDeviceInfo_ = allDeviceInfo_;
  return static_cast<int>(currentDeviceInfo_.size());
}

int DeviceInformationViewController::numberOfRowsInSection(platform::ui::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(currentDeviceInfo_.size())) return 0;
  return static_cast<int>(currentDeviceInfo_[section].rows.size());
}

std::shared_ptr<platform::ui::TableViewCell> DeviceInformationViewController::cellForRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  // at() throws for an index path outside the snapshot instead of reading past its end.
  const Row& row = currentDeviceInfo_.at(indexPath.section).rows.at(indexPath.row);
  // The identifier depends on the kind, so a cell laid out for one kind is not reused for a row of
  // another.
  const std::string identifier = MyDeviceTableViewCell::reuseIdentifierForKind(row.kind);
  auto cell = std::dynamic_pointer_cast<MyDeviceTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = std::make_shared<MyDeviceTableViewCell>(row.kind, identifier);
  if (auto label = cell->labelWithTag(MyDeviceTableViewCell::kLabelTag)) label->setText(row.label);
  if (auto value = cell->labelWithTag(MyDeviceTableViewCell::kValueTag)) {
    // An unset value is written as empty text, since a reused cell would otherwise still show the
    // value of its former row.
    value->setText(row.value.value_or(""));
  }
  cell->keepValueBesideLabel();
  return cell;
}

std::shared_ptr<View> DeviceInformationViewController::viewForHeaderInSection(
    platform::ui::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(allHeaderView_.size())) return nullptr;
  return allHeaderView_[section];
}

void DeviceInformationViewController::didSelectRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  // The table is created with selection off; should a row be selected all the same, its highlight
  // is removed at once and nothing opens.
  tableView.deselectRowAtIndexPath(indexPath, false);
}

}  // namespace tidora
