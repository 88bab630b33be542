/*
 * Decides which milestone a clean or a boost has earned, and carries out the sharing of it. The
 * judge methods turn persisted dates, counts and totals into one pending type per function. A
 * first use wins over a streak and a streak over a total, because the later checks stop once a
 * type is set, so within a run they need calling in that order. On the sharing side,
 * presentOperationView builds the payload, parks a registry in registries_ and starts an
 * operation; shareDidEnd releases that registry when the operation answers.
 */
#include "publish/ZNShare/ForceSharePresenter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceShareMilestone.h"
#include "publish/ZNShare/ForceShareView.h"
#include "publish/ZNShare/ZNShareHost.h"

namespace tidora {
namespace {

using platform::UserDefaults;

// These keys name persisted values. Renaming one orphans what is already stored under it, so a
// first use, a streak or a total would be judged afresh.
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

// The card slides in from the right in this time.
constexpr double kCardSlideDuration = 0.5;

// The store's page of the app with `appId`, on the "appstore" role.
std::string storePage(uint64_t appId) {
  const std::string path = fmt::format("/app/id{}?mt=8", appId);
  if (auto url = platform::HostRoles::shared().url(platform::HostRoles::kAppStore, path)) {
    return *url;
  }
  return "https://" + ZNShareHost::current().storeHost() + path;
}

// The maker's page of this product, on the "makersite" role.
std::string makerProductPage() {
  constexpr std::string_view kPath = "/tidora/";
  if (auto url = platform::HostRoles::shared().url("makersite", kPath)) return *url;
  return "http://www.tidora.invalid" + std::string(kPath);
}

// The first "%@" of `format` replaced by `value`, and "%%" read as "%", as the phone formatted
// a text with one object.
std::string fillObjectFormat(const std::string& format, const std::string& value) {
  // The format is read once and the inserted value is not scanned again, so percent signs in the
  // value stay as they are. "Tidora %@" with "2.1" gives "Tidora 2.1"; a second "%@" and a lone
  // "%" are copied unchanged.
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == '@' && !filled) {
        out += value;
        filled = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// A number read as the phone's integerValue read it: a number truncated, a text by its leading
// integer after blanks ("12 MB" is 12, "abc" is 0), anything else 0; kept within int.
int integerValue(const platform::Value& value) {
  int64_t number = 0;
  if (const std::string* text = value.stringPtr()) {
    size_t i = text->find_first_not_of(" \t\n");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if ((*text)[i] == '+' || (*text)[i] == '-') negative = (*text)[i++] == '-';
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
      // Capping at 2^40 on each digit keeps the multiplication by 10 far below the int64 limit,
      // however long the text is. A text of twenty nines stops at 2^40, and the clamp at the end
      // turns that into INT_MAX.
      number = std::min<int64_t>(number * 10 + ((*text)[i] - '0'), int64_t{1} << 40);
    }
    if (negative) number = -number;
  } else {
    number = value.asInteger().value_or(0);
  }
  return static_cast<int>(std::clamp<int64_t>(number, INT_MIN, INT_MAX));
}

}  // namespace

ForceSharePresenter& ForceSharePresenter::sharedInstance() {
  // A function-local static lives until the process exits, which is what lets the callbacks of
  // running shares capture this.
  static ForceSharePresenter presenter;
  return presenter;
}

std::string ForceSharePresenter::getShareString(int type) {
  const std::optional<ForceShareMilestone> milestone = ForceShareMilestone::forType(type);
  if (!milestone) return "我爱Tidora";
  return forceShareLocalized(milestone->line1Key()) + forceShareLocalized(milestone->line2Key());
}

ZNShareData ForceSharePresenter::getShareData(const std::string& text,
                                              std::shared_ptr<platform::ui::Image> image) {
  const ZNShareHost host = ZNShareHost::current();
  ZNShareData data = ZNShareData::dataWithBody(text);
  data.image = std::move(image);
  data.thumbImage = platform::ui::Image::named("icon.png");
  data.appName = fillObjectFormat(forceShareLocalized("forceShare_appname"), host.version());
  data.title = forceShareLocalized("natter_share_title");
  data.url = storePage(host.id());
  // A milestone share reaches its operation without the share object, which fills a missing app
  // id; without it the browser share's store link would name no app ("id0").
  data.appId = host.id();
  data.strTitle = forceShareLocalized("storageClean_title");
  data.strDescirption = text;
  data.siteName = forceShareLocalized("tunospace_site_name");
  data.siteFromUrl = forceShareLocalized("tunospace_site_from_url");
  data.urlOfficialWebSite = makerProductPage();
  data.useNTOfficialWebSiteURL = false;
  return data;
}

void ForceSharePresenter::showForceShareView(platform::ui::ViewController& controller, int type) {
  // Only 0, the value for nothing pending, stops here; other numbers are passed on to the card as
  // they are.
  if (type == 0) return;
  const std::shared_ptr<platform::ui::View> host = controller.view();
  if (!host) return;
  const platform::ui::Size size = host->bounds().size;
  auto card = ForceShareView::create(
      platform::ui::Rect::make(ForceShareView::kOffScreenX, 0, size.width, size.height));
  card->updateDisplay(type);
  card->setTag(kCardTag);
  host->addSubview(card);
  // The first block borrows locals by reference, so it must run before this function returns. The
  // completion holds the card weakly, so a card removed during the slide is not kept alive just
  // for its jump.
  platform::ui::ViewAnimation::animateWithDuration(
      kCardSlideDuration,
      [&] { card->setFrame(platform::ui::Rect::make(0, 0, size.width, size.height)); },
      [weak = std::weak_ptr<ForceShareView>(card)](bool) {
        if (auto card = weak.lock()) card->shareItembeginJump();
      });
}

void ForceSharePresenter::presentOperationView(const platform::Notification& notification,
                                               std::shared_ptr<platform::ui::Image> image,
                                               platform::ui::ViewController& controller) {
  const std::optional<std::string> source = notification.userInfo["source"].asString();
  const int type = integerValue(notification.userInfo["type"]);
  // The text links to the fixed kStoreAppId, while getShareData puts the current host's id in the
  // url field, so the two links can differ.
  const std::string text = getShareString(type) + " " + storePage(kStoreAppId);
  const ZNShareData data = getShareData(text, std::move(image));

  std::shared_ptr<ZNShareOperationManager> registry =
      registryFactory_ ? registryFactory_() : ZNShareOperationManager::createDefault();
  const std::shared_ptr<ZNShareOperation> operation =
      registry ? registry->getOperationByName(source) : nullptr;
  // Nothing will ever call back for a channel the registry does not know: keeping the registry
  // for it would only keep it for the life of the process.
  if (!operation) return;

  // Numbers are not reused, so a late second answer from an old share cannot end a newer one.
  const uint64_t share = ++nextShare_;
  // Stored before the operation starts, so that a callback made during shareWithData finds its
  // entry. Stored afterwards, the registry would stay in the map with no answer left to remove it.
  registries_.emplace(share, std::move(registry));
  operation->shareWithData(
      data, controller.weak_from_this().lock(),
      [this, share](int status, const std::shared_ptr<void>&) { shareDidEnd(share, status); },
      nullptr);
}

void ForceSharePresenter::shareDidEnd(uint64_t share, int status) {
  const auto it = registries_.find(share);
  // An answered share has no entry left, so a repeated callback stops here, before a second toast.
  if (it == registries_.end()) return;
  if (status == 5) {
    kAppToastView::showText("还没有安装纳特哦");
  } else if (status == 3) {
    kAppToastView::showText(platform::Bundle::main().localizedString("share_net_work_tip"));
  }
  if (common::isIos7()) {
    platform::ui::Application::shared().setStatusBarStyle(
        platform::ui::StatusBarStyle::LightContent);
  }
  // The operation that called back belongs to this registry and is still on the stack: the
  // registry goes on the loop's next turn, once the operation has returned.
  platform::runOnMain([registry = std::move(it->second)] {});
  // The entry goes now, so pendingShareCount drops at once although the registry itself lives
  // until the posted block is gone.
  registries_.erase(it);
}

int ForceSharePresenter::daysBetweenDate(platform::Date from, platform::Date to) {
  return platform::calendarDaysBetween(from, to);
}

// Counts calendar days rather than runs. A first run, or one on the day after the last, adds 1; a
// repeat on the same day changes nothing; a longer gap sets 0. A clock moved back gives negative
// days, which also leaves the count alone. The date is rewritten in all these cases, so the next
// run is compared with this one.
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

// Offers a type only when the count equals a listed streak exactly. A storage count of 5 gives
// type 5 and records 5, so a second clean that day finds count and marker equal and returns 0. A
// count of 6 matches no row and leaves the marker at 5.
int ForceSharePresenter::judgeContinuousUsage(std::string_view countKey, std::string_view showedKey,
                                              bool isStorageClean) {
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

// The marker holds the last step offered, so a total that stays within one step is offered once.
// Step 300 with first type 13 gives 13 + (300 - 100) / 100 = 15. A jump across several steps
// offers just the one reached, and below firstStep nothing is recorded.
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

// Integer division drops the remainder, so 250 gives 2 * 100 = 200. The cap at 500 keeps
// judgeTotal from going past type 17.
int ForceSharePresenter::convertStorageCleanTotal(int64_t totalMB) {
  if (totalMB < 100) return 0;
  return totalMB >= 500 ? 500 : static_cast<int>(totalMB / 100 * 100);
}

// Works in steps of 1024 MB: 3000 gives 2048, which judgeTotal turns into type 19. The cap at 5120
// corresponds to type 22.
int ForceSharePresenter::convertMemoryBoostTotal(int64_t totalMB) {
  if (totalMB < 1024) return 0;
  return totalMB >= 5120 ? 5120 : static_cast<int>(totalMB / 1024 * 1024);
}

void ForceSharePresenter::judgeStorageCleanFirstInstalled() {
  // Reads the marker without setting it, so the answer stays 1 until the key holds a value. A type
  // left from an earlier run is overwritten.
  storageCleanType_ = UserDefaults::standard().object(kScFirstInstalled).isNull() ? 1 : 0;
}

void ForceSharePresenter::updateStorageCleanContinuousCount() {
  // The streak is kept up even when a type is already pending; only the judging is skipped then.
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
    // Marked when the boost starts, so the next boost no longer counts as the first even if this
    // one is never finished.
    defaults.setBool(kMbFirstInstalled, true);
    defaults.synchronize();
  } else {
    memoryBoostType_ = 0;
  }
  // Has to come after the type is set: on a first boost the streak is then counted but not judged,
  // and type 2 stays.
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
