// How the HTTP servers played on loopback (FakeServer, and the peers' whole-body server) read a
// request's body: never more of it than a bound, whichever way it comes. The server library
// bounds only a body that announces its length; a chunked one, or a compressed one it unpacks,
// it reads whole, so a client could make a peer hold as much as it liked.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>

namespace platform {

// Hands every GET, HEAD, OPTIONS, POST, PUT, PATCH and DELETE that `server` receives to `answer`,
// with its body read into the request first as the library reads it (a multipart body into its
// files). The body's bytes are counted as they arrive, chunked or not, after any unpacking: once
// they pass `largest` (read at each request) the request is answered 413 without reaching
// `answer`, and the rest of the body is never read. A body announced longer is answered 413 before
// any of it is read, and a client that asks before sending (Expect: 100-continue) is told so at
// once. `beforeReading` (when set) runs on each request before its body is read, on the library's
// own request: a server sets a content type aside there to read the body as plain bytes.
void routeWithBoundedBodies(
    httplib::Server& server, const std::atomic<size_t>& largest,
    std::function<void(httplib::Request& request)> beforeReading,
    std::function<void(const httplib::Request&, httplib::Response&)> answer);

}  // namespace platform
