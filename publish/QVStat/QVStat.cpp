/*
 * Turns usage calls into records for the statistics engine and mirrors them to Wendle and a Marquo
 * Analytics tracker. The constructor prepares both services and files the merge rules; after that,
 * tracking calls go through addRecordWithName(), which notes the record in a bounded recent list
 * and passes it to the base class. One shared facade is kept behind a mutex, and starting a new
 * one first saves and drops the old. The recent list has a lock of its own.
 */
#include "publish/QVStat/QVStat.h"

#include <fmt/core.h>

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSDictionary+QVStat.h"

namespace tidora {
namespace {

// Guards only the shared pointer. It is not held during save(), create() or endUploads(), so
// sharedInstance() does not wait for that work.
std::mutex g_sharedMutex;
std::shared_ptr<QVStat> g_shared;

constexpr char kPageEnter[] = "iphone_tidora_page_enter";
constexpr char kUserActivity[] = "iphone_tidora_user_activity";
constexpr char kOpen[] = "iphone_tidora_open";
constexpr char kFuncUsing[] = "iphone_tidora_func_using";
// The separate name lets uses with parameters have their own rule in _initActions().
constexpr char kFuncUsingWithArgs[] = "iphone_tidora_func_using#with_args";

// An environment entry as "%@" printed it: its description, "(null)" when it is missing.
std::string formatted(const platform::Value& environment, std::string_view key) {
  const platform::Value& value = environment[key];
  return value.isNull() ? "(null)" : platform::description(value);
}

}  // namespace

QVStatInitArgs QVStatInitArgs::argsWithWendleSessionId(std::string wendleSessionId,
                                                       std::string marquoSessionTrackerSessionId,
                                                       platform::Value::Dictionary environment) {
  // The values follow the order of the fields, so the leading true is agreePrivacyAgreement.
  return {true, std::move(wendleSessionId), std::move(marquoSessionTrackerSessionId),
          std::move(environment)};
}

std::shared_ptr<QVStat> QVStat::sharedInstance() {
  std::lock_guard lock(g_sharedMutex);
  // The caller gets its own reference, so a facade it holds stays alive even if it is replaced or
  // released meanwhile.
  return g_shared;
}

std::shared_ptr<QVStat> QVStat::initSharedInstanceWithArgs(const QVStatInitArgs& args) {
  // The old facade goes before the new one starts, so only one engine listens to the app. Its
  // save timer goes with it, so what that timer would have written is written now.
  std::shared_ptr<QVStat> previous;
  {
    std::lock_guard lock(g_sharedMutex);
    // From here until the new facade is stored, sharedInstance() returns null, and callers skip
    // their statistics.
    previous.swap(g_shared);
  }
  if (previous) previous->save();
  // Dropping this reference before create() lets the old facade be destroyed first, unless another
  // caller still holds it.
  previous.reset();
  auto stat = QVStatV5Base::create<QVStat>(args);
  std::lock_guard lock(g_sharedMutex);
  g_shared = stat;
  return stat;
}

void QVStat::releaseSharedInstance() {
  std::shared_ptr<QVStat> previous;
  {
    std::lock_guard lock(g_sharedMutex);
    previous.swap(g_shared);
  }
  // This may wait for an upload under way, so it runs after the lock is released.
  if (previous) previous->endUploads(0);
}

QVStat::QVStat(QVStatInitArgs args) : args_(std::move(args)) {
  const platform::Value environment(args_.environment);
  if (!args_.fSessionId.empty()) {
    // Wendle takes an app version only before its session starts.
    auto wendle = WendleClient::current();
    // With version 5.2 and channel "store" this gives "5.2_store"; without a channel it gives
    // "5.2_(null)".
    wendle->setAppVersion(fmt::format("{}_{}", formatted(environment, "appVersion"),
                                      formatted(environment, "channel")));
    wendle->startSession(args_.fSessionId);
  }
  if (!args_.gSessionId.empty()) {
    gTracker_ = MAIClient::sharedInstance()->trackerWithTrackingId(args_.gSessionId);
    // Without an "appId" entry the tracker is left as it is, rather than given an empty id.
    if (gTracker_ && environment.contains("appId")) {
      gTracker_->setAppId(platform::description(environment["appId"]));
    }
  }
  _initActions();
}

void QVStat::_initActions() {
  // "times" is the summed value and "page" keeps pages apart: on one day, two views of one page
  // and one of another give counts of 2 and 1.
  addAccumulationActionForName(kPageEnter, "times", "page");
  addAccumulationActionForName(kUserActivity, "times");
  addAccumulationActionForName(kOpen, "times");
  addDefaultActionForName(kFuncUsingWithArgs);
}

std::optional<platform::Value::Dictionary> QVStat::onGetCommonInfos() {
  // Each pair holds the uploaded name, then the environment key it is read from. They differ only
  // for "did", which is read from "udid".
  static constexpr std::pair<const char*, const char*> kInfos[] = {
      {"did", "udid"},          {"systemVersion", "systemVersion"},
      {"mac", "mac"},           {"appVersion", "appVersion"},
      {"appName", "appName"},   {"appId", "appId"},
      {"channel", "channel"},   {"deviceModel", "deviceModel"},
      {"language", "language"}, {"deviceId", "deviceId"},
      {"isJB", "isJB"},         {"idfa", "idfa"},
  };
  const platform::Value environment(args_.environment);
  platform::Value::Dictionary infos;
  for (const auto& [info, key] : kInfos) {
    const platform::Value& value = environment[key];
    // A missing entry becomes an empty text instead of being left out, so the result has the same
    // 12 keys each time. formatted() would give "(null)" here.
    infos[info] = value.isNull() ? std::string() : platform::description(value);
  }
  return infos;
}

// --- Records -------------------------------------------------------------------------------------

void QVStat::remember(const std::string& name, const platform::Value::Dictionary& values) {
  std::lock_guard lock(recentMutex_);
  recent_.push_back({name, platform::Clock::now(), values});
  // Records come in one at a time, so removing one is enough to keep the limit: the 1001st pushes
  // out the oldest.
  if (recent_.size() > kRecentRecordLimit) recent_.pop_front();
}

void QVStat::addRecordWithName(const std::string& name, const platform::Value::Dictionary& values) {
  remember(name, values);
  // The base class must be named here; without it the method would call itself without end.
  QVStatV5Base::addRecordWithName(name, values);
}

void QVStat::addRecordWithName(const std::string& name, const std::string& key,
                               std::optional<platform::Value> value) {
  platform::Value::Dictionary values;
  if (value) values.emplace(key, std::move(*value));
  addRecordWithName(name, values);
}

std::vector<QVStatRecord> QVStat::records() const {
  std::lock_guard lock(recentMutex_);
  // The list is copied under the lock, so the caller can read it while other threads keep
  // tracking.
  return {recent_.begin(), recent_.end()};
}

// --- Analytics -----------------------------------------------------------------------------------

void QVStat::_gTrackEventWithCategory(const std::optional<std::string>& category,
                                      const std::optional<std::string>& action,
                                      const std::optional<std::string>& label,
                                      std::optional<platform::Value> value) {
  if (!gTracker_) return;
  // An event without a value counts as 1.
  gTracker_->sendEventWithCategory(category, action, label, value.value_or(platform::Value(1)));
}

void QVStat::_fLogEvent(const std::string& name) {
  WendleClient::current()->logEvent(name);
}

void QVStat::_fLogEvent(const std::string& name, const platform::Value::Dictionary& parameters) {
  WendleClient::current()->logEvent(name, parameters);
}

// --- Tracking calls ------------------------------------------------------------------------------

void QVStat::trackPageview(const std::string& page) {
  if (page.empty()) return;
  addRecordWithName(kPageEnter, {{"page", page}, {"times", 1}});
  // Page views go to the tracker as views, not events, so this line needs its own null check.
  if (gTracker_) gTracker_->sendView(page);
  _fLogEvent("page." + page);
}

void QVStat::trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params,
                            const std::optional<std::string>& action) {
  if (funcName.empty()) return;
  const std::string usedAction = action.value_or("using");
  // `params` wins over the defaults, so an entry {"times", 3} makes this record count as three
  // uses.
  addRecordWithName(params.empty() ? kFuncUsing : kFuncUsingWithArgs,
                    qvStat_combineDictionary({{"func", funcName}, {"times", 1}}, params));
  _gTrackEventWithCategory("operation", usedAction, funcName);
  _fLogEvent(fmt::format("{}-{}", funcName, usedAction));
}

void QVStat::trackFuncUsing(const std::string& funcName, const std::optional<std::string>& action) {
  // The empty dictionary selects the three-argument form, which then files the record under the
  // name without "#with_args".
  trackFuncUsing(funcName, platform::Value::Dictionary{}, action);
}

void QVStat::trackFuncUsing(const std::string& funcName,
                            const platform::Value::Dictionary& params) {
  trackFuncUsing(funcName, params, std::nullopt);
}

void QVStat::trackFuncUsing(const std::string& funcName,
                            std::initializer_list<platform::Value::Dictionary::value_type> params) {
  trackFuncUsing(funcName, platform::Value::Dictionary(params), std::nullopt);
}

void QVStat::trackFuncUsing(const std::string& funcName) {
  // nullopt selects the overload that takes an action; the action then becomes "using".
  trackFuncUsing(funcName, std::nullopt);
}

void QVStat::trackAdViewClickWithID(const std::optional<std::string>& adId,
                                    const std::string& funcName, const std::string& action) {
  if (funcName.empty()) return;
  platform::Value::Dictionary values{{"func", funcName}, {"times", 1}};
  // Wendle gets only the ad id, while the record also needs "func" and "times", so two maps are
  // built.
  platform::Value::Dictionary parameters;
  if (adId) {
    values["adid"] = *adId;
    parameters["adid"] = *adId;
  }
  addRecordWithName(kFuncUsingWithArgs, values);
  _gTrackEventWithCategory(funcName, action, adId);
  _fLogEvent(fmt::format("{}-{}", funcName, action), parameters);
}

void QVStat::trackAlarmFuncUsing(const std::string& time, const std::string& action,
                                 const std::string& internal) {
  const platform::Value::Dictionary values{{"Time", time}, {"internal", internal}};
  addRecordWithName(action, values);
  // For time "08:00" and interval "5" the label reads "Time08:00,Interval5".
  _gTrackEventWithCategory("operation", action, fmt::format("Time{},Interval{}", time, internal));
  _fLogEvent(action, values);
}

void QVStat::trackUserActivity() {
  addRecordWithName(kUserActivity, {{"times", 1}});
  _gTrackEventWithCategory("userActivity", "userActivity", "userActivity");
  _fLogEvent("userActivity");
}

void QVStat::trackOpenTimes() {
  addRecordWithName(kOpen, {{"times", 1}});
  // The tracker takes category and action apart, while Wendle gets them joined as one event name.
  _gTrackEventWithCategory("operation", "openTimes", "openTimes");
  _fLogEvent("operation.openTimes");
}

}  // namespace tidora
