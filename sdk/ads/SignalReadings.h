// The readings that fill the fields of the ads library's signals (SignalLibrary.h). Each answers
// its value or a fixed "unavailable" value; none fails otherwise. What each reads here: the
// device profile's model and system (the tablet's name for the pad idiom), the first battery of
// the machine's power supplies, the device object's orientation while orientation notifications
// are on, the reachability of the network at large (Linux tells no cellular link apart), the
// scripted accelerometer, the call stack's symbols (the program exports its symbols so that the
// dynamic linker can name them), the key window's views, and the hashed device identifier.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/ads/SignalLibrary.h"

namespace tidora {

// The delegate frame the navigation caller is looked for after, as the symbolizer prints it.
inline constexpr char kSignalNavigationDelegateLine[] =
    "-[VZABannerWebViewDelegate shouldStartLoadWithRequest]";

// "<model> <system version>", the model "iPad" for the pad idiom; nullopt when either is empty.
std::optional<std::string> ReadSystemInfo();
// The battery state by the toolkit's numbers (on battery 1, charging 2, full 3), 0 when unknown
// or without a battery. Monitoring is switched on for the reading and set back after it.
int ReadBatteryState();
// The battery level x 100, -100 without a battery. Monitoring as for the state.
int ReadBatteryLevel();
// The device's orientation number while orientation notifications are on, else -1.
int ReadOrientation();
// 1 when the network at large is reachable not through a cellular link, 0 through one, -1 when
// it is not reachable or the flags cannot be read.
int ReadNetworkType();
// The accelerometer record, after renewing the accelerometer chain.
SignalAccelerometerRecord ReadAccelerometerRecord();
// The class (or the plain function, "name()") that called the banner web-view delegate's
// navigation decision, found in the current call stack; "INVALID" when the delegate's frame or a
// caller after it is missing.
std::string ReadNavigationCaller();
// The same over stack lines as CallStackSymbolizer prints them, one per line.
std::string ReadNavigationCallerFromLines(std::string_view stackLines);
// The area in square points of the first view drawn over the ad web view (found by its hierarchy
// name in the library's name table): 0 when none overlaps it, -1 when it is not on screen.
int MeasureAdVisibility();
// The same for the view whose hierarchy name is `targetName`.
int MeasureVisibilityOfView(std::string_view targetName);
// Online processors; 0 when unknown.
int ReadOnlineProcessors();
// Whole seconds since the machine booted; -1 when unknown.
int ReadSecondsSinceBoot();

struct SignalDeviceIdRecord {
  std::optional<std::string> text;  // MD5 of the identifier, web-safe Base64 (22 characters)
  int type = 0;                     // 1 or 3
  int optedOut = 0;                 // 0 or 1
};
// The hashed device identifier with its type and opt-out flag; no text without an identifier.
SignalDeviceIdRecord ReadDeviceIdRecord();

// The calling thread's stack from its caller on, one line per frame, numbered from 0:
// "#<n> <image, 35 wide> <address, 10 wide> -[Class method]" for a member function (static ones
// too: names cannot tell), "... name()" for a plain function, with "??" for an unknown image or
// name. "" with fewer than two frames.
std::string CallStackSymbolizer();
// One line as the symbolizer prints it, for the frame at `address` numbered `number`.
std::string SymbolizeSignalFrame(unsigned number, void* address);
// How a demangled (or plain C) symbol name reads in a stack line: "-[Class method]" when the
// name's scope is a class (its last scope begins with a capital or is a template), "name()"
// otherwise; "???" for an empty name.
std::string SignalFrameName(std::string_view symbol);

}  // namespace tidora
