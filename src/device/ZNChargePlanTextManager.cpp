/*
 * Turns keys, clock times and stored figures into the words of reminder plans: a localized text is
 * fetched by key and its markers are then replaced. Notification bodies start from a random draw,
 * which decides whether a fixed text or one with a figure from the user defaults is used. Clock
 * texts share one hour conversion, and the device setting picks the form unless the caller names
 * it. Two function-local statics, the random state and the kept weekday names, are the shared
 * state here, each behind its own mutex.
 */
#include "src/device/ZNChargePlanTextManager.h"

#include <fmt/format.h>

#include <mutex>
#include <random>
#include <string_view>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/NSDate+TimeTexts.h"
#include "src/common/CleanFigureTexts.h"

namespace tidora {
namespace {

using platform::Date;

constexpr size_t kDaysInWeek = 7;

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

bool uses24HourClock() {
  return platform::DeviceProfile::current().uses24HourClock;
}

// 13 -> 1 and 0 -> 12: a clock face has no hour 0, so midnight reads "12:05 AM", not "0:05 AM".
int inTwelveHourForm(int hour) {
  const int onFace = hour % 12;
  return onFace == 0 ? 12 : onFace;
}

int shownHour(Date date, bool twelveHour) {
  const int hour = platform::hour(date);
  return twelveHour ? inTwelveHourForm(hour) : hour;
}

// The search resumes behind the inserted text, so a replacement that itself holds the marker is
// not expanded again and the loop ends. The marker must not be empty, because an empty one matches
// at every position.
void replaceAll(std::string& text, std::string_view marker, std::string_view replacement) {
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + replacement.size())) {
    text.replace(at, marker.size(), replacement);
  }
}

// --- The random body choice ---

struct RandomState {
  std::mutex mutex;
  ZNChargePlanTextManager::RandomSource source;
  std::mt19937 generator{std::random_device{}()};
};

// Built on the first call, which C++ makes safe when several threads arrive at once.
RandomState& randomState() {
  static RandomState state;
  return state;
}

uint32_t drawRandom() {
  RandomState& state = randomState();
  ZNChargePlanTextManager::RandomSource source;
  {
    std::lock_guard lock(state.mutex);
    // The generator changes its state with each number, so it is advanced while the lock is held.
    if (!state.source) return static_cast<uint32_t>(state.generator());
    // The copy stays valid if another thread replaces the source between the unlock and the call.
    source = state.source;
  }
  // Called unlocked, so a source may itself replace the source.
  return source();
}

std::string storageBody() {
  const std::string fixed = localized("alarm_storagenotifiTitle1");
  // Odd draws end here. An even one, such as 2 (2 & 1 = 0), goes on to the figure text if there is
  // a total to show.
  if (drawRandom() & 1) return fixed;
  // A total below zero is a damaged default, not a clean to boast about.
  const int64_t total = platform::UserDefaults::standard().integerForKey("totalstorageMB");
  if (total <= 0) return fixed;
  std::string body = localized("alarm_storagenotifiTitle0");
  // Outside Chinese the text is returned before any marker is replaced, so those translations must
  // not contain markers.
  if (!LanguageCheck::isChinese()) return body;
  replaceAll(body, "{size}", sizeTextOfMB(total));
  replaceAll(body, "{pictures}", estimatedCountText(total, kMBPerPicture));
  replaceAll(body, "{songs}", estimatedCountText(total, kMBPerSong));
  return body;
}

std::string memoryBody() {
  // The two lowest bits give 0 to 3: 1, 2 and 3 name a fixed text directly, and 0 asks for the
  // text with the figure. 0xFFFFFFFD gives 1, for example.
  const uint32_t pick = drawRandom() & 3;
  if (pick != 0) return localized(fmt::format("alarm_memorynotifiTitle{}", pick));
  const int64_t last = platform::UserDefaults::standard().integerForKey("lastmemoryMB");
  // Without a positive figure, pick 0 shares the first fixed text with pick 1, so no "{size}" is
  // filled with zero or a negative number.
  if (last <= 0) return localized("alarm_memorynotifiTitle1");
  std::string body = localized("alarm_memorynotifiTitle");
  replaceAll(body, "{size}", sizeTextOfMB(last));
  return body;
}

// --- The kept weekday names ---

struct WeekDayNames {
  std::mutex mutex;
  std::optional<std::vector<std::string>> names;
};

WeekDayNames& weekDayNames() {
  static WeekDayNames kept;
  return kept;
}

// Each part is stored before the end is tested, so text without a ';' still gives one name, and
// two adjacent ';' give an empty one. "S;M;T" gives three names. Parts after the seventh are
// dropped.
std::vector<std::string> splitWeekDays(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (names.size() < kDaysInWeek) {
    const size_t end = text.find(';', start);
    // Without a further ';' the length passed is npos, which makes substr take the rest of the
    // text.
    names.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace

void ZNChargePlanTextManager::setRandomSource(RandomSource source) {
  RandomState& state = randomState();
  std::lock_guard lock(state.mutex);
  // An empty function makes drawRandom fall back to the generator, which continues from its
  // present state and is not seeded again.
  state.source = std::move(source);
}

std::vector<std::string> ZNChargePlanTextManager::getAllWeekDayTexts() {
  WeekDayNames& kept = weekDayNames();
  std::lock_guard lock(kept.mutex);
  if (!kept.names) kept.names = splitWeekDays(localized("calendar_weekdays"));
  // The copy is made before the lock is released, so callers never hold a reference into the
  // shared list.
  return *kept.names;
}

void ZNChargePlanTextManager::forgetWeekDayTextsForTesting() {
  WeekDayNames& kept = weekDayNames();
  std::lock_guard lock(kept.mutex);
  kept.names.reset();
}

std::optional<std::string> ZNChargePlanTextManager::getWeekDayText(int day) {
  if (day < 0) return std::nullopt;
  const std::vector<std::string> names = getAllWeekDayTexts();
  // The limit is the length of the list, not seven, since a translation may hold fewer names.
  if (static_cast<size_t>(day) >= names.size()) return std::nullopt;
  return names[static_cast<size_t>(day)];
}

std::string ZNChargePlanTextManager::getWeekDayDescription(const std::set<int>& days) {
  if (days.empty()) return localized("alarm_times_none");
  // Only the number of entries is compared, so this test has to come before names are looked up.
  if (days.size() == kDaysInWeek) return localized("alarm_times_everyday");
  if (_isWorkDays(days)) return localized("alarm_times_workday");
  std::string joined;
  // Counting from 0 to 6 rather than walking the set keeps Sunday first and passes over values
  // such as -1 or 9.
  for (int day = 0; day < static_cast<int>(kDaysInWeek); ++day) {
    if (!days.contains(day)) continue;
    const std::optional<std::string> name = getWeekDayText(day);
    if (!name) continue;
    // The comma depends on what has been joined so far, so skipped days leave no stray separator.
    if (!joined.empty()) joined += ',';
    joined += *name;
  }
  return joined;
}

bool ZNChargePlanTextManager::_isWorkDays(const std::set<int>& days) {
  return days == std::set<int>{1, 2, 3, 4, 5};
}

std::string ZNChargePlanTextManager::getNotifyTypeTitle(int64_t type) {
  if (type == 0) return localized("alarm_tip_accelerate");
  if (type == 1) return localized("alarm_tip_clean");
  return {};
}

std::string ZNChargePlanTextManager::get1224MeridiemDescriptionString(bool twelveHour, Date date) {
  std::string text = localized("alarm_timestring_format");
  replaceAll(text, "{hour}", fmt::format("{}", shownHour(date, twelveHour)));
  // Only the minute is padded: 9:05 fills in "9" and "05".
  replaceAll(text, "{minute}", fmt::format("{:02d}", platform::minute(date)));
  return text;
}

std::string ZNChargePlanTextManager::timeToString(Date date) {
  if (uses24HourClock()) return get1224MeridiemDescriptionString(false, date);
  // The form is passed explicitly, because the method called here does not look at the device
  // setting.
  const std::string time = get1224MeridiemDescriptionString(true, date);
  const std::string word = getAmPmString(date);
  return LanguageCheck::isChinese() ? word + time : time + word;
}

std::string ZNChargePlanTextManager::getNotifyTypeDescription(int64_t type, Date /*date*/) {
  if (type == 0) return memoryBody();
  if (type == 1) return storageBody();
  return {};
}

std::string ZNChargePlanTextManager::getNotifyTypeAlartActionText(int64_t type) {
  return localized(type == 0 || type == 1 ? "ok" : "close");
}

std::string ZNChargePlanTextManager::getNotifyTimeText(Date date) {
  if (uses24HourClock()) return getNotify1224TimeText(date);
  const std::string time = getNotify1224TimeText(date);
  const std::string word = getAmPmString(date);
  // The test is for English, not for Chinese as in timeToString, so Japanese gets the word first
  // here but last there.
  if (LanguageCheck::isEnglish()) return fmt::format("{} {}", time, word);
  return fmt::format("{} {}", word, time);
}

std::string ZNChargePlanTextManager::getNotify1224TimeText(Date date) {
  return fmt::format("{}:{:02d}", shownHour(date, !uses24HourClock()), platform::minute(date));
}

std::string ZNChargePlanTextManager::getNotifyAmPmText(Date date) {
  if (uses24HourClock()) return {};
  return getAmPmString(date);
}

}  // namespace tidora
