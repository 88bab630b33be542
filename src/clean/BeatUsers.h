// The small rules with which the result screens put a memory boost in perspective: the share
// of other users a boost beats, the speed-up text, the device's memory size class, whether a
// reminder plan of a kind is on, and when the quick boost is offered again. Class methods only.
#pragma once

#include <cstdint>
#include <string>

namespace tidora {

class BeatUsers {
 public:
  BeatUsers() = delete;

  // The share (0.99 at most) of users that a boost freeing `releaseMB` beats, by the device's
  // size class.
  static float beatUsersWithReleaseMB(int32_t releaseMB);
  static float beatUsersWithReleaseMB(int32_t releaseMB, int sizeClass);

  // "45%" when the speed-up is below one whole multiple, else the localized multiple text
  // ("memoryClean_percentage", a printf format of one double). A speed-up that is not finite or
  // is negative (an after share of 0, or not below the before share) shows "0%".
  static std::string getAccelerateStringWithPercentageBefore(float before, float after);

  // Size class of this device: 2 up to 256 MiB of physical memory, 1 up to 512 MiB, else 0.
  static int getHardwardSize();
  static int sizeClassForPhysicalMemory(uint64_t physicalBytes);

  // Whether the first reminder plan of `notifyType` is switched on; false when there is none.
  static bool isopenWithChargeType(int64_t notifyType);

  // The quick boost is on offer when it never ran, or last ran more than three days away from
  // now in either direction.
  static bool isShowQuickBoost();
  // Restarts the three-day period (only once the quick boost has run at least once).
  static void resetQuickBoost();
};

}  // namespace tidora
