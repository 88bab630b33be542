/*
 * Fetches manifests over HTTP and installs the zip packages their branches point to, choosing by
 * predicates over device, app and installed-package data. tryStart and doCheckUpdate both claim
 * the pass first; runPass then walks the check list, where checkUpdate decides whether an entry is
 * due, updatePkg2 compares manifest versions, and updateOneBranch evaluates the filter, downloads
 * and installs. A pass edits a copy of each stored entry and takes the mutex only to move state in
 * or out, so readers do not wait on downloads. The set-up members have no lock and must be filled
 * before a pass starts.
 */
#include "src/common/LightUpdate.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Predicate.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/VersionCompare.h"
#include "platform/net/HttpClient.h"
#include "platform/system/DeviceProfile.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"
#include "src/common/PackageInstall.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace fs = std::filesystem;

using platform::Value;

namespace {

// Stands for "nothing processed or installed yet": a manifest version with a number above zero
// among its first four is newer than this.
constexpr char kNoVersion[] = "0.0.0.0";
// These two names are keys in the saved state file. Renaming them would make stored entries look
// never processed and never checked.
constexpr char kLastVersion[] = "lastVersion";
constexpr char kLastCheckTime[] = "lastCheckTime";
// selectPkgVariables finds references by these marks and updateOneBranch rebuilds the same text
// from them to replace it, so both must use the same pair.
constexpr std::string_view kReferenceOpen = "@@{";
constexpr std::string_view kReferenceClose = "}@@";

// The count is unsigned and 32 bits wide, and claimPass relies on how its subtraction wraps.
uint32_t now() {
  return ZNApp::timeTick();
}

// "%s_%d_%d_%d" of the path, the time, the process and a random number: a name no other pass or
// process picks at the same moment.
fs::path tempName(const fs::path& path) {
  return path.string() + "_" + std::to_string(now()) + "_" + std::to_string(::getpid()) + "_" +
         std::to_string(std::rand());
}

// Manifest versions compare on their first four numbers, whatever the text around them.
bool isNewer(const std::string& manifestVersion, const std::string& lastVersion) {
  platform::VersionNumbers manifest{};
  platform::VersionNumbers last{};
  platform::parseDottedVersion(manifestVersion, manifest);
  platform::parseDottedVersion(lastVersion, last);
  for (size_t i = 0; i < 4; ++i) {
    if (manifest[i] != last[i]) return manifest[i] > last[i];
  }
  return false;
}

// Accepts the number as text or as an integer, so " 2 " and 2 both give 2. Blank text gives
// nullopt, which compares unequal to the required protocol number.
std::optional<int64_t> protocolVersion(const Value& value) {
  if (auto text = value.asString()) {
    const std::string trimmed = platform::trimWhitespace(*text);
    if (trimmed.empty()) return std::nullopt;
    char* end = nullptr;
    const long long number = std::strtoll(trimmed.c_str(), &end, 10);
    return number;
  }
  return value.asInteger();
}

}  // namespace

// ---- luUrlDownload ------------------------------------------------------------------------------

namespace {

// Why `response` to a GET of `url` brought no file, naming the address that failed when the host
// sent the request on to another one.
std::string downloadFailure(const std::string& url, const platform::HttpResponse& response) {
  // An empty final address counts as no redirect, so the failure is put down to the host that was
  // asked.
  if (response.finalUrl.empty() || response.finalUrl == url) {
    return "the host " + platform::httpFailureDescription(response);
  }
  // The status kept is the redirect's when the next address gave none.
  const std::string what = response.ok()
                               ? platform::httpFailureDescription(response)
                               : std::string(platform::httpErrorDescription(response.error));
  return "the host sent it on to " + response.finalUrl + ", whose host " + what;
}

}  // namespace

std::optional<platform::Data> luUrlDownload::url(const std::string& url, std::string* failure) {
  platform::HttpRequest request = platform::HttpRequest::get(url);
  request.timeoutSeconds = kTimeoutSeconds;
  // The body is held in memory whole, so this limit of 64 << 20, or 67,108,864 bytes, also bounds
  // the memory one download takes.
  request.maxBodyBytes = kMaxDownloadBytes;
  // Without this a cache on the way could answer with an old manifest and hide a newer version.
  request.headers.set("Cache-Control", "no-cache");
  platform::HttpResponse response = platform::HttpClient::sendSync(request);
  // An error page is no file: a 404 or 500 body taken as the manifest or the package would be
  // parsed or unpacked as if the service had sent it.
  if (!response.succeeded()) {
    if (failure) *failure = downloadFailure(url, response);
    return std::nullopt;
  }
  // The body is a member of a local, which a plain return would copy; the move avoids duplicating
  // up to the full download limit.
  return std::move(response.body);
}

// Downloads into memory first and writes only a complete body, so a failed download never touches
// `file`. The failure text comes from whichever of the two steps went wrong.
bool luUrlDownload::url(const std::string& url, const fs::path& file, std::string* failure) {
  const auto body = luUrlDownload::url(url, failure);
  if (!body) return false;
  std::string error;
  if (platform::writeFileAtomically(file, std::span<const uint8_t>(*body), &error)) return true;
  if (failure) *failure = "it could not be written: " + error;
  return false;
}

// ---- Manifest
// -------------------------------------------------------------------------------------

std::optional<LightUpdateManifest> parseLightUpdateManifest(std::span<const uint8_t> bytes) {
  auto plist = platform::parsePropertyList(bytes);
  if (!plist || !plist->isDictionary()) return std::nullopt;
  if (protocolVersion((*plist)["protocolversion"]) != 2) return std::nullopt;
  const auto version = (*plist)["version"].asString();
  // The key is spelled "branchs" in the manifest itself. The pointer refers into `plist`, so the
  // array is copied into the result before `plist` goes away. The branches' own contents are not
  // checked here; updateOneBranch turns down incomplete ones.
  const Value::Array* branches = (*plist)["branchs"].arrayPtr();
  if (!version || !branches) return std::nullopt;
  return LightUpdateManifest{*version, *branches};
}

// ---- LightUpdate
// ----------------------------------------------------------------------------------

LightUpdate& LightUpdate::sharedInstance() {
  // Allocated and never deleted, so the destructor does not run at process exit and a background
  // pass still running then keeps a valid object.
  static LightUpdate* instance = new LightUpdate();
  return *instance;
}

LightUpdate::LightUpdate() {
  // Being first in the list, this variable is replaced before those added later, unless
  // addVariableKey gives it a new value in place.
  variables_.emplace_back("$(documents)", platform::Sandbox::documents().string());

  const platform::DeviceProfile profile = platform::DeviceProfile::current();
  std::string language;
  // The list is in the user's order of preference, so its first item is taken. The language stays
  // empty when there is no list or its first item is not text.
  if (const Value languages = platform::UserDefaults::standard().object("AppleLanguages");
      languages[size_t{0}].isString()) {
    language = *languages[size_t{0}].asString();
  }
  // The top-level keys are the first parts of the key paths a filter can use, such as
  // "app.version". The app values are placeholders until setAppId and setAppVersion replace them.
  appInfo_ = Value::Dictionary{
      {"device", Value::Dictionary{{"model", profile.model},
                                   {"systemversion", profile.systemVersion},
                                   {"name", ZNApp::machineName()}}},
      {"app", Value::Dictionary{{"version", kNoVersion}, {"channel", "0"}, {"appid", "0"}}},
      {"env", Value::Dictionary{{"locale", ZNApp::currentLocale()},
                                {"timezone", ZNApp::currentTimezone()},
                                {"language", language}}},
  };

  // A damaged one is kept rather than replaced by the next pass's save.
  if (auto read = platform::readStoredDictionary(contextFile(), kContextFileRules)) {
    config_ = std::move(*read);
  }
}

LightUpdate::~LightUpdate() {
  // The background thread holds a bare `this`, so the object must outlive the pass.
  waitUntilIdle();
}

// Polls every 5 ms. Called from a delegate method during a pass it would never return, because the
// flag it waits for is cleared only when that same pass ends.
void LightUpdate::waitUntilIdle() const {
  // A pass ends within its downloads' time-outs; nothing else waits on it.
  while (checking_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

fs::path LightUpdate::contextFile() const {
  return platform::Sandbox::documents() / kContextFileName;
}

// Changes a copy of the "app" dictionary and puts it back whole, so the version and channel beside
// the id are kept.
void LightUpdate::setAppId(const std::string& appId) {
  Value app = appInfo_["app"];
  app.set("appid", appId);
  appInfo_.set("app", std::move(app));
}

void LightUpdate::setAppVersion(const std::string& version) {
  Value app = appInfo_["app"];
  app.set("version", version);
  appInfo_.set("app", std::move(app));
}

void LightUpdate::addInfoKey(const std::string& key, Value value) {
  appInfo_.set(key, std::move(value));
}

void LightUpdate::addInfoObject(const std::string& key, InfoObject object) {
  infoObjects_[key] = std::move(object);
}

// `name` is matched as given, marks included: "$(Documents)" overwrites the value of
// "$(documents)" instead of adding a second variable. The position is kept, which matters because
// replacement runs in list order.
void LightUpdate::addVariableKey(const std::string& name, const std::string& value) {
  const std::string folded = platform::foldCase(name);
  for (auto& [existing, text] : variables_) {
    if (platform::foldCase(existing) == folded) {
      text = value;
      return;
    }
  }
  variables_.emplace_back(name, value);
}

// The saved state is keyed by name, not address. Giving an existing name a new URL therefore keeps
// its last version and check time, and a manifest there must still be newer than that version to
// be processed.
void LightUpdate::addUrl(const std::string& url, const std::string& name, int minInterval) {
  for (CheckListEntry& entry : checkList_) {
    if (entry.name == name) {
      entry = {url, name, minInterval};
      return;
    }
  }
  checkList_.push_back({url, name, minInterval});
}

void LightUpdate::setDelegate(std::shared_ptr<LightUpdateDelegate> delegate) {
  delegate_ = std::move(delegate);
}

Value LightUpdate::state() const {
  std::lock_guard lock(mutex_);
  return Value(config_);
}

// Test and claim happen under one lock, so of two simultaneous callers only one gets the pass. A
// successful claim must be followed by runPass, which clears the flag.
bool LightUpdate::claimPass() {
  std::lock_guard lock(mutex_);
  // The unsigned difference wraps when the clock goes back: with a last start at 1000 and now at
  // 990 it is 4294967286, not below 300, so a pass may start. At 1299 the difference is 299 and
  // the call is refused.
  if (checking_.load() || now() - lastCheckTime_ < kPassFloorSeconds) return false;
  lastCheckTime_ = now();
  checking_.store(true);
  return true;
}

bool LightUpdate::tryStart() {
  // Claimed here, before the thread exists: a second call in the meantime sees the pass.
  if (!claimPass()) return false;
  platform::runInBackground([this] { runPass(); });
  return true;
}

bool LightUpdate::doCheckUpdate() {
  if (!claimPass()) return false;
  runPass();
  return true;
}

LightUpdatePassReport LightUpdate::lastPassReport() const {
  std::lock_guard lock(mutex_);
  return lastReport_;
}

// Runs the claimed pass to its end. passReport_ is used without the lock because only the pass
// touches it; it is published as lastReport_ under the mutex at the end.
void LightUpdate::runPass() {
  passReport_ = {};
  try {
    for (const CheckListEntry& entry : checkList_) {
      checkUpdate(entry.name, entry.url, entry.minInterval);
    }
  } catch (const std::exception&) {
    // The rest of the list waits for the next pass; the state so far is still saved.
  }
  Value::Dictionary snapshot;
  {
    std::lock_guard lock(mutex_);
    // Copied so that serializing and writing the file happen outside the lock.
    snapshot = config_;
    lastReport_ = std::move(passReport_);
    passReport_ = {};
  }
  if (auto bytes = platform::serializePropertyList(Value(snapshot), platform::PlistFormat::Xml)) {
    platform::writeFileAtomically(contextFile(), std::span<const uint8_t>(*bytes));
  }
  // Must stay the last statement that touches the object: once the flag is clear, a waiting
  // destructor may finish and another pass may start. Saving first also keeps two passes from
  // writing the state file at once.
  checking_.store(false);
}

// Works on a copy of the stored entry and writes it back twice: before the download with the new
// check time, and afterwards with whatever version updatePkg2 recorded.
void LightUpdate::checkUpdate(const std::string& name, const std::string& url, int minInterval) {
  Value::Dictionary entry;
  {
    std::lock_guard lock(mutex_);
    // A stored value that is not a dictionary is treated as missing, and the entry starts afresh.
    if (auto stored = config_.find(name);
        stored != config_.end() && stored->second.isDictionary()) {
      entry = *stored->second.dictionaryPtr();
    }
  }
  if (!entry.contains(kLastVersion)) entry[kLastVersion] = kNoVersion;
  const std::optional<double> sinceCheck =
      platform::secondsSinceStamp(Value(entry)[kLastCheckTime].asDate());
  // An entry without a usable stamp is due at once. With an interval of 3600, exactly 3600 seconds
  // is still too early.
  const bool due = !sinceCheck || *sinceCheck > minInterval;
  if (due) entry[kLastCheckTime] = platform::Date{static_cast<double>(now())};
  {
    std::lock_guard lock(mutex_);
    // Stored before the download, so a check that fails or throws also waits out the interval
    // instead of being repeated by the next pass.
    config_[name] = entry;
  }
  if (!due) return;

  // The delegate is called without the mutex held, so it can call state() or lastPassReport()
  // without deadlock.
  if (delegate_) delegate_->luWillCheckUrl(url, name);
  // Added before updatePkg2, which fills in the last report entry. The outcome starts as "no
  // manifest", so its early returns need to set only the reason.
  passReport_.entries.push_back({name, url, "no manifest", "", {}, ""});
  updatePkg2(url, entry);
  {
    std::lock_guard lock(mutex_);
    config_[name] = entry;
  }
  if (delegate_) delegate_->luDidCheckUrl(url, name);
}

void LightUpdate::updatePkg2(const std::string& url, Value::Dictionary& entry) {
  // The pointer stays valid through the branch loop because updateOneBranch appends to this
  // entry's branches, not to the list of entries. It is null when the step is called on its own
  // with no report entry open.
  LightUpdatePassReport::Entry* report =
      passReport_.entries.empty() ? nullptr : &passReport_.entries.back();
  std::string failure;
  const auto bytes = luUrlDownload::url(url, &failure);
  if (!bytes) {
    if (report) report->failure = failure;
    return;
  }
  const auto manifest = parseLightUpdateManifest(*bytes);
  if (!manifest) {
    if (report) report->failure = "the host's answer is no hot-update manifest";
    return;
  }
  if (report) report->manifestVersion = manifest->version;
  const std::string last = Value(entry)[kLastVersion].asString().value_or(kNoVersion);
  if (!isNewer(manifest->version, last)) {
    if (report) report->outcome = "not newer";
    return;
  }
  if (report) report->outcome = "processed";
  for (const Value& branch : manifest->branches) {
    if (delegate_) delegate_->luWillCheckBranch(branch);
    const bool installed = updateOneBranch(branch);
    if (delegate_) delegate_->luDidCheckBranch(branch, installed);
  }
  // Recorded whatever the branches gave: a failed branch waits for the next manifest version.
  entry[kLastVersion] = manifest->version;
}

bool LightUpdate::updateOneBranch(const Value& branch) {
  LightUpdatePassReport::Branch report;
  // Every return goes through this, so each branch tried leaves a report line. `report` is
  // captured by reference and carries whatever path and filter were set by then.
  const auto finish = [this, &report](std::string outcome, bool installed) {
    report.outcome = std::move(outcome);
    report.installed = installed;
    if (!passReport_.entries.empty()) passReport_.entries.back().branches.push_back(report);
    return installed;
  };
  const auto path = branch["path"].asString();
  const auto packageUrl = branch["url"].asString();
  const auto encodedFilter = branch["filter"].asString();
  if (!path || !packageUrl || !encodedFilter) return finish("incomplete branch", false);

  const fs::path localPath = parseStringWithVariable(*path);
  report.path = localPath.string();
  auto filter = stringByBase64Decode(*encodedFilter);
  if (!filter || !platform::isValidUtf8(*filter)) return finish("no predicate", false);
  // Copied before the references are replaced, so the report shows the filter as it was sent and
  // not the generated keys.
  report.filter = *filter;

  // Each package reference becomes a key of the evaluation object holding that package's
  // version dictionary, so "@@{$(documents)/livemessage}@@.version" reads its version.
  Value object = appInfo_;
  for (const std::string& reference : selectPkgVariables(*filter)) {
    std::string key;
    // Draws again until the key is unused, so a package never overwrites an app value or another
    // package. The keys go into a copy of appInfo_ and vanish with this branch.
    do {
      key = "pkg" + std::to_string(std::rand());
    } while (object.contains(key));
    object.set(key, getLocalVersion2(parseStringWithVariable(reference)));
    // Rebuilt from the reference as written, before variables are replaced, since that is the text
    // standing in the filter. "@@{$(documents)/livemessage}@@.version" becomes, say,
    // "pkg1804.version".
    const std::string written =
        std::string(kReferenceOpen) + reference + std::string(kReferenceClose);
    for (size_t at = filter->find(written); at != std::string::npos;
         at = filter->find(written, at + key.size())) {
      filter->replace(at, written.size(), key);
    }
  }
  const auto predicate = platform::Predicate::parse(*filter);
  if (!predicate) return finish("no predicate", false);
  // Evaluated before any package download, so a branch whose filter does not hold costs no package
  // traffic.
  if (!predicate->evaluate(
          [this, &object](std::string_view keyPath) { return resolve(keyPath, object); })) {
    return finish("did not hold", false);
  }

  platform::createDirectories(platform::Sandbox::tmp());
  const fs::path zip = tempName(platform::Sandbox::tmp() / "lupkg");
  std::string failure;
  if (!luUrlDownload::url(*packageUrl, zip, &failure)) {
    return finish("held; no package from " + *packageUrl + ": " + failure, false);
  }
  if (delegate_) delegate_->luWillUpdatePackage(localPath.string(), branch);
  const bool installed = extractPkg(zip, localPath);
  if (delegate_) delegate_->luDidUpdatePackage(localPath.string(), branch, installed);
  // Removed whether or not the installation worked; a later attempt downloads under a new name.
  platform::removeItem(zip);
  return finish(installed ? "held; installed" : "held; not installed", installed);
}

// Objects added with addInfoObject take precedence over a value of the same key.
// "znapp.appChannel" splits into "znapp" and "appChannel", and the object is asked for the latter.
// In a longer path such as "znapp.a.b" it is asked for "a", and "b" is looked up in the answer.
Value LightUpdate::resolve(std::string_view keyPath, const Value& object) const {
  const size_t dot = keyPath.find('.');
  const std::string_view head = keyPath.substr(0, dot);
  if (auto found = infoObjects_.find(head); found != infoObjects_.end()) {
    // An info object is only a function from keys to values, so its bare name has no value to
    // give.
    if (dot == std::string_view::npos) return Value();
    const std::string_view rest = keyPath.substr(dot + 1);
    const size_t next = rest.find('.');
    const Value property = found->second(rest.substr(0, next));
    return next == std::string_view::npos
               ? property
               : platform::valueAtKeyPath(property, rest.substr(next + 1));
  }
  return platform::valueAtKeyPath(object, keyPath);
}

// Searches a lower-case copy and applies each position found to the original, so every replacement
// is made in both to keep them aligned. A value may contain variables that come later in the list,
// which are then replaced too.
std::string LightUpdate::parseStringWithVariable(std::string_view text) const {
  std::string result(text);
  for (const auto& [name, value] : variables_) {
    const std::string lowerName = platform::toLower(name);
    std::string lowerResult = platform::toLower(result);
    // Resumes after the inserted value, so a value containing its own variable's name does not
    // loop. With "/d" for "$(documents)", "$(Documents)/x" becomes "/d/x" and the search goes on
    // at 2.
    for (size_t at = lowerResult.find(lowerName); at != std::string::npos;
         at = lowerResult.find(lowerName, at + value.size())) {
      result.replace(at, name.size(), value);
      lowerResult.replace(at, name.size(), value);
    }
  }
  return result;
}

std::string LightUpdate::getLocalVersion(const fs::path& folder) {
  return getLocalVersion2(folder)["version"].asString().value_or(kNoVersion);
}

Value LightUpdate::getLocalVersion2(const fs::path& folder) {
  Value version = Value::Dictionary{};
  const platform::StoredFile stored =
      platform::openStoredFile(folder / kPackageVersionFile, kPackageVersionFileRules);
  if (auto read = stored.read() ? platform::parsePropertyList(stored.bytes) : std::nullopt;
      read && read->isDictionary()) {
    version = std::move(*read);
  }
  // Fills in a missing or non-text version and leaves the other keys alone, so a filter can read
  // those too.
  if (!version["version"].isString()) version.set("version", kNoVersion);
  return version;
}

// In "@@{a}@@ @@{b}@@ @@{a}@@" the first open mark is at 0, its text starts at 3, the close is at
// 4 and the search resumes at 7; the result is "a", "b". An open mark without a close ends the
// scan, keeping what was found before it.
std::vector<std::string> LightUpdate::selectPkgVariables(std::string_view filter) {
  std::vector<std::string> references;
  size_t from = 0;
  while (true) {
    const size_t open = filter.find(kReferenceOpen, from);
    if (open == std::string_view::npos) break;
    const size_t start = open + kReferenceOpen.size();
    const size_t close = filter.find(kReferenceClose, start);
    if (close == std::string_view::npos) break;
    std::string reference(filter.substr(start, close - start));
    bool seen = false;
    for (const std::string& known : references) seen = seen || known == reference;
    if (!seen) references.push_back(std::move(reference));
    from = close + kReferenceClose.size();
  }
  return references;
}

bool LightUpdate::extractPkg(const fs::path& zip, const fs::path& folder) {
  return installZipPackage(zip, folder);
}

}  // namespace tidora
