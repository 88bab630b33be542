// The one object of the process that has the ad server's core scripts build the ad URLs. It keeps
// each script in a cached file of its own, checked with the server at most once an hour, runs
// it in a hidden page that is never shown, calls the script's "ZOZA_makeAdLink" with the
// parameters of every slot that wants to load, and hands each answer ("fetchAdLink",
// "invalidRequest") back to the slot whose request id it names, when the page that built that
// slot's request sent it. The three answers count only from the core scripts' own pages: ad
// pages can send the same command names, and must change nothing. The script's "setKitConstants"
// answer, asked for each time a script is ready, gives the rich-media script addresses and
// redirect switch to VZAMRAIDInterceptor and the report path and ad-server domains to the
// standard user defaults.
//
// Slots of different kinds run different scripts (a search banner's lives on the static host,
// every other slot's on the media host), and they load in any mix: so each script address has
// its stored file and its page, both kept for the controller's life. A slot is built by the
// page of the address it asked for, never by another's; asking for one address neither cancels
// another's download nor drops its page, so the slots that page has not answered yet still hear
// from it, and switching back and forth downloads nothing again. A page is built with the
// script text of its moment and kept: a script fetched later from the same address is stored
// for the next process. When a page fails to load (or loads a script that does not define both
// functions), every slot that waits for that page fails and the page is dropped, so the next
// request for its address builds it anew, and so is the stored copy the page was built from, so
// that the next request fetches the script whole rather than asking whether that copy is current
// (the server would say it is, and the copy would fail for ever). A failed slot leaves the controller's lists: it is
// told of each load's failure once, and asks again by loading again. The script sets no time
// limit on its answers; a slot that stops waiting forgets itself here.
//
// Each script keeps the date of its next check; the date of the last check made (one for all,
// "expireDate" in the statistics store "VZAObjectPrivate") gives a script its first date in a
// new controller, so a new process does not ask the server again within the hour. No date at
// all counts as fresh.
//
// Main thread only. Pages answer through commands that the ads notification centre posts on a
// later turn of the main run loop, and running a command in a page turns the main run loop
// too, so every call here may meet answers and other requests arriving meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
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
  // `url`. The slot waits for that script (one download serves every slot that waits for it);
  // when the script is ready it gets its request id, is asked for its parameters, and hears the
  // answer for that id through fetchAdLink or invalidJavaScriptRequest, or failedJavaScriptFile
  // when no script can be had or its page fails. A slot that asks again before its answer stands
  // twice and gets two ids. `url` becomes the current script (see runCommandOnWebView); the
  // other scripts, their downloads and pages, and the slots waiting for them are left as they
  // are. An address that cannot be parsed fails `slot` at once.
  void executeJavaScriptFileFromURL(const std::string& url,
                                    std::shared_ptr<VZAJavaScriptControllerDelegate> slot);
  // Runs `command` (JavaScript) in the current script's page once that page has loaded: at once
  // when it has, otherwise after the commands queued before it, in the order given, once each.
  // Before any script was asked for, the command waits for the first one's page. Commands
  // queued for a page that fails are dropped with it.
  void runCommandOnWebView(const std::string& command);
  // Drops every entry of `slot` from all lists (waiting, and waiting for its answer): it hears
  // nothing more of its loads so far. For a slot that stops waiting or goes away.
  void forgetDelegate(const VZAJavaScriptControllerDelegate* slot);

  // ---- VZACachedFileDelegate ----
  // Follows every redirect.
  std::optional<platform::Error> cachedFileShouldRedirectToURL(VZACachedFile& file,
                                                               const platform::Url& url) override;
  // The file's script is ready: builds the URLs of the slots waiting for it, then asks it for
  // the kit constants.
  void cachedFileDownloadDidEnd(VZACachedFile& file) override;
  // Builds the URLs of the slots waiting for the file's script with its stored copy when there
  // is one (without asking for constants); otherwise each of those slots fails.
  void cachedFileDownloadDidFail(VZACachedFile& file,
                                 const std::optional<platform::Error>& error) override;

  // ---- What the controller holds, for tests and the command that shows it ----
  // The current script's file (the address last asked for); null before the first request.
  std::shared_ptr<VZACachedFile> buildAdJS() const;
  // The current script's page; null before its first build and after a failed load.
  std::shared_ptr<platform::ui::WebView> buildAdWebView() const;
  // The file and the page of the script at `url`; null when none.
  std::shared_ptr<VZACachedFile> buildAdJS(const std::string& url) const;
  std::shared_ptr<platform::ui::WebView> buildAdWebView(const std::string& url) const;
  // How many script addresses have been asked for.
  size_t scriptCount() const { return scripts_.size(); }
  // The id the next slot gets.
  uint32_t requestId() const { return requestId_; }
  // Slots waiting for a script, all scripts together (a slot that asked twice counts twice).
  size_t pendingDelegateCount() const;
  // Slots whose build command was issued and whose answer has not come.
  size_t delegateCount() const { return delegates_.size(); }
  // Whether `sender` (a notification's object) is the page of one of the core scripts: the one
  // sender whose "fetchAdLink", "invalidRequest" and "setKitConstants" count. Every other page
  // the library shows may post those names too (a command the web-view delegate does not handle
  // goes to whoever observes it); they are ignored.
  bool isCoreScriptPage(const void* sender) const;
  // Commands waiting for the current script's page to load (or for a first script).
  size_t pendingJavaScriptCommandCount() const;

 protected:
  VZAJavaScriptController();

 private:
  using SlotList = std::vector<std::shared_ptr<VZAJavaScriptControllerDelegate>>;

  // One script address: its stored file, the page running it, and who waits for that page.
  struct Script {
    std::string address;
    std::shared_ptr<VZACachedFile> file;
    std::shared_ptr<platform::ui::WebView> page;
    std::shared_ptr<VZAWebViewDelegate> pageDelegate;
    // Newest first; served from the back, oldest first.
    SlotList pendingDelegates;
    // Newest first; run from the back, oldest first.
    std::vector<std::string> pendingJavaScriptCommands;
    // When the file is next checked with the server; read from the store on first use.
    std::optional<platform::Date> nextCheck;
    bool nextCheckRead = false;
    platform::ObserverToken didFinishLoadToken;
    platform::ObserverToken didFailLoadToken;
  };
  // A slot whose build command was issued, and the script whose page builds it.
  struct Issued {
    std::shared_ptr<VZAJavaScriptControllerDelegate> slot;
    Script* script = nullptr;
  };

  static std::shared_ptr<VZAJavaScriptController>& instance();
  static std::string addressOf(const std::string& url);

  Script* scriptFor(const std::string& url) const;
  Script* scriptForFile(const VZACachedFile& file) const;
  std::optional<std::string> storedScript(const Script& script) const;
  void scriptReady(Script& script);
  void buildAdURLForPendingDelegates(Script& script);
  std::string addDelegate(const std::shared_ptr<VZAJavaScriptControllerDelegate>& slot,
                          Script& script);
  void buildAdURLFromRequestParameters(Script& script,
                                       const std::optional<platform::Value::Dictionary>& p,
                                       const std::string& text);
  void runCommandOnWebView(Script& script, const std::string& command);
  void setupBuildAdWebView(Script& script, const std::string& text);
  void dropBuildAdWebView(Script& script);
  void failPendingDelegates(Script& script);

  void webViewDidFinishLoad(Script& script);
  void webViewDidFailLoad(Script& script);
  static bool isPageOf(const Script& script, const void* sender);
  // The slot the answer's "request_id" names, taken off the list of those waiting for an
  // answer; null when the answer names none, or was not sent by the page that slot was built by.
  std::shared_ptr<VZAJavaScriptControllerDelegate> takeDelegateForAnswer(
      const platform::Notification& notification);
  void fetchAdLink(const platform::Notification& notification);
  void invalidRequest(const platform::Notification& notification);
  void setKitConstants(const platform::Notification& notification);

  // By address; an entry stays for the controller's life, so a Script* held anywhere stays good.
  std::map<std::string, std::unique_ptr<Script>> scripts_;
  // The script last asked for.
  Script* current_ = nullptr;
  std::map<std::string, Issued> delegates_;
  // Commands given before any script was asked for; newest first.
  std::vector<std::string> commandsBeforeAnyScript_;
  uint32_t requestId_ = 1;
  std::unique_ptr<VZAStatisticsCore> privateStatistics_;

  platform::ObserverToken fetchAdLinkToken_;
  platform::ObserverToken invalidRequestToken_;
  platform::ObserverToken setKitConstantsToken_;
};

}  // namespace tidora
