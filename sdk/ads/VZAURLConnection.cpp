/*
 * Carries one HTTP request from its start to a closing delegate call, or answers it from the
 * memory cache. A start either delivers a cached entry or creates a connection, whose reports come
 * back to the connection methods here. Each report is dropped unless it comes from the connection
 * now held. A delegate may stop, restart or release this object during a call, so methods hold a
 * strong reference to it and compare generation_ before going on. State is cleared before the
 * closing call, which lets the delegate start again inside it.
 */
#include "sdk/ads/VZAURLConnection.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlError.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {
namespace {

std::string connectionBodyText(const platform::Data& data) {
  const std::string text(data.begin(), data.end());
  // A body that is not UTF-8 reads as no text at all, as the phone's string conversion gave none.
  return platform::isValidUtf8(text) ? text : std::string();
}

}  // namespace

// Reading an entry does not move it, so eviction follows the order of storing, not of use. Expiry
// is checked only here: a stale entry keeps its place until it is looked up, replaced, evicted or
// cleared.
std::optional<VZACachedURLResponse> VZAURLConnection::MemoryCache::lookup(const std::string& key) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
  if (found == entries_.end()) return std::nullopt;
  if (found->second.isFreshAt(platform::Clock::now())) return found->second;
  entries_.erase(found);
  return std::nullopt;
}

void VZAURLConnection::MemoryCache::store(const std::string& key, VZACachedURLResponse entry) {
  // Removing the old entry first puts its replacement at the back as the newest, and spares the
  // others: with 25 stored, replacing one leaves 24, so nothing is evicted.
  std::erase_if(entries_, [&key](const auto& stored) { return stored.first == key; });
  if (entries_.size() >= kCountLimit) entries_.pop_front();
  entries_.emplace_back(key, std::move(entry));
}

std::shared_ptr<VZAURLConnection> VZAURLConnection::create() {
  // The constructor is private, which rules out make_shared. Shared ownership is required because
  // the methods call shared_from_this().
  return std::shared_ptr<VZAURLConnection>(new VZAURLConnection());
}

VZAURLConnection::~VZAURLConnection() = default;

void VZAURLConnection::startWithURL(const platform::Url& url,
                                    std::weak_ptr<VZAURLConnectionDelegate> delegate) {
  startWithURL(url, std::nullopt, std::nullopt, std::move(delegate));
}

void VZAURLConnection::startWithURL(const platform::Url& url,
                                    const std::optional<platform::Data>& body,
                                    const std::optional<std::string>& type,
                                    std::weak_ptr<VZAURLConnectionDelegate> delegate) {
  // An ignored start changes nothing, so the running request keeps its own delegate.
  if (inProgress_) return;
  // Keeps this object alive to the end of the call, as a delegate told something below may release
  // the last outside reference.
  const std::shared_ptr<VZAURLConnection> self = shared_from_this();
  delegate_ = std::move(delegate);
  sourceURL_ = url;
  destinationURL_ = url;
  if (allowCache_ && deliverCachedResponse(url)) return;

  platform::HttpRequest request = platform::HttpRequest::get(url.absoluteString());
  request.userAgent = VZANetworkUtilities::userAgentString();
  // A body without a type, or a type without a body, is left out and the request stays a GET.
  if (body && type) {
    request.method = "POST";
    request.body = *body;
    request.headers.set("Content-Length", fmt::format("{}", body->size()));
    request.headers.set("Content-Type", *type);
  }
  connection_ =
      VZAMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(request, this, false);
  if (!connection_) {
    if (const auto told = delegate_.lock()) told->loadDidFail(std::nullopt, -1);
    return;
  }
  // The count and the flag are set before start(), so that a report given from inside it can reset
  // them. Set afterwards, the flag would stay true with no connection and block later starts.
  ++generation_;
  inProgress_ = true;
  connection_->start();
}

void VZAURLConnection::stop() {
  // Tells any method waiting on a delegate call that its request is over. The delegate itself is
  // kept, because the finish and failure paths call stop() first and report to it afterwards.
  ++generation_;
  clearRequest();
}

void VZAURLConnection::clearRequest() {
  sourceURL_.reset();
  destinationURL_.reset();
  // Destroying the connection cancels it; moved out first so that a report it is giving now
  // finds this object already idle.
  std::unique_ptr<VZAMConnection> connection = std::move(connection_);
  connection.reset();
  response_.reset();
  receivedData_.clear();
  inProgress_ = false;
}

bool VZAURLConnection::deliverCachedResponse(const platform::Url& url) {
  // The lookup returns a copy, so the entry stays usable even if the delegate empties the cache
  // while being told.
  std::optional<VZACachedURLResponse> entry = memoryCache().lookup(cacheKeyForURL(url));
  if (!entry) return false;
  // Also cancels a network request whose headers led here. In that case `url` refers to
  // sourceURL_, which this call empties, so `url` must not be read below.
  stop();
  const std::shared_ptr<VZAURLConnectionDelegate> delegate = delegate_.lock();
  // The entry counts as delivered even with no delegate left, so the caller sends no request.
  if (!delegate) return true;
  // Read after stop(), which raises the count itself.
  const uint64_t generation = generation_;
  delegate->loadDidReceiveCachedResponse(entry->response());
  // The delegate stopped or restarted the connection meanwhile: this answer is no longer wanted.
  if (generation != generation_) return true;
  delegate->loadDidFinish(connectionBodyText(entry->data()), entry->destinationURL());
  return true;
}

void VZAURLConnection::tryToStoreResponseAndData() {
  if (!response_ || !sourceURL_ || !destinationURL_) return;
  const std::optional<platform::Date> expires =
      VZANetworkUtilities::expirationDateFromHeaders(response_->headers);
  // A response with no expiry, or one already past, is not stored.
  if (!expires || *expires <= platform::Clock::now()) return;
  // Filed under the URL asked for, not the redirect target, so that the next start for that URL
  // finds it. The target is kept in the entry as the base URL for its body.
  memoryCache().store(cacheKeyForURL(*sourceURL_),
                      VZACachedURLResponse(*response_, receivedData_, *expires, *destinationURL_));
}

bool VZAURLConnection::connectionWillRedirect(VZAMConnection& connection,
                                              const platform::HttpResponse& redirect,
                                              const std::string& newURL) {
  if (&connection != connection_.get()) return false;
  const std::shared_ptr<VZAURLConnection> self = shared_from_this();
  const std::shared_ptr<VZAURLConnectionDelegate> delegate = delegate_.lock();
  const std::optional<platform::Url> url = platform::Url::parse(newURL);
  // A target that does not parse fails the request. With the delegate gone, the request is stopped
  // and nobody is told.
  if (!delegate || !url) {
    stop();
    if (delegate) delegate->loadDidFail(std::nullopt, -1);
    return false;
  }
  const uint64_t generation = generation_;
  if (std::optional<platform::Error> refusal = delegate->shouldRedirectToURL(*url)) {
    // A delegate that stopped or restarted the connection and also returned an error is not told
    // of a failure, since that request is no longer current.
    if (generation != generation_) return false;
    stop();
    delegate->loadDidFail(refusal, -1);
    return false;
  }
  if (generation != generation_) return false;
  // Updated before the delegate hears of the redirect, so that destinationURL() already answers
  // the new address during that call.
  destinationURL_ = url;
  delegate->loadDidReceiveRedirectResponse(redirect);
  return generation == generation_;
}

void VZAURLConnection::connectionDidReceiveResponse(VZAMConnection& connection,
                                                    const platform::HttpResponse& response) {
  if (&connection != connection_.get()) return;
  const std::shared_ptr<VZAURLConnection> self = shared_from_this();
  response_ = response;
  // The body is collected afresh for each response, so bytes from an earlier one are never joined
  // to it.
  receivedData_.clear();
  const std::shared_ptr<VZAURLConnectionDelegate> delegate = delegate_.lock();
  if (!delegate) return;
  const uint64_t generation = generation_;
  const bool useCache = delegate->loadShouldUseCachedResponse(response);
  if (generation != generation_ || !useCache) return;
  allowCache_ = true;
  // The cache is shared by the whole process, so another connection object may have stored a fresh
  // entry already. Delivering it cancels this request before its body is used.
  if (sourceURL_) deliverCachedResponse(*sourceURL_);
}

void VZAURLConnection::connectionDidReceiveData(VZAMConnection& connection,
                                                const platform::Data& data) {
  if (&connection != connection_.get()) return;
  receivedData_.insert(receivedData_.end(), data.begin(), data.end());
}

void VZAURLConnection::connectionDidFinishLoading(VZAMConnection& connection) {
  if (&connection != connection_.get()) return;
  const std::shared_ptr<VZAURLConnection> self = shared_from_this();
  // Must come before stop(), which clears the response, body and URLs; the text and base URL are
  // copied out for the same reason.
  if (allowCache_) tryToStoreResponseAndData();
  const std::string body = connectionBodyText(receivedData_);
  // Set from the start of every request.
  const platform::Url baseURL = *destinationURL_;
  // Idle before the delegate hears of the end, so that it may start its next request at once.
  stop();
  if (const auto delegate = delegate_.lock()) delegate->loadDidFinish(body, baseURL);
}

void VZAURLConnection::connectionDidFail(VZAMConnection& connection,
                                         const platform::HttpResponse& failure) {
  if (&connection != connection_.get()) return;
  const std::shared_ptr<VZAURLConnection> self = shared_from_this();
  // A status already received wins over the failure's own: a 200 whose body broke off reports 200.
  // With no response and a failure status of 0, the delegate gets -1.
  int status = response_ ? response_->statusCode : failure.statusCode;
  if (status <= 0) status = -1;
  // Built before stop(), which destroys the connection whose request is read here.
  const platform::Error error = platform::urlError(failure, connection.request().url);
  stop();
  if (const auto delegate = delegate_.lock()) delegate->loadDidFail(error, status);
}

std::string VZAURLConnection::cacheKeyForURL(const platform::Url& url) {
  // With a slotname the scheme and other query values play no part: "?slotname=a&n=1" and
  // "?slotname=a&n=2" on one host and path share a key. Without it, any difference in the text
  // gives another key.
  if (std::optional<std::string> slot =
          VZANetworkUtilities::parameterValueForKey("slotname", url)) {
    return VZANumberUtilities::md5OfString(url.host() + url.path() + *slot);
  }
  return VZANumberUtilities::md5OfString(url.absoluteString());
}

VZAURLConnection::MemoryCache& VZAURLConnection::memoryCache() {
  // Created on first use and shared by all connection objects, so entries outlive the connection
  // that stored them.
  static MemoryCache cache;
  return cache;
}

void VZAURLConnection::clearCache() {
  memoryCache().removeAllObjects();
}

std::string VZAURLConnection::defaultCachePath() {
  return (platform::Sandbox::caches() / "VuDoz").string();
}

}  // namespace tidora
