// The milestone rules of the share card offered after a clean or a boost: first use, streaks
// of consecutive days and running totals. Each run sets at most one pending milestone type,
// which the result screens read, show and reset. Counters, dates and shown markers live in the
// standard user defaults; the pending types live in memory only.
//
// Milestone types: storage clean 1 (first clean), 3-7 (2, 3, 5, 7, 10 consecutive days),
// 13-17 (100-500 MB total); memory boost 2 (first boost), 8-12 (streaks), 18-22 (1-5 GB total).
//
// Main thread only, as the screens call it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "publish/ZNShare/ZNShare.h"

namespace platform::ui {
class Image;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class ForceSharePresenter {
 public:
  static ForceSharePresenter& sharedInstance();

  ForceSharePresenter(const ForceSharePresenter&) = delete;
  ForceSharePresenter& operator=(const ForceSharePresenter&) = delete;

  int getStorageCleanForceShareType() const { return storageCleanType_; }
  void resetStorageCleanForceShareType() { storageCleanType_ = 0; }
  int getMemoryBoostForceShareType() const { return memoryBoostType_; }
  void resetMemoryBoostForceShareType() { memoryBoostType_ = 0; }

  // Scan start of a storage clean: pending 1 when no storage clean has ever run, else 0.
  void judgeStorageCleanFirstInstalled();
  // Clean start: updates the storage streak ("scContinuousCount", "scLastRunDate" := now) and,
  // when nothing is pending, judges it.
  void updateStorageCleanContinuousCount();
  // Completion: when nothing is pending, offers the next storage total step once.
  void judgeStorageCleanTotal();

  // Boost start: pending 2 on the very first boost (and marks it), else 0; then updates and,
  // when nothing is pending, judges the boost streak.
  void judgeMemoryBoostFirstInstalled();
  // Completion: when nothing is pending, offers the next memory total step once.
  void judgeMemoryBoostTotal();

  // The payload of a result share: `text` as body and description, `image`, the app icon as
  // thumbnail, the app's name with its version, the localized share title ("share_title"), the
  // app's store page as link and as the site's address, the app's name as the site's name.
  ZNShareData getShareData(const std::string& text, std::shared_ptr<platform::ui::Image> image);
  // Offers milestone `type` on a card over the view of `controller`. Type 0 offers nothing, and
  // no card is drawn yet, so nothing is offered for any type.
  void showForceShareView(platform::ui::ViewController& controller, int type);
  // Runs the share the card's notification names ("source", "type") with `image` in
  // `controller`. No share operation is wired in yet, so the share ends cancelled at once.
  void presentOperationView(const platform::Notification& notification,
                            std::shared_ptr<platform::ui::Image> image,
                            platform::ui::ViewController& controller);

  // Whole calendar days (local time) from `from` to `to`; negative when `to` is earlier.
  static int daysBetweenDate(platform::Date from, platform::Date to);
  // Total steps: MB rounded down to the step table, 0 below the first step.
  static int convertStorageCleanTotal(int64_t totalMB);
  static int convertMemoryBoostTotal(int64_t totalMB);

 private:
  ForceSharePresenter() = default;

  void updateMemoryBoostContinuousCount();
  void updateContinuousCount(std::string_view countKey, std::string_view lastRunDateKey);
  // The streak milestone for `countKey`, or 0; records it under `showedKey`.
  int judgeContinuousUsage(std::string_view countKey, std::string_view showedKey,
                           bool isStorageClean);
  // The total milestone for `step`, or 0; records it under `showedKey`.
  int judgeTotal(int step, std::string_view showedKey, int firstType, int firstStep, int stepSize);

  int storageCleanType_ = 0;
  int memoryBoostType_ = 0;
};

}  // namespace tidora
