// A failed HTTP exchange as the phone's URL loading system reported it: an Error of the domain
// "NSURLErrorDomain" whose code is that system's for the same failure, so that code written
// against those codes (a time-out is -1001, no network -1009) reads ours the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/net/HttpResponse.h"

namespace platform {

inline constexpr std::string_view kUrlErrorDomain = "NSURLErrorDomain";

// The NSURLErrorDomain code for `error`: -1001 time-out, -1003 host not found, -1004 cannot
// connect, -1005 connection lost, -1007 too many redirects, -1009 offline, -1103 a body past the
// request's limit, -999 cancelled, -1 anything else; 0 for None.
int64_t urlErrorCode(HttpError error);

// The failure whose code `error` carries when it is of NSURLErrorDomain (Timeout for -1001, ...);
// Other for any other code or domain. Pure; any thread.
HttpError httpErrorOfUrlError(const Error& error);

// The error of a response that ended without an answer (response.ok() is false): its code as
// above, and the details "NSLocalizedDescription" (the phone's text for the code),
// "NSErrorFailingURLStringKey" (`url`) and, when the client said more, "detail" (its
// errorMessage). Pure; any thread.
Error urlError(const HttpResponse& response, std::string_view url);

// The detail under which an error made from an answer keeps the HTTP status the answer came
// with.
inline constexpr std::string_view kHttpStatusCodeKey = "HTTPStatusCode";

// The details of a client's error for an answer whose status was no 2xx and whose body held
// nothing the client could read, so that the error names what happened rather than the body it
// could not read: "NSLocalizedDescription" ("the service answered HTTP 500"),
// kHttpStatusCodeKey (the status) and "NSErrorFailingURLStringKey" (`url`, which the caller gives
// without credentials). Pure; any thread.
Value::Dictionary httpStatusDetails(int statusCode, std::string_view url);

}  // namespace platform
