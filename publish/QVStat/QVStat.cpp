#include "publish/QVStat/QVStat.h"

#include "platform/foundation/Clock.h"

namespace tidora {
namespace {

std::mutex g_sharedMutex;
std::shared_ptr<QVStat> g_shared;

}  // namespace

QVStatInitArgs QVStatInitArgs::argsWithWendleSessionId(std::string wendleSessionId,
                                                       std::string marquoSessionTrackerSessionId,
                                                       platform::Value::Dictionary environment) {
  return {true, std::move(wendleSessionId), std::move(marquoSessionTrackerSessionId),
          std::move(environment)};
}

std::shared_ptr<QVStat> QVStat::sharedInstance() {
  std::lock_guard lock(g_sharedMutex);
  return g_shared;
}

std::shared_ptr<QVStat> QVStat::initSharedInstanceWithArgs(const QVStatInitArgs& args) {
  auto stat = std::make_shared<QVStat>(args);
  std::lock_guard lock(g_sharedMutex);
  g_shared = stat;
  return stat;
}

void QVStat::addRecordWithName(const std::string& name,
                               const platform::Value::Dictionary& values) {
  std::lock_guard lock(mutex_);
  records_.push_back({name, platform::Clock::now(), values});
}

void QVStat::addRecordWithName(const std::string& name, const std::string& key,
                               std::optional<platform::Value> value) {
  platform::Value::Dictionary values;
  if (value) values[key] = std::move(*value);
  addRecordWithName(name, values);
}

void QVStat::trackPageview(const std::string& page) {
  if (page.empty()) return;
  addRecordWithName("iphone_tidora_page_enter", {{"page", page}, {"times", 1}});
}

void QVStat::trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params,
                            const std::optional<std::string>& /*action*/) {
  if (funcName.empty()) return;
  platform::Value::Dictionary values{{"func", funcName}, {"times", 1}};
  for (const auto& [key, value] : params) values[key] = value;
  addRecordWithName(
      params.empty() ? "iphone_tidora_func_using" : "iphone_tidora_func_using#with_args",
      values);
}

void QVStat::trackFuncUsing(const std::string& funcName, const std::optional<std::string>& action) {
  trackFuncUsing(funcName, platform::Value::Dictionary{}, action);
}

void QVStat::trackFuncUsing(const std::string& funcName,
                            const platform::Value::Dictionary& params) {
  trackFuncUsing(funcName, params, std::nullopt);
}

void QVStat::trackFuncUsing(const std::string& funcName) { trackFuncUsing(funcName, std::nullopt); }

void QVStat::trackAdViewClickWithID(const std::optional<std::string>& adId,
                                    const std::string& funcName, const std::string& /*action*/) {
  if (funcName.empty()) return;
  platform::Value::Dictionary values{{"func", funcName}, {"times", 1}};
  if (adId) values["adid"] = *adId;
  addRecordWithName("iphone_tidora_func_using#with_args", values);
}

void QVStat::trackAlarmFuncUsing(const std::string& time, const std::string& action,
                                 const std::string& internal) {
  addRecordWithName(action, {{"Time", time}, {"internal", internal}});
}

void QVStat::trackUserActivity() { addRecordWithName("iphone_tidora_user_activity", {{"times", 1}}); }

void QVStat::trackOpenTimes() { addRecordWithName("iphone_tidora_open", {{"times", 1}}); }

void QVStat::stopFileOperation() {}

void QVStat::startFileOperation() {}

std::vector<QVStatRecord> QVStat::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace tidora
