/*
 * Forwards a static interface to the session object and keeps a copy of most settings in a
 * process-wide store. Before startSession() there is no session: settings wait in the store, while
 * events, errors and page views are dropped. The start runs once; it registers observers for the
 * application's life cycle, prepares the network, cache and sender, and then creates the first
 * session. createAndSendSession() copies the stored settings into a session, both at the start and
 * after a long pause.
 */
#include "sdk/wendle/Wendle.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleFileCache.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleHeartBeater.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendlePageViewDelegate.h"
#include "sdk/wendle/WendleSession.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

using platform::Value;

constexpr const char* kURLKey = "UIApplicationLaunchOptionsURLKey";
constexpr const char* kSourceApplicationKey = "UIApplicationLaunchOptionsSourceApplicationKey";
constexpr const char* kRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
constexpr const char* kLocationKey = "UIApplicationLaunchOptionsLocationKey";
constexpr const char* kNewsstandKey = "UIApplicationLaunchOptionsNewsstandDownloadsKey";
constexpr const char* kAnnotationKey = "UIApplicationLaunchOptionsAnnotationKey";

// Makes testing and setting the started flag one step, so that of two threads calling
// startSession() together just one goes on.
std::mutex gStartMutex;
// The tokens of the life-cycle observers, created on first use and kept until resetForTesting()
// clears them.
std::vector<platform::ObserverToken>& observers() {
  static std::vector<platform::ObserverToken> tokens;
  return tokens;
}

WendleGlobalVariableStorage& store() {
  return WendleGlobalVariableStorage::sharedInstance();
}

void log(WendleUtil::LogMark mark, const std::string& line) {
  WendleUtil::log(mark, line);
}

// The session queue object, or null before the start, when session operations do nothing.
WendleImpl* session() {
  return WendleSession::currentSession();
}

std::string textOr(const std::optional<std::string>& text) {
  return text.value_or("(null)");
}

// Counts values, not keys, so that setLaunchOptions() also notices a further value stored under a
// key that was already there.
size_t launchOptionValueCount() {
  size_t count = 0;
  for (const auto& [key, values] : store().launchOptions()) count += values.size();
  return count;
}

// A launch-option value as the text the body carries; nullopt for kinds that are skipped.
std::optional<std::string> launchOptionText(const Value& value) {
  switch (value.type()) {
    case Value::Type::String:
      return *value.asString();
    case Value::Type::Integer:
      return std::to_string(*value.asInteger());
    case Value::Type::Bool:
      // Written as a digit, so true and the integer 1 give the same text.
      return *value.asBool() ? "1" : "0";
    case Value::Type::Real:
      return platform::description(value);
    case Value::Type::Date:
      // Milliseconds since 1970, with the rest cut off: 1700000000.25 seconds becomes
      // \"1700000000250\".
      return fmt::format("{}", static_cast<int64_t>(value.asDate()->secondsSince1970 * 1000));
    // Arrays and dictionaries land here, which keeps nested containers out of the launch options.
    default:
      return std::nullopt;
  }
}

// Stores the values of a dictionary as text under their own keys, opening lists by one level. For
// example, {\"a\": [1, true, [2]]} adds \"1\" and \"1\" under \"a\": the inner list has no text
// form and is skipped. An empty list adds nothing.
void parseDictionary(const Value::Dictionary& dictionary) {
  for (const auto& [key, value] : dictionary) {
    std::vector<std::string> texts;
    if (const auto* list = value.arrayPtr()) {
      for (const Value& element : *list) {
        if (auto text = launchOptionText(element)) texts.push_back(std::move(*text));
      }
    } else if (auto text = launchOptionText(value)) {
      texts.push_back(std::move(*text));
    }
    for (std::string& text : texts) store().addLaunchOption(key, Value(std::move(text)));
  }
}

// Accepts a dictionary or a list of dictionaries. List elements of another kind are passed over,
// and a plain value such as a string adds nothing.
void parsePropertyList(const Value& plist) {
  if (const auto* dictionary = plist.dictionaryPtr()) {
    parseDictionary(*dictionary);
  } else if (const auto* list = plist.arrayPtr()) {
    for (const Value& element : *list) {
      if (const auto* inner = element.dictionaryPtr()) parseDictionary(*inner);
    }
  }
}

// Takes a plain function pointer, which the lambda copies, so an observer depends on no object
// that could be destroyed before it.
void observe(const char* name, void (*handler)()) {
  observers().push_back(platform::NotificationCenter::defaultCenter().addObserver(
      name, nullptr, [handler](const platform::Notification&) { handler(); }));
}

// Parameters of a wrong type count as absent: the event is still recorded, just without them.
std::optional<Value::Dictionary> parametersOf(const Value& parameters) {
  if (const auto* dictionary = parameters.dictionaryPtr()) return *dictionary;
  return std::nullopt;
}

// The common path of the logEvent() forms. A name that is not text is refused with a log line; a
// missing session drops the event without one.
void recordEvent(const Value& name, const Value& parameters, bool timed) {
  WendleUtil::guarded([&] {
    const auto text = name.asString();
    if (!text) {
      log(WendleUtil::kLevel2, "Wendle: Event not logged -- eventName must be of NSString type.");
      return;
    }
    if (WendleImpl* impl = session()) impl->recordEvent(*text, parametersOf(parameters), timed);
  });
}

// The type tests of both error forms; nullopt after the refusal's line.
std::optional<std::pair<std::string, std::string>> errorTexts(const Value& errorId,
                                                              const Value& message) {
  // The id is tested first, so when both values have a wrong type only the line about errorId is
  // written.
  const auto id = errorId.asString();
  if (!id) {
    log(WendleUtil::kLevel2, "Wendle: Error not logged -- errorId must be of NSString type.");
    return std::nullopt;
  }
  const auto text = message.asString();
  if (!text) {
    log(WendleUtil::kLevel2, "Wendle: Error not logged -- message must be of NSString type.");
    return std::nullopt;
  }
  return std::make_pair(*id, *text);
}

// The live crash report the session keeps with an error: none exists here, so empty bytes.
platform::Data liveReport() {
  if (store().crashReportingEnabled()) {
    log(WendleUtil::kLevel2,
        "WendleSession: Failed to generate crash report: no crash reporter on this system");
  }
  return {};
}

}  // namespace

// --- Start and life cycle ----------------------------------------------------------------------

void Wendle::startSession(const std::string& apiKey) {
  {
    // The lock covers just the flag. A second caller therefore returns at once, possibly while the
    // first is still setting things up.
    std::lock_guard lock(gStartMutex);
    if (store().startSessionCalled()) {
      log(WendleUtil::kLevel1,
          "Wendle: startSession has been called already. It should only be called once. "
          "Returning.");
      return;
    }
    log(WendleUtil::kLevel2, "Wendle: startSession called for the first time");
    // Set before the work below, so from here on setAppVersion() refuses and a further
    // startSession() returns, even if a later step does not complete.
    store().setStartSessionCalled(true);
  }
  log(WendleUtil::kLevel2, fmt::format("Wendle: Start session called with apiKey[{}]", apiKey));
  log(WendleUtil::kLevel1,
      fmt::format("Wendle: Starting session on Agent Version [{}] ", getWendleAgentVersion()));
  if (store().crashReportingEnabled()) {
    log(WendleUtil::kLevel2, "Wendle: crash reporting enabled");
    log(WendleUtil::kLevel2,
        "Wendle: Failed to initialize crash reporter: no crash reporter on this system");
  }
  WendleUtil::guarded([&] {
    // Has to come first: the file cache and createAndSendSession() both read the key back from the
    // store.
    store().setApiKey(apiKey);
    observe(platform::ui::kApplicationWillTerminateNotification, &Wendle::endSession);
    observe(platform::ui::kApplicationWillResignActiveNotification,
            &Wendle::applicationWillResignActive);
    // Below this version value the foreground notice is not observed, so sessions are not marked
    // as resuming. pauseBackgroundSession() uses the same threshold.
    if (WendleUtil::getSystemVersionAsAnInteger() >= 40000) {
      observe(platform::ui::kApplicationWillEnterForegroundNotification,
              &Wendle::applicationWillEnterForeground);
    }
    observe(platform::ui::kApplicationDidBecomeActiveNotification,
            &Wendle::applicationDidBecomeActive);
    WendleNetworkUtil::initNetworkReachability();
    WendleHeartBeater::createAndStartInstance(1.0);
    WendleFileCache::createInstanceWithApiKey(store().apiKey().value_or(""),
                                              WendleSession::getAgentVersion());
    // Bodies go to the uploader, made on the session queue when the first one is handed over.
    WendleSession::setSender({
        [](platform::Data body) { WendleDataSender::instance()->sendSessionsData(body); },
        [] { return WendleDataSender::instance()->everSentReportSuccessfully(); },
    });
    createAndSendSession();
    log(WendleUtil::kLevel2,
        fmt::format("Wendle: Finish starting session with apiKey[{}]", textOr(store().apiKey())));
  });
}

void Wendle::startSession(const std::string& apiKey, const Value& launchOptions) {
  // Stored ahead of the start, so that the options are already there when the first session is
  // created and sent.
  setLaunchOptions(launchOptions);
  startSession(apiKey);
}

void Wendle::setLaunchOptions(const Value& options) {
  if (options.isNull()) return;
  log(WendleUtil::kLevel2, fmt::format("WendleSession: Setting launchOptions [{}], count {} ",
                                       platform::description(options),
                                       options.isDictionary() ? options.dictionaryPtr()->size()
                                       : options.isArray()    ? options.arrayPtr()->size()
                                                              : 0));
  // Remembered so that the end of the method can tell whether one of the known keys added
  // anything.
  const size_t before = launchOptionValueCount();
  if (const auto* map = options.dictionaryPtr()) {
    // Copies the value found under one key to the store under a possibly different name, and
    // answers whether the key was present. The value is stored as it is, not turned into text as
    // parseDictionary() does.
    const auto one = [&](const char* from, const char* as) {
      if (!map->contains(from)) return false;
      store().addLaunchOption(as, map->at(from));
      return true;
    };
    if (one(kURLKey, kURLKey)) {
      log(WendleUtil::kLevel2, fmt::format("WendleSession: Getting launchOptions from {}[{}] ",
                                           kURLKey, platform::description(map->at(kURLKey))));
    }
    if (one(kSourceApplicationKey, kSourceApplicationKey)) {
      log(WendleUtil::kLevel2,
          fmt::format("WendleSession: Getting launchOptions from {}[{}] ", kSourceApplicationKey,
                      platform::description(map->at(kSourceApplicationKey))));
    }
    // These two are stored under names ending in \"Flag\", yet with their full value.
    one(kRemoteNotificationKey, "UIApplicationLaunchOptionsRemoteNotificationKeyFlag");
    one(kLocationKey, "UIApplicationLaunchOptionsLocationKeyFlag");
    // A list is spread into one stored value per element; anything else is stored whole. An empty
    // list adds nothing and so leaves the count unchanged.
    if (const auto found = map->find(kNewsstandKey); found != map->end()) {
      if (const auto* list = found->second.arrayPtr()) {
        for (const Value& value : *list) store().addLaunchOption(kNewsstandKey, value);
      } else {
        store().addLaunchOption(kNewsstandKey, found->second);
      }
    }
    if (const auto found = map->find(kAnnotationKey); found != map->end()) {
      // The annotation is unpacked: its inner keys become launch options themselves, and
      // kAnnotationKey is not stored by this step.
      parsePropertyList(found->second);
    }
  }
  // The general reading is a fallback for options without a usable known key. {\"campaign\":
  // \"x\"} leaves the count unchanged, so \"campaign\" is stored with \"x\". With a URL present as
  // well, the count has grown and \"campaign\" is left out.
  if (launchOptionValueCount() == before) parsePropertyList(options);
  log(WendleUtil::kLevel3,
      "WendleSession: END:Setting launchOptions [" + platform::description(Value(options)) + "]");
}

// Sets up the current session and brings it to the stored state. Each setter is called with the
// value the store already holds: the store stays the same, and the call's effect is to pass the
// value to the session, which did not exist when settings were made before the start.
void Wendle::createAndSendSession() {
  WendleUtil::guarded([] {
    WendleSession::setupCurrentSessionWithKey(store().apiKey());
    setSessionReportsOnCloseEnabled(store().sessionReportsOnCloseEnabled());
    setSessionReportsOnPauseEnabled(store().sessionReportsOnPauseEnabled());
    setBackgroundSessionEnabled(store().backgroundSessionEnabled());
    setEventLoggingEnabled(store().eventLoggingEnabled());
    setCrashReportingEnabled(store().crashReportingEnabled());
    setAge(store().age());
    // User ID and gender are passed on only when they were set. The age above has no such test and
    // is passed on in every case.
    if (auto userID = store().userID()) setUserID(*userID);
    if (auto gender = store().gender()) setGender(*gender);
    // Comes last, so that the settings above have reached the session before it is asked to send.
    if (WendleImpl* impl = session()) impl->sendSessionsToServerForCreateSession();
  });
}

// Chooses between going on with the paused session and starting another, by the time since
// pauseSession() last stored its moment.
void Wendle::applicationDidBecomeActive() {
  WendleUtil::guarded([] {
    const std::optional<platform::Date> pausedAt = store().pauseTime();
    // Rounded to whole milliseconds. Without a stored pause the answer is 0, which with a limit of
    // zero or more leads to resuming.
    const int64_t away =
        pausedAt ? std::llround(platform::Clock::now().timeIntervalSince(*pausedAt) * 1000) : 0;
    // The limit itself still resumes: with 10 seconds, 10000 ms away continues the session and
    // 10001 ms starts a new one. Widening to 64 bits before multiplying matters, as a limit above
    // 2147483 seconds would overflow 32 bits.
    if (away > int64_t{store().pauseSecondsBeforeStartingNewSession()} * 1000) {
      log(WendleUtil::kLevel3,
          "Wendle: setSessionContinueSeconds exceeded. AutoIncrement is resetting");
      createAndSendSession();
      WendleAutoIncrement::instance().resetAll();
    } else if (WendleImpl* impl = session()) {
      impl->resumeSession();
    }
  });
}

// In the phone's life cycle this notice precedes the one for becoming active, so the session is
// marked before applicationDidBecomeActive() decides whether to resume it.
void Wendle::applicationWillEnterForeground() {
  WendleUtil::guarded([] {
    if (WendleImpl* impl = session()) impl->markSessionAsResuming();
  });
}

void Wendle::applicationWillResignActive() {
  // With background sessions enabled, losing the active state neither pauses the session nor
  // stores a pause time; pauseBackgroundSession() is then the call that can pause it.
  if (!store().backgroundSessionEnabled()) pauseSession();
}

void Wendle::pauseSession() {
  WendleUtil::guarded([] {
    // Stored even when there is no session, because applicationDidBecomeActive() measures the
    // absence from this moment.
    store().setPauseTime(platform::Clock::now());
    if (WendleImpl* impl = session()) impl->pauseSession();
  });
}

void Wendle::pauseBackgroundSession() {
  // From this version value on, the pause happens only if the application really is in the
  // background. Below it the state is not asked for and the session is paused in any case.
  if (WendleUtil::getSystemVersionAsAnInteger() >= 40000 &&
      platform::ui::Application::shared().applicationState() !=
          platform::ui::ApplicationState::Background) {
    return;
  }
  pauseSession();
}

// Also runs as the observer of the application's termination, so it takes no arguments and accepts
// a missing session.
void Wendle::endSession() {
  WendleUtil::guarded([] {
    if (WendleImpl* impl = session()) impl->endSession();
  });
}

std::string Wendle::getWendleAgentVersion() {
  return WendleSession::getAgentVersionWithBuild();
}

// --- Settings ----------------------------------------------------------------------------------

void Wendle::setAppVersion(const Value& version) {
  WendleUtil::guarded([&] {
    // The version is not among the values createAndSendSession() passes on, so it has to be in the
    // store before the start.
    if (store().startSessionCalled()) {
      log(WendleUtil::kLevel1, "Wendle: Please call setAppVersion before startSession.");
      return;
    }
    // A value that is not text leaves the stored version alone; the log line below is written
    // either way.
    if (auto text = version.asString()) store().setAppVersion(*text);
    log(WendleUtil::kLevel2,
        fmt::format("Wendle: setAppVersion[{}]", platform::description(version)));
  });
}

// Read again at each return to the active state, so a change made during a pause already applies
// to that pause.
void Wendle::setSessionContinueSeconds(int32_t seconds) {
  store().setPauseSecondsBeforeStartingNewSession(seconds);
}

int32_t Wendle::sessionContinueSeconds() {
  return store().pauseSecondsBeforeStartingNewSession();
}

void Wendle::setMaxSessionsSaved(int32_t count) {
  // Negative counts are raised to 0 before the cast, since -1 as size_t would become the largest
  // possible limit.
  WendleSession::setMaxSessions(static_cast<size_t>(std::max(count, 0)));
}

void Wendle::setLogLevel(int32_t level) {
  WendleUtil::setLogLevel(level);
}

void Wendle::setDebugLogEnabled(bool enabled) {
  // Replaces whatever setLogLevel() chose: after level 3, enabling debug logging lowers the level
  // to 2, and disabling it sets 1.
  WendleUtil::setLogLevel(enabled ? 2 : 1);
}

void Wendle::setShowErrorInLogEnabled(bool enabled) {
  WendleUtil::setShowErrorInLogEnabled(enabled);
}

void Wendle::setServerURL(const std::string& url) {
  WendleUtil::guarded([&] { WendleNetworkUtil::setServerURL(url); });
}

void Wendle::setAppVaultServerToStaging(bool staging) {
  WendleUtil::guarded([&] { WendleNetworkUtil::setAppVaultServerToStaging(staging); });
}

void Wendle::setSecureTransportEnabled(bool enabled) {
  WendleUtil::guarded([&] { WendleNetworkUtil::setSecureTransportEnabled(enabled); });
}

// Writes to two places, like the other report and event switches: the store, which
// createAndSendSession() reads for later sessions, and the running session, where the change
// applies now.
void Wendle::setSessionReportsOnCloseEnabled(bool enabled) {
  WendleUtil::guarded([&] {
    store().setSessionReportsOnCloseEnabled(enabled);
    if (WendleImpl* impl = session()) impl->setSessionReportsOnCloseEnabled(enabled);
  });
}

void Wendle::setSessionReportsOnPauseEnabled(bool enabled) {
  WendleUtil::guarded([&] {
    store().setSessionReportsOnPauseEnabled(enabled);
    if (WendleImpl* impl = session()) impl->setSessionReportsOnPauseEnabled(enabled);
  });
}

void Wendle::setEventLoggingEnabled(bool enabled) {
  WendleUtil::guarded([&] {
    store().setEventLoggingEnabled(enabled);
    if (WendleImpl* impl = session()) impl->setEventLoggingEnabled(enabled);
  });
}

// Within this code the stored flag just adds log lines, in startSession() and liveReport(); the
// report bytes stay empty with either setting.
void Wendle::setCrashReportingEnabled(bool enabled) {
  if (WendleImpl* impl = session()) impl->setCrashReportingEnabled(enabled);
  store().setCrashReportingEnabled(enabled);
}

void Wendle::setBackgroundSessionEnabled(bool enabled) {
  WendleUtil::guarded([&] {
    // Kept in the store alone, with nothing to tell the session: applicationWillResignActive()
    // reads it there at the moment it has to decide.
    store().setBackgroundSessionEnabled(enabled);
    log(WendleUtil::kLevel2,
        fmt::format("Wendle: Background session enabled[{}]", enabled ? 1 : 0));
  });
}

// --- Events, errors, page views ----------------------------------------------------------------

void Wendle::logEvent(const Value& name) {
  recordEvent(name, Value(), false);
}

void Wendle::logEvent(const Value& name, const Value& parameters) {
  recordEvent(name, parameters, false);
}

// A plain bool as second argument selects this form by exact match, so it means \"timed\" and is
// not taken as the event's parameters.
void Wendle::logEvent(const Value& name, bool timed) {
  recordEvent(name, Value(), timed);
}

void Wendle::logEvent(const Value& name, const Value& parameters, bool timed) {
  recordEvent(name, parameters, timed);
}

void Wendle::endTimedEvent(const Value& name, const Value& parameters) {
  WendleUtil::guarded([&] {
    const auto text = name.asString();
    if (!text) {
      log(WendleUtil::kLevel2, "Wendle: Event not logged -- eventName must be of NSString type.");
      return;
    }
    // The name is the one link to the event begun with a timed logEvent(), so both calls have to
    // use the same text.
    if (WendleImpl* impl = session()) impl->endTimedEvent(*text, parametersOf(parameters));
  });
}

// The two forms differ only in the type of the last argument. A bare std::nullopt fits both
// equally well and does not compile, so a caller without an error has to name the optional's type.
void Wendle::logError(const Value& errorId, const Value& message,
                      const std::optional<platform::Exception>& exception) {
  WendleUtil::guarded([&] {
    const auto texts = errorTexts(errorId, message);
    if (!texts) return;
    // Taken before the session is looked up, so with crash reporting enabled its log line also
    // appears when no session exists.
    const platform::Data report = liveReport();
    if (WendleImpl* impl = session()) {
      impl->recordError(texts->first, texts->second, exception, report);
    }
  });
}

void Wendle::logError(const Value& errorId, const Value& message,
                      const std::optional<WendleErrorObject>& error) {
  WendleUtil::guarded([&] {
    const auto texts = errorTexts(errorId, message);
    if (!texts) return;
    const platform::Data report = liveReport();
    if (WendleImpl* impl = session()) impl->recordError(texts->first, texts->second, error, report);
  });
}

void Wendle::logPageView() {
  WendleUtil::guarded([] {
    if (WendleImpl* impl = session()) impl->maybeIncrementPageView();
  });
}

void Wendle::logAllPageViews(const std::shared_ptr<platform::ui::ViewController>& controller) {
  WendleUtil::guarded([&] { WendlePageViewDelegate::createDelegateOnTarget(controller); });
}

// --- Visitor facts -----------------------------------------------------------------------------

void Wendle::setUserID(const std::string& userID) {
  WendleUtil::guarded([&] {
    if (WendleImpl* impl = session()) impl->setUserID(userID);
    store().setUserID(userID);
    log(WendleUtil::kLevel2, fmt::format("Wendle: setUserID[{}]", userID));
  });
}

void Wendle::setGender(const Value& gender) {
  WendleUtil::guarded([&] {
    const auto text = gender.asString();
    // A refused value changes nothing: session and store both keep the earlier gender.
    if (!text) {
      log(WendleUtil::kLevel2, "Wendle: setGender failed -- gender must be of NSString type.");
      return;
    }
    if (WendleImpl* impl = session()) impl->setGenderAsString(*text);
    store().setGender(*text);
    log(WendleUtil::kLevel2, fmt::format("Wendle: setGender[{}]", *text));
  });
}

void Wendle::setAge(int32_t years) {
  WendleUtil::guarded([&] {
    store().setAge(years);
    if (WendleImpl* impl = session()) impl->setAgeInYears(years);
  });
}

// The position goes to the running session and is not stored. One set before the start is lost,
// and createAndSendSession() does not hand it on, so it has to be set again after that.
void Wendle::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                         float verticalAccuracy) {
  WendleUtil::guarded([&] {
    if (WendleImpl* impl = session()) {
      impl->setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
    }
  });
}

void Wendle::setPushToken(const std::optional<platform::Data>& token) {
  // An absent token is ignored and does not erase the one stored earlier.
  if (!token) return;
  store().setPushToken(*token);
  if (WendleImpl* impl = session()) impl->setPushToken(store().pushToken());
}

void Wendle::resetForTesting() {
  {
    std::lock_guard lock(gStartMutex);
    // Cleared together with the flag: the next startSession() registers its observers again, and
    // leftover ones would run each handler twice.
    observers().clear();
    store().setStartSessionCalled(false);
  }
  // Settings in the store, such as user ID and age, are not reset by this method itself; in the
  // store it touches only the started flag.
  WendleImpl::instance().resetForTesting();
  WendleSession::resetForTesting();
  WendleNetworkUtil::resetForTesting();
  WendleDataSender::resetForTesting();
  WendleAutoIncrement::instance().resetAll();
}

}  // namespace tidora
