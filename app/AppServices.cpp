#include "app/AppServices.h"

#include <fmt/core.h>

#include <memory>
#include <string>
#include <utility>

#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/analytics/MAI.h"
#include "sdk/wendle/Wendle.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleImpl.h"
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

bool endAnalyticsSession() {
  if (!WendleGlobalVariableStorage::sharedInstance().startSessionCalled()) return false;
  platform::ui::Application& application = platform::ui::Application::shared();
  // The app's end already paused and ended the session: ending it again would send it twice more.
  if (application.hasTerminated()) return true;
  if (application.isRunning()) {
    // The SDK hears the application's own notifications.
    platform::ui::AppDriver(application).terminate();
  } else {
    Wendle::applicationWillResignActive();
    Wendle::endSession();
  }
  return true;
}

void prepareQVStat() {
  ZNApp& app = ZNApp::currentApp();
  CAppSetting::installReviewReminderReset(app);
  app.initialize();
  app.preFinishLaunching();
  // The app's delegate takes none of the framework object's offers: live messages show as its
  // own alert, and a newer version is told to nobody.
  static const auto appsDelegate = std::make_shared<ZNAppDelegate>();
  app.setDelegate(appsDelegate);
  QVStat::initSharedInstanceWithArgs(QVStatInitArgs::argsWithWendleSessionId(
      kWendleApiKey, kTrackingId, statisticsEnvironment(app)));
}

void startAppServices() {
  prepareQVStat();
  if (auto stat = QVStat::sharedInstance()) stat->trackUserActivity();
}

void finishAppServices(double networkGraceSeconds) {
  AsyncReportResultHelper::waitForHistoryWrites();
  const bool analytics = endAnalyticsSession();
  NetworkQueue& queue = httpRequestWithASI::defaultASINetworkQueue();
  const std::shared_ptr<QVStat> stat = QVStat::sharedInstance();
  platform::RunLoop::main().runUntil(
      [&queue, &stat, analytics] {
        if (queue.operationCount() != 0) return false;
        if (stat && stat->uploadInFlight()) return false;
        // Hits on their way to the store would be lost with the process, and a run under way
        // would send its hit again at the next start.
        if (MAI::hasWorkInFlight()) return false;
        if (!analytics) return true;
        WendleImpl::instance().waitUntilIdle();
        return WendleDataSender::uploadsInFlight() == 0;
      },
      networkGraceSeconds);
  // Closed, the hit store holds its hits in its own file rather than only in its write-ahead
  // log, where a log damaged before the next run would take them all with it.
  MAI::closeStore();
  if (stat) {
    // A statistics upload still under way is cut short; what it carried stays stored.
    stat->endUploads(0);
    stat->save();
  }
}

int keepChangedSettings(int code) {
  platform::UserDefaults& settings = platform::UserDefaults::standard();
  std::string why;
  const bool allRead = platform::storedFilesNotRead().empty();
  if (!allRead && code == kExitDone) code = kExitFailed;
  if (settings.synchronize(&why) || platform::isOnlyReading()) return code;
  // A settings file that could not be read was said when it was met, and is left as it is.
  if (platform::isStoredFileHeld(settings.file())) return code;
  const std::string file = settings.file().string();
  // The writer's reason names the file as a rule; the folder it could not make it does not.
  platform::print(stderr, "tidora: the settings could not be kept{}: {}\n",
                  why.find(file) == std::string::npos ? " in " + file : "", why);
  return code == kExitDone ? kExitFailed : code;
}

}  // namespace tidora::app
