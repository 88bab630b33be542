// The device information screen on this machine: the header's gauges after their first fill
// above the device rows, then the same screen scrolled to its boot and running time, and to its
// last rows (the machine's processor, memory and display). Every figure is this machine's, so the
// pictures differ from machine to machine.
#include "app/gallery/DeviceInformationGallery.h"

#include <algorithm>

#include "app/gallery/Gallery.h"
#include "platform/foundation/RunLoop.h"

namespace tidora::app {

DeviceInformationSample::DeviceInformationSample()
    : clock_(std::make_shared<platform::VirtualClock>(platform::Clock::now().secondsSince1970)) {
  platform::Clock::install(clock_);
  DeviceInformationViewController::resetProcessStateForTesting();
  window_ = galleryWindow(568);
  screen_ = DeviceInformationViewController::create();
  navigation_ = std::make_shared<platform::ui::NavigationController>(
      std::make_shared<platform::ui::ViewController>());
  window_->setRootViewController(navigation_);
  window_->makeKeyAndVisible();
  navigation_->pushViewController(screen_, false);
  // The first fill, the rings' sweeps and the disk bar's bounce have all ended by then.
  platform::RunLoop::main().runFor(4.5);
}

DeviceInformationSample::~DeviceInformationSample() {
  screen_->startTimer(false);
  window_->setRootViewController(nullptr);
  navigation_.reset();
  screen_.reset();
  platform::RunLoop::main().runFor(1);
  DeviceInformationViewController::resetProcessStateForTesting();
  platform::Clock::install(nullptr);
}

namespace {

// Scrolls the screen's table to `y`, within its content.
void scrollTo(platform::ui::TableView& table, double y) {
  table.layoutIfNeeded();
  const double bottom = table.contentSize().height - table.bounds().size.height;
  table.setContentOffset(platform::ui::Point{0, std::clamp(y, 0.0, std::max(0.0, bottom))});
  table.layoutIfNeeded();
}

void renderDeviceInformation(const std::filesystem::path& dir) {
  const DeviceInformationSample sample;
  writeGalleryPng(sample.window(), dir, "deviceInformation.png");
  platform::ui::TableView& table = *sample.screen().tableView();
  // The boot and running time, then the processor and memory rows.
  scrollTo(table, table.rectForHeaderInSection(3).origin.y);
  writeGalleryPng(sample.window(), dir, "deviceInformation-running.png");
  scrollTo(table, table.contentSize().height);
  writeGalleryPng(sample.window(), dir, "deviceInformation-rows.png");
}

TIDORA_GALLERY_ENTRY(deviceInformation, renderDeviceInformation);

}  // namespace
}  // namespace tidora::app
