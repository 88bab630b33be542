// The device information screen as its gallery page shows it: on this machine's own readings
// (model, system, name, processor, memory, display, networks, boot time and the live gauges),
// pushed on a navigation stack as the boost screens push it, with its first fill and the gauges'
// sweeps run to their end.
#pragma once

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/device/DeviceInformationViewController.h"

namespace tidora::app {

// Lives while the page draws. Time runs on a virtual clock that starts at the real time now, so
// the animations take no real time and the boot time and running time are the machine's own
// (a clock of the page's own choosing would put the boot time wherever that clock stands, in
// the future of the person looking). Main thread. Not copyable.
class DeviceInformationSample {
 public:
  DeviceInformationSample();
  ~DeviceInformationSample();
  DeviceInformationSample(const DeviceInformationSample&) = delete;
  DeviceInformationSample& operator=(const DeviceInformationSample&) = delete;

  platform::ui::Window& window() const { return *window_; }
  DeviceInformationViewController& screen() const { return *screen_; }

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<DeviceInformationViewController> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
};

}  // namespace tidora::app
