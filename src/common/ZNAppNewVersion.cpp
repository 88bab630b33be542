// The framework object's new-version check, and the language and host helpers it shares with the
// live messages and the hot update.
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "publish/ZNCommon/DottedVersion.h"
#include "publish/ZNCommon/ZNUrlDownload.h"
#include "src/common/ZNApp.h"

namespace tidora {

using platform::Value;

// Tries the full language code, then the part before its first '-', then the part before its first
// '_', and last "default". For "zh-Hans-CN" that means "zh-Hans-CN" and "zh"; "zh-Hans" is not
// tried.
Value ZNApp::languageEntry(const Value& dictionary, std::string_view language) {
  if (!dictionary.isDictionary()) return Value();
  if (dictionary.contains(language)) return dictionary[language];
  for (const char separator : {'-', '_'}) {
    const size_t at = language.find(separator);
    // A separator in first place would leave an empty code to look up, so it is passed over.
    if (at != std::string_view::npos && at > 0 && dictionary.contains(language.substr(0, at))) {
      return dictionary[language.substr(0, at)];
    }
  }
  return dictionary["default"];
}

Value ZNApp::getLanguageSpecial(const Value& dictionary) {
  return languageEntry(dictionary, currentLanguage());
}

// Moves a URL from the host it was shipped with to the one now configured for the same role. The
// bundled list recognises the host and the shared one supplies the replacement; a URL that matches
// no bundled base comes back unchanged.
std::string ZNApp::hostedUrl(std::string_view url) {
  const auto hostsFile = platform::Bundle::main().pathForResource("hosts", "plist");
  if (!hostsFile) return std::string(url);
  const platform::HostRoles bundled(*hostsFile);
  for (const std::string& role : bundled.roles()) {
    const std::string base = bundled.baseUrl(role).value_or("");
    // Every URL starts with an empty text, so a role without a base address would otherwise match
    // them all.
    if (base.empty() || !url.starts_with(base)) continue;
    // Only a whole host: "http://service.x" is no base of "http://service.xyz/".
    const std::string_view rest = url.substr(base.size());
    if (!rest.empty() && rest.front() != '/' && base.back() != '/') continue;
    const auto configured = platform::HostRoles::shared().baseUrl(role);
    // The first matching role settles the answer; later roles are not tried when it has no
    // configured address.
    if (!configured) return std::string(url);
    std::string rebased = *configured;
    // Avoids a doubled slash where the parts meet: "x/" and "/y" become "x/y".
    if (!rebased.empty() && rebased.back() == '/' && rest.starts_with('/')) rebased.pop_back();
    return rebased + std::string(rest);
  }
  return std::string(url);
}

// True means that a check was started, not that a newer version exists; that news comes through
// the delegate.
bool ZNApp::tryCheckNewVersion() {
  if (platform::Reachability::currentReachabilityStatus() ==
      platform::NetworkStatus::NotReachable) {
    return false;
  }
  // Raised before the work is handed over, so the check already counts as running when this method
  // returns.
  ++newVersionChecks_;
  platform::runInBackground([this] {
    checkNewVersion_Work();
    --newVersionChecks_;
  });
  return true;
}

bool ZNApp::checkNewVersion_Work() {
  const auto url = info_["checknewversion"].asString();
  if (!url) return false;
  std::optional<platform::Data> bytes;
  if (!ZNUrlDownload::url(hostedUrl(*url), &bytes) || !bytes || bytes->empty()) return false;
  const auto manifest = platform::parsePropertyList(*bytes);
  if (!manifest || !manifest->isDictionary()) return false;
  const Value entry = getLanguageSpecial((*manifest)["locale"]);
  if (!entry.isDictionary()) return false;
  const Value& protocol = (*manifest)["protocolversion"];
  // A manifest without "protocolversion" is accepted; one that has it must say "1".
  if (!protocol.isNull() && protocol != Value("1")) return false;
  const auto version = entry["version"].asString();
  // Only a strictly newer version goes on. With "1.2" running, "1.2.0" compares equal and is not
  // announced.
  if (!version || CompareDottedVersions(*version, appVersion_) <= 0) return false;
  // The entry is captured by value because the local one is gone by the time the main thread runs
  // this.
  postToMain([this, entry] { checkNewVersion_CallDelegate(entry); });
  return true;
}

void ZNApp::checkNewVersion_CallDelegate(const Value& entry) {
  const std::string version = entry["version"].asString().value_or("");
  const std::string note = entry["releasenote"].asString().value_or("");
  // A manifest without an update address falls back to the store address made from the app's id.
  const std::string url = entry["updateurl"].asString().value_or(iTunesUrlForAppId(appId_));
  ZNAppNewVersionAvailable(version, note, url);
}

void ZNApp::ZNAppNewVersionAvailable(const std::string& version, const std::string& releaseNote,
                                     const std::string& updateUrl) {
  // The delegate may have gone away during the download; the announcement is then dropped.
  // Otherwise the lock keeps it alive for the length of the call.
  if (auto delegate = delegate_.lock(); delegate && delegate->newVersionAvailable) {
    delegate->newVersionAvailable(version, releaseNote, updateUrl);
  }
}

}  // namespace tidora
