// How the HTTP servers played on loopback (FakeServer, and the peers' whole-body server) read a
// request's body: never more of it than a bound, whichever way it comes. The server library
// bounds only a body that announces its length; a chunked one, or a compressed one it unpacks,
// it reads whole, and a multipart one into as many parts as it holds, so a client could make a
// peer hold as much as it liked.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The most parts a multipart/form-data body may have: far more than any upload the app makes.
// Each part costs the server a record of its own, however few bytes bring it.
inline constexpr size_t kLargestPartCount = 1024;

// How a multipart/form-data body reaches the answer.
enum class MultipartBodies {
  AsParts,  // read by the library into the request's files
  AsBytes,  // kept whole in the request's body, typed as it came (sentContentType)
};

// Hands every GET, HEAD, OPTIONS, POST, PUT, PATCH and DELETE that `server` receives to `answer`,
// with its body read into the request first (a multipart body as `multipart` says). The body's
// bytes are counted as they arrive, chunked or not, after any unpacking, a multipart body's
// framing (its delimiters and part headers) with them, and its parts are counted too: once the
// bytes pass `largest` (read at each request), or the parts kLargestPartCount, the request is
// answered 413 without reaching `answer`, and the rest of the body is never read. A body announced
// longer is answered 413 before any of it is read, and a client that asks before sending
// (Expect: 100-continue) is told so at once. Whatever the request brought is let go once it is
// answered, and a large body's memory given back to the system, so that neither a taken body nor
// a refused one stays in the process. `answer` may take what it keeps out of the request.
void routeWithBoundedBodies(httplib::Server& server, const std::atomic<size_t>& largest,
                            MultipartBodies multipart,
                            std::function<void(httplib::Request&, httplib::Response&)> answer);

// The Content-Type `request` came with: with MultipartBodies::AsBytes the library's request holds
// another while its body is read.
std::string sentContentType(const httplib::Request& request);

// Whether a header of `request` is one the library adds for its own bookkeeping (the addresses of
// the connection, the type set aside), which the client never sent.
bool isServerAddedHeader(const std::string& name);

}  // namespace platform
