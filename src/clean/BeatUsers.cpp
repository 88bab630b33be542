#include "src/clean/BeatUsers.h"

#include <fmt/printf.h>

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/MemBooster.h"
#include "src/device/ZNChargePlan.h"

namespace tidora {
namespace {

constexpr char kBoostNowLastRunDate[] = "boostnow.lastrundate";
constexpr double kQuickBoostPeriodSeconds = 259200;

// 1 + q x (-0.01) + c, in double as the original evaluated it, then narrowed.
float step(int64_t q, double c) {
  return static_cast<float>(1 + q * -0.01 + c);
}

}  // namespace

int BeatUsers::sizeClassForPhysicalMemory(uint64_t physicalBytes) {
  float mib = static_cast<float>(static_cast<double>(physicalBytes >> 10) * (1.0 / 1024));
  if (mib <= 256.0f) return 2;
  if (mib <= 512.0f) return 1;
  return 0;
}

int BeatUsers::getHardwardSize() {
  return sizeClassForPhysicalMemory(MemBooster::sharedInstance().getHardwareMem());
}

float BeatUsers::beatUsersWithReleaseMB(int32_t releaseMB) {
  return beatUsersWithReleaseMB(releaseMB, getHardwardSize());
}

float BeatUsers::beatUsersWithReleaseMB(int32_t releaseMB, int sizeClass) {
  // 64-bit quotients: a very negative figure must not overflow the subtraction.
  const int64_t a = releaseMB;
  switch (sizeClass) {
    case 1:
      if (a > 200) return 0.99f;
      if (a >= 151) return step((200 - a) / 10, -0.02);
      if (a >= 101) return step((150 - a) / 5, -0.07);
      return step((100 - a) / 2, -0.17);
    case 2:
      if (a > 150) return 0.99f;
      return step((150 - a) / 2, -0.02);
    default:
      if (a > 350) return 0.99f;
      return step((350 - a) / 5, -0.02);
  }
}

std::string BeatUsers::getAccelerateStringWithPercentageBefore(float before, float after) {
  float x = (before - after) / after;
  // The two shares are of different totals, so an after share of 0, or one at or above the
  // before share, gives no speed-up to speak of: an infinite or negative one shows 0.
  if (!std::isfinite(x) || x < 0) x = 0;
  if (x < 1) return fmt::format("{}%", static_cast<int>(x * 100));
  std::string format = platform::Bundle::main().localizedString("memoryClean_percentage", "");
  try {
    return fmt::sprintf(format, static_cast<double>(x));
  } catch (const fmt::format_error&) {
    // A translation with a broken format must not take the result screen down.
    return format;
  }
}

bool BeatUsers::isopenWithChargeType(int64_t notifyType) {
  for (const ZNChargePlanItem& plan : ZNChargePlan::sharedInstance().planManger().allPlans()) {
    if (plan.notifyType == notifyType) return plan.enable;
  }
  return false;
}

bool BeatUsers::isShowQuickBoost() {
  auto lastRun = platform::UserDefaults::standard().dateForKey(kBoostNowLastRunDate);
  if (!lastRun) return true;
  return std::fabs(platform::Clock::now().timeIntervalSince(*lastRun)) > kQuickBoostPeriodSeconds;
}

void BeatUsers::resetQuickBoost() {
  auto& defaults = platform::UserDefaults::standard();
  if (defaults.dateForKey(kBoostNowLastRunDate)) {
    defaults.setDate(kBoostNowLastRunDate, platform::Clock::now());
  }
  defaults.synchronize();
}

}  // namespace tidora
