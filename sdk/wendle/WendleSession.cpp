/*
 * Gathers what happens in one app session (events, errors, purchases, page views, location, user
 * traits), writes it as a binary record and packs records into a request body for the server. New
 * events go to the log, or to a pending list while the session is paused; resuming, archiving or
 * starting a follow-up session decides where pending events end up. The running session is kept in
 * a current-session file; a finished one becomes a record in a separate saved list, which is
 * emptied when its records are sent. A current-session file found at the next start is turned into
 * a saved record before the new session overwrites it. The sender callbacks, the session limit and
 * the last page view time are shared by the whole process.
 */
#include "sdk/wendle/WendleSession.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleKeychainWrapper.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleProtocolData.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

using P = WendleProtocolData;
constexpr const char* kTimestampKey = "WendleSessionTimestampKey";

// Guards gSender. Readers copy the callback they need under the lock and call it after releasing
// it, so a callback may itself call setSender without deadlocking on this non-recursive mutex.
std::mutex gSenderMutex;
WendleSession::Sender gSender;
std::atomic<size_t> gMaxSessions{WendleSession::kDefaultMaxSessions};
// The last counted page view, one for the whole process; NaN before the first.
std::atomic<double> gLastPageView{std::nan("")};

void log1(std::string_view line) {
  WendleUtil::log(WendleUtil::kLevel1, line);
}
void log2(std::string_view line) {
  WendleUtil::log(WendleUtil::kLevel2, line);
}
void log3(std::string_view line) {
  WendleUtil::log(WendleUtil::kLevel3, line);
}

std::string dateText(platform::Date date) {
  return platform::description(platform::Value(date));
}
std::string dateText(const std::optional<platform::Date>& date) {
  return date ? dateText(*date) : "(null)";
}

// Tells a missing dictionary, shown as (null), from an empty one, which gets its normal
// description.
std::string parametersText(const platform::Value::Dictionary* parameters) {
  return parameters ? platform::description(platform::Value(*parameters)) : "(null)";
}

// The locale identifier the environment gives, as the app reads it: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG without encoding or modifier; en_US for none or the C locale.
std::string currentLocaleIdentifier() {
  // The view points into the environment's own storage, so it is copied into a string before it
  // leaves the function.
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      // The first non-empty variable decides even when it names the C locale: LC_ALL=C with
      // LANG=de_DE still gives en_US.
      locale = value;
      break;
    }
  }
  // de_DE.UTF-8@euro becomes de_DE. With neither mark present the search gives npos, and substr
  // then keeps the whole text.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
  return std::string(locale);
}

// The hash that names the session files: the FNV-1a hash of WendleImpl's API key, signed.
int32_t fileHash() {
  // The cast keeps the bits and changes the sign, so a hash of 0xFFFFFFFF appears in a file name
  // as -1. Changing the hash or the cast would change the names, and files already on the device
  // would no longer be found.
  return static_cast<int32_t>(WendleUtil::stringHash(WendleImpl::instance().apiKey().value_or("")));
}

// Gives nothing both when the object holds no plain value and when the value is not a date, so
// callers treat a wrong type like a missing entry.
std::optional<platform::Date> dateOf(const platform::ArchiveObject& object) {
  const platform::Value* value = object.valuePtr();
  return value ? value->asDate() : std::nullopt;
}

std::optional<std::string> stringOf(const platform::ArchiveObject& object) {
  const platform::Value* value = object.valuePtr();
  return value ? value->asString() : std::nullopt;
}

// A failed write is logged and not reported to the caller, so recording goes on in memory when the
// disk refuses the file.
void writeArchive(const platform::ArchiveObject& root, const std::filesystem::path& path) {
  std::string error;
  if (!platform::KeyedArchiver::archiveRootObject(root, path, &error)) {
    log2(fmt::format("WendleSession: could not write {}: {}", path.string(), error));
    return;
  }
  // The attribute belongs to a file on disk, so it is set after the write has succeeded, and again
  // on every later write.
  WendleUtil::addSkipBackupAttributeToItemAtURL(path);
}

// Wraps an event list for the archive in its existing order; eventsFrom is the reverse and keeps
// that order too.
platform::ArchiveObject eventsObject(const std::vector<std::shared_ptr<WendleEvent>>& events) {
  platform::ArchiveObject::Array array;
  array.reserve(events.size());
  for (const auto& event : events) array.emplace_back(event);
  return platform::ArchiveObject(std::move(array));
}

// The events of a stored list; a damaged element sets *damaged.
std::vector<std::shared_ptr<WendleEvent>> eventsFrom(const platform::ArchiveObject& object,
                                                     bool* damaged) {
  std::vector<std::shared_ptr<WendleEvent>> events;
  for (const platform::ArchiveObject& element : object.elements()) {
    if (auto event = element.objectAs<WendleEvent>()) {
      events.push_back(std::move(event));
    } else {
      *damaged = true;
    }
  }
  return events;
}

}  // namespace

// --- Sender, agent version, limits ---------------------------------------------------------

void WendleSession::setSender(Sender sender) {
  std::lock_guard lock(gSenderMutex);
  gSender = std::move(sender);
}

// This text is part of the session file names, so raising kAgentVersion makes the agent look for
// new files and leave those of the former version unread. The initial timestamp file has no
// version in its name and is still found.
std::string WendleSession::getAgentVersion() {
  return fmt::format("{}", kAgentVersion);
}

std::string WendleSession::getAgentVersionWithBuild() {
  // The last two placeholders are filled with nothing, so the text ends in 1.8.3 after the agent
  // version.
  return fmt::format("Wendle_iOS_{}_{}.{}.{}{}{}", kAgentVersion, 1, 8, 3, "", "");
}

// Saved sessions are not trimmed here; the new limit takes effect when addToSavedSessions next
// runs.
void WendleSession::setMaxSessions(size_t maxSessions) {
  gMaxSessions.store(maxSessions);
}
size_t WendleSession::maxSessions() {
  return gMaxSessions.load();
}

// Puts back the process-wide state alone. Session files and the keychain entry stay as they are.
void WendleSession::resetForTesting() {
  gLastPageView.store(std::nan(""));
  gMaxSessions.store(kDefaultMaxSessions);
  setSender({});
}

// --- Creation --------------------------------------------------------------------------------

std::shared_ptr<WendleSession> WendleSession::withFields(Fields fields) {
  // The session is handed out in a shared_ptr because saveToDisk and archivedData call
  // shared_from_this, which needs such an owner.
  registerArchiveClasses();
  return std::shared_ptr<WendleSession>(new WendleSession(std::move(fields)));
}

std::shared_ptr<WendleSession> WendleSession::create(std::string apiKey,
                                                     std::optional<std::string> appVersion,
                                                     platform::Date startTime) {
  Fields fields;
  fields.apiKey = std::move(apiKey);
  fields.appVersion = std::move(appVersion);
  fields.startTime = startTime;
  auto session = withFields(std::move(fields));
  // The reset comes before the save, so the first file already holds the default values together
  // with the current locale and time zone. It leaves the API key, app version and start time set
  // above untouched.
  session->resetSessionData();
  session->saveToDisk();
  log2(fmt::format("WendleSession: Initialized session from scratch with startTime[{}]",
                   dateText(startTime)));
  return session;
}

// A current-session file still present means the former session was not closed by endSession or
// archiveSession, for example because the process was killed. It must be read and added to the
// saved list first, because create writes the new session to the same path.
std::shared_ptr<WendleSession> WendleSession::sessionWithApiKey(std::string apiKey,
                                                                platform::Date startTime) {
  // No crash reporter runs here, so a revived session never carries a report of its own.
  if (auto stored = storedCurrentSession()) {
    // A session with damaged contents yields no record, so it adds nothing to the list, and its
    // file is removed below all the same.
    addToSavedSessions(*stored);
    log2("WendleSession: Add crashed former session");
  }
  removeCurrentSessionFile();
  auto session = create(std::move(apiKey),
                        WendleGlobalVariableStorage::sharedInstance().appVersion(), startTime);
  log2(fmt::format("WendleSession: Created active session with API[{}]", session->apiKey()));
  return session;
}

// Starts the follow-up session and hands it the events this one still holds as pending. They go
// through putEventIntoLog, so the new session's counts and limits apply to them.
std::shared_ptr<WendleSession> WendleSession::sessionWithNewEventsWithApiKey(
    std::string apiKey, platform::Date startTime) {
  auto next = sessionWithApiKey(std::move(apiKey), startTime);
  for (const auto& event : f_.pendingEventLog) {
    next->putEventIntoLog(event);
    // Events are written relative to the session start, so the start is moved back to the earliest
    // event taken over. With a start at 10:00:07 and an event begun at 10:00:05, the session
    // starts at 10:00:05.
    if (event->started() < next->f_.startTime) next->f_.startTime = event->started();
  }
  f_.pendingEventLog.clear();
  return next;
}

// Clears what was recorded and the user traits, but keeps the identity of the session (API key,
// app version, start time) and the user ID. The reporting switches and the pause and resume marks
// are not touched either.
void WendleSession::resetSessionData() {
  f_.endTime.reset();
  f_.totalPauseIntervalMillis = 0;
  f_.eventCounts.clear();
  f_.eventLog.clear();
  f_.pendingEventLog.clear();
  f_.eventLogComplete = true;
  f_.errors.clear();
  f_.totalErrorCount = 0;
  f_.purchaseItems.clear();
  f_.latitude = 0;
  f_.longitude = 0;
  f_.accuracy = 0;
  f_.crashed = false;
  f_.crashReportData.reset();
  // -1 means that no gender is known; setGenderAsString uses the same value for text it does not
  // recognise.
  f_.gender = -1;
  f_.age.reset();
  f_.pushToken.reset();
  f_.pageViewCount = 0;
  f_.locale = currentLocaleIdentifier();
  f_.timeZone = platform::localTimeZoneName();
}

// The record for the server takes its crash entry from the report and does not look at the flag,
// so a session marked as crashed without a report gains no crash entry.
void WendleSession::setCrashed(bool crashed, std::optional<platform::Data> report) {
  f_.crashed = crashed;
  f_.crashReportData = std::move(report);
}

// --- Lifecycle -------------------------------------------------------------------------------

void WendleSession::finishSession() {
  // The end time has to be set first, since endTimedEvents stamps it on the running events. A
  // later call, such as closing after a pause, replaces the end time and moves the automatic event
  // ends along with it.
  f_.endTime = platform::Clock::now();
  endTimedEvents();
}

// Closes the books for now, because the process may not get another chance to run. Events recorded
// from here on go to the pending list until the session is resumed or replaced.
void WendleSession::pauseSession() {
  pauseTime_ = platform::Clock::now();
  log2(fmt::format("WendleSession: Pause session with pauseTime[{}]", dateText(pauseTime_)));
  finishSession();
  if (reportsOnPause_) {
    sendSessionsToServerIncludingCurrentSession(true);
    // The session has been passed to the sender, so its file is dropped; otherwise the next start
    // would find it and save it as an unfinished one.
    removeCurrentSessionFile();
  } else {
    // If the process ends while paused, sessionWithApiKey finds this file and turns it into a
    // saved record.
    saveToDisk();
  }
}

// Notes when the app came back, before it is decided whether this session goes on or is archived.
// mergeValidPendingEventLog uses the mark to split the pending events; without a pause there is
// nothing to split, so an old mark is cleared.
void WendleSession::markSessionAsResuming() {
  if (isPaused()) {
    resumeTime_ = platform::Clock::now();
  } else {
    resumeTime_.reset();
  }
}

void WendleSession::resumeSession() {
  if (!isPaused()) return;
  const platform::Date now = platform::Clock::now();
  // Pauses add up over the life of the session: one of 4000 ms and a later one of 6000 ms give
  // 10000.
  f_.totalPauseIntervalMillis += P::timeIntervalFrom(pauseTime_, now);
  // Both marks are cleared before the save, so that a session read back from the file does not
  // count as still paused.
  pauseTime_.reset();
  resumeTime_.reset();
  mergePendingEventLog();
  saveToDisk();
  log2(fmt::format("WendleSession: Resume session with resumeTime[{}]", dateText(now)));
}

// finishSession runs first so that the record built afterwards has its end time and no event left
// running. The current-session file goes last, when the saved list has been written.
void WendleSession::endSession() {
  finishSession();
  if (reportsOnClose_) sendSessionsToServerIncludingCurrentSession(true);
  addToSavedSessions(*this);
  removeCurrentSessionFile();
}

// Sends what earlier sessions left in the saved list. The current session has only just begun and
// stays out.
void WendleSession::sendSessionsToServerForCreateSession() {
  sendSessionsToServerIncludingCurrentSession(false);
}

// Closes a paused session that will not be continued. Pending events from before the resume mark
// belong to it and are merged; later ones stay pending for sessionWithNewEventsWithApiKey to carry
// over.
void WendleSession::archiveSession() {
  log3("WendleSession: archive session");
  mergeValidPendingEventLog();
  // The check comes after the merge, because merged events can fill a log that was empty. A
  // session is left out only if it reports on pause and its log is still empty.
  if (!(reportsOnPause_ && f_.eventLog.empty())) addToSavedSessions(*this);
  // The mark is dropped only now, since the merge above needs it.
  resumeTime_.reset();
  removeCurrentSessionFile();
}

// --- Recording -------------------------------------------------------------------------------

void WendleSession::recordEvent(std::optional<std::string> name,
                                const platform::Value::Dictionary* parameters, bool timed) {
  // A copy made before the name is moved into the event; the later log lines still need the text.
  const std::string shown = name.value_or("(null)");
  log2(fmt::format("WendleSession: Attempting to record Event eventName[{}] with parameters[{}]",
                   shown, parametersText(parameters)));
  if (!name || name->empty()) {
    // A refused event still leaves a trace: the record tells the server that the event log is not
    // complete.
    f_.eventLogComplete = false;
    log1(fmt::format("WendleSession: Not logging Event eventName[{}] due to invalid eventName",
                     shown));
    return;
  }
  // The limit itself is allowed: exactly kMaxParameters parameters pass, one more refuses the
  // whole event rather than cutting its parameters.
  if (parameters && parameters->size() > WendleEvent::kMaxParameters) {
    f_.eventLogComplete = false;
    log1(
        fmt::format("WendleSession: Not logging Event eventName[{}] because event has more than "
                    "{} parameters (max allowed parameters).",
                    shown, WendleEvent::kMaxParameters));
    return;
  }
  auto event = WendleEvent::create(std::move(*name), timed,
                                   parameters ? *parameters : platform::Value::Dictionary{});
  // A pending event is neither counted nor checked against the limits yet; that happens when
  // putEventIntoLog receives it.
  if (isPaused()) {
    f_.pendingEventLog.push_back(event);
    log2(fmt::format("WendleSession: Event log for eventName[{}] put to pending", shown));
    return;
  }
  putEventIntoLog(event);
}

// Applies two separate limits: how many different names are counted, and how many events are kept
// in full. A name already known is counted even when no new name fits. Whenever an event is not
// kept in full, the log is marked incomplete.
void WendleSession::putEventIntoLog(const std::shared_ptr<WendleEvent>& event) {
  const std::string& name = event->name();
  auto counted = f_.eventCounts.find(name);
  if (counted != f_.eventCounts.end() || f_.eventCounts.size() < kMaxEventNames) {
    const int32_t count = counted == f_.eventCounts.end() ? 1 : counted->second + 1;
    f_.eventCounts[name] = count;
    log2(fmt::format("WendleSession: Event count for eventName[{}] updated to count[{}]", name,
                     count));
    // The count has already gone up here. With a full log or logging switched off, a fifth event
    // named open takes its count from 4 to 5, but the event itself is not stored.
    if (f_.eventLog.size() < kMaxLoggedEvents && eventLoggingEnabled_) {
      f_.eventLog.push_back(event);
      log2(fmt::format("WendleSession: Recording event eventName[{}] with parameters[{}] complete",
                       name, parametersText(&event->parameters())));
      return;
    }
  }
  f_.eventLogComplete = false;
}

// Ends every running event of this name, in the log and among the pending ones, with one common
// end time. Two running events named load are both ended, and both take the given parameters. If
// none is running, nothing happens.
void WendleSession::endTimedEvent(const std::string& name,
                                  const platform::Value::Dictionary* parameters) {
  const platform::Date now = platform::Clock::now();
  for (auto* list : {&f_.eventLog, &f_.pendingEventLog}) {
    for (const auto& event : *list) {
      if (!event->isUnterminated() || event->name() != name) continue;
      event->setEnded(now);
      if (parameters) event->updateParameters(*parameters);
      log2(fmt::format("WendleSession: event named[{}] ended at {}", name, dateText(now)));
    }
  }
}

// Expects finishSession to have set the end time just before.
void WendleSession::endTimedEvents() {
  log2(fmt::format("WendleSession: ending all unterminated timed events with _endTime[{}]...",
                   dateText(f_.endTime)));
  for (auto* list : {&f_.eventLog, &f_.pendingEventLog}) {
    for (const auto& event : *list) {
      // Events that were ended automatically earlier are included, so their end follows the
      // session. One cut off by a pause at second 10 gets second 30 if the session finishes then,
      // while one ended by endTimedEvent keeps its own time.
      if (!event->isUnterminated() && !event->automaticallyEnded()) continue;
      event->setEnded(f_.endTime);
      event->setAutomaticallyEnded(true);
      log2(fmt::format("WendleSession: forcefully terminated event named[{}]", event->name()));
    }
  }
  log2("WendleSession: ...finished ending un-ended timed events.");
}

void WendleSession::mergePendingEventLog() {
  // putEventIntoLog does not touch the pending list, so the loop can walk it directly and clear it
  // afterwards.
  for (const auto& event : f_.pendingEventLog) putEventIntoLog(event);
  f_.pendingEventLog.clear();
}

// Without a resume mark there is no border between the old and the next session, so the pending
// events stay where they are.
void WendleSession::mergeValidPendingEventLog() {
  if (!resumeTime_) return;
  std::vector<std::shared_ptr<WendleEvent>> left;
  for (const auto& event : f_.pendingEventLog) {
    // The comparison is strict. With a resume mark at 100, an event begun at 98 is merged, while
    // those begun at 100 and 103 remain pending.
    if (event->started() < *resumeTime_) {
      putEventIntoLog(event);
    } else {
      left.push_back(event);
    }
  }
  f_.pendingEventLog = std::move(left);
}

void WendleSession::recordError(std::optional<std::string> errorID,
                                std::optional<std::string> message,
                                const platform::Exception* exception,
                                const platform::Data* liveReport) {
  const std::string text =
      exception ? fmt::format("{}: {}", exception->name, exception->reason) : std::string("nil");
  // Built before the arguments are moved away, because the same text is logged again when the
  // error has been recorded.
  const std::string line =
      fmt::format("WendleSession: Recording error id[{}] with message[{}] and exception[{}]",
                  errorID.value_or("(null)"), message.value_or("(null)"), text);
  log2(line);
  recordError(std::move(errorID), std::move(message), text, WendleError::kException, liveReport);
  log2(line + " complete");
}

void WendleSession::recordError(std::optional<std::string> errorID,
                                std::optional<std::string> message, const WendleErrorObject* error,
                                const platform::Data* liveReport) {
  std::string text = "nil";
  if (error) {
    const platform::Value& reason = error->userInfo["NSLocalizedFailureReason"];
    // A failure reason that is missing or not a string is written as nil, so an error described as
    // Timed out gives the text Timed out: nil.
    text = fmt::format("{}: {}", error->localizedDescription,
                       reason.isString() ? *reason.asString() : std::string("nil"));
  }
  const std::string line =
      fmt::format("WendleSession: Recording error id[{}] with message[{}] and error[{}]",
                  errorID.value_or("(null)"), message.value_or("(null)"), text);
  log2(line);
  recordError(std::move(errorID), std::move(message), text, WendleError::kErrorObject, liveReport);
  log2(line + " complete");
}

// Both overloads above end here. Each error raises the total, but details are kept only for the
// first kMaxStoredErrors, so the total in the record can be higher than the number of errors
// listed.
void WendleSession::recordError(std::optional<std::string> errorID,
                                std::optional<std::string> message,
                                std::optional<std::string> exceptionString, int32_t errorType,
                                const platform::Data* liveReport) {
  ++f_.totalErrorCount;
  if (f_.errors.size() < kMaxStoredErrors) {
    platform::Data report;
    // With crash reporting switched off the live report is left out, and the error is stored with
    // an empty one.
    if (liveReport && crashReportingEnabled_) report = *liveReport;
    auto error = WendleError::errorWithString(
        errorID, std::move(message), std::move(exceptionString), errorType, std::move(report));
    log2(fmt::format("WendleSession: Error id[{}] updated", error->errorID()));
    f_.errors.push_back(std::move(error));
  } else {
    log2(fmt::format("WendleSession: Error id[{}] not recorded", errorID.value_or("(null)")));
  }
  // Saving at once means the error is still on disk if the process dies right after it.
  saveToDisk();
}

// A null item is not added, yet the session is saved either way.
void WendleSession::recordPurchaseItem(const platform::Value& item) {
  if (!item.isNull()) f_.purchaseItems.push_back(item);
  saveToDisk();
}

// Counts a page view only if more than kPageViewSpacingSeconds have passed since the last counted
// one; a gap of exactly that length does not count. A skipped view leaves the stored time alone,
// so a steady run of quick views cannot put off the next count. The time is shared by the process,
// so a new session does not restart the wait.
void WendleSession::maybeIncrementPageView() {
  const double now = platform::Clock::current().seconds();
  const double last = gLastPageView.load();
  if (!std::isnan(last) && now - last <= kPageViewSpacingSeconds) return;
  ++f_.pageViewCount;
  gLastPageView.store(now);
}

double WendleSession::reduceLocationPrecision(double value) {
  const double scaled = std::trunc(value * 1000.0);
  // The cast to int32_t is undefined for values out of range, so they become 0. The test is
  // written as a negation because NaN fails both comparisons and is caught as well.
  if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return 0;
  return static_cast<double>(static_cast<int32_t>(scaled)) / 1000.0;
}

void WendleSession::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                                float verticalAccuracy) {
  f_.latitude = reduceLocationPrecision(latitude);
  f_.longitude = reduceLocationPrecision(longitude);
  // The stored accuracy is the mean of both sizes without their signs: 10 and -1 give 5.5.
  f_.accuracy = static_cast<float>(
      reduceLocationPrecision((std::fabs(horizontalAccuracy) + std::fabs(verticalAccuracy)) * 0.5));
  log2(fmt::format("WendleSession: New location set with lat[{:f}] long[{:f}] accuracy[{:f}]",
                   f_.latitude, f_.longitude, f_.accuracy));
  saveToDisk();
}

void WendleSession::setUserID(std::optional<std::string> userID) {
  // Only the object in memory changes; the file follows with the next save.
  f_.userID = std::move(userID);
  log2(fmt::format("WendleSession: Set userID[{}]", f_.userID.value_or("(null)")));
}

void WendleSession::setGenderAsString(std::optional<std::string> gender) {
  // The match is exact and respects case: m gives 1, f gives 0, and M, other text or no value
  // gives -1.
  f_.gender = gender == "m" ? 1 : gender == "f" ? 0 : -1;
  log2(fmt::format("WendleSession: given gender [{}], _gender = [{}]", gender.value_or("(null)"),
                   f_.gender));
}

// The age is stored as a date made from the birth year: 30 years given in 2024 becomes the date
// parsed from 1994. Years out of range, or a year that cannot be parsed, leave the former value in
// place.
void WendleSession::setAgeInYears(int32_t years) {
  if (years <= 0 || years > kMaxAgeInYears) return;
  // The calendar here is always the Gregorian one, so the year is the one the user means.
  const std::string year = platform::formatDate(platform::Clock::now(), "yyyy");
  const int32_t birthYear = std::atoi(year.c_str()) - years;
  const std::optional<platform::Date> age =
      platform::parseDate(fmt::format("{}", birthYear), "yyyy");
  if (!age) return;
  f_.age = age;
  log2(fmt::format("WendleSession: set age to [{}]", dateText(age)));
}

void WendleSession::setPushToken(std::optional<std::string> token) {
  f_.pushToken = std::move(token);
  // The log gets the masked form, since the token is a secret of this installation.
  const std::string shown = f_.pushToken ? platform::maskSecret(*f_.pushToken) : "(null)";
  log2(fmt::format("WendleSession: set pushToken [{}], _pushToken = [{}]", shown, shown));
}

// Events already logged stay when this is switched off. Later ones are still counted by name but
// mark the log incomplete. This switch and the three below are not part of the archive, so a
// session read from disk starts with their defaults.
void WendleSession::setEventLoggingEnabled(bool enabled) {
  eventLoggingEnabled_ = enabled;
  log2(fmt::format("WendleSession: Event logging enabled[{}]", enabled ? 1 : 0));
}

void WendleSession::setSessionReportsOnCloseEnabled(bool enabled) {
  reportsOnClose_ = enabled;
  log2(fmt::format("WendleSession: Session reports on close enabled[{}]", enabled ? 1 : 0));
}

void WendleSession::setSessionReportsOnPauseEnabled(bool enabled) {
  reportsOnPause_ = enabled;
  log2(fmt::format("WendleSession: Session reports on pause enabled[{}]", enabled ? 1 : 0));
}

// Governs the live reports that recordError attaches to errors. A report given to setCrashed is
// not affected.
void WendleSession::setCrashReportingEnabled(bool enabled) {
  crashReportingEnabled_ = enabled;
  log2(fmt::format("WendleSession: Crash reporting enabled[{}]", enabled ? 1 : 0));
}

// --- Records and bodies ----------------------------------------------------------------------

int64_t WendleSession::timeIntervalSinceSessionStart(platform::Date date) const {
  return P::timeIntervalFrom(f_.startTime, date);
}

int64_t WendleSession::sessionLength() const {
  // -1 stands for a session that has not been finished, such as one read back after the process
  // died before its first pause.
  if (!f_.endTime) return -1;
  return P::timeIntervalFrom(f_.startTime, f_.endTime);
}

std::optional<platform::Data> WendleSession::data() const {
  // The record is fixed at this moment: a saved session carries the network status from when it
  // was saved, not from when it is sent.
  return dataWithNetworkStatus(WendleNetworkUtil::networkStatus(), platform::Clock::now());
}

// Writes the record as a plain run of fields without names or tags, so the order and width of each
// append are the format itself. Adding, removing or swapping one shifts everything the reader sees
// after it.
std::optional<platform::Data> WendleSession::dataWithNetworkStatus(int32_t networkStatus,
                                                                   platform::Date builtAt) const {
  // A session that lost elements while being decoded gives no record at all, rather than one whose
  // counts disagree with its lists.
  if (damage_) {
    log3(*damage_);
    return std::nullopt;
  }
  platform::Data data;
  P::appendUshort(static_cast<uint32_t>(f_.serializationVersion), data);
  P::appendString(f_.appVersion, data);
  P::appendTimestamp(f_.startTime, data);
  P::appendLong(sessionLength(), data);
  P::appendLong(f_.totalPauseIntervalMillis, data);
  P::appendString(f_.locale, data);
  P::appendString(f_.timeZone, data);
  P::appendByte(networkStatus, data);
  P::appendString(userID(), data);
  P::appendBoolean(true, data);
  P::appendDouble(f_.latitude, data);
  P::appendDouble(f_.longitude, data);
  P::appendFloat(f_.accuracy, data);
  P::appendInt(f_.pageViewCount, data);
  P::appendByte(-1, data);
  P::appendByte(kAppFlag, data);
  P::appendByte(f_.gender, data);
  // The flag tells the reader whether a timestamp follows, so both lines must test the same
  // condition.
  P::appendBoolean(f_.age.has_value(), data);
  if (f_.age) P::appendTimestamp(f_.age, data);
  // Each list is preceded by its length, which has to match the number of entries the loop writes.
  P::appendUshort(static_cast<uint32_t>(f_.eventCounts.size()), data);
  for (const auto& [name, count] : f_.eventCounts) {
    P::appendString(name, data);
    P::appendInt(count, data);
  }
  P::appendUshort(static_cast<uint32_t>(f_.eventLog.size()), data);
  // Event times are written as offsets from the start time, which is why the start must not lie
  // after the first event.
  for (const auto& event : f_.eventLog) event->appendRelativeToSessionStart(f_.startTime, data);
  P::appendBoolean(f_.eventLogComplete, data);
  // A crash report is sent as one more error at the end of the list. With 12 errors counted and 3
  // stored, the two numbers below become 13 and 4.
  const bool crashRecord = f_.crashReportData.has_value();
  P::appendInt(f_.totalErrorCount + (crashRecord ? 1 : 0), data);
  P::appendUshort(static_cast<uint32_t>(f_.errors.size() + (crashRecord ? 1 : 0)), data);
  uint32_t highestID = 0;
  for (const auto& error : f_.errors) {
    error->appendToData(data);
    // Only the low 16 bits of an error ID are compared. Stored IDs 1, 2 and 5 give the crash
    // record ID 6; with no stored errors it gets 1.
    highestID = std::max(highestID, static_cast<uint32_t>(error->errorID()) & 0xFFFF);
  }
  if (crashRecord) {
    WendleError::appendCrashRecord(static_cast<int32_t>(highestID + 1), builtAt,
                                   *f_.crashReportData, data);
  }
  P::appendUshort(0, data);
  P::appendUshort(0, data);
  return data;
}

// Gathers everything the body needs from the device, the settings, the sender and this session, so
// that bodyWithHeader can work from its arguments alone. Although const, it can write to the
// keychain through initialTimestamp.
WendleBodyHeader WendleSession::bodyHeader() const {
  WendleBodyHeader header;
  const auto& settings = WendleGlobalVariableStorage::sharedInstance();
  header.isIPad = WendleUtil::isIPad();
  header.sendTime = platform::Clock::now();
  header.apiKey = f_.apiKey;
  header.appVersion = f_.appVersion;
  header.macIdentifier = WendleUtil::getMACUID();
  header.advertisingIdentifier = WendleUtil::getIdentifierForAdvertiser();
  header.vendorIdentifier = WendleUtil::getIdentifierForVendor();
  header.storedVendorIdentifier = WendleUtil::getStoredIdentifierForVendor();
  header.previousReportSuccessful = sentReportSuccessful();
  header.initialTimestamp = initialTimestamp();
  header.sessionTimestamp = f_.startTime;
  // The size is sent as whole numbers with the fraction cut off: a width of 375.5 is sent as 375.
  const platform::ui::Rect bounds = platform::ui::Screen::main().bounds();
  header.properties = {
      {"device.model.1", WendleUtil::devicePlatform()},
      {"device.os.version", platform::DeviceProfile::current().systemVersion},
      {"scr.width", fmt::format("{}", static_cast<int64_t>(bounds.size.width))},
      {"scr.height", fmt::format("{}", static_cast<int64_t>(bounds.size.height))},
  };
  header.pushToken = f_.pushToken;
  header.launchOptions = settings.launchOptions();
  return header;
}

// Lays out the request body: header fields, identifiers, properties, launch options, then the
// records and a closing checksum. As in a record, the order of the appends is the format.
platform::Data WendleSession::bodyWithHeader(const WendleBodyHeader& header,
                                             const std::vector<platform::Data>& records) {
  platform::Data data;
  size_t recordBytes = 0;
  for (const auto& record : records) recordBytes += record.size();
  // The records dominate; reserving for them up front keeps them from being copied again as
  // the body grows.
  data.reserve(recordBytes + 1024);

  P::appendUshort(kProtocolVersion, data);
  P::appendUshort(0, data);
  P::appendLong(0, data);
  P::appendUshort(0, data);
  P::appendUshort(header.isIPad ? 8 : 2, data);
  P::appendUshort(kAgentVersion, data);
  P::appendTimestamp(header.sendTime, data);
  P::appendString(header.apiKey, data);
  P::appendString(header.appVersion, data);

  // A stored vendor identifier equal to the present one is dropped, so the same value is not
  // listed twice. The conditional yields a temporary, which the const reference keeps alive until
  // the end of the function.
  const std::optional<std::string>& stored =
      header.storedVendorIdentifier == header.vendorIdentifier ? std::nullopt
                                                               : header.storedVendorIdentifier;
  // The number goes ahead of the entries, so it has to repeat the conditions of the four blocks
  // below. An advertising and a vendor identifier, an equal stored one and no MAC identifier give
  // 2.
  const uint32_t identifiers = (header.advertisingIdentifier ? 1 : 0) +
                               (header.vendorIdentifier ? 1 : 0) + (stored ? 1 : 0) +
                               (header.macIdentifier ? 1 : 0);
  P::appendUshort(identifiers, data);
  if (header.advertisingIdentifier) {
    P::appendUshort(7, data);
    P::appendString(*header.advertisingIdentifier, data);
  }
  if (header.vendorIdentifier) {
    P::appendUshort(6, data);
    P::appendString(*header.vendorIdentifier, data);
  }
  if (stored) {
    // The stored identifier has the same type code as the vendor identifier; the reader can tell
    // them apart only by their order.
    P::appendUshort(6, data);
    P::appendString(*stored, data);
  }
  if (header.macIdentifier) {
    P::appendUshort(4, data);
    P::appendShortData(*header.macIdentifier, data);
  }

  P::appendByte(0, data);
  P::appendBoolean(header.previousReportSuccessful, data);
  P::appendTimestamp(header.initialTimestamp, data);
  P::appendTimestamp(header.sessionTimestamp, data);
  P::appendUshort(static_cast<uint32_t>(header.properties.size()), data);
  for (const auto& [key, value] : header.properties) {
    P::appendString(key, data);
    P::appendString(value, data);
  }
  P::appendUshort(0, data);
  // As with the age in a record, a flag says whether the token follows.
  P::appendBoolean(header.pushToken.has_value(), data);
  if (header.pushToken) P::appendString(*header.pushToken, data);
  P::appendUshort(static_cast<uint32_t>(header.launchOptions.size()), data);
  for (const auto& [key, values] : header.launchOptions) {
    P::appendString(key, data);
    P::appendUshort(static_cast<uint32_t>(values.size()), data);
    for (const auto& value : values) P::appendString(platform::description(value), data);
  }

  P::appendUshort(static_cast<uint32_t>(records.size()), data);
  // Records are copied in as finished bytes, without a length in front of each; the reader finds
  // the next one by reading the former to its end.
  for (const auto& record : records) data.insert(data.end(), record.begin(), record.end());
  // Covers every byte written so far and must stay the last append, because anything added later
  // would not be part of the sum.
  P::appendInt(WendleUtil::dataChecksum(data), data);
  return data;
}

platform::Data WendleSession::dataForSessions(const std::vector<platform::Data>& records) const {
  return bodyWithHeader(bodyHeader(), records);
}

bool WendleSession::sentReportSuccessful() const {
  std::function<bool()> everSent;
  {
    // Only the copy is made under the lock; the callback runs after it is released. With no
    // callback set, the answer is false.
    std::lock_guard lock(gSenderMutex);
    everSent = gSender.everSentReportSuccessfully;
  }
  return everSent ? everSent() : false;
}

// Builds one body from the saved records, with the current session last if it is included, hands
// it to the sender and empties the saved list. A current session that yields no record is left
// out, and the others are still sent.
void WendleSession::sendSessionsToServerIncludingCurrentSession(bool includeCurrent) {
  log2(fmt::format("WendleSession: Sending sessions to server, include current {}",
                   includeCurrent ? "YES" : "NO"));
  std::vector<platform::Data> records = savedSessions();
  if (includeCurrent) {
    if (auto record = data()) records.push_back(std::move(*record));
  }
  // Leaving here keeps the saved list on disk.
  if (WendleGlobalVariableStorage::sharedInstance().savedResponseUrl()) {
    // A stored response stands in for the server: nothing is built or sent.
    return;
  }
  platform::Data body = dataForSessions(records);
  std::function<void(platform::Data)> send;
  {
    std::lock_guard lock(gSenderMutex);
    send = gSender.sendSessionsData;
  }
  if (send) send(std::move(body));
  log2(fmt::format("WendleSession: Scheduled send {} session(s).", records.size()));
  setSavedSessions({});
}

// --- Persistence -----------------------------------------------------------------------------

std::filesystem::path WendleSession::sessionsFilePath() {
  return WendleUtil::filePathDirectory() /
         fmt::format(".wendleStored{}_{}.archive", fileHash(), getAgentVersion());
}

std::filesystem::path WendleSession::currentSessionFilePath() {
  return WendleUtil::filePathDirectory() /
         fmt::format(".wendleCurrent{}_{}.archive", fileHash(), getAgentVersion());
}

void WendleSession::removeCurrentSessionFile() {
  std::error_code ec;
  // With an error code given, remove does not throw, and a file that is already gone is no
  // problem.
  std::filesystem::remove(currentSessionFilePath(), ec);
}

std::filesystem::path WendleSession::oldInitialTimestampFilePathUptilAgentVersion109() {
  return WendleUtil::oldFilePathDirectoryUptilAgentVersion109() /
         fmt::format(".initialTimestamp{}.archive", fileHash());
}

// Looking up the path can also move data: if there is no file at the present place but one at the
// old place, its date is carried over. The returned path need not exist, so the caller must cope
// with finding no date there.
std::filesystem::path WendleSession::initialTimestampFilePath() {
  const std::filesystem::path path =
      WendleUtil::filePathDirectory() / fmt::format(".initialTimestamp{}.archive", fileHash());
  std::error_code ec;
  // The present file wins. The old one is then neither read nor removed.
  if (std::filesystem::exists(path, ec)) return path;
  const std::filesystem::path old = oldInitialTimestampFilePathUptilAgentVersion109();
  if (!std::filesystem::exists(old, ec)) return path;
  const std::optional<platform::Date> date = dateOf(WendleUtil::safeUnarchiveObjectWithFile(old));
  std::filesystem::remove(old, ec);
  if (date) {
    log2(fmt::format("WendleSession: Moving initial timestamp[{}] from saved source",
                     dateText(*date)));
    writeArchive(platform::Value(*date), path);
  }
  return path;
}

// Finds when the app was first used by trying the keychain, then the file, then the start of this
// session. A date from one of the later sources is copied to the keychain, so following calls find
// it there, and the start of a later session does not replace it.
platform::Date WendleSession::initialTimestamp() const {
  auto keychain =
      WendleKeychainWrapper::keychainWrapperWithIdentifier(WendleUtil::kKeychainIdentifier);
  if (const auto date = dateOf(keychain->objectForKey(kTimestampKey))) {
    log2(fmt::format("WendleSession: Initial timestamp[{}] from secure source", dateText(*date)));
    return *date;
  }
  if (const auto date =
          dateOf(WendleUtil::safeUnarchiveObjectWithFile(initialTimestampFilePath()))) {
    keychain->setObject(platform::Value(*date), kTimestampKey);
    log2(fmt::format("WendleSession: Initial timestamp[{}] from legacy source", dateText(*date)));
    return *date;
  }
  const platform::Date created = f_.startTime;
  keychain->setObject(platform::Value(created), kTimestampKey);
  log2(fmt::format("WendleSession: Initial timestamp[{}] created and saved", dateText(created)));
  return created;
}

std::vector<platform::Data> WendleSession::savedSessions() {
  std::vector<platform::Data> sessions;
  const platform::ArchiveObject list = WendleUtil::safeUnarchiveObjectWithFile(sessionsFilePath());
  for (const platform::ArchiveObject& element : list.elements()) {
    const platform::Value* value = element.valuePtr();
    // Elements that are not byte data are skipped, so one bad entry does not cost the other saved
    // sessions.
    if (value && value->dataPtr()) sessions.push_back(*value->dataPtr());
  }
  return sessions;
}

// Replaces the whole list on disk. To add a record, a caller has to read the list first, as
// addToSavedSessions does.
void WendleSession::setSavedSessions(const std::vector<platform::Data>& sessions) {
  platform::Value::Array array;
  array.reserve(sessions.size());
  for (const auto& record : sessions) array.emplace_back(record);
  writeArchive(platform::Value(std::move(array)), sessionsFilePath());
}

// Expects the oldest record in front, as addToSavedSessions appends new ones at the end. With a
// limit of 10 and 12 records, the first 2 go; a limit of 0 removes all of them. Returns whether
// something was removed.
bool WendleSession::removeOldSessionsIfNecessary(std::vector<platform::Data>& sessions) {
  const size_t limit = maxSessions();
  if (sessions.size() <= limit) return false;
  const size_t excess = sessions.size() - limit;
  log2(fmt::format("WendleSession: Max sessions allowed[{}] exceeded", limit));
  log2(fmt::format("WendleSession: Removing [{}] sessions from saved sessions", excess));
  sessions.erase(sessions.begin(), sessions.begin() + static_cast<ptrdiff_t>(excess));
  return true;
}

void WendleSession::addToSavedSessions(const WendleSession& session) {
  log2(fmt::format("WendleSession: Add session with startTime[{}] to saved sessions",
                   dateText(session.startTime())));
  std::vector<platform::Data> sessions = savedSessions();
  std::optional<platform::Data> record = session.data();
  // A damaged session has no record; returning here leaves the saved list as it was.
  if (!record) return;
  sessions.push_back(std::move(*record));
  // Trimming follows the append, so the new record counts towards the limit and an old one makes
  // room for it.
  removeOldSessionsIfNecessary(sessions);
  setSavedSessions(sessions);
}

void WendleSession::saveToDisk() {
  // The version is stamped before encoding because the archive stores it and the decoder uses it
  // to refuse newer formats. A session read from an older file is thus marked as current when
  // saved again.
  f_.serializationVersion = kSerializationVersion;
  registerArchiveClasses();
  writeArchive(platform::ArchiveObject(shared_from_this()), currentSessionFilePath());
}

// Gives the same archive as saveToDisk, but as bytes in memory; sessionFromArchive reads them
// back.
std::optional<platform::Data> WendleSession::archivedData() {
  f_.serializationVersion = kSerializationVersion;
  registerArchiveClasses();
  return platform::KeyedArchiver::archivedData(platform::ArchiveObject(shared_from_this()));
}

std::shared_ptr<WendleSession> WendleSession::storedCurrentSession() {
  // The classes must be registered before reading, since the archive names them and the decoder
  // has to find them by that name.
  registerArchiveClasses();
  return WendleUtil::safeUnarchiveObjectWithFile(currentSessionFilePath())
      .objectAs<WendleSession>();
}

std::shared_ptr<WendleSession> WendleSession::sessionFromArchive(std::span<const uint8_t> bytes,
                                                                 std::string* error) {
  registerArchiveClasses();
  return platform::KeyedUnarchiver::unarchiveObject(bytes, error).objectAs<WendleSession>();
}

// A session archive contains events and errors, so their classes are registered along with this
// one. It is called before each read or write of a session; call_once limits the registration of
// the session class to the first call.
void WendleSession::registerArchiveClasses() {
  WendleEvent::registerArchiveClass();
  WendleError::registerArchiveClass();
  static std::once_flag once;
  std::call_once(once, [] {
    platform::ArchiveClass cls;
    cls.name = kClassName;
    cls.encode = [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
      const auto& session = static_cast<const WendleSession&>(object);
      const Fields& f = session.f_;
      // The keys are the file format: renaming one here or in the decoder makes the value
      // unreadable in existing files. Optional fields are left out when unset, and the decoder
      // turns a missing key back into no value.
      coder.encodeObject("apiKey", platform::Value(f.apiKey));
      if (f.appVersion) coder.encodeObject("appVersion", platform::Value(*f.appVersion));
      coder.encodeObject("startTime", platform::Value(f.startTime));
      if (f.endTime) coder.encodeObject("endTime", platform::Value(*f.endTime));
      // The pause mark is stored so that a session read back still knows it was paused. The resume
      // mark and the damage note are not stored.
      if (session.pauseTime_) coder.encodeObject("pauseTime", platform::Value(*session.pauseTime_));
      coder.encodeInt64("pauseIntervalMillis", f.totalPauseIntervalMillis);
      platform::Value::Dictionary counts;
      for (const auto& [name, count] : f.eventCounts) counts.emplace(name, int64_t{count});
      coder.encodeObject("eventCounts", platform::Value(std::move(counts)));
      coder.encodeObject("eventLog", eventsObject(f.eventLog));
      coder.encodeObject("pendingEventLog", eventsObject(f.pendingEventLog));
      coder.encodeBool("eventLogComplete", f.eventLogComplete);
      platform::ArchiveObject::Array errors;
      for (const auto& error : f.errors) errors.emplace_back(error);
      coder.encodeObject("errors", platform::ArchiveObject(std::move(errors)));
      coder.encodeInt32("totalErrorCount", f.totalErrorCount);
      coder.encodeObject("purchaseItems", platform::Value(platform::Value::Array(
                                              f.purchaseItems.begin(), f.purchaseItems.end())));
      coder.encodeDouble("latitude", f.latitude);
      coder.encodeDouble("longitude", f.longitude);
      coder.encodeFloat("accuracy", f.accuracy);
      coder.encodeBool("crashed", f.crashed);
      if (f.crashReportData) coder.encodeBytes("crashReportData", *f.crashReportData);
      if (f.userID) coder.encodeObject("userID", platform::Value(*f.userID));
      coder.encodeInt32("pageViewCount", f.pageViewCount);
      coder.encodeObject("locale", platform::Value(f.locale));
      coder.encodeObject("timeZone", platform::Value(f.timeZone));
      if (f.age) coder.encodeObject("age", platform::Value(*f.age));
      coder.encodeInt32("gender", f.gender);
      if (f.pushToken) coder.encodeObject("pushToken", platform::Value(*f.pushToken));
      coder.encodeInt32("serializationVersion", f.serializationVersion);
    };
    cls.decode = [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
      // A session of a newer format is not read: its fields may mean something else.
      if (coder.decodeInt32("serializationVersion") > kSerializationVersion) return nullptr;
      Fields f;
      f.serializationVersion = coder.decodeInt32("serializationVersion");
      const std::optional<std::string> apiKey = stringOf(coder.decodeObject("apiKey"));
      const std::optional<platform::Date> startTime = dateOf(coder.decodeObject("startTime"));
      // Without these two, neither a record nor event offsets could be built, so decoding fails
      // with a message. Any other missing field falls back to a default or to no value.
      if (!apiKey || !startTime) {
        coder.fail("a session needs its API key and start");
        return nullptr;
      }
      f.apiKey = *apiKey;
      f.startTime = *startTime;
      f.appVersion = stringOf(coder.decodeObject("appVersion"));
      f.endTime = dateOf(coder.decodeObject("endTime"));
      f.totalPauseIntervalMillis = coder.decodeInt64("pauseIntervalMillis");
      // Holds the first damage found. Decoding goes on so that the session can still be returned,
      // but dataWithNetworkStatus then logs this text and gives no record.
      std::optional<std::string> damage;
      for (const auto& [name, count] : coder.decodeObject("eventCounts").entries()) {
        const platform::Value* value = count.valuePtr();
        if (value == nullptr || !value->isNumber()) {
          damage = "WendleSession: eventName corrupted, session discarded";
          continue;
        }
        f.eventCounts.emplace(name, static_cast<int32_t>(*value->asInteger()));
      }
      bool damagedEvents = false;
      f.eventLog = eventsFrom(coder.decodeObject("eventLog"), &damagedEvents);
      f.pendingEventLog = eventsFrom(coder.decodeObject("pendingEventLog"), &damagedEvents);
      // Damage already noted for the event counts is kept, as the first cause is the one to be
      // logged.
      if (damagedEvents && !damage) damage = "WendleSession: event corrupted, session discarded";
      f.eventLogComplete = coder.decodeBool("eventLogComplete");
      for (const platform::ArchiveObject& element : coder.decodeObject("errors").elements()) {
        if (auto error = element.objectAs<WendleError>()) {
          f.errors.push_back(std::move(error));
        } else if (!damage) {
          damage = "WendleSession: error corrupted, session discarded";
        }
      }
      f.totalErrorCount = coder.decodeInt32("totalErrorCount");
      if (const auto items = coder.decodeObject("purchaseItems").toValue()) {
        // If the entry is not an array, the list stays empty; this does not count as damage.
        if (const auto* array = items->arrayPtr()) f.purchaseItems = *array;
      }
      f.latitude = coder.decodeDouble("latitude");
      f.longitude = coder.decodeDouble("longitude");
      f.accuracy = coder.decodeFloat("accuracy");
      f.crashed = coder.decodeBool("crashed");
      f.crashReportData = coder.decodeBytes("crashReportData");
      f.userID = stringOf(coder.decodeObject("userID"));
      f.pageViewCount = coder.decodeInt32("pageViewCount");
      f.locale = stringOf(coder.decodeObject("locale")).value_or("");
      f.timeZone = stringOf(coder.decodeObject("timeZone")).value_or("");
      f.age = dateOf(coder.decodeObject("age"));
      f.gender = coder.decodeInt32("gender");
      f.pushToken = stringOf(coder.decodeObject("pushToken"));
      auto session = std::shared_ptr<WendleSession>(new WendleSession(std::move(f)));
      // The pause mark and the damage note are members outside Fields, so they are set after the
      // session has been built.
      session->pauseTime_ = dateOf(coder.decodeObject("pauseTime"));
      session->damage_ = std::move(damage);
      return session;
    };
    platform::registerArchiveClass(std::move(cls));
  });
}

}  // namespace tidora
