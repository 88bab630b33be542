// The framework object's running side: the end of its start-up, the launch finishing, the heart
// beat and the application's notifications.
#include <execinfo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ApplicationNotifications.h"
#include "publish/ZNCommon/ZNDbgLog.h"
#include "src/common/ZNApp.h"

namespace tidora {

using platform::Value;

namespace {

// Limits both the frames collected in the terminate handler and the lines that uncaughtException()
// writes.
constexpr size_t kMaxReportedFrames = 40;

std::terminate_handler g_previousTerminate = nullptr;

// What the process's terminate handler reports before the handler that was there before it
// (the storage clean's, which removes its fill file) ends the process.
[[noreturn]] void reportAndTerminate() {
  std::array<void*, kMaxReportedFrames> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  // The count is checked before the cast, since a negative one would become a huge span length.
  ZNApp::sharedInstance().uncaughtException(
      std::span<void* const>(frames.data(), static_cast<size_t>(count > 0 ? count : 0)));
  // A terminate handler must not return, so abort() follows in case there is no earlier handler or
  // it comes back.
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

void installCrashReport() {
  const std::terminate_handler previous = std::set_terminate(reportAndTerminate);
  // On a second call the handler in place is already ours. Storing it as the previous one would
  // make it call itself without end.
  if (previous != reportAndTerminate) g_previousTerminate = previous;
}

}  // namespace

LightUpdate& ZNApp::lightUpdate() {
  return lightUpdate_ ? *lightUpdate_ : LightUpdate::sharedInstance();
}

// Resolves a symbol name to the constant of the same text, and to null for a name outside the
// list. observeApplication() relies on the null to skip a notification that the platform does not
// offer.
Value ZNApp::getUIKitSymbol(std::string_view symbol) {
  using namespace platform::ui;
  static constexpr const char* kExported[] = {
      kApplicationDidFinishLaunchingNotification,
      kApplicationWillResignActiveNotification,
      kApplicationDidEnterBackgroundNotification,
      kApplicationWillEnterForegroundNotification,
      kApplicationDidBecomeActiveNotification,
      kApplicationWillTerminateNotification,
      kApplicationDidReceiveMemoryWarningNotification,
      kApplicationSignificantTimeChangeNotification,
      kApplicationLaunchOptionsURLKey,
      kApplicationLaunchOptionsSourceApplicationKey,
      kApplicationLaunchOptionsAnnotationKey,
      kApplicationLaunchOptionsLocalNotificationKey,
      kApplicationLaunchOptionsRemoteNotificationKey,
  };
  for (const char* name : kExported) {
    if (symbol == name) return Value(name);
  }
  return Value();
}

void ZNApp::observeApplication() {
  using Handler = void (ZNApp::*)();
  const std::pair<const char*, Handler> handlers[] = {
      {"UIApplicationDidEnterBackgroundNotification", &ZNApp::applicationDidEnterBackground},
      {"UIApplicationWillEnterForegroundNotification", &ZNApp::applicationWillEnterForeground},
      {"UIApplicationDidFinishLaunchingNotification", &ZNApp::applicationDidFinishLaunching},
      {"UIApplicationDidBecomeActiveNotification", &ZNApp::applicationDidBecomeActive},
      {"UIApplicationWillResignActiveNotification", &ZNApp::applicationWillResignActive},
      {"UIApplicationDidReceiveMemoryWarningNotification",
       &ZNApp::applicationDidReceiveMemoryWarning},
      {"UIApplicationWillTerminateNotification", &ZNApp::applicationWillTerminate},
      {"UIApplicationSignificantTimeChangeNotification", &ZNApp::applicationSignificantTimeChange},
  };
  // The old registrations go first, so that a second call replaces them and no handler runs twice
  // for one notification.
  applicationObservers_.clear();
  for (const auto& [symbol, handler] : handlers) {
    const Value name = getUIKitSymbol(symbol);
    if (!name.isString()) continue;
    // The handler pointer is copied into the closure, because the table it comes from is local and
    // gone when the notification arrives.
    applicationObservers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        *name.asString(), nullptr,
        [this, handler = handler](const platform::Notification&) { (this->*handler)(); }));
  }
}

void ZNApp::preFinishLaunching() {
  finishLaunching();
}

// Prepares the updater completely before its first pass: identity, the object that filters query,
// path variables, delegate and addresses must all be set when tryStart() runs.
void ZNApp::finishLaunching() {
  countLaunch();
  // Has an effect only if a configuration was loaded before; otherwise it returns nothing, though
  // it spends its gate.
  remoteConfig_TryOverrideUserDefaults();

  LightUpdate& update = lightUpdate();
  update.setAppId(appIdString_);
  update.setAppVersion(appInternalVersion_);
  update.addInfoObject("znapp", [this](std::string_view key) { return valueForKey(key); });
  update.addVariableKey("$(documents)", documentsPath().string());
  update.addVariableKey("$(library)", libraryPath().string());
  update.addVariableKey("$(caches)", cachesPath().string());
  update.addVariableKey("$(packages)", getPackagesPath().string());
  // Not owned: the framework object outlives every pass.
  update.setDelegate(std::shared_ptr<LightUpdateDelegate>(std::shared_ptr<void>(), this));
  if (const Value::Array* list = info_["lightupdate"].arrayPtr()) {
    for (const Value& entry : *list) {
      const auto name = entry["name"].asString();
      const auto url = entry["url"].asString();
      const Value& interval = entry["mininterval"];
      // The interval may be written as a number or as text. Anything unreadable becomes 0, and the
      // entry is then skipped below, as is one without a name or an address.
      const int64_t seconds = interval.isString() ? platform::integerValue(*interval.asString())
                                                  : interval.asInteger().value_or(0);
      if (!name || !url || seconds == 0) continue;
      update.addUrl(hostedUrl(*url), *name, static_cast<int>(seconds));
    }
  }
  // Until this is set the heart beat leaves the update step out, so no beat can start a pass on a
  // half-prepared updater.
  isLightUpdateEnable_ = true;
  update.tryStart();

  installCrashReport();
  flushContext();
  remoteConfigObserver_ = notificationCenter_.addObserver(
      kRemoteConfigDidUpdateNotification, nullptr,
      [this](const platform::Notification&) { remoteConfigDidUpdate(); });
}

void ZNApp::postFinishLaunching() {
  if (!needPostResetNotification_) return;
  // Cleared before posting, so that an observer that leads back here does not cause a second
  // notice.
  needPostResetNotification_ = false;
  platform::NotificationCenter::defaultCenter().post(kNeedResetConfigNotification);
}

void ZNApp::initializeInWorkingThread() {
  remoteConfig_TryLoad();
  startHeartBeat();
}

void ZNApp::startHeartBeat() {
  // Ends a running timer first, because initializeInWorkingThread() and
  // applicationDidBecomeActive() both start one and two would double the beat.
  stopHeartBeat();
  heartBeat_ = platform::Timer::scheduled(kHeartBeatSeconds, true, [this] { onTimerHeartTick(); });
}

void ZNApp::stopHeartBeat() {
  if (heartBeat_) heartBeat_->invalidate();
  heartBeat_.reset();
}

bool ZNApp::isHeartBeating() const {
  return heartBeat_ && heartBeat_->isValid();
}

void ZNApp::onTimerHeartTick() {
  // The list describes the latest tick only.
  lastTickSteps_.clear();
  ++heartTickCount_;
  const uint32_t now = timeTick();
  // Unsigned: after the clock was set back a step waits until it passes its time again.
  if (isLightUpdateEnable_ && now >= lasttickCheckUpdate_ + kUpdateStepSeconds) {
    // The time is noted before the work starts, so an attempt that fails also waits a full step
    // before the next one. The two steps below do the same.
    lasttickCheckUpdate_ = now;
    lastTickSteps_.push_back("update");
    lightUpdate().tryStart();
  }
  if (now >= lasttickCheckLiveMessage_ + kLiveMessageStepSeconds) {
    lasttickCheckLiveMessage_ = now;
    lastTickSteps_.push_back("livemessage");
    tryCheckLiveMessage();
  }
  if (now >= lasttickCheckNewVersion_ + kNewVersionStepSeconds) {
    lasttickCheckNewVersion_ = now;
    lastTickSteps_.push_back("newversion");
    tryCheckNewVersion();
  }
  // These two have their own gates and can be called on every tick; they are listed only when they
  // really ran.
  if (remoteConfig_TryLoad()) lastTickSteps_.push_back("remoteconfig");
  if (remoteConfig_TryOverrideUserDefaults()) lastTickSteps_.push_back("userdefaults");
}

void ZNApp::applicationDidEnterBackground() {
  // Loading comes before overriding, so that a configuration just read is the one applied to the
  // user defaults.
  remoteConfig_TryLoad();
  remoteConfig_TryOverrideUserDefaults();
  clearSystemSoundCache();
}

void ZNApp::applicationWillEnterForeground() {
  remoteConfig_TryLoad();
  remoteConfig_TryOverrideUserDefaults();
}

void ZNApp::applicationDidBecomeActive() {
  // The beat stood still while the application was inactive, so steps that have fallen due run at
  // once instead of waiting for the new timer's first interval.
  onTimerHeartTick();
  startHeartBeat();
}

void ZNApp::applicationWillResignActive() {
  flushContext();
  stopHeartBeat();
}

void ZNApp::applicationWillTerminate() {
  // Nothing is loaded here; the configuration already in memory is applied once more if its gate
  // allows.
  remoteConfig_TryOverrideUserDefaults();
  clearSystemSoundCache();
  flushContext();
}

void ZNApp::applicationSignificantTimeChange() {
  // Called directly, without touching the time noted by the heart beat, so the regular step keeps
  // its own schedule.
  tryCheckLiveMessage();
  remoteConfig_TryLoad();
  remoteConfig_TryOverrideUserDefaults();
}

// Logs the report and also returns it, so a caller can inspect the text without reading the log.
std::string ZNApp::uncaughtException(std::span<void* const> returnAddresses) {
  std::string report =
      fmt::format("\n====Environment====\nDevice: {}\niOS:    {}\n\n====Stack====\n", deviceModel(),
                  systemVersion());
  const size_t count = std::min(returnAddresses.size(), kMaxReportedFrames);
  // The addresses are written as plain hexadecimal numbers, with no lookup of function names.
  for (size_t i = 0; i < count; ++i) {
    report += fmt::format("{:#x}\n", reinterpret_cast<uintptr_t>(returnAddresses[i]));
  }
  ZNDbgLog::sharedInstance().WriteLogNS(report);
  return report;
}

}  // namespace tidora
