// One HTTP exchange on a libcurl easy handle, used by HttpClient: set up from an HttpRequest for
// one URL of a redirect chain (one "hop"), run either by curl_easy_perform on the calling thread
// or by a multi handle on the client's worker, then turned into an HttpResponse.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/CookieStore.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {

// Where one hop goes and how. When this side follows a redirect itself (RedirectPolicy::Ask) a
// 303, or a 301/302 answering a POST, turns the next hop into a GET without a body, as browsers
// and curl do.
struct HttpHop {
  std::string url;
  std::string method;
  bool withBody = true;
  int redirects = 0;

  static HttpHop first(const HttpRequest& request);
  // The hop that follows a `status` redirect to `location` (an absolute URL).
  HttpHop next(int status, std::string location) const;
};

class CurlTransfer {
 public:
  // Sets up the easy handle; the request is copied as needed and need not outlive this.
  // When setting up fails, failed() is true and perform() answers the reason at once.
  CurlTransfer(const HttpRequest& request, const HttpHop& hop);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // The easy handle, to add to a multi handle. Owned by this transfer.
  CURL* handle() const { return easy_; }
  bool failed() const { return setupError_ != CURLE_OK; }
  CURLcode setupError() const { return setupError_; }

  // Runs the exchange on the calling thread, blocking until it ends.
  CURLcode perform();

  // The response after the exchange ended with `result`. Call once, after the transfer ended.
  // The request's cookie store keeps the cookies it sets, before anyone else sees it.
  HttpResponse finish(CURLcode result);

  // The absolute URL a 3xx response pointed to, when it had one.
  std::optional<std::string> redirectUrl() const;

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  bool cancelled() const { return cancelFlag_ && cancelFlag_->load(); }
  CURLcode setUp(const HttpRequest& request, const HttpHop& hop);

  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* mime_ = nullptr;
  CURLcode setupError_ = CURLE_OK;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  HttpResponse response_;
  std::shared_ptr<const std::atomic<bool>> cancelFlag_;
  // The store that keeps what this hop's answer sets, and the URL the hop went to.
  std::shared_ptr<CookieStore> cookieStore_;
  std::string url_;
  // The request's limit on the body, 0 for none, and whether the answer went past it.
  uint64_t maxBodyBytes_ = 0;
  bool tooLarge_ = false;
  // This exchange's entry among those under way.
  uint64_t underWayId_ = 0;
};

// The exchanges under way: every CurlTransfer that exists. Any thread.
std::vector<HttpExchangeUnderWay> curlExchangesUnderWay();

// The HttpError that a curl result stands for; `osErrno` is the system error curl saw with it
// (CURLINFO_OS_ERRNO), 0 when none.
HttpError httpErrorFromCurl(CURLcode code, long osErrno = 0);

}  // namespace platform
