// `tidora ads signal [--click KEY] [--decode]`: what the ads library's signals read on this
// machine, then the signal itself on a line of its own, and with --decode its fields as the ad
// server's peer reads them.

#include <fmt/core.h>

#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalReadings.h"
#include "sdk/ads/VZARequest.h"
#include "tools/peers/AdSignalDecoder.h"

namespace tidora::app {

namespace ads {
namespace {

void printSignalReadings() {
  const SignalAccelerometerRecord accelerometer = ReadAccelerometerRecord();
  const SignalDeviceIdRecord deviceId = ReadDeviceIdRecord();
  fmt::print("System: {}\n", ReadSystemInfo().value_or("none"));
  fmt::print("Version: {}\n", VZARequest::sdkVersion());
  fmt::print("Battery state: {}\n", ReadBatteryState());
  fmt::print("Battery level: {}\n", ReadBatteryLevel());
  fmt::print("Network type: {}\n", ReadNetworkType());
  fmt::print("Orientation: {}\n", ReadOrientation());
  fmt::print("Accelerometer: x {} y {} z {} t {}\n", accelerometer.x, accelerometer.y,
             accelerometer.z, accelerometer.t);
  fmt::print("Navigation caller: {}\n", ReadNavigationCaller());
  fmt::print("Ad visibility: {}\n", MeasureAdVisibility());
  fmt::print("Online processors: {}\n", ReadOnlineProcessors());
  fmt::print("Seconds since boot: {}\n", ReadSecondsSinceBoot());
  fmt::print("Device identifier: {} (type {}, opted out {})\n", deviceId.text.value_or("none"),
             deviceId.type, deviceId.optedOut);
}

}  // namespace
}  // namespace ads

int runAdsSignal(const std::optional<std::string>& clickKey, bool decode) {
  using namespace ads;
  SignalLibraryStart(VZARequest::sdkVersion());
  printSignalReadings();
  std::string signal;
  if (clickKey) {
    AppendClickSignal(*clickKey, &signal);
  } else {
    AppendRequestSignal(&signal);
  }
  fmt::print("{}\n", signal);
  const std::string text = signal.substr(3);
  if (text == "7") {
    fmt::print(stderr, "tidora: the signal could not be encoded\n");
    return kExitFailed;
  }
  if (!decode || text.size() != kSignalTextLength) return kExitDone;
  std::string error;
  const auto fields = platform::decodeAdSignal(text, clickKey.value_or(""), &error);
  if (!fields) {
    fmt::print(stderr, "tidora: the signal does not decode: {}\n", error);
    return kExitFailed;
  }
  for (const platform::AdSignalField& field : *fields) {
    fmt::print("{} {} {}\n", field.number, field.name.empty() ? "?" : field.name,
               field.valueText());
  }
  return kExitDone;
}

}  // namespace tidora::app
