// The framework object's identity ("znapp.info" and the bundle's keys) and its launch context
// (Documents/"znapp.context").
#include <algorithm>
#include <cctype>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::Value;

constexpr std::string_view kContextFileName = "znapp.context";

// Text is returned as it stands, even when empty; the fallback serves only entries that do not
// read as text.
std::string stringOr(const Value& value, std::string fallback) {
  if (auto text = value.asString()) return *text;
  return fallback;
}

// "appid" may be written as a number or as text; either way its integer value is the id.
uint32_t idValue(const Value& value) {
  if (auto text = value.asString()) return static_cast<uint32_t>(platform::integerValue(*text));
  return static_cast<uint32_t>(value.asInteger().value_or(0));
}

bool containsSimulator(std::string text) {
  // std::tolower() is undefined for negative values other than EOF, so each character is taken as
  // unsigned char first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("simulator") != std::string::npos;
}

}  // namespace

// The order matters: fillIdentity() reads what loadInfo() loaded, and recordRunningVersion() needs
// both the loaded context and the version and channel from fillIdentity(). The observers, the
// remote configuration and the heartbeat start last, once the identity and the context are
// settled.
bool ZNApp::initialize() {
  loadInfo();
  loadContext();
  fillIdentity();

  const platform::DeviceProfile profile = platform::DeviceProfile::current();
  isJailBreakDevice_ = profile.jailbroken;

  needPostResetNotification_ = false;
  // This changes context_ in memory; the file follows when flushContext() is called. A new install
  // does not go through resetSomething(), only a version change does.
  if (recordRunningVersion(context_, appInternalVersion_, appChannel_) ==
      LaunchChange::kVersionChange) {
    needPostResetNotification_ = true;
    resetSomething();
  }

  isInSimulator_ = containsSimulator(profile.modelName);

  observeApplication();
  remoteConfig_TryLoad();
  startHeartBeat();
  return true;
}

void ZNApp::loadInfo() {
  // Cleared first, so that a missing file, or one that is not a dictionary, leaves no entries from
  // an earlier load.
  info_ = Value();
  const auto path = platform::Bundle::main().pathForResource("znapp", "info");
  if (!path) return;
  if (auto read = platform::readShippedPropertyList(*path); read && read->isDictionary()) {
    info_ = std::move(*read);
  }
}

void ZNApp::loadContext() {
  const std::filesystem::path file = documentsPath() / kContextFileName;
  // A damaged one is kept for someone to look at before the fresh context below replaces it.
  if (auto read = platform::readStoredDictionary(file, kContextFileRules)) {
    context_ = std::move(*read);
    return;
  }
  // The fresh context is written at once, so the first launch time is on file from the start. It
  // holds no version yet, which makes recordRunningVersion() report a new install later in
  // initialize().
  context_ = newLaunchContext(platform::Clock::now());
  flushContext();
}

bool ZNApp::flushContext() {
  const auto bytes = platform::serializePropertyList(Value(context_), platform::PlistFormat::Xml);
  // On either failure context_ is left as it was, so a later call can try again.
  if (!bytes) return false;
  return platform::writeFileAtomically(documentsPath() / kContextFileName,
                                       std::span<const uint8_t>(*bytes));
}

void ZNApp::resetSomething() {
  if (reviewReminderReset_) reviewReminderReset_();
  restartLaunchCount(context_, platform::Clock::now());
}

void ZNApp::resetDeviceDataInfomation() {
  if (deviceDataReset_) deviceDataReset_();
}

uint32_t ZNApp::countLaunch() {
  // The qualification is needed: inside the class, plain countLaunch would find this member, which
  // takes no argument, and hide the free function.
  return tidora::countLaunch(context_);
}

void ZNApp::fillIdentity() {
  const platform::Bundle& bundle = platform::Bundle::main();
  const Value bundleInfo = bundle.infoDictionary();

  appInternalName_ =
      stringOr(info_["appinternalname"], stringOr(bundleInfo["CFBundleExecutable"], ""));
  appName_ = bundle.displayName();
  // Has to be set before appVersion_, which falls back to it. The two may differ: with
  // "appversion" 2.0 and a bundle version of 2.0.1, the client information and the new-version
  // check use 2.0, while the launch context records 2.0.1.
  appInternalVersion_ = bundle.version();
  appVersion_ = stringOr(info_["appversion"], appInternalVersion_);
  appChannel_ = static_cast<uint32_t>(info_["appchannel"].asInteger().value_or(0));
  appId_ = idValue(info_["appid"]);
  appIdString_ = std::to_string(appId_);
}

std::optional<platform::Date> ZNApp::firstLaunchTime() const {
  return contextFirstLaunchTime(context_);
}

uint32_t ZNApp::launchCount() const {
  return contextLaunchCount(context_);
}

std::string ZNApp::installType() const {
  return contextString(context_, kContextInstallType);
}

std::string ZNApp::appLastVersion() const {
  return contextString(context_, kContextLastVersion);
}

std::optional<int64_t> ZNApp::appLastChannel() const {
  return contextNumber(context_, kContextLastChannel);
}

}  // namespace tidora
