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
  if (buildAdJS_) {
    buildAdJS_->cancel();
    buildAdJS_->setDelegate({});
  }
  dropBuildAdWebView();
}

void VZAJavaScriptController::executeJavaScriptFileFromURL(
    const std::string& url, std::shared_ptr<VZAJavaScriptControllerDelegate> slot) {
  if (!slot) return;
  auto self = shared_from_this();
  pendingDelegates_.insert(pendingDelegates_.begin(), std::move(slot));

  // Compared as the parsed URL writes itself, so that one address spelled two ways does not
  // cancel the download the slots before it wait for.
  const auto requested = platform::Url::parse(url);
  const std::string requestedText = requested ? requested->absoluteString() : url;
  const std::string storedText = buildAdJS_ && buildAdJS_->sourceURL()
                                     ? buildAdJS_->sourceURL()->absoluteString()
                                     : std::string();
  if (requestedText != storedText || !buildAdJS_) {
    if (buildAdJS_) {
      buildAdJS_->cancel();
      buildAdJS_->setDelegate({});
      buildAdJS_.reset();
      // The page runs the dropped script, whose answers name that script's server: it goes
      // too, and the slots it has not answered yet wait again, for the new script's page.
      requeueIssuedDelegates();
      dropBuildAdWebView();
    }
    if (!requested) {
      // No address, no script: the slots that wait cannot be served by any download.
      failPendingDelegates();
      return;
    }
    buildAdJS_ = VZACachedFile::create(weak_from_this(), *requested);
  }

  const platform::Date now = platform::Clock::now();
  const auto expireDate = privateStatistics_->dateForKey(kExpireDateKey).asDate();
  if ((!expireDate || *expireDate >= now) && storedScript()) {
    cachedFileDownloadDidEnd(*buildAdJS_);
    return;
  }
  privateStatistics_->setDate(platform::Value(now.addingTimeInterval(kScriptLifetimeSeconds)),
                              kExpireDateKey);
  privateStatistics_->synchronize();
  // Keeps the file while it reports: the slots' answers may let go of the controller's hold.
  auto file = buildAdJS_;
  file->validate();
}

void VZAJavaScriptController::runCommandOnWebView(const std::string& command) {
  auto page = buildAdWebView_;
  if (page && buildAdWebViewDelegate_ && buildAdWebViewDelegate_->hasLoadedAtLeastOnce()) {
    page->stringByEvaluatingJavaScriptFromString(command);
    return;
  }
  pendingJavaScriptCommands_.insert(pendingJavaScriptCommands_.begin(), command);
}

void VZAJavaScriptController::forgetDelegate(const VZAJavaScriptControllerDelegate* slot) {
  std::erase_if(pendingDelegates_, [slot](const auto& pending) { return pending.get() == slot; });
  std::erase_if(delegates_, [slot](const auto& entry) { return entry.second.get() == slot; });
}

std::optional<platform::Error> VZAJavaScriptController::cachedFileShouldRedirectToURL(
    VZACachedFile& /*file*/, const platform::Url& /*url*/) {
  return std::nullopt;
}

void VZAJavaScriptController::cachedFileDownloadDidEnd(VZACachedFile& file) {
  if (&file != buildAdJS_.get()) return;
  auto self = shared_from_this();
  buildAdURLForPendingDelegates();
  // Only a script can answer: without one there is no page to ask.
  if (storedScript()) runCommandOnWebView("ZOZA_readKitConstants();");
}

void VZAJavaScriptController::cachedFileDownloadDidFail(
    VZACachedFile& file, const std::optional<platform::Error>& /*error*/) {
  if (&file != buildAdJS_.get()) return;
  auto self = shared_from_this();
  if (storedScript()) {
    buildAdURLForPendingDelegates();
  } else {
    failPendingDelegates();
  }
}

std::optional<std::string> VZAJavaScriptController::storedScript() const {
  if (!buildAdJS_) return std::nullopt;
  auto text = buildAdJS_->contentAsString();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

void VZAJavaScriptController::buildAdURLForPendingDelegates() {
  const auto script = storedScript();
  if (!script) {
    failPendingDelegates();
    return;
  }
  // Each slot comes off the list before it is served: serving runs the page's commands, which
  // turns the main loop, and requests made meanwhile drain the same list.
  while (!pendingDelegates_.empty()) {
    auto slot = std::move(pendingDelegates_.back());
    pendingDelegates_.pop_back();
    addDelegate(slot);
    buildAdURLFromRequestParameters(slot->requestParameters(), *script);
  }
}

std::string VZAJavaScriptController::addDelegate(
    const std::shared_ptr<VZAJavaScriptControllerDelegate>& slot) {
  std::string id = std::to_string(requestId_);
  ++requestId_;
  delegates_[id] = slot;
  slot->setRequestId(id);
  return id;
}

void VZAJavaScriptController::buildAdURLFromRequestParameters(
    const std::optional<platform::Value::Dictionary>& p, const std::string& script) {
  if (!buildAdWebView_) setupBuildAdWebView(script);
  if (!p) return;
  runCommandOnWebView("ZOZA_makeAdLink(" + VZAMacros::jsonifyDictionary(*p) + ");");
}

void VZAJavaScriptController::setupBuildAdWebView(const std::string& script) {
  // A page's delegate remembers the page's first load, so each page gets its own.
  buildAdWebViewDelegate_ = VZAWebViewDelegate::create();
  buildAdWebView_ = platform::ui::WebView::create(platform::ui::Rect{});
  buildAdWebView_->setHidden(true);
  buildAdWebView_->setDelegate(buildAdWebViewDelegate_);

  auto& center = VZANotificationCenter::defaultCenter();
  const void* page = buildAdWebView_.get();
  didFinishLoadToken_ = center.addObserver("webViewDidFinishLoad", page, [this](const auto&) {
    auto self = shared_from_this();
    webViewDidFinishLoad();
  });
  didFailLoadToken_ = center.addObserver("webViewDidFailLoad", page, [this](const auto&) {
    auto self = shared_from_this();
    webViewDidFailLoad();
  });

  const std::string baseURL =
      platform::HostRoles::shared().baseUrl(platform::HostRoles::kAds).value_or("");
  buildAdWebView_->loadHTMLString(
      "<html><head><script>" + script + "</script></head><body></body></html>", baseURL);
}

void VZAJavaScriptController::dropBuildAdWebView() {
  didFinishLoadToken_.remove();
  didFailLoadToken_.remove();
  pendingJavaScriptCommands_.clear();
  if (!buildAdWebView_) return;
  buildAdWebView_->setDelegate({});
  buildAdWebView_->stopLoading();
  // The page may be telling its delegate right now (a failed load is reported from inside the
  // web view), so it goes on a later turn rather than under its own feet. It is let go inside
  // the call: a web view ends its work with the run loop, which must not be busy with its own
  // bookkeeping then.
  platform::RunLoop::main().post(
      [page = std::move(buildAdWebView_), delegate = std::move(buildAdWebViewDelegate_)]() mutable {
        page.reset();
        delegate.reset();
      });
}

void VZAJavaScriptController::requeueIssuedDelegates() {
  // Oldest request first in the waiting line, ahead of every slot that asked since: a slot
  // that stood twice waits twice.
  std::vector<std::pair<uint64_t, std::shared_ptr<VZAJavaScriptControllerDelegate>>> issued;
  for (auto& [id, slot] : delegates_) issued.emplace_back(std::stoull(id), std::move(slot));
  delegates_.clear();
  std::sort(issued.begin(), issued.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& entry : issued) pendingDelegates_.push_back(std::move(entry.second));
}

void VZAJavaScriptController::failPendingDelegates() {
  ScriptSlots failed(pendingDelegates_.rbegin(), pendingDelegates_.rend());
  for (const auto& slot : failed) forgetDelegate(slot.get());
  tellEachSlotFailed(failed);
}

void VZAJavaScriptController::webViewDidFinishLoad() {
  didFinishLoadToken_.remove();
  didFailLoadToken_.remove();
  auto page = buildAdWebView_;
  if (!page) return;
  if (page->stringByEvaluatingJavaScriptFromString(kScriptDefinesBothFunctions) != "true") {
    webViewDidFailLoad();
    return;
  }
  // Oldest first, each taken off before it runs, so none runs twice even when a command's turn
  // of the main loop brings another one here.
  while (!pendingJavaScriptCommands_.empty() && buildAdWebView_ == page) {
    std::string command = std::move(pendingJavaScriptCommands_.back());
    pendingJavaScriptCommands_.pop_back();
    page->stringByEvaluatingJavaScriptFromString(command);
  }
}

void VZAJavaScriptController::webViewDidFailLoad() {
  // Every slot that waits for this page fails, oldest request first; the page goes, so that the
  // next request builds one anew instead of queueing behind a load that never finishes.
  std::vector<std::pair<uint64_t, std::shared_ptr<VZAJavaScriptControllerDelegate>>> issued;
  for (const auto& [id, slot] : delegates_) issued.emplace_back(std::stoull(id), slot);
  std::sort(issued.begin(), issued.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ScriptSlots failed;
  for (auto& entry : issued) failed.push_back(std::move(entry.second));
  failed.insert(failed.end(), pendingDelegates_.rbegin(), pendingDelegates_.rend());
  delegates_.clear();
  pendingDelegates_.clear();
  dropBuildAdWebView();
  tellEachSlotFailed(failed);
}

std::shared_ptr<VZAJavaScriptControllerDelegate> VZAJavaScriptController::takeDelegateForAnswer(
    const platform::Notification& notification) {
  const auto* parameters = notification.userInfo.dictionaryPtr();
  if (!parameters) return nullptr;
  const auto id = answerString(*parameters, "request_id");
  if (!id) return nullptr;
  auto found = delegates_.find(*id);
  if (found == delegates_.end()) return nullptr;
  auto slot = std::move(found->second);
  delegates_.erase(found);
  return slot;
}

void VZAJavaScriptController::fetchAdLink(const platform::Notification& notification) {
  if (auto slot = takeDelegateForAnswer(notification)) slot->fetchAdLink(notification);
}

void VZAJavaScriptController::invalidRequest(const platform::Notification& notification) {
  VZAMacros::pubLog("Invalid Request: " + platform::description(notification.userInfo));
  if (auto slot = takeDelegateForAnswer(notification)) slot->invalidJavaScriptRequest();
}

void VZAJavaScriptController::setKitConstants(const platform::Notification& notification) {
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
