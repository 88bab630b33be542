// `tidora ads signal [--click KEY] [--decode]`: what the ads library's signals read on this
// machine, then the signal itself on a line of its own, and with --decode its fields as the ad
// server's peer reads them.

#include <fmt/core.h>

#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/PrintedLine.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalReadings.h"
#include "sdk/ads/VZARequest.h"
#include "tools/peers/AdSignalDecoder.h"

namespace tidora::app {

namespace ads {
namespace {

// Prints the device readings, then builds a click or request signal and prints it whole. None of
// the printed readings is passed to the call that builds the signal. Everything after that works
// on the signal's text past its first three characters, which decides the exit code and, on
// request, is decoded into fields.
void printSignalReadings() {
  // Read once into a record, so the x, y, z and t printed below belong to the same reading.
  const SignalAccelerometerRecord accelerometer = ReadAccelerometerRecord();
  const SignalDeviceIdRecord deviceId = ReadDeviceIdRecord();
  platform::print("System: {}\n", ReadSystemInfo().value_or("none"));
  platform::print("Version: {}\n", VZARequest::sdkVersion());
  platform::print("Battery state: {}\n", ReadBatteryState());
  platform::print("Battery level: {}\n", ReadBatteryLevel());
  platform::print("Network type: {}\n", ReadNetworkType());
  platform::print("Orientation: {}\n", ReadOrientation());
  platform::print("Accelerometer: x {} y {} z {} t {}\n", accelerometer.x, accelerometer.y,
                  accelerometer.z, accelerometer.t);
  platform::print("Navigation caller: {}\n", ReadNavigationCaller());
  platform::print("Ad visibility: {}\n", MeasureAdVisibility());
  platform::print("Online processors: {}\n", ReadOnlineProcessors());
  platform::print("Seconds since boot: {}\n", ReadSecondsSinceBoot());
  platform::print("Device identifier: {} (type {}, opted out {})\n", deviceId.text.value_or("none"),
                  deviceId.type, deviceId.optedOut);
}

}  // namespace
}  // namespace ads

int runAdsSignal(const std::optional<std::string>& clickKey, bool decode) {
  using namespace ads;
  SignalLibraryStart(VZARequest::sdkVersion());
  printSignalReadings();
  std::string signal;
  // Only the option's presence counts: an empty key still takes the click branch.
  if (clickKey) {
    AppendClickSignal(*clickKey, &signal);
  } else {
    AppendRequestSignal(&signal);
  }
  platform::print("{}\n", signal);
  // A four-character signal leaves one character here; one shorter than three would make substr
  // throw std::out_of_range.
  const std::string text = signal.substr(3);
  // A lone "7" means failure with or without --decode; the signal line is already on standard
  // output by then.
  if (text == "7") {
    platform::print(stderr, "tidora: the signal could not be encoded\n");
    return kExitFailed;
  }
  // Text of any other length is not decoded, even with --decode, and the command still succeeds.
  if (!decode || text.size() != kSignalTextLength) return kExitDone;
  std::string error;
  // The decoder gets the key the signal was built with, or an empty one for a request signal.
  const auto fields = platform::decodeAdSignal(text, clickKey.value_or(""), &error);
  if (!fields) {
    platform::print(stderr, "tidora: the signal does not decode: {}\n", error);
    return kExitFailed;
  }
  for (const platform::AdSignalField& field : *fields) {
    platform::print("{} {} {}\n", field.number, field.name.empty() ? "?" : field.name,
                    field.valueText());
  }
  return kExitDone;
}

}  // namespace tidora::app
