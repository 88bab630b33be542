/*
 * Runs the ad fetch of one slot: the ad through a connection and, if asked for, an overlay on a
 * background thread. Response headers are read into a VZAAdSteering and then applied to the slot,
 * while bodies and failures from both transfers meet in resourceCompletedLoad(), which decides
 * whether to wait, deliver or fail. Each fetch has a number that travels with its overlay request,
 * so a late result can be told from a current one. The slot is held weakly and may vanish at any
 * point. State is reset before the slot hears the outcome, so that it can start another fetch from
 * inside that call.
 */
#include "sdk/ads/VZAAdFetcher.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlError.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZAViewController.h"

namespace tidora {
namespace {

// A missing header and one that yields no list both end as an empty list, so callers need not tell
// them apart.
std::vector<platform::Url> fetcherUrlList(const platform::HttpHeaders& headers,
                                          std::string_view name) {
  const std::optional<std::string> value = headers.get(name);
  if (!value) return {};
  return VZANetworkUtilities::createArrayOfURLsfromHeader(*value).value_or(
      std::vector<platform::Url>{});
}

// One side of a size: a whole decimal number and nothing else.
std::optional<double> fetcherSizeSide(std::string_view text) {
  const std::string trimmed = platform::trimWhitespace(text);
  double value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  // from_chars stops at the first character it cannot use, so "50px" is refused because `stop`
  // falls short of `end`. It also accepts "inf" and "nan", which the last test turns away.
  // Fractions and negative numbers do pass; steeringFromHeaders() drops sizes that are not
  // positive.
  if (trimmed.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::shared_ptr<VZAAdFetcher> VZAAdFetcher::create(std::weak_ptr<VZAAdFetcherDelegate> delegate) {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr from the start, because its methods call shared_from_this().
  return std::shared_ptr<VZAAdFetcher>(new VZAAdFetcher(std::move(delegate)));
}

VZAAdFetcher::VZAAdFetcher(std::weak_ptr<VZAAdFetcherDelegate> delegate)
    : delegate_(std::move(delegate)), connection_(VZAURLConnection::create()) {}

void VZAAdFetcher::fetchFrom(const platform::Url& url,
                             const std::optional<platform::Url>& overlayURL,
                             std::shared_ptr<VZARequestPrivate> request) {
  // The slot can be called back during startWithURL() and may drop its fetcher there; this
  // reference keeps the object alive until the method returns.
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  request_ = std::move(request);
  lastLoadFailure_.reset();
  // The number is set before the start because callbacks can come within it. If fetch 3 ends
  // there, reset() leaves activeFetch_ at 0, and if the slot begins another fetch from its
  // callback it becomes 4; either way it no longer equals 3 and the rest is skipped.
  const uint64_t fetch = ++fetchCount_;
  activeFetch_ = fetch;
  connection_->startWithURL(url, weak_from_this());
  // Ended during the start: served from the memory cache, or no connection could be made.
  // Nothing is left to wait for, an overlay least of all.
  if (activeFetch_ != fetch) return;
  didAdLoadComplete_ = false;
  didActivationOverlayComplete_ = false;
  // Raised only after the start, so that an ad delivered within the start is not held back for an
  // overlay that has not been requested yet.
  shouldLoadActivationOverlay_ = overlayURL.has_value();
  if (overlayURL) asyncFetchActivationURL(*overlayURL, fetch);
}

void VZAAdFetcher::reset() {
  adResponse_.reset();
  adBaseURL_.reset();
  activationOverlayHTML_.reset();
  activationOverlayBaseURL_.reset();
  shouldLoadActivationOverlay_ = false;
  didAdLoadComplete_ = false;
  didActivationOverlayComplete_ = false;
  // Fetch numbers begin at 1, so 0 matches no overlay result still on its way. fetchCount_ is left
  // alone, since starting it over would let an old result pass for a new fetch's. lastLoadFailure_
  // is left too, so that it can be read after the failure.
  activeFetch_ = 0;
  // The flag is raised before the pointer is let go: the next overlay gets a flag of its own, and
  // this one could then no longer be reached.
  if (overlayCancel_) overlayCancel_->store(true);
  overlayCancel_.reset();
  connection_->stop();
}

platform::ui::Size VZAAdFetcher::adSizeFromHeader(std::string_view text) {
  // Only the first "x" splits the text. "320x50" gives "320" and "50"; "320x50x2" gives "320" and
  // "50x2", and the second does not read, so the result is a zero size. Spaces around either
  // number are allowed.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return {};
  const std::optional<double> width = fetcherSizeSide(text.substr(0, x));
  const std::optional<double> height = fetcherSizeSide(text.substr(x + 1));
  if (!width || !height) return {};
  return {*width, *height};
}

void VZAAdFetcher::asyncFetchActivationURL(const platform::Url& url, uint64_t fetch) {
  activationOverlayBaseURL_ = url;
  // A plain request: the overlay is fetched without the library's user agent.
  platform::HttpRequest request = platform::HttpRequest::get(url.absoluteString());
  request.maxBodyBytes = VZANetworkUtilities::kMaxAnswerBytes;
  overlayCancel_ = std::make_shared<std::atomic<bool>>(false);
  request.cancelFlag = overlayCancel_;
  // The pending work keeps the fetcher alive until its result is back on the main loop.
  platform::runInBackground([self = shared_from_this(), request = std::move(request), fetch] {
    // sendSync() blocks, hence the background thread. The answer goes back to the main loop before
    // any member is touched, because the fetcher's fields have no lock.
    platform::HttpResponse response = platform::HttpClient::sendSync(request);
    platform::runOnMain([self, fetch, response = std::move(response)] {
      self->processActivationOverlayResponse(fetch, response);
    });
  });
}

void VZAAdFetcher::processActivationOverlayResponse(uint64_t fetch,
                                                    const platform::HttpResponse& response) {
  // Another fetch's overlay, or one the running fetch no longer waits for.
  if (fetch != activeFetch_ || !shouldLoadActivationOverlay_) return;
  didActivationOverlayComplete_ = true;
  // Any overlay failure fails the whole fetch: resourceCompletedLoad() resets on an error, which
  // stops the ad's connection and discards an ad body that has already arrived.
  if (!response.ok()) {
    const std::string url =
        activationOverlayBaseURL_ ? activationOverlayBaseURL_->absoluteString() : std::string();
    resourceCompletedLoad(
        VZARequestError::errorWithCode(kVZAErrorNetworkError, request_, 0,
                                       "Unable to retrieve Activation Overlay: " +
                                           platform::urlError(response, url).description()));
    return;
  }
  if (response.statusCode != 200) {
    resourceCompletedLoad(VZARequestError::errorWithCode(
        kVZAErrorServerError, request_, response.statusCode,
        fmt::format("Unable to retrieve Activation Overlay from server. Status code: {}",
                    response.statusCode)));
    return;
  }
  const std::string html = response.bodyString();
  // A 200 answer with an empty body, or one that is not valid UTF-8, counts as a failure too, so
  // the slot is never handed an empty overlay page.
  if (html.empty() || !platform::isValidUtf8(html)) {
    resourceCompletedLoad(VZARequestError::errorWithCode(
        kVZAErrorServerError, request_, 0,
        fmt::format("Unable to convert server response (size {}) to Activation Overlay HTML "
                    "from server",
                    response.body.size())));
    return;
  }
  activationOverlayHTML_ = html;
  resourceCompletedLoad(std::nullopt);
}

VZAAdSteering VZAAdFetcher::steeringFromHeaders(const platform::HttpHeaders& headers) {
  VZAAdSteering steering;
  steering.trackingURLs = fetcherUrlList(headers, "X-Zoza-Tracking-Urls");
  steering.manualTrackingURLs = fetcherUrlList(headers, "X-Zoza-Manual-Tracking-Urls");
  steering.clickTrackingURLs = fetcherUrlList(headers, "X-Zoza-Click-Tracking-Urls");
  steering.orientation =
      VZAViewController::orientationFromString(headers.get("X-Zoza-Orientation").value_or(""));

  // Numbers read as the phone read them: the leading number, 0 when there is none. A value
  // that is not finite says nothing usable and is ignored.
  const std::string timeout = headers.get("X-Zoza-Interstitial-Timeout").value_or("");
  // Text without a number still counts as a value: "soon" reads as 0 and is passed on as 0
  // seconds, whereas an empty header leaves the field unset. A negative timeout is kept, but a
  // negative refresh rate is dropped.
  if (!timeout.empty()) {
    const float seconds = platform::floatValue(timeout);
    if (std::isfinite(seconds)) steering.interstitialTimeout = seconds;
  }
  const std::string refresh = headers.get("X-Zoza-Refresh-Rate").value_or("");
  if (!refresh.empty()) {
    const double seconds = platform::doubleValue(refresh);
    if (std::isfinite(seconds) && seconds >= 0) steering.refreshRate = seconds;
  }

  // Only the exact text "true" counts. The content type is compared by its beginning, so
  // "application/json; charset=utf-8" is still readable.
  steering.mediating = headers.get("X-Zoza-Mediation") == "true";
  // A mediation answer the waterfall cannot read: the body is never handed over.
  steering.unreadableMediation =
      steering.mediating &&
      !headers.get("Content-Type").value_or("").starts_with("application/json");

  steering.creativeNote = headers.get("X-Zoza-Creative-Note");
  if (const std::optional<std::string> size = headers.get("X-Zoza-Ad-Size")) {
    // A size that does not read is no size: the slot keeps the one it has.
    const platform::ui::Size adSize = adSizeFromHeader(*size);
    // "0x50" reads as two numbers but is no usable size, so adSize stays unset, just as for text
    // that does not read at all.
    if (adSize.width > 0 && adSize.height > 0) steering.adSize = adSize;
  }
  steering.suppressOverlayAndSwipe = headers.get("X-Zoza-Suppress-Overlay-And-Swipe") == "1";
  return steering;
}

bool VZAAdFetcher::processHTTPHeaders(const platform::HttpHeaders& headers) {
  const std::shared_ptr<VZAAdFetcherDelegate> slot = delegate_.lock();
  // With the slot gone there is nobody to steer, and that is not a failure of the fetch, so the
  // result is true.
  if (!slot) return true;
  const VZAAdSteering steering = steeringFromHeaders(headers);
  // The lists, orientation, timeout and refresh rate are applied before the mediation check, so
  // they take effect even when that check then fails the fetch.
  slot->addTrackingURLs(steering.trackingURLs);
  slot->addManualTrackingURLs(steering.manualTrackingURLs);
  slot->addClickTrackingURLs(steering.clickTrackingURLs);
  if (steering.orientation != 0) slot->setRequestedOrientation(steering.orientation);
  if (steering.interstitialTimeout) {
    // The timeout goes into the shared defaults under one key, not to the slot, so the last
    // response to name one decides for every reader.
    platform::UserDefaults::standard().setDouble("applicationTimeout",
                                                 *steering.interstitialTimeout);
  }
  if (steering.refreshRate) slot->setRefreshRate(*steering.refreshRate);

  if (steering.unreadableMediation) {
    reset();
    slot->didFailToReceiveAdWithError(
        VZARequestError::errorWithCode(kVZAErrorServerError, request_));
    return false;
  }
  slot->setIsMediating(steering.mediating);
  // Passed on even when there is no note, so that the slot learns that this response had none.
  slot->setAdDebugDialog(steering.creativeNote);
  if (steering.adSize) slot->setNewAdSize(*steering.adSize);
  slot->didDisableScrollingAndActivationOverlay(steering.suppressOverlayAndSwipe);
  // Headers only ever clear this flag; a later response without the header does not raise it
  // again. An overlay already on its way is dropped when it arrives, and the ad no longer waits
  // for it.
  if (steering.suppressOverlayAndSwipe) shouldLoadActivationOverlay_ = false;
  return true;
}

std::optional<platform::Error> VZAAdFetcher::shouldRedirectToURL(const platform::Url&) {
  // No error means no objection: the fetcher lets the connection follow any redirect.
  return std::nullopt;
}

void VZAAdFetcher::loadDidReceiveRedirectResponse(const platform::HttpResponse& response) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  // The result can be ignored: when the headers fail the fetch, reset() has already stopped the
  // connection and the slot has been told.
  processHTTPHeaders(response.headers);
}

bool VZAAdFetcher::loadShouldUseCachedResponse(const platform::HttpResponse& response) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  if (!processHTTPHeaders(response.headers)) return false;
  // Only mediation configurations are kept in the memory cache.
  const std::shared_ptr<VZAAdFetcherDelegate> slot = delegate_.lock();
  // processHTTPHeaders() has just passed this response's own mediation flag to the slot, so the
  // answer is about this response and not an earlier one. An ordinary ad page gives false here.
  return slot && slot->isMediating();
}

void VZAAdFetcher::loadDidReceiveCachedResponse(const platform::HttpResponse& response) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  // A response from the cache has to steer the slot just as a fresh one does, so its headers are
  // applied here before its body is delivered.
  processHTTPHeaders(response.headers);
}

void VZAAdFetcher::loadDidFinish(const std::string& body, const platform::Url& baseURL) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  adResponse_ = body;
  adBaseURL_ = baseURL;
  didAdLoadComplete_ = true;
  resourceCompletedLoad(std::nullopt);
}

void VZAAdFetcher::loadDidFail(const std::optional<platform::Error>& error, int httpStatusCode) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  // The slot's error is made from the status alone; the transport's cause is kept beside it.
  lastLoadFailure_ = LoadFailure{error, httpStatusCode};
  didAdLoadComplete_ = true;
  if (httpStatusCode == 400) {
    VZAMacros::pubLog(kRejectedParametersMessage);
    resourceCompletedLoad(VZARequestError::errorWithCode(kVZAErrorInvalidRequest, request_));
    return;
  }
  // 404 and 500 become server errors. Everything below 400 becomes a network error, including -1
  // when no status came and a 200 whose transfer broke off. 400 itself was handled above.
  const int code = httpStatusCode > 400 ? kVZAErrorServerError : kVZAErrorNetworkError;
  resourceCompletedLoad(VZARequestError::errorWithCode(code, request_, httpStatusCode));
}

void VZAAdFetcher::resourceCompletedLoad(const std::optional<VZARequestError>& error) {
  const std::shared_ptr<VZAAdFetcher> self = shared_from_this();
  const std::shared_ptr<VZAAdFetcherDelegate> slot = delegate_.lock();
  if (error) {
    // Reset before the slot hears, so that it may start its next fetch from within.
    reset();
    if (slot) slot->didFailToReceiveAdWithError(*error);
    return;
  }
  // Either part may finish first. If the overlay comes before the ad, this line returns and
  // loadDidFinish() gets through later; if the ad comes first, the next line returns and the
  // overlay's result completes the fetch.
  if (!didAdLoadComplete_) return;
  if (shouldLoadActivationOverlay_ && !didActivationOverlayComplete_) return;
  // A complete ad without an error has its body and URL; a complete overlay too.
  const bool withOverlay = shouldLoadActivationOverlay_;
  const std::optional<std::string> overlay = activationOverlayHTML_;
  const std::optional<platform::Url> overlayURL = activationOverlayBaseURL_;
  const std::optional<std::string> body = adResponse_;
  const std::optional<platform::Url> baseURL = adBaseURL_;
  reset();
  // If the slot has gone, the reset above has still released the bodies and stopped the
  // connection; there is just nobody to deliver to.
  if (!slot || !body || !baseURL) return;
  if (withOverlay && overlay && overlayURL)
    slot->handleActivationOverlayResponse(*overlay, *overlayURL);
  slot->handleAdResponse(*body, *baseURL);
}

}  // namespace tidora
