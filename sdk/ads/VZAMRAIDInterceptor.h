// Serves the rich-media ("mraid.js") script of the pages the ads SDK shows. Rich-media ads load
// "mraid.js" by a relative address, so its request goes to the ad's own server; the SDK answers
// it instead, through the web views' resource hook for that name, with the implementation script
// that fits the page: a slot's banner or interstitial, or the expanded banner for every other
// page of the SDK's (an expanded ad's, a web app's). A page is the SDK's when the stash
// (VZAAdURLStash) knows the request's referer; any other page loads its "mraid.js" as usual.
//
// The three script addresses default to the "adsmedia" host role; the core script's constants
// may change them and switch interception off and on again. The hook asks on the web views'
// hook thread: the addresses sit under a lock, the switch is an atomic flag set on the main
// thread, and the script is fetched right there with a blocking exchange. A fetch that fails or
// answers other than 200 fails the page's load of the script, so the page never runs as if a
// script had loaded that did not; nothing of it is kept, and the next request fetches again.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAAdURLStash.h"

namespace tidora {

// One request the interceptor answered: the page that made it, the script address chosen
// (empty when there was none) and how it ended ("served N bytes", or "failed: why").
struct VZAMRAIDInterception {
  std::string page;
  std::string scriptAddress;
  std::string outcome;
  bool served = false;
};

class VZAMRAIDInterceptor : public platform::ui::WebResourceHook {
 public:
  // The script paths on the media host.
  static constexpr const char* kBannerPath = "/mraid/v3/vz_rich_banner.js";
  static constexpr const char* kInterstitialPath = "/mraid/v3/vz_rich_interstitial.js";
  static constexpr const char* kExpandedBannerPath = "/mraid/v3/vz_rich_expanded_banner.js";

  // Turns interception on (registering the hook for "mraid.js" with every web view of the
  // process) when it is off; disallow turns it off and unregisters the hook when it is on. The
  // first use of the interceptor (any of its class operations below) allows. Main thread.
  static void allow();
  static void disallow();
  // Any thread.
  static bool isAllowed();

  // The three script addresses, each read and written under one lock; any thread. nullopt is
  // stored as given: a page chosen for that script then fails to load it.
  static void setBannerImplementationPath(std::optional<std::string> address);
  static std::optional<std::string> bannerImplementationPath();
  static void setInterstitialImplementationPath(std::optional<std::string> address);
  static std::optional<std::string> interstitialImplementationPath();
  static void setExpandedBannerImplementationPath(std::optional<std::string> address);
  static std::optional<std::string> expandedBannerImplementationPath();
  // The three addresses again at the defaults: the paths above on the "adsmedia" role as it is
  // configured now (nullopt each when the role is unknown).
  static void resetToDefaultPaths();

  // The URL the request's "Referer" header names; nullopt when it is missing, empty, or no URL.
  static std::optional<platform::Url> refererURLFromRequest(const platform::ui::WebRequest& request);
  // False for a request of exactly one of the three script addresses; otherwise whether the last
  // component of its URL's path is "mraid.js".
  static bool shouldRedirectForMRAID(const platform::ui::WebRequest& request);
  // Whether the interceptor answers `request`: interception is on, shouldRedirectForMRAID says
  // so, and the stash holds a live view for its referer.
  static bool canInitWithRequest(const platform::ui::WebRequest& request);

  // The script address a page known to the stash is served: the one its entry's chooser picks
  // (a slot's page; the slot may note it shows a rich-media ad), else the expanded banner's.
  // nullopt when the referer is missing or unknown, or when the chosen address is nil.
  static std::optional<std::string> mraidLocationToLoad(const platform::ui::WebRequest& request);

  // Hears every interception, on the hook thread; an empty function stops it. For commands that
  // tell their user what the pages were served. Any thread.
  static void setInterceptionObserver(std::function<void(const VZAMRAIDInterception&)> observer);

  // What the hook answers: pass when canInitWithRequest says no; the script's bytes as
  // "application/javascript" when its fetch answers 200; a failure when the fetch fails or
  // answers otherwise, and ("NSCocoaErrorDomain", -1000) when the chosen address is nil.
  platform::ui::WebResourceAnswer answerResourceRequest(
      const platform::ui::WebRequest& request) override;
};

}  // namespace tidora
