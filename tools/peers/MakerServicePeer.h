// A stand-in for the maker's service on 127.0.0.1: every endpoint the app calls (remote switches,
// activation ping, clean report, push registration, app data, blacklist, ad configuration,
// device table, hot-update manifests and packages, the new-version manifest) with plausible
// answers, every request recorded, and per-path faults so tests can see how the app copes with
// a service that is slow, missing or broken. Packages are zips built in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/ZipBuilder.h"

namespace platform {

// How a path misbehaves instead of giving its normal answer.
enum class PeerFault {
  None,
  Timeout,          // never answers: held until the client gives up, the peer stops or
                    // timeoutDelay() passes, then closed with nothing on it
  NotFoundPage,     // 404 with an HTML page
  ServerErrorJson,  // 500 with a JSON body
  TruncatedBody,    // the normal answer, cut to half its length (a zip that doesn't unzip)
};

// The own ad pages the peer can serve at kOwnAd. Each is 320 x 40 points of content with one
// link over the whole page.
enum class OwnAdPage {
  WithMeta,            // the marker of ad kOwnAdId promoting kOwnAdScheme
  WithoutMeta,         // no marker
  BrokenMetaJson,      // a marker, but the page's own script breaks the JSON text of it
  ScriptError,         // reading the page's meta elements throws
  ScriptNeverAnswers,  // reading the page's meta elements keeps the page busy for 4 s
  Oversized,           // the marker in a page of over 64 KiB of markup
};

class MakerServicePeer {
 public:
  // Paths of the service. Hot-update manifests and packages live under kLightUpdatePrefix.
  static constexpr std::string_view kRemoteSwitches = "/zudovaz/options/t/remoteconfig.php";
  static constexpr std::string_view kActivation = "/a";
  static constexpr std::string_view kCleanReport = "/rpc/td/report";
  static constexpr std::string_view kPushDevice = "/rpc/report/device";
  static constexpr std::string_view kUrlLibVersion = "/datapellam/getplistver.json";
  static constexpr std::string_view kUrlLibPackage = "/datapellam/url__proname.zip";
  static constexpr std::string_view kAppDataPrefix = "/datapellam/";
  static constexpr std::string_view kAppIconPrefix = "/datapellam/icons/";
  static constexpr std::string_view kBlacklistVersion = "/zudovaz/checknewblack.php";
  static constexpr std::string_view kBlacklistPackage = "/zudovaz/blacklist.bundle.zip";
  static constexpr std::string_view kAdConfig = "/zudovaz/displayad.json";
  static constexpr std::string_view kOwnAd = "/zudovaz/ad.php";
  static constexpr std::string_view kDeviceVersion = "/zudovaz/checknewdevice.php";
  static constexpr std::string_view kDeviceTable = "/zudovaz/plist/device/device.plist";
  static constexpr std::string_view kNewVersionManifest = "/znapp/checknewversion.plist";
  static constexpr std::string_view kLightUpdatePrefix = "/znapp/lightupdate/";

  // The own ad the peer promotes, the address its link goes to, and the app it promotes.
  static constexpr std::string_view kOwnAdId = "17";
  static constexpr std::string_view kOwnAdClick = "/zudovaz/adclick.php";
  static constexpr std::string_view kOwnAdScheme = "peerad://";

  // The quick-boost shortcut's profiles: one per interface language at kBoostProfilePrefix +
  // "now_unsigned_<language>.mobileconfig" (zhhans, zhhant, ja, en), each a property list whose
  // one shortcut, named in that language, opens kBoostNowUrl.
  static constexpr std::string_view kBoostProfilePrefix = "/zudovaz/boost/";
  static constexpr std::string_view kBoostNowUrl = "vantrel-ktidora://boostnow";
  static const std::vector<std::string>& boostProfilePaths();
  // The profile served at `path`; null for a path that is not one of boostProfilePaths().
  static Value boostProfile(std::string_view path);

  // The hot-update packages the peer serves by default under kLightUpdatePrefix, as the check
  // list of the bundle's znapp.info names them: the remote configuration (whose user defaults
  // remove kRemoteConfigRemovedKey and set kRemoteConfigAddedKey) and a live message.
  static constexpr std::string_view kRemoteConfigPackage = "remoteconfig";
  static constexpr std::string_view kLiveMessagePackage = "livemessage";
  static constexpr std::string_view kRemoteConfigRemovedKey = "znapp.peer.retired";
  static constexpr std::string_view kRemoteConfigAddedKey = "znapp.peer.greeting";
  // The newest version the new-version manifest announces.
  static constexpr std::string_view kNewestAppVersion = "99.0.0";

  // The blacklist version built into the app; the peer offers one more by default.
  static constexpr int64_t kBuiltInBlacklistVersion = 2013111203;

  // Host roles of the maker's service, every one of which the peer answers.
  static const std::vector<std::string>& hostRoles();

  // Starts serving with the default answers. When no port could be bound, isRunning() is false.
  MakerServicePeer();
  ~MakerServicePeer();
  MakerServicePeer(const MakerServicePeer&) = delete;
  MakerServicePeer& operator=(const MakerServicePeer&) = delete;

  bool isRunning() const { return server_.isRunning(); }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const { return server_.baseUrl(); }
  std::string url(std::string_view path) const { return server_.url(path); }

  // Adds to the host table at `path` (the property list TIDORA_HOSTS names) every role of
  // hostRoles() at baseUrl() and each of `others` (role, URL) at its URL, keeping the roles of
  // other peers there (HostsTable.h, which *found follows). False with a reason in *error when it
  // cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       const HostEntries& others = {}, HostsTableFound* found = nullptr) const;
  // Points every role of hostRoles() at the peer in `roles` until its overrides are cleared.
  void pointRoles(HostRoles& roles) const;

  // Makes `path` (no query) misbehave until set back to PeerFault::None. Any thread.
  void setFault(std::string_view path, PeerFault fault);
  void clearFaults();
  // Makes every path without a fault of its own misbehave so, until set back to None: a service
  // that is down as a whole. clearFaults() leaves it. Any thread.
  void setFaultEverywhere(PeerFault fault);
  // The longest a Timeout fault holds a request before closing it without an answer; 0, the
  // default, holds it until the client gives up or the peer stops.
  void setTimeoutDelay(double seconds);
  double timeoutDelay() const;

  // The answers. Each replaces the default for later requests. Any thread.
  void setRemoteSwitches(const Value& switches);  // JSON object, {"i.s.a":1,"i.s.c":1}
  void setActivationStatus(int status);           // 200
  void setBlacklistVersion(int64_t version);      // {"v": version}, built-in + 1
  void setBlacklistPackage(std::string zip);      // remoteblacklist.bundle/...
  void setAdConfig(const Value& config);          // {"e": true, "t": 1}
  void setOwnAdPage(OwnAdPage page);              // OwnAdPage::WithMeta
  // The markup of `page`, whose link goes to kOwnAdClick (relative to the page).
  static std::string ownAdPageHtml(OwnAdPage page);
  void setDeviceTableVersion(int64_t version);  // {"d.v": 7}
  void setDeviceTable(const Value& table);      // model -> entry, as a property list
  // The URL-scheme library: the version answer names kUrlLibPackage, a zip of
  // "url__proname.plist" holding `library` (its "version" is set to `version`). The record of
  // each of its apps is served too (setLibraryAppRecords).
  void setUrlLibrary(const std::string& version, const Value& library);
  // The default library is version 20131201 with PeerChat, PeerMaps and PeerCamera; the second
  // one, 20131215, adds PeerNotes, so an app that installed the first downloads it again.
  static constexpr std::string_view kUrlLibVersion1 = "20131201";
  static constexpr std::string_view kUrlLibVersion2 = "20131215";
  void offerSecondUrlLibrary();
  // Serves an information record for every app of `library`: under the app's key with each
  // of its URL schemes, and for a unique name under its key without one. Each record's "lo"
  // is a PNG icon the peer serves under kAppIconPrefix.
  void setLibraryAppRecords(const Value& library);
  // The key the app asks an app's record under (appRecordKey("PeerChat", "peerchat")); an
  // empty scheme for an app known by its process name alone.
  static std::string appRecordKey(const std::string& proname, const std::string& scheme);
  // One app-information record served at kAppDataPrefix + key (key ends in ".json"). Keys
  // without a record get 404.
  void setAppRecord(const std::string& key, const Value& record);
  // A hot-update package `name`: manifest at lightUpdateManifestUrl(name), zip of `files` at
  // kLightUpdatePrefix + name + ".zip", installed at `localPath` (with variables) when
  // `predicate` holds. Defaults: "remoteconfig" and "livemessage".
  void setLightUpdatePackage(const std::string& name, const std::string& manifestVersion,
                             const std::string& localPath, const std::string& predicate,
                             const std::vector<ZipEntry>& files);
  std::string lightUpdateManifestUrl(const std::string& name) const;
  // The "lightupdate" list of znapp.info for the packages served: {"name","url","mininterval"}.
  Value lightUpdateCheckList() const;
  void setNewVersionManifest(const Value& manifest);  // {"locale":{"default":{...}}}
  // Any other answer on any path and method, for tests that need a shape of their own.
  void setAnswer(const std::string& method, const std::string& path, FakeResponse response);

  // Called with every request the peer answers from its routes, on the server's thread, before
  // the answer goes out; empty stops it. For tools that print what arrives. Any thread.
  void setRequestObserver(std::function<void(const FakeRequest& request)> observer);

  // Called with every request and the answer it got, unrouted ones too (see FakeServer).
  void setAnswerObserver(FakeServer::AnswerObserver observer) {
    server_.setAnswerObserver(std::move(observer));
  }

  // What was received, in order of arrival. Any thread.
  std::vector<FakeRequest> requests() const { return server_.requests(); }
  // Requests received for `path` (no query).
  std::vector<FakeRequest> requestsFor(std::string_view path) const;
  FakeRequest lastRequest(std::string_view path) const { return server_.lastRequest(path); }
  void clearRequests() { server_.clearRequests(); }

 private:
  void serveFixed(const std::string& method, const std::string& path, FakeResponse response);
  FakeResponse answer(const std::string& key, const FakeRequest& request) const;
  void installDefaults();

  mutable std::mutex mutex_;
  std::map<std::string, FakeResponse, std::less<>> answers_;  // "METHOD path" -> answer
  std::map<std::string, PeerFault, std::less<>> faults_;
  PeerFault faultEverywhere_ = PeerFault::None;
  std::map<std::string, std::string> lightUpdateNames_;  // name -> manifest path
  double timeoutDelay_ = 0;
  std::function<void(const FakeRequest&)> observer_;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  FakeServer server_;
};

}  // namespace platform
