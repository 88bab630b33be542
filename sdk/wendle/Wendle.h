// The whole public surface of the session-analytics SDK, class operations only. It starts the
// SDK once per process, follows the application's life through its notifications (a pause when
// it resigns active, a new session when it comes back after more than the continue time, the
// end when it terminates), and passes events, errors, page views and visitor facts to the
// current session, whose work runs on the SDK's session queue. Settings go to the settings
// store, which every new session applies again.
//
// Names, error ids and genders arrive as dynamic values, as they did from the app, so that a
// value that is no string is refused with its line rather than misread. Every operation may be
// called from any thread (the app calls them on the main thread, where the notifications arrive
// too); startSession watches the network, which it must do on the main thread. No operation
// lets an exception out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"
#include "sdk/wendle/WendleErrorObject.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class Wendle {
 public:
  Wendle() = delete;

  // --- Start and life cycle ------------------------------------------------------------------

  // Once per process: keeps the API key, observes the application's notifications, watches the
  // network, hands the session's bodies to the uploader, makes the first session (reviving one
  // a dead process left) and sends what was saved. Later calls only log. Main thread.
  static void startSession(const std::string& apiKey);
  // setLaunchOptions, then startSession.
  static void startSession(const std::string& apiKey, const platform::Value& launchOptions);
  // Keeps the options' URL, source application, notification and location flags, newsstand
  // downloads and annotation in the settings' launch options, which every body carries;
  // options holding none of them are kept whole, each key whose value is a string, number,
  // date or address (or a list of them) as a list of texts.
  static void setLaunchOptions(const platform::Value& launchOptions);
  // Archives the current session, makes the next one, applies the stored settings to it and
  // sends the saved sessions.
  static void createAndSendSession();
  // Back after more than the continue time since the last pause: a new session whose ids start
  // at 1; otherwise the paused session resumes.
  static void applicationDidBecomeActive();
  static void applicationWillEnterForeground();
  // Pauses unless background sessions are enabled.
  static void applicationWillResignActive();
  // The pause time becomes now and the session pauses (with reports on pause, sending itself).
  static void pauseSession();
  static void pauseBackgroundSession();
  // The session ends (with reports on close, sending itself) and joins the saved list.
  static void endSession();
  // "Wendle_iOS_120_1.8.3".
  static std::string getWendleAgentVersion();
  static bool sendUsageInfo() { return true; }

  // --- Settings ------------------------------------------------------------------------------

  // Before the start only; afterwards refused with a line.
  static void setAppVersion(const platform::Value& version);
  static void setSessionContinueSeconds(int32_t seconds);
  static int32_t sessionContinueSeconds();
  static void setMaxSessionsSaved(int32_t count);
  static void setLogLevel(int32_t level);
  static void setDebugLogEnabled(bool enabled);
  static void setShowErrorInLogEnabled(bool enabled);
  static void setServerURL(const std::string& url);
  static void setAppVaultServerToStaging(bool staging);
  static void setSecureTransportEnabled(bool enabled);
  static void setSessionReportsOnCloseEnabled(bool enabled);
  static void setSessionReportsOnPauseEnabled(bool enabled);
  static void setEventLoggingEnabled(bool enabled);
  // Reaches the crash reporter only before the start; none exists here, so the switch stays
  // without effect beyond the session's own flag.
  static void setCrashReportingEnabled(bool enabled);
  static void setBackgroundSessionEnabled(bool enabled);

  // --- Events, errors, page views ----------------------------------------------------------

  // A name that is no string is refused with a line. Parameters that are no map count as none.
  static void logEvent(const platform::Value& name);
  static void logEvent(const platform::Value& name, const platform::Value& parameters);
  static void logEvent(const platform::Value& name, bool timed);
  static void logEvent(const platform::Value& name, const platform::Value& parameters, bool timed);
  static void endTimedEvent(const platform::Value& name, const platform::Value& parameters);
  // The session records the error with empty report bytes: no crash reporter exists here.
  static void logError(const platform::Value& errorId, const platform::Value& message,
                       const std::optional<platform::Exception>& exception);
  static void logError(const platform::Value& errorId, const platform::Value& message,
                       const std::optional<WendleErrorObject>& error);
  static void logPageView();
  // Counts every screen `controller` (a navigation or tab-bar controller) shows as a page view,
  // through a proxy in front of its delegate; other controllers are left alone. Main thread.
  static void logAllPageViews(const std::shared_ptr<platform::ui::ViewController>& controller);

  // --- Visitor facts -------------------------------------------------------------------------

  static void setUserID(const std::string& userID);
  // "m" or "f"; a gender that is no string is refused with a line.
  static void setGender(const platform::Value& gender);
  static void setAge(int32_t years);
  // No location class exists here, so none is stored; the session takes the four values.
  static void setLatitude(double latitude, double longitude, float horizontalAccuracy,
                          float verticalAccuracy);
  static void setPushToken(const std::optional<platform::Data>& token);

  // Puts the SDK back as a new process has it (tests): startSession may run again, and the
  // observers, session, counters, sender and reachability are gone. Main thread.
  static void resetForTesting();
};

}  // namespace tidora
