#include "sdk/ads/VZAJavaScriptController.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAStatisticsCore.h"
#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora {
namespace {

using ScriptSlots = std::vector<std::shared_ptr<VZAJavaScriptControllerDelegate>>;

// Whether the page defined both functions: a script that broke off while loading (a syntax
// error, a throw) leaves the page loaded but the slots without anyone to answer them.
constexpr const char* kScriptDefinesBothFunctions =
    "typeof ZOZA_makeAdLink === 'function' && typeof ZOZA_readKitConstants === 'function'";

std::optional<std::string> answerString(const platform::Value::Dictionary& parameters,
                                        const std::string& key) {
  auto found = parameters.find(key);
  if (found == parameters.end()) return std::nullopt;
  return found->second.asString();
}

// Tells each slot once, whatever how often it stood in the lists.
void tellEachSlotFailed(const ScriptSlots& slots) {
  ScriptSlots told;
  for (const auto& slot : slots) {
    if (std::find(told.begin(), told.end(), slot) != told.end()) continue;
    told.push_back(slot);
    slot->failedJavaScriptFile();
  }
}

}  // namespace

std::shared_ptr<VZAJavaScriptController>& VZAJavaScriptController::instance() {
  // Never destroyed: a controller still held at exit keeps its page, rather than tearing a web
  // view down after the engine and the run loop have gone.
  static auto* controller = new std::shared_ptr<VZAJavaScriptController>();
  return *controller;
}

std::shared_ptr<VZAJavaScriptController> VZAJavaScriptController::sharedInstance() {
  auto& controller = instance();
  if (!controller) controller.reset(new VZAJavaScriptController());
  return controller;
}

void VZAJavaScriptController::clear() {
  // Moved out first, so that anything the controller's end sets off finds no instance.
  auto controller = std::move(instance());
  controller.reset();
}

VZAJavaScriptController::VZAJavaScriptController()
    : privateStatistics_(std::make_unique<VZAStatisticsCore>()) {
  privateStatistics_->setIdentifier(kStatisticsIdentifier);
  auto& center = VZANotificationCenter::defaultCenter();
  // The callbacks hold the controller for the length of each answer: a slot that hears its
  // answer may clear the shared instance.
  fetchAdLinkToken_ = center.addObserver("fetchAdLink", nullptr, [this](const auto& n) {
    auto self = shared_from_this();
    fetchAdLink(n);
  });
  invalidRequestToken_ = center.addObserver("invalidRequest", nullptr, [this](const auto& n) {
    auto self = shared_from_this();
    invalidRequest(n);
  });
  setKitConstantsToken_ = center.addObserver("setKitConstants", nullptr, [this](const auto& n) {
    auto self = shared_from_this();
    setKitConstants(n);
  });
}

VZAJavaScriptController::~VZAJavaScriptController() {
  fetchAdLinkToken_.remove();
  invalidRequestToken_.remove();
  setKitConstantsToken_.remove();
  for (auto& [address, script] : scripts_) {
    script->file->cancel();
    script->file->setDelegate({});
    dropBuildAdWebView(*script);
  }
}

std::string VZAJavaScriptController::addressOf(const std::string& url) {
  // Compared as the parsed URL writes itself, so that one address spelled two ways shares one
  // file and one page.
  const auto parsed = platform::Url::parse(url);
  return parsed ? parsed->absoluteString() : url;
}

VZAJavaScriptController::Script* VZAJavaScriptController::scriptFor(const std::string& url) const {
  auto found = scripts_.find(addressOf(url));
  return found == scripts_.end() ? nullptr : found->second.get();
}

VZAJavaScriptController::Script* VZAJavaScriptController::scriptForFile(
    const VZACachedFile& file) const {
  for (const auto& [address, script] : scripts_) {
    if (script->file.get() == &file) return script.get();
  }
  return nullptr;
}

void VZAJavaScriptController::executeJavaScriptFileFromURL(
    const std::string& url, std::shared_ptr<VZAJavaScriptControllerDelegate> slot) {
  if (!slot) return;
  auto self = shared_from_this();
  const auto requested = platform::Url::parse(url);
  if (!requested) {
    // No address, no script: no download can serve this slot.
    forgetDelegate(slot.get());
    slot->failedJavaScriptFile();
    return;
  }

  auto& entry = scripts_[requested->absoluteString()];
  if (!entry) {
    entry = std::make_unique<Script>();
    entry->address = requested->absoluteString();
    entry->file = VZACachedFile::create(weak_from_this(), *requested);
  }
  Script& script = *entry;
  if (!current_) {
    // Older than anything the first page is asked to run.
    script.pendingJavaScriptCommands.insert(script.pendingJavaScriptCommands.end(),
                                            commandsBeforeAnyScript_.begin(),
                                            commandsBeforeAnyScript_.end());
    commandsBeforeAnyScript_.clear();
  }
  current_ = &script;
  script.pendingDelegates.insert(script.pendingDelegates.begin(), std::move(slot));

  const platform::Date now = platform::Clock::now();
  if (!script.nextCheckRead) {
    script.nextCheck = privateStatistics_->dateForKey(kExpireDateKey).asDate();
    script.nextCheckRead = true;
  }
  // The next check is stamped an hour after a check; one that puts the check ahead of now came
  // from a clock set back and would keep the script unchecked until the clock got there.
  const bool checkedAhead =
      script.nextCheck && !platform::secondsSinceStamp(
                              script.nextCheck->addingTimeInterval(-kScriptLifetimeSeconds), now);
  if ((!script.nextCheck || (*script.nextCheck >= now && !checkedAhead)) && storedScript(script)) {
    scriptReady(script);
    return;
  }
  script.nextCheck = now.addingTimeInterval(kScriptLifetimeSeconds);
  privateStatistics_->setDate(platform::Value(*script.nextCheck), kExpireDateKey);
  privateStatistics_->synchronize();
  // Keeps the file while it reports: the slots' answers may let go of the controller's hold.
  auto file = script.file;
  file->validate();
}

void VZAJavaScriptController::runCommandOnWebView(const std::string& command) {
  if (current_) {
    runCommandOnWebView(*current_, command);
    return;
  }
  commandsBeforeAnyScript_.insert(commandsBeforeAnyScript_.begin(), command);
}

void VZAJavaScriptController::runCommandOnWebView(Script& script, const std::string& command) {
  auto page = script.page;
  if (page && script.pageDelegate && script.pageDelegate->hasLoadedAtLeastOnce()) {
    page->stringByEvaluatingJavaScriptFromString(command);
    return;
  }
  script.pendingJavaScriptCommands.insert(script.pendingJavaScriptCommands.begin(), command);
}

void VZAJavaScriptController::forgetDelegate(const VZAJavaScriptControllerDelegate* slot) {
  for (auto& [address, script] : scripts_) {
    std::erase_if(script->pendingDelegates,
                  [slot](const auto& pending) { return pending.get() == slot; });
  }
  std::erase_if(delegates_, [slot](const auto& entry) { return entry.second.slot.get() == slot; });
}

std::shared_ptr<VZACachedFile> VZAJavaScriptController::buildAdJS() const {
  return current_ ? current_->file : nullptr;
}

std::shared_ptr<platform::ui::WebView> VZAJavaScriptController::buildAdWebView() const {
  return current_ ? current_->page : nullptr;
}

std::shared_ptr<VZACachedFile> VZAJavaScriptController::buildAdJS(const std::string& url) const {
  const Script* script = scriptFor(url);
  return script ? script->file : nullptr;
}

std::shared_ptr<platform::ui::WebView> VZAJavaScriptController::buildAdWebView(
    const std::string& url) const {
  const Script* script = scriptFor(url);
  return script ? script->page : nullptr;
}

size_t VZAJavaScriptController::pendingDelegateCount() const {
  size_t count = 0;
  for (const auto& [address, script] : scripts_) count += script->pendingDelegates.size();
  return count;
}

size_t VZAJavaScriptController::pendingJavaScriptCommandCount() const {
  return commandsBeforeAnyScript_.size() +
         (current_ ? current_->pendingJavaScriptCommands.size() : 0);
}

std::optional<platform::Error> VZAJavaScriptController::cachedFileShouldRedirectToURL(
    VZACachedFile& /*file*/, const platform::Url& /*url*/) {
  return std::nullopt;
}

void VZAJavaScriptController::cachedFileDownloadDidEnd(VZACachedFile& file) {
  Script* script = scriptForFile(file);
  if (!script) return;
  auto self = shared_from_this();
  scriptReady(*script);
}

void VZAJavaScriptController::cachedFileDownloadDidFail(
    VZACachedFile& file, const std::optional<platform::Error>& /*error*/) {
  Script* script = scriptForFile(file);
  if (!script) return;
  auto self = shared_from_this();
  if (storedScript(*script)) {
    buildAdURLForPendingDelegates(*script);
  } else {
    failPendingDelegates(*script);
  }
}

std::optional<std::string> VZAJavaScriptController::storedScript(const Script& script) const {
  auto text = script.file->contentAsString();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

void VZAJavaScriptController::scriptReady(Script& script) {
  buildAdURLForPendingDelegates(script);
  // Only a script can answer: without one there is no page to ask.
  if (storedScript(script)) runCommandOnWebView(script, "ZOZA_readKitConstants();");
}

void VZAJavaScriptController::buildAdURLForPendingDelegates(Script& script) {
  const auto text = storedScript(script);
  if (!text) {
    failPendingDelegates(script);
    return;
  }
  // Each slot comes off the list before it is served: serving runs the page's commands, which
  // turns the main loop, and requests made meanwhile drain the same list.
  while (!script.pendingDelegates.empty()) {
    auto slot = std::move(script.pendingDelegates.back());
    script.pendingDelegates.pop_back();
    addDelegate(slot, script);
    buildAdURLFromRequestParameters(script, slot->requestParameters(), *text);
  }
}

std::string VZAJavaScriptController::addDelegate(
    const std::shared_ptr<VZAJavaScriptControllerDelegate>& slot, Script& script) {
  std::string id = std::to_string(requestId_);
  ++requestId_;
  delegates_[id] = Issued{slot, &script};
  slot->setRequestId(id);
  return id;
}

void VZAJavaScriptController::buildAdURLFromRequestParameters(
    Script& script, const std::optional<platform::Value::Dictionary>& p, const std::string& text) {
  if (!script.page) setupBuildAdWebView(script, text);
  if (!p) return;
  runCommandOnWebView(script, "ZOZA_makeAdLink(" + VZAMacros::jsonifyDictionary(*p) + ");");
}

void VZAJavaScriptController::setupBuildAdWebView(Script& script, const std::string& text) {
  // A page's delegate remembers the page's first load, so each page gets its own.
  script.pageDelegate = VZAWebViewDelegate::create();
  script.page = platform::ui::WebView::create(platform::ui::Rect{});
  script.page->setHidden(true);
  script.page->setDelegate(script.pageDelegate);

  auto& center = VZANotificationCenter::defaultCenter();
  const void* page = script.page.get();
  Script* entry = &script;
  script.didFinishLoadToken =
      center.addObserver("webViewDidFinishLoad", page, [this, entry](const auto&) {
        auto self = shared_from_this();
        webViewDidFinishLoad(*entry);
      });
  script.didFailLoadToken =
      center.addObserver("webViewDidFailLoad", page, [this, entry](const auto&) {
        auto self = shared_from_this();
        webViewDidFailLoad(*entry);
      });

  const std::string baseURL =
      platform::HostRoles::shared().baseUrl(platform::HostRoles::kAds).value_or("");
  script.page->loadHTMLString(
      "<html><head><script>" + text + "</script></head><body></body></html>", baseURL);
}

void VZAJavaScriptController::dropBuildAdWebView(Script& script) {
  script.didFinishLoadToken.remove();
  script.didFailLoadToken.remove();
  script.pendingJavaScriptCommands.clear();
  if (!script.page) return;
  script.page->setDelegate({});
  script.page->stopLoading();
  // The page may be telling its delegate right now (a failed load is reported from inside the
  // web view), so it goes on a later turn rather than under its own feet. It is let go inside
  // the call: a web view ends its work with the run loop, which must not be busy with its own
  // bookkeeping then.
  platform::RunLoop::main().post(
      [page = std::move(script.page), delegate = std::move(script.pageDelegate)]() mutable {
        page.reset();
        delegate.reset();
      });
}

void VZAJavaScriptController::failPendingDelegates(Script& script) {
  ScriptSlots failed(script.pendingDelegates.rbegin(), script.pendingDelegates.rend());
  for (const auto& slot : failed) forgetDelegate(slot.get());
  tellEachSlotFailed(failed);
}

void VZAJavaScriptController::webViewDidFinishLoad(Script& script) {
  script.didFinishLoadToken.remove();
  script.didFailLoadToken.remove();
  auto page = script.page;
  if (!page) return;
  if (page->stringByEvaluatingJavaScriptFromString(kScriptDefinesBothFunctions) != "true") {
    webViewDidFailLoad(script);
    return;
  }
  // Oldest first, each taken off before it runs, so none runs twice even when a command's turn
  // of the main loop brings another one here.
  while (!script.pendingJavaScriptCommands.empty() && script.page == page) {
    std::string command = std::move(script.pendingJavaScriptCommands.back());
    script.pendingJavaScriptCommands.pop_back();
    page->stringByEvaluatingJavaScriptFromString(command);
  }
}

void VZAJavaScriptController::webViewDidFailLoad(Script& script) {
  // Every slot that waits for this page fails, oldest request first; the page goes, so that the
  // next request for its script builds one anew instead of queueing behind a load that never
  // finishes. Slots of the other scripts wait on.
  std::vector<std::pair<uint64_t, std::shared_ptr<VZAJavaScriptControllerDelegate>>> issued;
  for (const auto& [id, entry] : delegates_) {
    if (entry.script == &script) issued.emplace_back(std::stoull(id), entry.slot);
  }
  std::sort(issued.begin(), issued.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ScriptSlots failed;
  for (auto& entry : issued) failed.push_back(std::move(entry.second));
  failed.insert(failed.end(), script.pendingDelegates.rbegin(), script.pendingDelegates.rend());
  for (const auto& slot : failed) forgetDelegate(slot.get());
  dropBuildAdWebView(script);
  // Every page is built from the stored copy. Kept, it would be run again and again: the server
  // answers that it has not changed. Without it the next request fetches the script whole.
  script.file->discardContent();
  tellEachSlotFailed(failed);
}

bool VZAJavaScriptController::isPageOf(const Script& script, const void* sender) {
  const platform::ui::WebView* page = script.page.get();
  if (!page || !sender) return false;
  // The web-view delegate names the web view as the view it is (its shared self), a direct
  // posting as the web view: one object either way.
  return sender == static_cast<const void*>(page) ||
         sender == static_cast<const void*>(static_cast<const platform::ui::View*>(page));
}

bool VZAJavaScriptController::isCoreScriptPage(const void* sender) const {
  return std::any_of(scripts_.begin(), scripts_.end(),
                     [sender](const auto& entry) { return isPageOf(*entry.second, sender); });
}

std::shared_ptr<VZAJavaScriptControllerDelegate> VZAJavaScriptController::takeDelegateForAnswer(
    const platform::Notification& notification) {
  const auto* parameters = notification.userInfo.dictionaryPtr();
  if (!parameters) return nullptr;
  const auto id = answerString(*parameters, "request_id");
  if (!id) return nullptr;
  auto found = delegates_.find(*id);
  if (found == delegates_.end()) return nullptr;
  // Only the page that was asked may answer: ids are small and counted up, so any other page
  // (an ad's, or another script's) could guess one and hand a slot an ad address of its own.
  if (!found->second.script || !isPageOf(*found->second.script, notification.object)) {
    return nullptr;
  }
  auto slot = std::move(found->second.slot);
  delegates_.erase(found);
  return slot;
}

void VZAJavaScriptController::fetchAdLink(const platform::Notification& notification) {
  // The command's name is open to every page the library shows; only the core scripts' own
  // pages speak for the ad server.
  if (!isCoreScriptPage(notification.object)) return;
  if (auto slot = takeDelegateForAnswer(notification)) slot->fetchAdLink(notification);
}

void VZAJavaScriptController::invalidRequest(const platform::Notification& notification) {
  // Not even logged from another page: an ad must not fill the publisher's log.
  if (!isCoreScriptPage(notification.object)) return;
  VZAMacros::pubLog("Invalid Request: " + platform::description(notification.userInfo));
  if (auto slot = takeDelegateForAnswer(notification)) slot->invalidJavaScriptRequest();
}

void VZAJavaScriptController::setKitConstants(const platform::Notification& notification) {
  // The constants steer every later ad: where the click signal with the device's hashed
  // identifier goes ("as_domains"), where bad-ad reports go, which rich-media script every
  // advertiser's page runs. An ad page that sends them (from a frame of its own, say) is
  // ignored; only the core scripts' pages set them.
  if (!isCoreScriptPage(notification.object)) return;
  static const platform::Value::Dictionary kNone;
  const auto* given = notification.userInfo.dictionaryPtr();
  const auto& constants = given ? *given : kNone;

  VZAMRAIDInterceptor::setBannerImplementationPath(answerString(constants, "mraid_banner_path"));
  VZAMRAIDInterceptor::setInterstitialImplementationPath(
      answerString(constants, "mraid_interstitial_path"));
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath(
      answerString(constants, "mraid_expanded_banner_path"));
  if (answerString(constants, "mraid_disable_redirect") == "1") {
    VZAMRAIDInterceptor::disallow();
  } else {
    VZAMRAIDInterceptor::allow();
  }

  auto& defaults = platform::UserDefaults::standard();
  for (const char* key : {"bad_ad_report_path", "as_domains"}) {
    const auto value = answerString(constants, key);
    if (value && !value->empty()) defaults.setString(key, *value);
  }
}

}  // namespace tidora
