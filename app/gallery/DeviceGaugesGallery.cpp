// The gallery page of the device information screen's gauges: the CPU and memory rings at an
// empty, a low, a middle and a full share, each with its figure on the face as the screen writes
// it, and the disk bar at shares that show its three colours, on the header's white.
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "src/device/DeviceHDiskBarView.h"
#include "src/device/DeviceProgressControl.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

std::string percentText(float share) {
  return fmt::format("{}%", static_cast<int>(share * 100));
}

void addRing(platform::ui::View& parent, double x, double y, const char* picture, float share) {
  auto ring = std::make_shared<tidora::DeviceProgressControl>(Rect::make(x, y, 102, 102), picture);
  ring->setProgress(share, false);
  // The screen's figure label, inside the ring.
  auto figure = std::make_shared<platform::ui::Label>(Rect::make(15, 42, 75, 25));
  figure->setFont(platform::ui::Font::systemFontOfSize(13));
  figure->setTextColor(Color::black());
  figure->setTextAlignment(platform::ui::TextAlignment::Center);
  figure->setText(percentText(share));
  ring->addSubview(figure);
  parent.addSubview(ring);
}

void addBar(platform::ui::View& parent, double y, float share) {
  auto caption = tidora::DeviceHDiskBarView::getFontLabel(Rect::make(15, y - 3, 40, 19), 13);
  caption->setText(percentText(share));
  parent.addSubview(caption);
  auto bar = std::make_shared<tidora::DeviceHDiskBarView>(Rect::make(60, y, 245, 12));
  bar->configStaticBarView(share);
  parent.addSubview(bar);
}

void renderDeviceGauges(const std::filesystem::path& dir) {
  auto window = tidora::app::galleryWindow(480);
  window->setBackgroundColor(Color::white());
  addRing(*window, 36, 14, "device_info_green_round.png", 0.0f);
  addRing(*window, 180, 14, "device_info_blue_round.png", 0.1f);
  addRing(*window, 36, 136, "device_info_green_round.png", 0.42f);
  addRing(*window, 180, 136, "device_info_blue_round.png", 1.0f);
  double y = 272;
  for (float share : {0.0f, 0.3f, 0.79f, 0.85f, 0.93f, 1.0f}) {
    addBar(*window, y, share);
    y += 32;
  }
  tidora::app::writeGalleryPng(*window, dir, "deviceGauges-values.png");
}

TIDORA_GALLERY_ENTRY(deviceGauges, renderDeviceGauges);

}  // namespace
