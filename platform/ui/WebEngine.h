// The browser engine that every WebView of the process shares (see WebView.h): GTK started once
// on the main thread, GLib's main context driven from the main run loop, and a hidden page that
// every web view is related to, so that all pages live in one web process. For WebView.cpp and
// the benchmark only; no other code talks to the engine.
//
// Main thread only.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::ui::webengine {

// Starts the engine on the first call: a display (ensureDisplay), GTK, the GLib pump on the main
// run loop. True when it runs; false, with `error` saying why, when it cannot (the answer of
// the first call stays).
bool start(std::string* error = nullptr);

// A new page in the shared web process, floating-free (the caller owns one reference). The
// engine must have started.
WebKitWebView* newPage();

// Turns only the engine's own event loop, not the main run loop, until `done` or `timeoutMs`
// real milliseconds: for waits that must not run the app's work (a drawing in progress).
template <typename Done>
bool turnEngineUntil(Done done, int timeoutMs);

// One blocking iteration of GLib's main context, woken by a timer of `timeoutMs` at the latest.
void turnEngineOnce(int timeoutMs);

}  // namespace platform::ui::webengine

#include <chrono>

namespace platform::ui::webengine {

template <typename Done>
bool turnEngineUntil(Done done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    turnEngineOnce(static_cast<int>(left.count()));
  }
  return true;
}

}  // namespace platform::ui::webengine
