// Runs one HTTP request at a time for the ads library (the ad fetcher, the bad-ad report) over a
// connection of the shared VZAMConnectionFactory, and keeps the responses its delegate allows
// (mediation configurations) in a process-wide memory cache of 25 entries. Ad responses for one
// ad unit share an entry whatever their other query values, so a slot that refreshes its
// mediation configuration within the server's expiry is answered without a request.
//
// Main thread only: the connection and the memory cache are used from the main run loop.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZACachedURLResponse.h"
#include "sdk/ads/VZAMConnectionFactory.h"

namespace tidora {

// Told of a request's progress; every call comes on the main thread. A delegate may stop the
// connection, or start its next request, from within any of these calls.
class VZAURLConnectionDelegate {
 public:
  virtual ~VZAURLConnectionDelegate() = default;

  // Asked before each redirect to `url`: an error refuses the redirect (the request fails with
  // it and status -1), nullopt follows it.
  virtual std::optional<platform::Error> shouldRedirectToURL(const platform::Url& url) = 0;
  // The redirect response that is being followed (status and headers).
  virtual void loadDidReceiveRedirectResponse(const platform::HttpResponse& response) = 0;
  // The final response (status and headers, no body yet). True lets this and later responses
  // of the connection be cached and served from the cache.
  virtual bool loadShouldUseCachedResponse(const platform::HttpResponse& response) = 0;
  // A response served from the memory cache, just before its body.
  virtual void loadDidReceiveCachedResponse(const platform::HttpResponse& response) = 0;
  // The whole body, whatever its status, as text (empty when it is not UTF-8), and the URL it
  // came from after redirects.
  virtual void loadDidFinish(const std::string& body, const platform::Url& baseURL) = 0;
  // The request ended without a whole body: `error` says why (none when no connection could be
  // made) and `httpStatusCode` is the status that had come, or -1 for none.
  virtual void loadDidFail(const std::optional<platform::Error>& error, int httpStatusCode) = 0;
};

class VZAURLConnection final : public VZAMConnectionDelegate,
                               public std::enable_shared_from_this<VZAURLConnection> {
 public:
  // The process-wide store of cached responses: at most kCountLimit entries; storing into a
  // full cache first drops the entry stored longest ago.
  class MemoryCache {
   public:
    static constexpr size_t kCountLimit = 25;

    // The entry under `key` while it is fresh at the platform clock's now; an entry that is no
    // longer fresh is removed, and nothing is answered.
    std::optional<VZACachedURLResponse> lookup(const std::string& key);
    // Stores `entry` under `key`, replacing any entry there.
    void store(const std::string& key, VZACachedURLResponse entry);
    void removeAllObjects() { entries_.clear(); }
    size_t count() const { return entries_.size(); }

   private:
    // Oldest first.
    std::deque<std::pair<std::string, VZACachedURLResponse>> entries_;
  };

  static std::shared_ptr<VZAURLConnection> create();
  // Stops the running request; the delegate hears nothing more.
  ~VZAURLConnection() override;
  VZAURLConnection(const VZAURLConnection&) = delete;
  VZAURLConnection& operator=(const VZAURLConnection&) = delete;

  // startWithURL with no body and no type: a GET.
  void startWithURL(const platform::Url& url, std::weak_ptr<VZAURLConnectionDelegate> delegate);
  // Starts a request for `url` with the library's user agent; with both a body and a type, a
  // POST of `body` as `type`. Ignored while a request runs. A fresh cached response (once a
  // delegate allowed caching) is delivered during this call and nothing is sent. When no
  // connection can be made the delegate gets loadDidFail(nullopt, -1) during this call and the
  // object stays idle. The delegate is not retained.
  void startWithURL(const platform::Url& url, const std::optional<platform::Data>& body,
                    const std::optional<std::string>& type,
                    std::weak_ptr<VZAURLConnectionDelegate> delegate);
  // Forgets both URLs, the response and the body and cancels the request; the delegate hears
  // nothing more of it. The object can start again at once.
  void stop();

  bool isInProgress() const { return inProgress_; }
  // The URL asked for; the URL after redirects. Both empty when idle after stop().
  const std::optional<platform::Url>& sourceURL() const { return sourceURL_; }
  const std::optional<platform::Url>& destinationURL() const { return destinationURL_; }
  // Set once a delegate accepted caching; never cleared.
  bool allowCache() const { return allowCache_; }

  // The memory cache's key for `url`: the MD5 (32 lower-case hex digits) of host, path and the
  // "slotname" query value joined, when the URL has that parameter, else of its whole text.
  static std::string cacheKeyForURL(const platform::Url& url);
  static MemoryCache& memoryCache();
  // Empties the memory cache.
  static void clearCache();
  // The library's folder inside the caches folder.
  static std::string defaultCachePath();

  // VZAMConnectionDelegate: the running connection's reports.
  bool connectionWillRedirect(VZAMConnection& connection, const platform::HttpResponse& redirect,
                              const std::string& newURL) override;
  void connectionDidReceiveResponse(VZAMConnection& connection,
                                    const platform::HttpResponse& response) override;
  void connectionDidReceiveData(VZAMConnection& connection, const platform::Data& data) override;
  void connectionDidFinishLoading(VZAMConnection& connection) override;
  void connectionDidFail(VZAMConnection& connection,
                         const platform::HttpResponse& failure) override;

 private:
  VZAURLConnection() = default;

  // Delivers the fresh cached entry for `url`, if any, and answers whether there was one.
  bool deliverCachedResponse(const platform::Url& url);
  void tryToStoreResponseAndData();
  // The running request's state, dropped without telling anyone.
  void clearRequest();

  std::unique_ptr<VZAMConnection> connection_;
  std::optional<platform::HttpResponse> response_;
  platform::Data receivedData_;
  std::optional<platform::Url> sourceURL_;
  std::optional<platform::Url> destinationURL_;
  bool allowCache_ = false;
  std::weak_ptr<VZAURLConnectionDelegate> delegate_;
  bool inProgress_ = false;
  // Counts requests, so that a report can tell whether the delegate stopped or restarted the
  // connection while it was being told something.
  uint64_t generation_ = 0;
};

}  // namespace tidora
