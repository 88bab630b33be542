// The reminder plan editor on a made-up plan (a storage clean at 21:30 on Wednesdays and
// Saturdays) pushed on a navigation stack as the settings screen pushes it; the same editor with
// its time-of-day dialog open, with the reminder-kind sheet and with the delete confirmation; and
// the weekday picker over it with the plan's two days ticked. The clock and the zone are the
// page's own, so the pictures are the same on every machine.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "src/device/ChargePlanEditViewController.h"
#include "src/device/ZNChargePlanNotifyTypeEntity.h"

namespace {

void renderChargePlanEdit(const std::filesystem::path& dir) {
  // Monday 2026-03-02 20:00:00 UTC.
  constexpr double kNow = 1772481600;
  auto clock = std::make_shared<platform::VirtualClock>(kNow);
  platform::Clock::install(clock);
  {
    auto window = tidora::app::galleryWindow(568);
    auto root = std::make_shared<platform::ui::ViewController>();
    auto navigation = std::make_shared<platform::ui::NavigationController>(root);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The screen under the settings builds the bar's background; the editors keep it.
    tidora::NavigationBarConfig::configNavigationBar(*root, nullptr, nullptr, "");
    auto plan = tidora::ZNChargePlanItem::planWithName(
        "gallery", tidora::ZNChargePlanItem::kStorageClean, platform::Date{kNow + 5400}, true,
        tidora::ZNChargePlanWeekInterval::intervalWithWeekDays(platform::Value::Array{3, 6}));
    auto editor = tidora::UIViewControllerBase::create<tidora::ChargePlanEditViewController>();
    editor->setPlan(plan, tidora::ChargePlanEditCallbackArgs::kEdit);
    editor->setAlarmPlayingCheck([] { return false; });
    navigation->pushViewController(editor, false);
    platform::RunLoop::main().runFor(0.5);
    tidora::app::writeGalleryPng(*window, dir, "chargePlanEdit.png");

    editor->notifyTimeRowPressed();
    platform::RunLoop::main().runFor(0.5);
    tidora::app::writeGalleryPng(*window, dir, "chargePlanEdit-time.png");
    editor->dismissDatePanel();
    platform::RunLoop::main().runFor(1.0);

    // No row of the form reaches these two; a screen with a kind row or a delete row shows them.
    // The kinds as a device with the storage module shown offers them; the list is fixed again
    // from the remote switch afterwards.
    tidora::ZNChargePlanNotifyTypeEntity::resetForTesting([] { return true; });
    auto kindRow = std::make_shared<tidora::ZNTableViewTextTitleCell>();
    if (auto sheet = editor->onNotifyTypeCellPressedUp(*kindRow)) {
      tidora::app::writeGalleryPng(*window, dir, "chargePlanEdit-kind.png");
      sheet->answer(sheet->cancelButtonIndex());
    }
    tidora::ZNChargePlanNotifyTypeEntity::resetForTesting({});
    auto confirm = editor->onDeleteCellProcessed();
    tidora::app::writeGalleryPng(*window, dir, "chargePlanEdit-delete.png");
    confirm->answer(confirm->cancelButtonIndex());

    editor->intervalRowPressed();
    platform::RunLoop::main().runFor(1.0);
    tidora::app::writeGalleryPng(*window, dir, "chargePlanEdit-weekdays.png");
    window->setRootViewController(nullptr);
  }
  platform::RunLoop::main().runFor(1);
  platform::Clock::install(nullptr);
}

TIDORA_GALLERY_ENTRY(chargePlanEdit, renderChargePlanEdit);

}  // namespace
