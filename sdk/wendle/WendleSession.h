// One usage session of the session-analytics SDK: when it started, how long it ran and was
// paused, and what was recorded in it (events, errors, page views, visitor facts). Exactly one
// session is current at a time; WendleImpl creates, replaces and drives it on the SDK's serial
// queue, and every method here runs there unless its comment says otherwise.
//
// The session keeps itself on disk so that a process that dies leaves it behind for the next
// start: the current-session file holds it as a keyed archive, finished sessions become session
// records (finished byte strings) in the saved-session list, and the first-launch time lives in
// the keychain. Upload bodies are built from the saved list (and, at pause and end, this
// session's record) and handed to the SDK's sender.
//
// The byte layout of records and bodies: every multi-byte field big-endian, strings as a 16-bit
// UTF-8 length and the bytes (cut to 255 UTF-16 units), dates as milliseconds since 1970, the
// body closed by the CRC-32 of everything before it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"
#include "sdk/wendle/WendleError.h"
#include "sdk/wendle/WendleErrorObject.h"
#include "sdk/wendle/WendleEvent.h"

namespace tidora {

class WendleImpl;

// What an upload body says before its session records. Gathered from the device, the settings
// and the current session by WendleSession::bodyHeader; a plain value so that a body can be
// built from known figures.
struct WendleBodyHeader {
  bool isIPad = false;
  platform::Date sendTime;
  std::optional<std::string> apiKey;
  std::optional<std::string> appVersion;
  std::optional<std::string> advertisingIdentifier;
  std::optional<std::string> vendorIdentifier;
  // Written only when present and different from vendorIdentifier.
  std::optional<std::string> storedVendorIdentifier;
  // The 20-byte SHA-1 of the MAC text.
  std::optional<platform::Data> macIdentifier;
  bool previousReportSuccessful = false;
  platform::Date initialTimestamp;
  platform::Date sessionTimestamp;
  // Key and value texts, in the order written.
  std::vector<std::pair<std::string, std::string>> properties;
  // Lower-case hex, when the session holds one.
  std::optional<std::string> pushToken;
  std::map<std::string, std::vector<platform::Value>> launchOptions;
};

class WendleSession final : public platform::Archivable,
                            public std::enable_shared_from_this<WendleSession> {
 public:
  static constexpr const char* kClassName = "WendleSession";
  static constexpr int32_t kAgentVersion = 120;
  static constexpr int32_t kSerializationVersion = 1;
  static constexpr uint32_t kProtocolVersion = 27;
  static constexpr size_t kDefaultMaxSessions = 50;
  // The limits of what a session records.
  static constexpr size_t kMaxEventNames = 100;
  static constexpr size_t kMaxLoggedEvents = 1000;
  static constexpr size_t kMaxStoredErrors = 10;
  static constexpr double kPageViewSpacingSeconds = 0.3;
  static constexpr int32_t kMaxAgeInYears = 150;
  // The app flag byte of every record: this port sets none of its bits.
  static constexpr uint8_t kAppFlag = 0;

  // Where upload bodies go and whether any upload ever succeeded: the SDK's sender, which
  // installs itself. Without one a body is built and dropped, and no upload counts as a
  // success. Any thread.
  struct Sender {
    std::function<void(platform::Data body)> sendSessionsData;
    std::function<bool()> everSentReportSuccessfully;
  };
  static void setSender(Sender sender);

  // The session queue object once setupCurrentSessionWithKey has run; null before. Any thread.
  static WendleImpl* currentSession();
  // Makes WendleImpl the current-session object and sets it up for `apiKey` (a new session
  // starts now; see WendleImpl::setupForApiKey). Any thread.
  static void setupCurrentSessionWithKey(std::optional<std::string> apiKey);

  // --- Creation ------------------------------------------------------------------------------

  // The new current session for `apiKey` starting at `startTime`, after adding the session a
  // dead process left in the current-session file to the saved list. The file is then removed.
  static std::shared_ptr<WendleSession> sessionWithApiKey(std::string apiKey,
                                                          platform::Date startTime);
  // A fresh session (the switches at their creation values) saved to the current-session file.
  static std::shared_ptr<WendleSession> create(std::string apiKey,
                                               std::optional<std::string> appVersion,
                                               platform::Date startTime);
  // The next session, made as sessionWithApiKey makes one, holding this session's pending
  // events in its log; its start moves back to the earliest of them. This session's pending
  // list is emptied.
  std::shared_ptr<WendleSession> sessionWithNewEventsWithApiKey(std::string apiKey,
                                                                platform::Date startTime);

  // --- Lifecycle -----------------------------------------------------------------------------

  // Pauses now: the end is now, open timed events end with it; with reports on pause the saved
  // list goes out with this session's record and the current-session file is removed, else the
  // session is saved.
  void pauseSession();
  // Notes that the app came back while paused (clears the note when running).
  void markSessionAsResuming();
  // Ends a pause: its length joins the pause total and the pending events join the log.
  void resumeSession();
  // Ends at the app's termination: finished as at a pause, sent with reports on close, and
  // always added to the saved list, the current-session file removed.
  void endSession();
  // Sends the saved list without this session: every new session does so once.
  void sendSessionsToServerForCreateSession();
  // Hands over this session as it is replaced after a long pause: the pending events that
  // started before the return join the log, and the session joins the saved list unless it
  // was sent at its pause and logged no event.
  void archiveSession();
  bool isPaused() const { return pauseTime_.has_value(); }

  // --- Recording -----------------------------------------------------------------------------

  void recordEvent(std::optional<std::string> name, const platform::Value::Dictionary* parameters,
                   bool timed = false);
  void endTimedEvent(const std::string& name, const platform::Value::Dictionary* parameters);
  // The exception's "name: reason", as type 2.
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   const platform::Exception* exception, const platform::Data* liveReport);
  // The error object's "description: failure reason", as type 1.
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   const WendleErrorObject* error, const platform::Data* liveReport);
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   std::optional<std::string> exceptionString, int32_t errorType,
                   const platform::Data* liveReport);
  void recordPurchaseItem(const platform::Value& item);
  void maybeIncrementPageView();
  void setLatitude(double latitude, double longitude, float horizontalAccuracy,
                   float verticalAccuracy);
  void setUserID(std::optional<std::string> userID);
  void setGenderAsString(std::optional<std::string> gender);
  void setAgeInYears(int32_t years);
  void setPushToken(std::optional<std::string> token);
  void setEventLoggingEnabled(bool enabled);
  void setSessionReportsOnCloseEnabled(bool enabled);
  void setSessionReportsOnPauseEnabled(bool enabled);
  void setCrashReportingEnabled(bool enabled);
  // Latitude or longitude cut to three decimals, toward zero.
  static double reduceLocationPrecision(double value);

  // --- Records and bodies --------------------------------------------------------------------

  // This session's record, with the network status now; nullopt when its stored content is
  // damaged (an event or error that did not decode as one, a count that is no number).
  std::optional<platform::Data> data() const;
  // The record with a given network status (0, 2 or 3), its crash record dated `builtAt`.
  std::optional<platform::Data> dataWithNetworkStatus(int32_t networkStatus,
                                                      platform::Date builtAt) const;
  // The upload body of `records` in order, its header from this session (bodyHeader).
  platform::Data dataForSessions(const std::vector<platform::Data>& records) const;
  // The header fields as the device, the settings and this session give them now.
  WendleBodyHeader bodyHeader() const;
  // The body of a header and records, closed by its CRC-32. Pure; any thread.
  static platform::Data bodyWithHeader(const WendleBodyHeader& header,
                                       const std::vector<platform::Data>& records);

  // Builds the body of the saved list (with this session's record when asked), hands it to
  // the sender and empties the saved list.
  void sendSessionsToServerIncludingCurrentSession(bool includeCurrent);
  bool sentReportSuccessful() const;

  // --- Persistence ---------------------------------------------------------------------------

  // Writes the current-session file (keyed archive, serialization version 1).
  void saveToDisk();
  // The saved-session list, oldest first; empty when there is none or its file is unreadable.
  static std::vector<platform::Data> savedSessions();
  static void setSavedSessions(const std::vector<platform::Data>& sessions);
  // Appends the session's record (when it can be built) and trims the list.
  static void addToSavedSessions(const WendleSession& session);
  // Drops the oldest records until at most maxSessions remain; true when any was dropped.
  static bool removeOldSessionsIfNecessary(std::vector<platform::Data>& sessions);
  static void setMaxSessions(size_t maxSessions);
  static size_t maxSessions();

  // The files, in the SDK's files folder, named after the hash of WendleImpl's API key.
  static std::filesystem::path sessionsFilePath();
  static std::filesystem::path currentSessionFilePath();
  static void removeCurrentSessionFile();
  static std::filesystem::path initialTimestampFilePath();
  static std::filesystem::path oldInitialTimestampFilePathUptilAgentVersion109();
  // The session in the current-session file; null when there is none, it does not decode (the
  // file is then deleted) or it was written by a newer version.
  static std::shared_ptr<WendleSession> storedCurrentSession();
  // The session archived in `bytes` (what a current-session file holds); null, with the reason
  // in *error when there is one, when they do not decode as a session or hold a newer version.
  // Any thread.
  static std::shared_ptr<WendleSession> sessionFromArchive(std::span<const uint8_t> bytes,
                                                           std::string* error = nullptr);
  // The keyed archive saveToDisk writes (serialization version 1 from now on); nullopt when it
  // cannot be made.
  std::optional<platform::Data> archivedData();

  // The app's first-launch time: the keychain's, else the old file's (then kept in the
  // keychain), else this session's start (then kept in the keychain).
  platform::Date initialTimestamp() const;

  // "120" and "Wendle_iOS_120_1.8.3".
  static std::string getAgentVersion();
  static std::string getAgentVersionWithBuild();

  // --- Measures and fields -------------------------------------------------------------------

  int64_t timeIntervalSinceSessionStart(platform::Date date) const;
  // Milliseconds from the start to the end; -1 without an end.
  int64_t sessionLength() const;

  struct Fields {
    std::string apiKey;
    std::optional<std::string> appVersion;
    platform::Date startTime;
    std::optional<platform::Date> endTime;
    int64_t totalPauseIntervalMillis = 0;
    std::map<std::string, int32_t> eventCounts;
    std::vector<std::shared_ptr<WendleEvent>> eventLog;
    std::vector<std::shared_ptr<WendleEvent>> pendingEventLog;
    bool eventLogComplete = true;
    std::vector<std::shared_ptr<WendleError>> errors;
    int32_t totalErrorCount = 0;
    std::vector<platform::Value> purchaseItems;
    double latitude = 0;
    double longitude = 0;
    float accuracy = 0;
    bool crashed = false;
    std::optional<platform::Data> crashReportData;
    std::optional<std::string> userID;
    int32_t pageViewCount = 0;
    std::string locale;
    std::string timeZone;
    // 1 January of the birth year.
    std::optional<platform::Date> age;
    int32_t gender = -1;
    std::optional<std::string> pushToken;
    int32_t serializationVersion = 0;
  };
  // A session with exactly these fields and the creation switches, not saved (tests, and the
  // decoder).
  static std::shared_ptr<WendleSession> withFields(Fields fields);
  const Fields& fields() const { return f_; }

  const std::string& apiKey() const { return f_.apiKey; }
  platform::Date startTime() const { return f_.startTime; }
  std::optional<platform::Date> endTime() const { return f_.endTime; }
  std::optional<platform::Date> pauseTime() const { return pauseTime_; }
  std::optional<platform::Date> resumeTime() const { return resumeTime_; }
  double latitude() const { return f_.latitude; }
  double longitude() const { return f_.longitude; }
  float accuracy() const { return f_.accuracy; }
  int32_t gender() const { return f_.gender; }
  std::optional<platform::Date> age() const { return f_.age; }
  int32_t pageViewCount() const { return f_.pageViewCount; }
  // "" when none was set.
  std::string userID() const { return f_.userID.value_or(""); }
  bool eventLoggingEnabled() const { return eventLoggingEnabled_; }
  bool sessionReportsOnCloseEnabled() const { return reportsOnClose_; }
  bool sessionReportsOnPauseEnabled() const { return reportsOnPause_; }
  bool crashReportingEnabled() const { return crashReportingEnabled_; }
  void setCrashed(bool crashed, std::optional<platform::Data> report);

  std::string archiveClassName() const override { return kClassName; }
  // Registers this class, WendleEvent and WendleError with the keyed archives. Any thread.
  static void registerArchiveClasses();
  // Forgets the process-wide page-view time and puts the saved-list limit back (tests).
  static void resetForTesting();

 private:
  explicit WendleSession(Fields fields) : f_(std::move(fields)) {}

  void resetSessionData();
  void finishSession();
  void endTimedEvents();
  void putEventIntoLog(const std::shared_ptr<WendleEvent>& event);
  void mergePendingEventLog();
  void mergeValidPendingEventLog();

  Fields f_;
  std::optional<platform::Date> pauseTime_;
  std::optional<platform::Date> resumeTime_;
  bool eventLoggingEnabled_ = true;
  bool reportsOnClose_ = true;
  bool reportsOnPause_ = false;
  bool crashReportingEnabled_ = false;
  // Why the stored content cannot make a record (the log line), when it cannot.
  std::optional<std::string> damage_;
};

}  // namespace tidora
