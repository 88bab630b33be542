#include "platform/net/CurlTransfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/foundation/ByteCount.h"

namespace platform {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

HttpHop HttpHop::first(const HttpRequest& request) {
  return HttpHop{request.url, request.method.empty() ? "GET" : request.method, true, 0};
}

HttpHop HttpHop::next(int status, std::string location) const {
  HttpHop hop{std::move(location), method, withBody, redirects + 1};
  const bool seeOther = status == 303 && method != "HEAD";
  const bool postMoved = (status == 301 || status == 302) && method == "POST";
  if (seeOther || postMoved) {
    hop.method = "GET";
    hop.withBody = false;
  }
  return hop;
}

HttpError httpErrorFromCurl(CURLcode code, long osErrno) {
  switch (code) {
    case CURLE_OK:
      return HttpError::None;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Timeout;
    case CURLE_COULDNT_CONNECT:
      // Callers retry a refused connection later but wait for the network to come back when
      // there is no route at all, so the two must not look alike.
      return osErrno == ENETUNREACH || osErrno == EHOSTUNREACH || osErrno == ENETDOWN
                 ? HttpError::NotConnected
                 : HttpError::CannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return HttpError::ConnectionLost;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Dns;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::Cancelled;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::TooLarge;
    default:
      return HttpError::Other;
  }
}

namespace {

// The exchanges under way, oldest first. Never destroyed: the shared client's network thread
// may still end a transfer while the process runs its exit handlers, and a list destroyed under
// it would be written after it was freed.
struct UnderWay {
  std::mutex mutex;
  uint64_t lastId = 0;
  std::vector<HttpExchangeUnderWay> exchanges;
};

UnderWay& underWay() {
  static UnderWay* const list = new UnderWay;
  return *list;
}

}  // namespace

std::vector<HttpExchangeUnderWay> curlExchangesUnderWay() {
  UnderWay& list = underWay();
  std::lock_guard lock(list.mutex);
  return list.exchanges;
}

CurlTransfer::CurlTransfer(const HttpRequest& request, const HttpHop& hop) {
  initCurlOnce();
  easy_ = curl_easy_init();
  setupError_ = easy_ ? setUp(request, hop) : CURLE_FAILED_INIT;
  UnderWay& list = underWay();
  std::lock_guard lock(list.mutex);
  underWayId_ = ++list.lastId;
  list.exchanges.push_back(
      {underWayId_, hop.method, hop.url, std::chrono::steady_clock::now(), request.timeoutSeconds});
}

CurlTransfer::~CurlTransfer() {
  {
    UnderWay& list = underWay();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.exchanges,
                  [this](const HttpExchangeUnderWay& entry) { return entry.id == underWayId_; });
  }
  if (easy_) curl_easy_cleanup(easy_);
  if (mime_) curl_mime_free(mime_);
  if (headerList_) curl_slist_free_all(headerList_);
}

namespace {

// Names under the reserved ".invalid" domain never resolve; the placeholder hosts of an
// unconfigured build use it. Failing them here keeps such a build (and every test) from asking
// a DNS server at all.
bool isReservedInvalidHost(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool invalid = false;
  char* host = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
    std::string name(host);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty() && name.back() == '.') name.pop_back();
    invalid = name == "invalid" || (name.size() > 8 && name.ends_with(".invalid"));
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return invalid;
}

}  // namespace

CURLcode CurlTransfer::setUp(const HttpRequest& request, const HttpHop& hop) {
  if (isReservedInvalidHost(hop.url)) {
    std::snprintf(errorBuffer_, sizeof errorBuffer_, "Could not resolve host (reserved name)");
    return CURLE_COULDNT_RESOLVE_HOST;
  }
  // Options set below can only fail for lack of memory or a libcurl built without the
  // feature; the first failure is the one worth reporting.
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
  };

  set(CURLOPT_URL, hop.url.c_str());
  set(CURLOPT_NOSIGNAL, 1L);  // worker threads; time-outs must not use SIGALRM
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // Loopback never goes through a proxy the environment may name.
  set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  set(CURLOPT_ERRORBUFFER, errorBuffer_);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  if (request.acceptGzip) set(CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl decodes
  if (request.timeoutSeconds > 0) {
    const long ms = std::max(1L, std::lround(request.timeoutSeconds * 1000.0));
    set(CURLOPT_TIMEOUT_MS, ms);
  }
  // With cookies, each hop is a transfer of its own (HttpClient follows), so that each sends
  // and keeps the cookies of its own URL.
  const bool curlFollows = request.redirectPolicy == RedirectPolicy::Follow && !request.cookieStore;
  set(CURLOPT_FOLLOWLOCATION, curlFollows ? 1L : 0L);
  if (curlFollows) set(CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects)));
  if (!request.userAgent.empty()) set(CURLOPT_USERAGENT, request.userAgent.c_str());
  url_ = hop.url;
  cookieStore_ = request.cookieStore;
  if (request.maxBodyBytes > 0) {
    maxBodyBytes_ = request.maxBodyBytes;
    // An answer that announces a longer body is refused before any of it comes.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  }
  if (request.cancelFlag) {
    cancelFlag_ = request.cancelFlag;
    set(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
  }

  const auto kind = hop.withBody ? request.bodyKind() : HttpRequest::BodyKind::None;
  switch (kind) {
    case HttpRequest::BodyKind::Multipart: {
      mime_ = curl_mime_init(easy_);
      if (!mime_) return CURLE_OUT_OF_MEMORY;
      for (const auto& [name, value] : request.formFields) {
        curl_mimepart* part = curl_mime_addpart(mime_);
        if (!part) return CURLE_OUT_OF_MEMORY;
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
      }
      for (const MultipartPart& p : request.parts) {
        curl_mimepart* part = curl_mime_addpart(mime_);
        if (!part) return CURLE_OUT_OF_MEMORY;
        curl_mime_name(part, p.name.c_str());
        curl_mime_data(part, reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
        if (!p.filename.empty()) curl_mime_filename(part, p.filename.c_str());
        if (!p.contentType.empty()) {
          curl_mime_type(part, p.contentType.c_str());
        } else if (!p.filename.empty()) {
          curl_mime_type(part, "application/octet-stream");
        }
      }
      set(CURLOPT_MIMEPOST, mime_);
      break;
    }
    case HttpRequest::BodyKind::Form: {
      const std::string encoded = encodeForm(request.formFields);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(encoded.size()));
      set(CURLOPT_COPYPOSTFIELDS, encoded.c_str());
      break;
    }
    case HttpRequest::BodyKind::Raw:
      // The size goes first so that COPYPOSTFIELDS copies binary bytes, NULs included.
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      set(CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
      break;
    case HttpRequest::BodyKind::None:
      if (hop.method == "POST") {
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        set(CURLOPT_COPYPOSTFIELDS, "");
      }
      break;
  }
  const bool hasBody = kind != HttpRequest::BodyKind::None;
  if (hop.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (hop.method == "GET" && !hasBody) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (hop.method != "POST") {
    set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }

  std::string storeCookies = cookieStore_ ? cookieStore_->cookieHeaderForUrl(hop.url) : "";
  // A Content-Type the caller set goes out even without a body: some hosts expect it on
  // every request of their protocol, GET included.
  for (const auto& [name, value] : request.headers.fields()) {
    std::string sent = value;
    // One "Cookie" field carries all: the caller's own first, then the store's.
    if (!storeCookies.empty() && HttpHeaders::sameName(name, "Cookie")) {
      sent = sent.empty() ? std::move(storeCookies) : sent + "; " + storeCookies;
      storeCookies.clear();
    }
    // "Name;" is how curl is told to send a header with an empty value.
    const std::string line = sent.empty() ? name + ";" : name + ": " + sent;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  if (!storeCookies.empty()) {
    headerList_ = curl_slist_append(headerList_, ("Cookie: " + storeCookies).c_str());
  }
  if (kind == HttpRequest::BodyKind::Raw && !request.headers.contains("Content-Type")) {
    headerList_ = curl_slist_append(headerList_, "Content-Type: application/octet-stream");
  }
  // A body goes out at once: waiting for "100 Continue" costs a round trip, and a second
  // when the server does not send it.
  if (hasBody) headerList_ = curl_slist_append(headerList_, "Expect:");
  if (headerList_) set(CURLOPT_HTTPHEADER, headerList_);
  return rc;
}

CURLcode CurlTransfer::perform() {
  if (failed()) return setupError_;
  if (cancelled()) return CURLE_ABORTED_BY_CALLBACK;
  return curl_easy_perform(easy_);
}

HttpResponse CurlTransfer::finish(CURLcode result) {
  HttpResponse response = std::move(response_);
  response_ = HttpResponse{};
  if (easy_ && !failed()) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) response.finalUrl = effective;
  }
  long osErrno = 0;
  if (easy_) curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
  response.error = httpErrorFromCurl(result, osErrno);
  if (tooLarge_ || response.error == HttpError::TooLarge) {
    // Half a body is no answer: whoever asked for a limit gets the status and headers only.
    response.error = HttpError::TooLarge;
    response.errorMessage =
        "the answer's body is longer than " + formatExactByteCount(maxBodyBytes_);
    response.body.clear();
  } else if (response.error != HttpError::None) {
    response.errorMessage = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result);
  }
  // The answer's cookies count even when its body did not all come, as a browser keeps them.
  if (cookieStore_ && response.statusCode > 0) {
    cookieStore_->setCookiesFromHeaders(url_, response.headers);
  }
  return response;
}

std::optional<std::string> CurlTransfer::redirectUrl() const {
  char* url = nullptr;
  if (!easy_ || curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &url) != CURLE_OK || !url) {
    return std::nullopt;
  }
  return std::string(url);
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
  const size_t bytes = size * count;
  auto* transfer = static_cast<CurlTransfer*>(self);
  auto& body = transfer->response_.body;
  if (transfer->maxBodyBytes_ > 0 && body.size() + bytes > transfer->maxBodyBytes_) {
    transfer->tooLarge_ = true;
    return 0;  // less than offered: curl ends the transfer
  }
  body.insert(body.end(), reinterpret_cast<const uint8_t*>(data),
              reinterpret_cast<const uint8_t*>(data) + bytes);
  return bytes;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  auto& headers = static_cast<CurlTransfer*>(self)->response_.headers;
  // Each response of the exchange (a 100 Continue, every redirect curl follows) starts with
  // its status line; only the last response's headers are kept.
  if (startsWith(line, "HTTP/")) {
    headers.clear();
  } else {
    headers.addLine(line);  // the blank line that ends the block has no colon and is skipped
  }
  return bytes;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CurlTransfer*>(self)->cancelled() ? 1 : 0;
}

}  // namespace platform
