// The milestone rules of the share card offered after a clean or a boost: first use, streaks
// of consecutive days and running totals. Each run sets at most one pending milestone type,
// which the result screens read, show and reset. Counters, dates and shown markers live in the
// standard user defaults; the pending types live in memory only.
//
// Milestone types: storage clean 1 (first clean), 3-7 (2, 3, 5, 7, 10 consecutive days),
// 13-17 (100-500 MB total); memory boost 2 (first boost), 8-12 (streaks), 18-22 (1-5 GB total).
//
// The presenter also shows the milestone card (ForceShareView) and runs the share its buttons ask
// for, and builds the payload of the screens' result shares.
//
// Main thread only, as the screens call it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "publish/ZNShare/ZNShareData.h"
#include "publish/ZNShare/ZNShareOperationManager.h"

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

  // The share text of milestone `type`: its two localized lines joined ("%@%@"), a missing
  // line counting as empty; "我爱Tidora" for any type outside 1..22.
  static std::string getShareString(int type);
  // The payload of a result or milestone share: `text` as body and description, `image`, the
  // bundle's "icon.png" as thumbnail, the localized "forceShare_appname" filled with the app's
  // version, "natter_share_title" as title, "storageClean_title" as headline, the app's store
  // page ("/app/id<appId>?mt=8" on the "appstore" role) as link, the Tuno site name and address
  // ("tunospace_site_name", "tunospace_site_from_url") and the maker's product page as the
  // official site, which Natter does not use in place of the link. Missing texts are empty.
  ZNShareData getShareData(const std::string& text, std::shared_ptr<platform::ui::Image> image);
  // Slides the card of milestone `type` over the view of `controller`: a ForceShareView of the
  // view's size, tagged kCardTag, starting at x 320, slid to x 0 in 0.5 s, its channel icons
  // jumping once it is in. Type 0 shows nothing. The card is the view's, not the presenter's.
  void showForceShareView(platform::ui::ViewController& controller, int type);
  // Shares the milestone a card's notification names on the channel it names: userInfo
  // "source" (an operation name) and "type" (a number, or a text starting with one) give the
  // text getShareString(type) + " " + the app's fixed store link, and the payload
  // getShareData(text, image) goes to that operation of a registry of its own, with `controller`
  // (which must be held by a std::shared_ptr to be handed over) and no tag. No network or picture
  // test is made. The registry lives until the operation calls back; then status 5 shows the
  // toast "还没有安装纳特哦", status 3 the localized "share_net_work_tip", and on a system of
  // version 7 the status bar turns light. A source that is missing, not a text or unknown to the
  // registry shares nothing and lets the registry go at once. A second call back of the same
  // share is ignored.
  void presentOperationView(const platform::Notification& notification,
                            std::shared_ptr<platform::ui::Image> image,
                            platform::ui::ViewController& controller);

  // Makes the registry of each milestone share; an empty function restores
  // ZNShareOperationManager::createDefault. For tests and the command line. Main thread.
  using RegistryFactory = std::function<std::shared_ptr<ZNShareOperationManager>()>;
  void setRegistryFactory(RegistryFactory factory) { registryFactory_ = std::move(factory); }
  // Milestone shares whose operation has not called back yet.
  size_t pendingShareCount() const { return registries_.size(); }

  // The tag of the card showForceShareView adds; the screens capture the card by it.
  static constexpr int kCardTag = 444;
  // The app's store id in the milestone share's text, fixed in the program.
  static constexpr uint64_t kStoreAppId = 783421096;

  // Whole calendar days (local time) from `from` to `to`; negative when `to` is earlier.
  static int daysBetweenDate(platform::Date from, platform::Date to);
  // Total steps: MB rounded down to the step table, 0 below the first step.
  static int convertStorageCleanTotal(int64_t totalMB);
  static int convertMemoryBoostTotal(int64_t totalMB);

 private:
  ForceSharePresenter() = default;

  void updateMemoryBoostContinuousCount();
  // The end of milestone share `share`: its toasts and status bar, then its registry goes.
  void shareDidEnd(uint64_t share, int status);
  void updateContinuousCount(std::string_view countKey, std::string_view lastRunDateKey);
  // The streak milestone for `countKey`, or 0; records it under `showedKey`.
  int judgeContinuousUsage(std::string_view countKey, std::string_view showedKey,
                           bool isStorageClean);
  // The total milestone for `step`, or 0; records it under `showedKey`.
  int judgeTotal(int step, std::string_view showedKey, int firstType, int firstStep, int stepSize);

  int storageCleanType_ = 0;
  int memoryBoostType_ = 0;
  RegistryFactory registryFactory_;
  // The registry of each milestone share under way, by share number.
  std::map<uint64_t, std::shared_ptr<ZNShareOperationManager>> registries_;
  uint64_t nextShare_ = 0;
};

}  // namespace tidora
