// The framework object's properties by name, for the key paths of the hot-update filters.
#include <utility>

#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::Value;
using Getter = Value (*)(ZNApp&);

// Flags are numbers 0 and 1: a filter compares them with numbers, and a flag that a filter could
// not read at all would make every filter about it false.
Value flag(bool on) {
  // The explicit int64_t makes the value an integer rather than a boolean.
  return Value(int64_t{on ? 1 : 0});
}

Value pathText(const std::filesystem::path& path) {
  return Value(path.string());
}

// Each row pairs a key with a lambda that captures nothing, so it converts to a plain function
// pointer and the table can be constexpr. Getters of static functions take the object too, to fit
// the one pointer type. Names must stay unique, because valueForKey() stops at the first match,
// and renaming one breaks the filters that use it.
constexpr std::pair<std::string_view, Getter> kProperties[] = {
    {"appInternalName", [](ZNApp& app) { return Value(app.appInternalName()); }},
    {"appName", [](ZNApp& app) { return Value(app.appName()); }},
    {"appInternalVersion", [](ZNApp& app) { return Value(app.appInternalVersion()); }},
    {"appVersion", [](ZNApp& app) { return Value(app.appVersion()); }},
    {"appChannel", [](ZNApp& app) { return Value(int64_t{app.appChannel()}); }},
    {"appId", [](ZNApp& app) { return Value(int64_t{app.appId()}); }},
    {"appIdString", [](ZNApp& app) { return Value(app.appIdString()); }},
    {"launchCount", [](ZNApp& app) { return Value(int64_t{app.launchCount()}); }},
    {"firstLaunchTime",
     [](ZNApp& app) {
       // Read once, so that the test and the value come from the same answer. An unknown time
       // becomes null instead of a number that could be taken for a real time.
       const auto time = app.firstLaunchTime();
       return time ? Value(*time) : Value();
     }},
    {"installType", [](ZNApp& app) { return Value(app.installType()); }},
    {"appLastVersion", [](ZNApp& app) { return Value(app.appLastVersion()); }},
    {"appLastChannel",
     [](ZNApp& app) {
       // As with the first launch time, no known channel gives null, which keeps it apart from
       // channel 0.
       const auto channel = app.appLastChannel();
       return channel ? Value(*channel) : Value();
     }},
    {"isJailBreakDevice", [](ZNApp& app) { return flag(app.isJailBreakDevice()); }},
    {"isInSimulator", [](ZNApp& app) { return flag(app.isInSimulator()); }},
    {"isWendleEnable", [](ZNApp& app) { return flag(app.isWendleEnable()); }},
    {"isReleaseEdition", [](ZNApp&) { return flag(ZNApp::isReleaseEdition()); }},
    {"udid", [](ZNApp& app) { return Value(app.udid()); }},
    {"deviceID", [](ZNApp& app) { return Value(app.deviceID()); }},
    {"advertisingIdentifier", [](ZNApp&) { return Value(ZNApp::advertisingIdentifier()); }},
    {"wifiMacAddress", [](ZNApp& app) { return Value(app.wifiMacAddress()); }},
    {"pureWifiMacAddress", [](ZNApp& app) { return Value(app.pureWifiMacAddress()); }},
    {"deviceModel", [](ZNApp& app) { return Value(app.deviceModel()); }},
    {"systemVersion", [](ZNApp&) { return Value(ZNApp::systemVersion()); }},
    {"carrier", [](ZNApp&) { return Value(ZNApp::carrier()); }},
    {"currentLanguage", [](ZNApp&) { return Value(ZNApp::currentLanguage()); }},
    {"currentLocale", [](ZNApp&) { return Value(ZNApp::currentLocale()); }},
    {"currentTimezone", [](ZNApp&) { return Value(ZNApp::currentTimezone()); }},
    {"timeTick", [](ZNApp&) { return Value(int64_t{ZNApp::timeTick()}); }},
    {"documentsPath", [](ZNApp& app) { return pathText(app.documentsPath()); }},
    {"libraryPath", [](ZNApp& app) { return pathText(app.libraryPath()); }},
    {"cachesPath", [](ZNApp& app) { return pathText(app.cachesPath()); }},
};

}  // namespace

// finishLaunching() hands this to the updater under "znapp". The getter runs at each lookup, so a
// filter sees the present value and not the one from launch.
Value ZNApp::valueForKey(std::string_view key) {
  for (const auto& [name, getter] : kProperties) {
    // The match is exact, upper and lower case included.
    if (name == key) return getter(*this);
  }
  // An unknown name is no error; the caller gets null.
  return Value();
}

}  // namespace tidora
