#include "app/AppServices.h"

#include <string>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/common/AppSetting.h"
#include "src/common/ZNApp.h"
#include "src/common/httpRequestWithASI.h"

namespace tidora::app {

platform::Value::Dictionary statisticsEnvironment(ZNApp& app) {
  return {
      {"udid", app.udid()},
      {"systemVersion", ZNApp::machineSystemVersion()},
      {"mac", app.pureWifiMacAddress()},
      {"appVersion", app.appInternalVersion()},
      {"appName", app.appName()},
      {"appId", std::to_string(app.appId())},
      {"channel", std::to_string(app.appChannel())},
      {"deviceModel", ZNApp::machineModel()},
      {"language", ZNApp::currentLanguage()},
      {"deviceId", app.deviceID()},
      {"isJB", app.isJailBreakDevice() ? "1" : "0"},
      {"idfa", ZNApp::advertisingIdentifier()},
  };
}

void startAppServices() {
  ZNApp& app = ZNApp::currentApp();
  CAppSetting::installReviewReminderReset(app);
  app.initialize();
  app.countLaunch();
  app.flushContext();
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs::argsWithWendleSessionId(
      "QH7KD2MWP4RXN8TV3JLB", "MA-52816093-17", statisticsEnvironment(app)));
  if (stat) stat->trackUserActivity();
}

void finishAppServices(double networkGraceSeconds) {
  AsyncReportResultHelper::waitForHistoryWrites();
  NetworkQueue& queue = httpRequestWithASI::defaultASINetworkQueue();
  platform::RunLoop::main().runUntil([&queue] { return queue.operationCount() == 0; },
                                     networkGraceSeconds);
  if (auto stat = QVStat::sharedInstance()) stat->save();
}

}  // namespace tidora::app
