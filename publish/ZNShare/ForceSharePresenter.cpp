#include "publish/ZNShare/ForceSharePresenter.h"

#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::UserDefaults;

constexpr std::string_view kScFirstInstalled = "scFirstInstalled";
constexpr std::string_view kMbFirstInstalled = "mbFirstInstalled";
constexpr std::string_view kScLastRunDate = "scLastRunDate";
constexpr std::string_view kMbLastRunDate = "mbLastRunDate";
constexpr std::string_view kScContinuousCount = "scContinuousCount";
constexpr std::string_view kMbContinuousCount = "mbContinuousCount";
constexpr std::string_view kScContinuousCountShowed = "scContinuousCountShowed";
constexpr std::string_view kMbContinuousCountShowed = "mbContinuousCountShowed";
constexpr std::string_view kScTotalShowed = "scTotalShowed";
constexpr std::string_view kMbTotalShowed = "mbTotalShowed";

}  // namespace

ForceSharePresenter& ForceSharePresenter::sharedInstance() {
  static ForceSharePresenter presenter;
  return presenter;
}

ZNShareData ForceSharePresenter::getShareData(const std::string& text,
                                              std::shared_ptr<platform::ui::Image> image) {
  const ZNApp& app = ZNApp::sharedInstance();
  ZNShareData data;
  data.body = text;
  data.strDescirption = text;
  data.image = std::move(image);
  data.thumbImage = platform::ui::Image::named("icon.png");
  data.appName = "Tidora" + app.appVersion();
  data.appId = app.appId();
  data.title = platform::Bundle::main().localizedString("share_title");
  data.strTitle = data.title;
  data.url = ZNApp::iTunesUrlForAppId(app.appId());
  data.siteName = platform::Bundle::main().displayName();
  data.siteFromUrl = data.url;
  return data;
}

void ForceSharePresenter::showForceShareView(platform::ui::ViewController& /*controller*/,
                                             int /*type*/) {}

void ForceSharePresenter::presentOperationView(const platform::Notification& /*notification*/,
                                               std::shared_ptr<platform::ui::Image> /*image*/,
                                               platform::ui::ViewController& /*controller*/) {}

int ForceSharePresenter::daysBetweenDate(platform::Date from, platform::Date to) {
  return platform::calendarDaysBetween(from, to);
}

void ForceSharePresenter::updateContinuousCount(std::string_view countKey,
                                                std::string_view lastRunDateKey) {
  auto& defaults = UserDefaults::standard();
  int64_t count = defaults.integerForKey(countKey);
  platform::Date now = platform::Clock::now();
  std::optional<platform::Date> lastRun = defaults.dateForKey(lastRunDateKey);
  int days = lastRun ? daysBetweenDate(*lastRun, now) : 0;
  if (!lastRun || days == 1) {
    ++count;
  } else if (days > 1) {
    count = 0;
  }
  defaults.setInteger(countKey, count);
  defaults.setDate(lastRunDateKey, now);
  defaults.synchronize();
}

int ForceSharePresenter::judgeContinuousUsage(std::string_view countKey,
                                              std::string_view showedKey, bool isStorageClean) {
  auto& defaults = UserDefaults::standard();
  int64_t count = defaults.integerForKey(countKey);
  int64_t showed = defaults.integerForKey(showedKey);
  if (count == showed) return 0;

  struct Streak {
    int64_t days;
    int storageType;
    int memoryType;
  };
  static constexpr Streak kStreaks[] = {{2, 3, 8}, {3, 4, 9}, {5, 5, 10}, {7, 6, 11}, {10, 7, 12}};
  int type = 0;
  for (const Streak& streak : kStreaks) {
    if (streak.days != count) continue;
    type = isStorageClean ? streak.storageType : streak.memoryType;
    defaults.setInteger(showedKey, count);
    break;
  }
  defaults.synchronize();
  return type;
}

int ForceSharePresenter::judgeTotal(int step, std::string_view showedKey, int firstType,
                                    int firstStep, int stepSize) {
  auto& defaults = UserDefaults::standard();
  if (step == defaults.integerForKey(showedKey)) return 0;
  int type = 0;
  if (step >= firstStep) {
    type = firstType + (step - firstStep) / stepSize;
    defaults.setInteger(showedKey, step);
  }
  defaults.synchronize();
  return type;
}

int ForceSharePresenter::convertStorageCleanTotal(int64_t totalMB) {
  if (totalMB < 100) return 0;
  return totalMB >= 500 ? 500 : static_cast<int>(totalMB / 100 * 100);
}

int ForceSharePresenter::convertMemoryBoostTotal(int64_t totalMB) {
  if (totalMB < 1024) return 0;
  return totalMB >= 5120 ? 5120 : static_cast<int>(totalMB / 1024 * 1024);
}

void ForceSharePresenter::judgeStorageCleanFirstInstalled() {
  storageCleanType_ = UserDefaults::standard().object(kScFirstInstalled).isNull() ? 1 : 0;
}

void ForceSharePresenter::updateStorageCleanContinuousCount() {
  updateContinuousCount(kScContinuousCount, kScLastRunDate);
  if (storageCleanType_ == 0) {
    storageCleanType_ = judgeContinuousUsage(kScContinuousCount, kScContinuousCountShowed, true);
  }
}

void ForceSharePresenter::judgeStorageCleanTotal() {
  if (storageCleanType_ != 0) return;
  int step = convertStorageCleanTotal(UserDefaults::standard().integerForKey("totalstorageMB"));
  storageCleanType_ = judgeTotal(step, kScTotalShowed, 13, 100, 100);
}

void ForceSharePresenter::judgeMemoryBoostFirstInstalled() {
  auto& defaults = UserDefaults::standard();
  if (defaults.object(kMbFirstInstalled).isNull()) {
    memoryBoostType_ = 2;
    defaults.setBool(kMbFirstInstalled, true);
    defaults.synchronize();
  } else {
    memoryBoostType_ = 0;
  }
  updateMemoryBoostContinuousCount();
}

void ForceSharePresenter::updateMemoryBoostContinuousCount() {
  updateContinuousCount(kMbContinuousCount, kMbLastRunDate);
  if (memoryBoostType_ == 0) {
    memoryBoostType_ = judgeContinuousUsage(kMbContinuousCount, kMbContinuousCountShowed, false);
  }
}

void ForceSharePresenter::judgeMemoryBoostTotal() {
  if (memoryBoostType_ != 0) return;
  int step = convertMemoryBoostTotal(UserDefaults::standard().integerForKey("totalmemoryMB"));
  memoryBoostType_ = judgeTotal(step, kMbTotalShowed, 18, 1024, 1024);
}

}  // namespace tidora
