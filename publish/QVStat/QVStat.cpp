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
  return {std::move(wendleSessionId), std::move(marquoSessionTrackerSessionId),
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

void QVStat::addRecordWithName(const std::string& name, platform::Value::Dictionary values) {
  std::lock_guard lock(mutex_);
  records_.push_back({name, platform::Clock::now(), std::move(values)});
}

void QVStat::trackFuncUsing(const std::string& funcName,
                            const platform::Value::Dictionary& params) {
  if (funcName.empty()) return;
  platform::Value::Dictionary values{{"func", funcName}, {"times", 1}};
  for (const auto& [key, value] : params) values[key] = value;
  addRecordWithName(params.empty() ? "iphone_tidora_func_using" : "iphone_tidora_func_using#with_args",
                    std::move(values));
}

std::vector<QVStatRecord> QVStat::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace tidora
