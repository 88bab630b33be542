// The main screens' shared widgets: the round action button in the states of both screens, the
// bottom tabs with and without their badges, and the alarm entry button slid in.
#include <functional>

#include "app/gallery/Gallery.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "src/clean/AlarmView.h"
#include "src/clean/BottomTabPanel.h"
#include "src/clean/DazzlingButton.h"

namespace {

using platform::ui::Rect;
using platform::ui::ViewAnimation;
using tidora::BottomTabPanel;
using tidora::DazzlingButton;

constexpr double kHeight = 480;

// The memory-boost screen's bottom: the tab bar with the action button over its middle, in the
// state `configure` puts them in, the lights standing still.
void writeMemoryBottom(const std::filesystem::path& dir, const char* file,
                       const std::function<void(DazzlingButton&, BottomTabPanel&)>& configure) {
  auto window = tidora::app::galleryWindow(kHeight);
  auto panel = BottomTabPanel::create(Rect{{0, kHeight - 48}, {320, 48}}, true, false);
  auto button = DazzlingButton::create(Rect{{106, -22}, {108, 70}});
  button->setMemLightViewImage();
  panel->addSubview(button);
  window->addSubview(panel);
  ViewAnimation::performWithoutAnimation([&] { configure(*button, *panel); });
  tidora::app::writeGalleryPng(*window, dir, file);
  button->stopSpin();
}

// The storage-clean screen's bottom on its blue: the tab bar, and the action button added over
// its middle.
void writeStorageBottom(const std::filesystem::path& dir, const char* file,
                        const std::function<void(DazzlingButton&)>& configure) {
  auto window = tidora::app::galleryWindow(kHeight);
  window->setBackgroundColor(platform::ui::Color::hex(0x1565C0));
  auto panel = BottomTabPanel::create(Rect{{0, kHeight - 49}, {320, 49}}, false, true);
  // The button's artwork is the top of a disc whose flat lower edge is meant to stand on the
  // screen's bottom edge, over the middle of the tab bar: anywhere higher it ends in a straight
  // cut through its ring.
  auto button = DazzlingButton::create(Rect{{106, kHeight - 70}, {108, 70}});
  window->addSubview(panel);
  window->addSubview(button);
  ViewAnimation::performWithoutAnimation([&] { configure(*button); });
  tidora::app::writeGalleryPng(*window, dir, file);
  button->stopReadySpin();
}

void renderMainButtons(const std::filesystem::path& dir) {
  const auto none = [](platform::ui::Control&) {};
  writeMemoryBottom(dir, "dazzlingButton-memScan.png", [none](DazzlingButton& b, BottomTabPanel&) {
    b.showMemScanWithAction(none, nullptr);
  });
  writeMemoryBottom(dir, "dazzlingButton-memScanning.png",
                    [](DazzlingButton& b, BottomTabPanel&) { b.showMemScanning(); });
  writeMemoryBottom(dir, "dazzlingButton-memReadyYellow.png",
                    [none](DazzlingButton& b, BottomTabPanel& p) {
                      b.showMemReadyToCleanWithAction(none, nullptr);
                      b.turnYellow(true);
                      p.turnYellow(true, 0);
                    });
  writeMemoryBottom(dir, "dazzlingButton-memReadyRed.png",
                    [none](DazzlingButton& b, BottomTabPanel&) {
                      b.showMemReadyToCleanWithAction(none, nullptr);
                      b.turnRed(true);
                    });
  writeMemoryBottom(dir, "dazzlingButton-memNoNeed.png",
                    [none](DazzlingButton& b, BottomTabPanel&) {
                      b.showMemNoNeedToCleanWithAction(none, nullptr);
                    });
  writeMemoryBottom(
      dir, "dazzlingButton-memCompleted.png",
      [none](DazzlingButton& b, BottomTabPanel&) { b.showMemCompletedWithAction(none, nullptr); });
  writeStorageBottom(dir, "dazzlingButton-storageReady.png",
                     [none](DazzlingButton& b) { b.showReadyToCleanWithAction(none, nullptr); });
  writeStorageBottom(dir, "dazzlingButton-storageCleaning.png", [](DazzlingButton& b) {
    b.configEnableButton();
    b.showCleaning();
  });

  writeMemoryBottom(dir, "bottomTabs-badges.png", [none](DazzlingButton& b, BottomTabPanel&) {
    b.showMemScanWithAction(none, nullptr);
    platform::NotificationCenter::defaultCenter().post(
        "memory_showBadge", nullptr, platform::Value::Dictionary{{"percentage", "86"}});
    platform::NotificationCenter::defaultCenter().post("storage_showBadge");
  });
  writeMemoryBottom(dir, "bottomTabs-storageLocked.png", [](DazzlingButton& b, BottomTabPanel& p) {
    b.showMemCleaning();
    p.setStorageEnabled(false);
  });

  auto window = tidora::app::galleryWindow(kHeight);
  auto alarm = tidora::AlarmView::create();
  window->addSubview(alarm);
  ViewAnimation::performWithoutAnimation([&] { alarm->showOrHideAlarmViewAnimation(); });
  tidora::app::writeGalleryPng(*window, dir, "alarmView-shown.png");
  alarm->highLighted();
  tidora::app::writeGalleryPng(*window, dir, "alarmView-pressed.png");
}

TIDORA_GALLERY_ENTRY(mainButtons, renderMainButtons);

}  // namespace
