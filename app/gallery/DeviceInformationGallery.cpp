// The device information screen on a made-up machine: the header's gauges after their first
// fill (a third of the CPU, three quarters of 2 GB of memory and of a 16 GB disk in use) above
// the device rows, pushed on a navigation stack as the boost screens push it; then the same
// screen scrolled to its last rows. The figures and
// the clock are the page's own, so the picture is the same on every machine.
#include <algorithm>
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/device/DeviceInformationViewController.h"

namespace {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

void renderDeviceInformation(const std::filesystem::path& dir) {
  auto clock = std::make_shared<platform::VirtualClock>(1800000000.0);
  platform::Clock::install(clock);
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setMemory(platform::FakeSystemSource::memoryWith(2 * kGiB, kGiB / 2));
  fake->setDisk(platform::DiskInfo{16 * kGiB, 4 * kGiB, 4 * kGiB});
  platform::CpuLoad load;
  load.all.user = 330;
  load.all.system = 120;
  load.all.idle = 550;
  fake->setCpuLoad(load);
  fake->setBootTime(platform::Date{1800000000.0 - 90061});
  platform::NetworkInterface wifi;
  wifi.name = "wlan0";
  wifi.up = true;
  wifi.mac = "02:42:ac:11:00:0b";
  platform::InterfaceAddress address;
  address.address = "192.168.1.20";
  wifi.addresses = {address};
  fake->setNetworkInterfaces({wifi});
  {
    platform::ScopedSystemSource source(fake);
    tidora::DeviceInformationViewController::resetProcessStateForTesting();
    auto window = tidora::app::galleryWindow(568);
    auto screen = tidora::DeviceInformationViewController::create();
    auto navigation = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewController(screen, false);
    // The first fill, the rings' sweeps and the disk bar's bounce have all ended by then.
    platform::RunLoop::main().runFor(4.5);
    tidora::app::writeGalleryPng(*window, dir, "deviceInformation.png");
    // The lower sections: networks, running time and the model's facts.
    const auto& table = screen->tableView();
    table->layoutIfNeeded();
    const double bottom = table->contentSize().height - table->bounds().size.height;
    table->setContentOffset(platform::ui::Point{0, std::max(0.0, bottom)});
    table->layoutIfNeeded();
    tidora::app::writeGalleryPng(*window, dir, "deviceInformation-rows.png");
    screen->startTimer(false);
    window->setRootViewController(nullptr);
  }
  platform::RunLoop::main().runFor(1);
  tidora::DeviceInformationViewController::resetProcessStateForTesting();
  platform::Clock::install(nullptr);
}

TIDORA_GALLERY_ENTRY(deviceInformation, renderDeviceInformation);

}  // namespace
