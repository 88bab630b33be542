// What came back from an HTTP request: the status, headers and (decoded) body of the last
// response received, or why there was none.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"

namespace platform {

// Why a request ended without a usable response. An HTTP error status (404, 500) is not one
// of these: the server answered, and the status code says what it said.
enum class HttpError {
  None,
  Timeout,           // the request's time-out passed before the response was complete
  ConnectionLost,    // the connection broke before the response was complete (reset, no reply)
  CannotConnect,     // the host was reached but refused the connection
  NotConnected,      // no route leads to the host: the machine is off the network
  Dns,               // the host name did not resolve
  Cancelled,         // the caller cancelled the request
  TooManyRedirects,  // more redirects than the request allows
  TooLarge,          // the answer's body is longer than the request allows
  Other,             // anything else: bad URL, TLS failure, malformed response, ...
};

// A short English name for `error` ("timeout", "dns", ...), for logs.
std::string_view httpErrorName(HttpError error);

// What the host did, for a person, after "the host" (or a host's name): "did not answer in
// time", "refused the connection", "broke the connection off before its answer was complete",
// ...; "answered" for None.
std::string_view httpErrorDescription(HttpError error);

struct HttpResponse;

// Why `response` is no usable answer, in the words of httpErrorDescription: "answered with
// status 500" for a whole answer whose status is not 2xx, "answered with status 500, then broke
// the connection off ..." for an answer that ended in an error after its status, else what the
// host did ("refused the connection", ...).
std::string httpFailureDescription(const HttpResponse& response);

struct HttpResponse {
  // 0 when no response arrived.
  int statusCode = 0;
  HttpHeaders headers;
  // The body after content decoding (gzip, deflate).
  Data body;
  // The URL the response came from, after any redirects followed.
  std::string finalUrl;
  HttpError error = HttpError::None;
  // A readable account of `error`; empty when there is none.
  std::string errorMessage;

  // True when a response arrived, whatever its status.
  bool ok() const { return error == HttpError::None; }
  // True when a response arrived with a 2xx status.
  bool succeeded() const { return ok() && statusCode >= 200 && statusCode < 300; }
  // True for a 3xx status carrying a Location header.
  bool isRedirect() const {
    return statusCode >= 300 && statusCode < 400 && headers.contains("Location");
  }
  std::string bodyString() const { return std::string(body.begin(), body.end()); }
};

}  // namespace platform
