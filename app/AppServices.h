// What the app starts at launch and winds down before the process ends, shared by the commands
// that act as the app: the framework object, the statistics and the day's activity; at the end
// the pending history rows, the result report, the analytics session and its uploads, and the
// statistics records.
#pragma once

#include "platform/foundation/Value.h"

namespace tidora {
class ZNApp;
}

namespace tidora::app {

// The keys the statistics facade starts its two analytics clients with.
inline constexpr char kWendleApiKey[] = "QH7KD2MWP4RXN8TV3JLB";
inline constexpr char kTrackingId[] = "MA-52816093-17";

// The statistics' environment of `app`: its identifiers, the app's version, name, id and channel,
// the language, and what the machine is (ZNApp::machineModel and machineSystemVersion under
// "deviceModel" and "systemVersion", read from the machine rather than the device profile).
platform::Value::Dictionary statisticsEnvironment(ZNApp& app);

// Starts the framework object (initialized, its launch finished: counted, the hot update set
// going, its crash report installed, the context written; its delegate the app's, which takes
// over nothing) and the statistics facade with the device's environment. What every launch and
// every command that acts as the app does first. Main thread.
void prepareQVStat();

// prepareQVStat, then the day's activity recorded. Main thread.
void startAppServices();

// Ends the session-analytics session as the app's end does, when the statistics started one:
// a running application terminates (resigning active first); an application that was never
// launched lets the SDK hear the same two events; either way the session pauses and ends, handing
// its bodies to the uploader. An application already terminated ended its session then, and
// nothing more is sent. False when no session was started. Main thread.
bool endAnalyticsSession();

// Lets what the run started finish before the process ends: waits for the history writes,
// ends the analytics session, gives the result reports, the analytics uploads, the hits on
// their way to the hit store, a hit request under way and a statistics upload under way up to
// `networkGraceSeconds` on the main loop together, then closes the hit store (its hits then lie
// in its file, not only in its write-ahead log; a hit request still under way is cut off and its
// hit stays stored), ends the statistics' uploading (cutting short an upload still under way,
// whose records stay stored) and saves the statistics records (they would otherwise wait for
// their 30-second timer). Main thread.
void finishAppServices(double networkGraceSeconds = 5.0);

// The exit code of a command that returned `code`, once the settings it changed are saved as the
// app saves them when it ends: `code` when they are kept (or nothing changed, or the process only
// reads); else kExitFailed, with one line on the error output naming the settings file and why it
// could not be written. A save that failed during the command leaves its changes unsaved, so
// this last save says any such failure. A command that met a stored file it could not use
// (platform::openStoredFile, which said so in one line) ends with kExitFailed too: what it showed
// or kept went without that file. Every command ends through it. Main thread.
int keepChangedSettings(int code);

}  // namespace tidora::app
