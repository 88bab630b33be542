// How the commands that play the app tell the toasts it shows: each toast one line, whatever
// line breaks its text holds, and waits that let the toasts queued so far come up before the
// command's next step or its end. Main thread only.
#pragma once

#include <string>

namespace tidora::app {

// The line a toast is printed as: "toast: " and its text as a JSON string, so that a line break
// in it shows as "\n" instead of starting a line of its own.
std::string toastLine(const std::string& text);

// Runs the main loop until every toast the app's shared toast has been given so far has come up
// (its shown observer told), so that a step's toasts are printed before the next step's lines.
// The last one may still be on screen. False when they did not come within the limit.
bool waitForQueuedToasts();

// As waitForQueuedToasts, and then until the last one has gone too: the toast drops a text that
// repeats the one it shows, so the next step's toast, the same text as this one's, shows only
// then. False when they did not come and go within the limit.
bool waitForToastsToGo();

}  // namespace tidora::app
