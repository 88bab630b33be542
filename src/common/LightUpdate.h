// The package hot update: keeps folders of data in the sandbox (the remote configuration, the
// live message) up to date from the maker's service without an app update.
//
// A check list names manifest URLs. A manifest has a version and branches; when its version is
// newer than the one last processed for that entry, every branch is tried: its filter (a
// Base64-encoded predicate text, Predicate.h) is evaluated against the device, the app, the
// environment and the versions of installed packages, and when it holds the branch's zip is
// downloaded, checked whole (readZipPackage) and swapped into its folder, the previous folder
// coming back when anything fails. Passes run one at a time on a thread of their own, at most
// every kPassFloorSeconds; each entry is checked after its own minimum interval, and each
// manifest version is processed once: a branch that failed is tried again only when the
// manifest's version rises. The state is kept in Documents/"lightupdate.context".
//
// Set-up (the set/add methods) happens on the main thread before the first pass; passes and the
// delegate's calls run on the pass's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

// Told what a pass does, on the pass's thread, in this order: around each manifest check, around
// each branch, and around each package installation. Every method does nothing by default.
class LightUpdateDelegate {
 public:
  virtual ~LightUpdateDelegate() = default;
  virtual void luWillCheckUrl(const std::string& url, const std::string& name) {}
  virtual void luDidCheckUrl(const std::string& url, const std::string& name) {}
  virtual void luWillCheckBranch(const platform::Value& branch) {}
  // `update`: the branch's package was installed.
  virtual void luDidCheckBranch(const platform::Value& branch, bool update) {}
  virtual void luWillUpdatePackage(const std::string& path, const platform::Value& branch) {}
  // `update`: the package now is the folder at `path`.
  virtual void luDidUpdatePackage(const std::string& path, const platform::Value& branch,
                                  bool update) {}
};

// A blocking download for a thread that can wait: only a 2xx answer is a download, so an error
// page is never taken for a manifest or a package.
class luUrlDownload {
 public:
  luUrlDownload() = delete;
  static constexpr double kTimeoutSeconds = 60;
  // The largest file taken: an update package of the app's resources, a manifest far less.
  static constexpr uint64_t kMaxDownloadBytes = uint64_t{64} << 20;
  // GETs `url` ignoring any cached copy. The body on a 2xx answer; nullopt for a malformed URL,
  // a failed connection, the time-out, a body past kMaxDownloadBytes or any other status, with
  // why in *failure when given ("the host answered with status 500", "the host refused the
  // connection", or, when the host sent the request on to another address, "the host sent it on
  // to http://x/y, whose host refused the connection"). Blocks the calling thread (not the main
  // thread's loop: call it elsewhere).
  static std::optional<platform::Data> url(const std::string& url, std::string* failure = nullptr);
  // The same, the body written atomically to `file`; false when either failed, with why in
  // *failure when given.
  static bool url(const std::string& url, const std::filesystem::path& file,
                  std::string* failure = nullptr);
};

// A manifest as the service sends it: protocol 2, a version and the branches in order.
struct LightUpdateManifest {
  std::string version;
  platform::Value::Array branches;
};

// The manifest in `bytes`, a property-list dictionary whose "protocolversion" has the integer
// value 2 (number or text) and which has a text "version" and an array "branchs". nullopt for
// anything else. Pure.
std::optional<LightUpdateManifest> parseLightUpdateManifest(std::span<const uint8_t> bytes);

// What one pass did, for people to read: each check-list entry it checked, with each branch of a
// newer manifest.
struct LightUpdatePassReport {
  struct Branch {
    std::string path;    // the local folder, variables replaced ("" when the branch has none)
    std::string filter;  // the decoded filter text ("" when it cannot be decoded)
    // "incomplete branch", "no predicate", "did not hold", "held; no package from <its address>:
    // <why>", "held; installed" or "held; not installed" (a damaged or unsafe package, a failed
    // swap)
    std::string outcome;
    bool installed = false;
  };
  struct Entry {
    std::string name;
    std::string url;
    // "no manifest" (download or parse failed), "not newer" or "processed"
    std::string outcome;
    std::string manifestVersion;  // "" without a manifest
    std::vector<Branch> branches;
    // Why there is no manifest ("the host answered with status 500", "the host's answer is no
    // hot-update manifest"); "" otherwise.
    std::string failure;
  };
  std::vector<Entry> entries;
};

class LightUpdate {
 public:
  // The least time between the starts of two passes.
  static constexpr uint32_t kPassFloorSeconds = 300;
  // The state file in Documents.
  static constexpr char kContextFileName[] = "lightupdate.context";
  // How it is kept: a few keys, far under the bound.
  static constexpr platform::StoredFileRules kContextFileRules = {"light update context", 4 << 20,
                                                                  platform::LinkAtPath::kFollow};

  // Answers a key path below an object added with addInfoObject ("appChannel" for
  // "znapp.appChannel"); null for none.
  using InfoObject = std::function<platform::Value(std::string_view key)>;

  // The process's instance, made on the first call.
  static LightUpdate& sharedInstance();

  // Reads the state file (missing or damaged: empty), sets "$(documents)" and fills the device,
  // app and environment values of the evaluation object. Tests make their own.
  LightUpdate();
  LightUpdate(const LightUpdate&) = delete;
  LightUpdate& operator=(const LightUpdate&) = delete;
  // Waits for a running pass to end.
  ~LightUpdate();

  // ---- Set-up, main thread, before passes ----

  void setAppId(const std::string& appId);
  void setAppVersion(const std::string& version);
  // Puts `value` under `key` of the evaluation object.
  void addInfoKey(const std::string& key, platform::Value value);
  // Puts an object under `key` whose properties `object` answers; key paths below it reach it.
  void addInfoObject(const std::string& key, InfoObject object);
  // "$(name)" in paths and package references becomes `value` (letter case ignored).
  void addVariableKey(const std::string& name, const std::string& value);
  // Adds a check-list entry: the manifest at `url`, checked at most every `minInterval` seconds.
  // An entry of the same name is replaced, keeping its place.
  void addUrl(const std::string& url, const std::string& name, int minInterval);
  struct CheckListEntry {
    std::string url;
    std::string name;
    int minInterval = 0;
  };
  const std::vector<CheckListEntry>& checkList() const { return checkList_; }
  // Retained; null for none.
  void setDelegate(std::shared_ptr<LightUpdateDelegate> delegate);

  // ---- Passes ----

  // Starts a pass on a new thread unless one runs or the last started less than
  // kPassFloorSeconds ago (on the installed clock; a clock set back lets one start). True when
  // a pass was started. The test and the claim are one step, so two callers never both start
  // one. Main thread.
  bool tryStart();
  // Runs a pass on the calling thread under the same rule; false when none ran. Any thread but
  // the main one.
  bool doCheckUpdate();
  // True while a pass runs. Any thread.
  bool isChecking() const { return checking_.load(); }
  // Blocks until no pass runs. Not on a pass's own thread.
  void waitUntilIdle() const;

  // The state: check-list name -> {"lastVersion", "lastCheckTime"}. Any thread.
  platform::Value state() const;
  // What the last finished pass did. Any thread.
  LightUpdatePassReport lastPassReport() const;

  // ---- Steps of a pass, also for tests ----

  // Checks the entry `name` when more than `minInterval` seconds passed since its last check.
  void checkUpdate(const std::string& name, const std::string& url, int minInterval);
  // Downloads the manifest at `url` and, when its version is newer than `entry`'s
  // "lastVersion", tries every branch and records the version whatever they gave.
  void updatePkg2(const std::string& url, platform::Value::Dictionary& entry);
  // Tries one branch; true when its package was installed.
  bool updateOneBranch(const platform::Value& branch);

  // `text` with every variable replaced.
  std::string parseStringWithVariable(std::string_view text) const;
  // How a package's "pkgversion" is read: a few keys. One that does not parse counts as no
  // version (the package is fetched again over it), so no copy is kept.
  static constexpr platform::StoredFileRules kPackageVersionFileRules = {
      "package version", 1 << 20, platform::LinkAtPath::kFollow};
  static constexpr char kPackageVersionFile[] = "pkgversion";
  // The "version" of the "pkgversion" property list in `folder`; "0.0.0.0" when there is none.
  static std::string getLocalVersion(const std::filesystem::path& folder);
  // That property list with "version" filled in as above; {"version": "0.0.0.0"} for a folder
  // that does not exist.
  static platform::Value getLocalVersion2(const std::filesystem::path& folder);
  // Every text between "@@{" and "}@@" in `filter`, each once, in order of first appearance.
  static std::vector<std::string> selectPkgVariables(std::string_view filter);
  // Installs the zip at `zip` as `folder` (installZipPackage): nothing of an unsafe or damaged
  // package is written, and a failed swap leaves the previous folder.
  static bool extractPkg(const std::filesystem::path& zip, const std::filesystem::path& folder);

 private:
  bool claimPass();
  void runPass();
  std::filesystem::path contextFile() const;
  platform::Value resolve(std::string_view keyPath, const platform::Value& object) const;

  mutable std::mutex mutex_;
  std::atomic<bool> checking_{false};
  uint32_t lastCheckTime_ = 0;  // guarded by mutex_
  // Set-up; written on the main thread before passes, read by them.
  std::vector<std::pair<std::string, std::string>> variables_;  // name -> value
  platform::Value appInfo_;
  std::map<std::string, InfoObject, std::less<>> infoObjects_;
  std::vector<CheckListEntry> checkList_;
  std::shared_ptr<LightUpdateDelegate> delegate_;
  // The state file's contents; changed only by the one running pass, guarded by mutex_ for
  // readers.
  platform::Value::Dictionary config_;
  // Filled by the running pass; lastReport_ under mutex_ once it ends.
  LightUpdatePassReport passReport_;
  LightUpdatePassReport lastReport_;
};

}  // namespace tidora
