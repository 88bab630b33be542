// The gallery page of the reminder plan rows, on the settings list's pale grey: a storage clean
// plan that is on and a memory boost plan that is off on a 12-hour clock in English, the same
// morning plan with the word first as a Chinese interface shows it, and a 24-hour clock row.
#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"
#include "src/device/ZNChargePlanInterval.h"
#include "src/device/ZNChargePlanItem.h"
#include "src/device/ZNTableViewChargePlanCell.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Seconds of a UTC day: the clock texts are read in the device's zone, so the gallery's rows
// show whatever local time these stand for; the dates are picked to read well in UTC.
constexpr double kDay = 1799971200.0;  // 2027-01-15 00:00 UTC

struct Row {
  const char* language;
  bool uses24Hour;
  int32_t type;
  double secondsOfDay;
  bool enable;
  std::shared_ptr<tidora::ZNChargePlanInterval> rule;
};

void renderPlanList(const std::filesystem::path& dir) {
  const platform::DeviceProfile savedProfile = platform::DeviceProfile::current();
  const std::string savedLanguage = platform::Bundle::language();
  auto window = tidora::app::galleryWindow(4 * 69 + 40);
  window->setBackgroundColor(Color::rgb(239, 239, 244));
  const Row rows[] = {
      {"en", false, tidora::ZNChargePlanItem::kStorageClean, 21 * 3600 + 30 * 60, true,
       tidora::ZNChargePlanWeekInterval::intervalWithWeekDays({3, 6})},
      {"en", false, tidora::ZNChargePlanItem::kMemoryBoost, 12 * 3600 + 30 * 60, false,
       tidora::ZNChargePlanWeekInterval::intervalWithAllWeekDays()},
      {"zh-Hans", false, tidora::ZNChargePlanItem::kMemoryBoost, 7 * 3600 + 5 * 60, true,
       tidora::ZNChargePlanWeekInterval::intervalWithAllWeekDays()},
      {"en", true, tidora::ZNChargePlanItem::kStorageClean, 19 * 3600 + 45 * 60, true,
       tidora::ZNChargePlanWeekInterval::intervalWithWeekDays({1, 2, 3, 4, 5})},
  };
  double y = 20;
  for (const Row& row : rows) {
    platform::Bundle::setLanguage(row.language);
    platform::DeviceProfile profile = savedProfile;
    profile.uses24HourClock = row.uses24Hour;
    platform::DeviceProfile::setCurrent(profile);
    auto plan = tidora::ZNChargePlanItem::planWithName(
        "gallery", row.type, platform::Date{kDay + row.secondsOfDay}, row.enable, row.rule);
    auto cell = std::make_shared<tidora::ZNTableViewChargePlanCell>(plan->name);
    cell->setPlan(plan);
    cell->setFrame(Rect::make(0, y, 320, tidora::ZNTableViewChargePlanCell::kRowHeight));
    window->addSubview(cell);
    cell->layoutIfNeeded();
    y += tidora::ZNTableViewChargePlanCell::kRowHeight;
  }
  platform::DeviceProfile::setCurrent(savedProfile);
  platform::Bundle::setLanguage(savedLanguage);
  tidora::app::writeGalleryPng(*window, dir, "planList-rows.png");
}

TIDORA_GALLERY_ENTRY(planList, renderPlanList);

}  // namespace
