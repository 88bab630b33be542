// The one object of the process that has the ad server's core script build the ad URLs. It keeps
// the script in a cached file, checked with the server at most once an hour (the next check's
// date is kept as "expireDate" in the statistics store "VZAObjectPrivate"), runs it in a hidden
// page that is never shown, calls the script's "ZOZA_makeAdLink" with the parameters of every
// slot that wants to load, and hands each answer ("fetchAdLink", "invalidRequest") back to the
// slot whose request id it names. The script's "setKitConstants" answer, asked for each time the
// script is ready, gives the rich-media script addresses and redirect switch to
// VZAMRAIDInterceptor and the report path and ad-server domains to the standard user defaults.
//
// The hidden page is built with the script text of its moment and kept for the process: a
// script fetched later from the same address is stored for the next process, while a script of
// another address (the ad hosts moved) gets a page of its own, since the old page's answers
// name the old server. When the page fails to load (or loads a script that does not define
// both functions), every slot that waits for an answer fails and the page is dropped, so the
// next request builds it anew. A failed slot leaves the controller's lists: it is told of each
// load's failure once, and asks again by loading again. The script sets no time limit on its
// answers; a slot that stops waiting forgets itself here.
//
// Main thread only. Pages answer through commands that the ads notification centre posts on a
// later turn of the main run loop, and running a command in the page turns the main run loop
// too, so every call here may meet answers and other requests arriving meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/ads/VZACachedFile.h"
#include "sdk/ads/VZAJavaScriptControllerDelegate.h"

namespace platform::ui {
class WebView;
}

namespace tidora {

class VZAStatisticsCore;
class VZAWebViewDelegate;

class VZAJavaScriptController : public VZACachedFileDelegate,
                                public std::enable_shared_from_this<VZAJavaScriptController> {
 public:
  // Where the date of the next script check is kept.
  static constexpr const char* kStatisticsIdentifier = "VZAObjectPrivate";
  static constexpr const char* kExpireDateKey = "expireDate";
  // How long a checked script serves without asking the server again.
  static constexpr double kScriptLifetimeSeconds = 3600;

  // The controller, made on first use. Main thread.
  static std::shared_ptr<VZAJavaScriptController> sharedInstance();
  // Lets go of the controller, so that the next use makes a new one; once its last holder lets
  // go it stops observing, cancels the script's download, drops its page and both slot lists
  // (slots hear nothing of it). Main thread.
  static void clear();

  ~VZAJavaScriptController() override;
  VZAJavaScriptController(const VZAJavaScriptController&) = delete;
  VZAJavaScriptController& operator=(const VZAJavaScriptController&) = delete;

  // The slots' one entry point: `slot` wants the ad URL for its next load built by the script at
  // `url`. The slot waits for the script (one download serves every slot that waits); when the
  // script is ready it gets its request id, is asked for its parameters, and hears the answer
  // for that id through fetchAdLink or invalidJavaScriptRequest, or failedJavaScriptFile when no
  // script can be had or its page fails. A slot that asks again before its answer stands twice
  // and gets two ids. Another `url` than the stored script's drops that script's file for the
  // new one, and the page built with it: slots still waiting for that page's answer wait again,
  // for the new script, ahead of `slot`, and get new ids (a late answer for an old id is
  // dropped).
  void executeJavaScriptFileFromURL(const std::string& url,
                                    std::shared_ptr<VZAJavaScriptControllerDelegate> slot);
  // Runs `command` (JavaScript) in the hidden page once the page has loaded: at once when it
  // has, otherwise after the commands queued before it, in the order given, once each. Commands
  // queued for a page that fails are dropped with it.
  void runCommandOnWebView(const std::string& command);
  // Drops every entry of `slot` from both lists (waiting, and waiting for its answer): it
  // hears nothing more of its loads so far. For a slot that stops waiting or goes away.
  void forgetDelegate(const VZAJavaScriptControllerDelegate* slot);

  // ---- VZACachedFileDelegate ----
  // Follows every redirect.
  std::optional<platform::Error> cachedFileShouldRedirectToURL(VZACachedFile& file,
                                                               const platform::Url& url) override;
  // The script is ready: builds the waiting slots' URLs, then asks for the kit constants.
  void cachedFileDownloadDidEnd(VZACachedFile& file) override;
  // Builds the waiting slots' URLs with the stored script when there is one (without asking
  // for constants); otherwise every waiting slot fails.
  void cachedFileDownloadDidFail(VZACachedFile& file,
                                 const std::optional<platform::Error>& error) override;

  // ---- What the controller holds, for tests and the command that shows it ----
  // The stored script's file; null before the first request.
  const std::shared_ptr<VZACachedFile>& buildAdJS() const { return buildAdJS_; }
  // The hidden page; null before the first build and after a failed load.
  const std::shared_ptr<platform::ui::WebView>& buildAdWebView() const { return buildAdWebView_; }
  // The id the next slot gets.
  uint32_t requestId() const { return requestId_; }
  // Slots waiting for the script (a slot that asked twice counts twice).
  size_t pendingDelegateCount() const { return pendingDelegates_.size(); }
  // Slots whose build command was issued and whose answer has not come.
  size_t delegateCount() const { return delegates_.size(); }
  // Commands waiting for the page's first load.
  size_t pendingJavaScriptCommandCount() const { return pendingJavaScriptCommands_.size(); }

 protected:
  VZAJavaScriptController();

 private:
  static std::shared_ptr<VZAJavaScriptController>& instance();

  std::optional<std::string> storedScript() const;
  void buildAdURLForPendingDelegates();
  std::string addDelegate(const std::shared_ptr<VZAJavaScriptControllerDelegate>& slot);
  void buildAdURLFromRequestParameters(const std::optional<platform::Value::Dictionary>& p,
                                       const std::string& script);
  void setupBuildAdWebView(const std::string& script);
  void dropBuildAdWebView();
  // Moves the slots whose build command was issued back to the waiting list, oldest first.
  void requeueIssuedDelegates();
  void failPendingDelegates();

  void webViewDidFinishLoad();
  void webViewDidFailLoad();
  // The slot the answer's "request_id" names, taken off the list of those waiting for an
  // answer; null when the answer names none.
  std::shared_ptr<VZAJavaScriptControllerDelegate> takeDelegateForAnswer(
      const platform::Notification& notification);
  void fetchAdLink(const platform::Notification& notification);
  void invalidRequest(const platform::Notification& notification);
  void setKitConstants(const platform::Notification& notification);

  std::shared_ptr<VZACachedFile> buildAdJS_;
  std::shared_ptr<platform::ui::WebView> buildAdWebView_;
  std::shared_ptr<VZAWebViewDelegate> buildAdWebViewDelegate_;
  // Newest first; served from the back, oldest first.
  std::vector<std::shared_ptr<VZAJavaScriptControllerDelegate>> pendingDelegates_;
  std::map<std::string, std::shared_ptr<VZAJavaScriptControllerDelegate>> delegates_;
  // Newest first; run from the back, oldest first.
  std::vector<std::string> pendingJavaScriptCommands_;
  uint32_t requestId_ = 1;
  std::unique_ptr<VZAStatisticsCore> privateStatistics_;

  platform::ObserverToken fetchAdLinkToken_;
  platform::ObserverToken invalidRequestToken_;
  platform::ObserverToken setKitConstantsToken_;
  platform::ObserverToken didFinishLoadToken_;
  platform::ObserverToken didFailLoadToken_;
};

}  // namespace tidora
