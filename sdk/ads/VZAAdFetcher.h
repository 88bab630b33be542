// Fetches one slot's ad response: the ad URL through the fetcher's own VZAURLConnection and,
// when the core script named one, an activation overlay beside it. The "X-Zoza-" headers of
// every response on the way (redirects, the final one, a cached one) steer the slot; the slot
// gets the overlay and then the ad only once everything asked for is in, or one error for the
// first part that failed. The slot makes one fetcher with itself as delegate and keeps it.
//
// Main thread only. The overlay is fetched on a background thread and its result comes back on
// the main loop; a result belongs to the fetch that asked for it, so one that arrives after its
// fetch ended (or after the ad server said not to wait for it) is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"
#include "platform/ui/Geometry.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZAURLConnection.h"

namespace tidora {

// The slot, as the fetcher steers it and hands it the ad. Every call comes on the main thread.
class VZAAdFetcherDelegate {
 public:
  virtual ~VZAAdFetcherDelegate() = default;

  // URLs to ping on impressions, on the publisher's own count, and on clicks (each list may be
  // empty). The slot empties its lists at the start of each fetch; the fetcher only adds.
  virtual void addTrackingURLs(const std::vector<platform::Url>& urls) = 0;
  virtual void addManualTrackingURLs(const std::vector<platform::Url>& urls) = 0;
  virtual void addClickTrackingURLs(const std::vector<platform::Url>& urls) = 0;
  // 1 any, 2 portrait, 3 landscape.
  virtual void setRequestedOrientation(int orientation) = 0;
  virtual void setRefreshRate(double seconds) = 0;
  virtual void setIsMediating(bool mediating) = 0;
  virtual bool isMediating() const = 0;
  // The creative's note for the debug dialog; nullopt when the response had none.
  virtual void setAdDebugDialog(const std::optional<std::string>& note) = 0;
  virtual void setNewAdSize(platform::ui::Size size) = 0;
  // The ad's body and the URL it came from after redirects.
  virtual void handleAdResponse(const std::string& body, const platform::Url& baseURL) = 0;
  // The overlay's page and its URL; always just before handleAdResponse.
  virtual void handleActivationOverlayResponse(const std::string& html,
                                               const platform::Url& baseURL) = 0;
  virtual void didFailToReceiveAdWithError(const VZARequestError& error) = 0;
  virtual void didDisableScrollingAndActivationOverlay(bool disabled) = 0;
};

// What the "X-Zoza-" headers of one response ask of the slot, read without acting on it.
struct VZAAdSteering {
  // "X-Zoza-Tracking-Urls", "X-Zoza-Manual-Tracking-Urls", "X-Zoza-Click-Tracking-Urls": the
  // pieces of each that are URLs.
  std::vector<platform::Url> trackingURLs;
  std::vector<platform::Url> manualTrackingURLs;
  std::vector<platform::Url> clickTrackingURLs;
  // "X-Zoza-Orientation": 1 any, 2 portrait, 3 landscape; 0 asks for nothing.
  int orientation = 0;
  // "X-Zoza-Interstitial-Timeout" and "X-Zoza-Refresh-Rate" in seconds, read as the phone read
  // numbers (the leading number, 0 without one); nothing for a missing or empty header, or a
  // value that is not finite (a negative refresh rate too).
  std::optional<double> interstitialTimeout;
  std::optional<double> refreshRate;
  // "X-Zoza-Mediation: true": the body is a mediation answer; unreadable when its
  // "Content-Type" is not JSON, and then the fetch fails.
  bool mediating = false;
  bool unreadableMediation = false;
  // "X-Zoza-Creative-Note" as sent.
  std::optional<std::string> creativeNote;
  // "X-Zoza-Ad-Size" when it names a size of positive width and height.
  std::optional<platform::ui::Size> adSize;
  // "X-Zoza-Suppress-Overlay-And-Swipe: 1".
  bool suppressOverlayAndSwipe = false;
};

class VZAAdFetcher final : public VZAURLConnectionDelegate,
                           public std::enable_shared_from_this<VZAAdFetcher> {
 public:
  // The publisher log line of an ad request the server refused with status 400.
  static constexpr std::string_view kRejectedParametersMessage =
      "Server rejected ad parameters.  Typically this is because the ad unit ID is incorrect.";

  // A fetcher for `delegate`, which is not retained.
  static std::shared_ptr<VZAAdFetcher> create(std::weak_ptr<VZAAdFetcherDelegate> delegate);
  VZAAdFetcher(const VZAAdFetcher&) = delete;
  VZAAdFetcher& operator=(const VZAAdFetcher&) = delete;

  // Fetches the ad at `url` for `request` and, with `overlayURL`, the activation overlay too.
  // A response the memory cache still holds is delivered during this call and never waits for
  // an overlay. Errors carry `request`. Ignored by the connection while an earlier fetch runs.
  void fetchFrom(const platform::Url& url, const std::optional<platform::Url>& overlayURL,
                 std::shared_ptr<VZARequestPrivate> request);
  // Forgets both bodies and URLs and what was waited for, and stops the connection; the
  // request stays. An overlay transfer under way is cut short, and its result dropped.
  void reset();

  // The size an "X-Zoza-Ad-Size" text names: width, "x", height ("320x50"); a zero size for
  // text that is not two such numbers. Pure.
  static platform::ui::Size adSizeFromHeader(std::string_view text);
  // What a response's headers ask of the slot. Pure.
  static VZAAdSteering steeringFromHeaders(const platform::HttpHeaders& headers);

  const std::shared_ptr<VZARequestPrivate>& request() const { return request_; }
  const std::shared_ptr<VZAURLConnection>& connection() const { return connection_; }
  const std::optional<std::string>& adResponse() const { return adResponse_; }
  const std::optional<platform::Url>& adBaseURL() const { return adBaseURL_; }
  const std::optional<std::string>& activationOverlayHTML() const { return activationOverlayHTML_; }
  const std::optional<platform::Url>& activationOverlayBaseURL() const {
    return activationOverlayBaseURL_;
  }
  bool shouldLoadActivationOverlay() const { return shouldLoadActivationOverlay_; }
  bool didAdLoadComplete() const { return didAdLoadComplete_; }
  bool didActivationOverlayComplete() const { return didActivationOverlayComplete_; }

  // How the ad's transfer ended when the last fetch failed there: the connection's error (none
  // when no connection could be made) and the status that had come (-1 for none). The slot's
  // error names neither, so whoever tells a person why reads it here. nullopt until a fetch
  // failed so; a new fetch forgets it.
  struct LoadFailure {
    std::optional<platform::Error> error;
    int httpStatusCode = -1;
  };
  const std::optional<LoadFailure>& lastLoadFailure() const { return lastLoadFailure_; }

  // VZAURLConnectionDelegate.
  std::optional<platform::Error> shouldRedirectToURL(const platform::Url& url) override;
  void loadDidReceiveRedirectResponse(const platform::HttpResponse& response) override;
  bool loadShouldUseCachedResponse(const platform::HttpResponse& response) override;
  void loadDidReceiveCachedResponse(const platform::HttpResponse& response) override;
  void loadDidFinish(const std::string& body, const platform::Url& baseURL) override;
  void loadDidFail(const std::optional<platform::Error>& error, int httpStatusCode) override;

 private:
  explicit VZAAdFetcher(std::weak_ptr<VZAAdFetcherDelegate> delegate);

  void asyncFetchActivationURL(const platform::Url& url, uint64_t fetch);
  void processActivationOverlayResponse(uint64_t fetch, const platform::HttpResponse& response);
  // Applies the steering headers in their order; false when they failed the fetch (a mediation
  // answer that is no JSON), which has then been reset and told to the slot.
  bool processHTTPHeaders(const platform::HttpHeaders& headers);
  void resourceCompletedLoad(const std::optional<VZARequestError>& error);

  std::weak_ptr<VZAAdFetcherDelegate> delegate_;
  std::shared_ptr<VZAURLConnection> connection_;
  std::shared_ptr<VZARequestPrivate> request_;
  std::optional<std::string> adResponse_;
  std::optional<platform::Url> adBaseURL_;
  std::optional<std::string> activationOverlayHTML_;
  std::optional<platform::Url> activationOverlayBaseURL_;
  bool shouldLoadActivationOverlay_ = false;
  bool didAdLoadComplete_ = false;
  bool didActivationOverlayComplete_ = false;
  // Numbers the fetches; the running one's number, 0 between fetches.
  uint64_t fetchCount_ = 0;
  uint64_t activeFetch_ = 0;
  // Set to cut the running overlay transfer short.
  std::shared_ptr<std::atomic<bool>> overlayCancel_;
  std::optional<LoadFailure> lastLoadFailure_;
};

}  // namespace tidora
