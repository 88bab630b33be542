// The script of `tidora launch --script FILE`: one event of the app's life per line, played in
// order against the running app. Blank lines and lines starting with "#" are skipped; words are
// separated by blanks:
//
//   tap tag N | tap text TEXT | tap at X Y     touch a view by its tag, its visible text, a point
//   answer TITLE                               the shown alert's or sheet's button of that title,
//                                              or, with none shown, the mail composer's
//                                              ("Cancel", "Save Draft" or "Send") or else the
//                                              message composer's ("Cancel" or "Send")
//   open URL                                   another app opens URL for this one
//   resign | activate                          an interruption comes (inactive) and goes (active)
//   background | foreground                    the user leaves the app and comes back
//   fetch                                      the system wakes the app to fetch
//   push receive JSON | push open JSON         a push payload arrives, or the user opens it
//   notification open                          the user opens the newest shown local notification
//   memory-warning                             the system warns that memory is low
//   wait SECONDS                               the app runs on for that long, in real time
//   wait for tag N | wait for text TEXT        the app runs on until a view of that tag or
//                                              text shows where a finger reaches it (at most
//                                              kWaitForLimitSeconds)
//   advance AMOUNT                             the clock jumps ahead: "90", "90s", "15m", "2h", "6d"
//   screenshot NAME                            the key window is drawn to NAME.png
//   terminate                                  the system ends the app; nothing may follow it
//   language NAME                              the texts' language for the whole run (en,
//                                              zh-Hans, zh-Hant or ja), set before the app
//                                              starts whatever TIDORA_LANG says, since taps by
//                                              text work only in the texts' language; it comes
//                                              before every other event
//
// A script is read whole before anything runs, so that a bad line stops the run before the app
// starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"

namespace tidora::app {

// How long `wait for` waits for its view before the run stops: a page from a peer on loopback and
// the web engine's start on a busy machine take seconds, never a minute.
inline constexpr double kWaitForLimitSeconds = 60;

struct ScriptEvent {
  enum class Kind {
    TapTag,
    TapText,
    TapPoint,
    Answer,
    OpenURL,
    ResignActive,
    BecomeActive,
    Background,
    Foreground,
    Fetch,
    ReceivePush,
    OpenPush,
    OpenNotification,
    MemoryWarning,
    Wait,
    WaitForTag,
    WaitForText,
    Advance,
    Screenshot,
    Terminate,
    Language,
  };

  Kind kind = Kind::Terminate;
  int line = 0;        // in the script, from 1
  std::string source;  // the line as written, without surrounding blanks
  int tag = 0;                // TapTag, WaitForTag
  std::string text;           // TapText, WaitForText, Answer: the text; OpenURL: the URL;
                              // Screenshot: the name; Language: the language
  double x = 0, y = 0;        // TapPoint
  double seconds = 0;         // Wait, Advance; WaitForTag, WaitForText: the longest wait
  platform::Value payload;    // ReceivePush, OpenPush: a dictionary
};

// Why a line does not parse.
struct ScriptError {
  int line = 0;
  std::string reason;
};

// One line: the event, nullopt for a blank or comment line, or why it does not parse (the
// error's line is left 0).
std::variant<std::optional<ScriptEvent>, ScriptError> parseScriptLine(std::string_view line);

// A whole script: its events in order, or every line that does not parse, in order. A UTF-8
// byte-order mark at its start is skipped.
std::variant<std::vector<ScriptEvent>, std::vector<ScriptError>> parseScript(std::string_view text);

// How many bad lines a report names; it counts the rest.
inline constexpr size_t kBadLinesReported = 10;

// The report of a script's bad lines, one line each for the first kBadLinesReported ("tidora:
// day.txt:3: \"sn\x1bap\" is no event"), then how many more there are; control bytes of the
// script come out escaped, so that the report cannot move the terminal's cursor or hide itself.
std::string badLinesReport(std::string_view scriptPath, const std::vector<ScriptError>& errors);

// Outside text (a payload, a name) as a line of a refusal shows it: printedText within 40
// characters, so that the reason after it stays in sight.
std::string textForLine(std::string_view text);

// A push message given as text: the JSON object it holds, or the line that says why it is none,
// showing the text cut for a line: "... cannot be read as a JSON object: <why>", "... is not a
// JSON object", or the badge's fault with the badge as it was typed.
std::variant<platform::Value, std::string> parsePushPayload(std::string_view json);

// What opens the app: a URL, the push message the user opened (`pushJson`, the text of a JSON
// object) or the local notification the user opened (one whose user info has "type"
// `localType`); "" for each that does not. Answers the launch options, none set for a launch from
// the home screen, or why they cannot be made: more than one given, or a push that is no JSON
// object.
std::variant<platform::ui::LaunchOptions, std::string> launchOptionsFor(const std::string& url,
                                                                      const std::string& pushJson,
                                                                      const std::string& localType);
// How `options` open the app, for the printed line ("launched from the home screen", "launched
// by URL", "launched by the push {...}", "launched by the local notification TYPE").
std::string describeLaunch(const platform::ui::LaunchOptions& options);

}  // namespace tidora::app
