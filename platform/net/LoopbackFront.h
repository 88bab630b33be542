// The one door through which every server played on 127.0.0.1 (FakeServer, the peers' whole-body
// server, the ad server's peer) takes its requests, and where every bound on what a client may
// make it hold lives: the request line, the header lines (their count and their bytes), the body
// (its bytes counted as they arrive, chunked or not, after unpacking, a multipart body's parts
// with them), the connections and the threads that serve them, and the time a client may take.
//
// One thread reads the heads of all connections at once, without blocking on any: a client that
// sends its head a byte at a time costs a buffer, not a thread, and is cut off when its head's
// deadline passes. A request whose head has come whole (and its body, while it is small) goes to
// a bounded pool of threads, which reads the rest of its body and runs the handler. Connections
// beyond the most the front holds wait in the listening socket's backlog. Every connection serves
// one request and is then closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpHeaders.h"

namespace platform {

// The longest request line taken (longer: 414): an ad request's query runs to some kilobytes.
inline constexpr size_t kLongestRequestLine = 32 * 1024;
// The most header lines and header bytes a request's head may bring (more: 431, and the
// connection closed). Far above what any client here sends.
inline constexpr size_t kMostHeaderLines = 256;
inline constexpr size_t kLargestHead = 64 * 1024;
// The most parts a multipart/form-data body may have: far more than any upload the app makes.
// Each part costs a server a record of its own, however few bytes bring it.
inline constexpr size_t kLargestPartCount = 1024;
// What a decoded form field costs a server beyond its bytes (the pair of strings that holds it),
// counted toward the body's bound: a form of one-byte fields would otherwise take thirty times
// the memory its body did.
inline constexpr size_t kFormFieldCost = sizeof(std::pair<std::string, std::string>);

// The times a client is given. A head must come whole within kHeadDeadline of the connection,
// whatever its pace; a connection that brings nothing in that time is closed. A body must keep
// coming (kBodyIdleTime between any two pieces) and come whole within kBodyDeadline.
inline constexpr std::chrono::milliseconds kHeadDeadline{5000};
inline constexpr std::chrono::milliseconds kBodyIdleTime{5000};
inline constexpr std::chrono::milliseconds kBodyDeadline{30000};
// The most connections the front holds at once, and the most threads that serve them.
inline constexpr size_t kMostConnections = 512;
inline constexpr size_t kMostServingThreads = 32;
// A body that has not come whole with its head is gathered by the reading thread up to this many
// bytes, so that a slow client of a small request holds no serving thread. A larger one is read on
// by a serving thread; at most kMostUnwholeServed of them at once, so that the rest of the threads
// stay free for requests that came whole, however many clients send slowly.
inline constexpr size_t kGatheredBody = 64 * 1024;
inline constexpr size_t kMostUnwholeServed = kMostServingThreads - 8;

// The boundary a multipart Content-Type names, read the one way every reader of a multipart body
// here reads it: the parameter named exactly "boundary" (any case, blanks around it and its "="
// allowed), unquoted when quoted. nullopt when the type names none or an empty one. Any thread.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// Whether `contentType` is multipart/form-data, or application/x-www-form-urlencoded.
bool isMultipartFormType(std::string_view contentType);
bool isUrlEncodedFormType(std::string_view contentType);

// "%41" -> "A"; with `plusIsSpace` "+" -> " " as forms write it. Malformed escapes stay as they
// came.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// The parts of a multipart body, read leniently (a part without a name, or a body without its
// closing delimiter, gives what it can). Empty when `boundary` frames nothing.
struct FrontPart {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string content;
};
std::vector<FrontPart> splitMultipart(std::string_view body, std::string_view boundary);

// The reason phrase of an HTTP status ("Not Found").
std::string_view statusReason(int status);

// A request as the front read it: its body whole and unpacked (a Content-Encoding of gzip or
// deflate removed; the header stays).
struct FrontRequest {
  std::string method;
  std::string target;    // as sent
  std::string path;      // decoded, without the query
  std::string rawQuery;  // as sent, without the "?"
  HttpHeaders headers;
  std::string body;
};

// The connection a request came on, as its handler sees it. Valid during the handler only; the
// front closes the connection once the handler returns.
class FrontConnection {
 public:
  virtual ~FrontConnection() = default;
  // Writes `bytes` whole; false when the client has gone or the front is stopping.
  virtual bool send(std::string_view bytes) = 0;
  // Waits `seconds`; false when the front began to stop first (the wait cut short).
  virtual bool wait(double seconds) = 0;
  // Waits until the client closes its end, the front stops, or `limit` seconds pass (0: no
  // limit); nothing is sent.
  virtual void holdUntilGone(double limit) = 0;
  // Answers `status` with `reason` as a plain-text body, and leaves the refusal's line.
  virtual void refuse(int status, std::string_view reason) = 0;
};

// A plain answer's bytes: the status line, `headers`, Content-Type (when `body` or a type is
// given and the status has a body), Content-Length and "Connection: close", then `body` (none for
// HEAD). `announced` replaces the body's own length when set.
std::string formatResponse(int status, const HttpHeaders& headers, std::string_view contentType,
                           std::string_view body, bool head,
                           std::optional<size_t> announced = std::nullopt);

// Where the line of each refused request (400, 408, 413, 414, 431, ...) goes, for every front of
// the process, with the port of the front that refused it: a peer program sets it to print them
// as it prints its other lines. Empty: the lines go nowhere. Called on the fronts' threads, one
// line at a time.
using RefusalSink = std::function<void(int port, const std::string& line)>;
void setRefusalSink(RefusalSink sink);

class LoopbackFront {
 public:
  // Runs on one of the front's serving threads, several at once.
  using Handler = std::function<void(FrontRequest& request, FrontConnection& connection)>;

  static constexpr size_t kLargestBody = 16 * 1024 * 1024;

  // Listening on 127.0.0.1 at `port` (0: a free one) once this returns; isRunning() says whether
  // binding worked. A port asked for is taken only when no other socket listens on it.
  explicit LoopbackFront(Handler handler, int port = 0);
  // Stops within a moment whatever the clients do: stops accepting, cuts short every wait and
  // hold, closes every connection, and waits for the threads. The handler is not called after.
  ~LoopbackFront();
  LoopbackFront(const LoopbackFront&) = delete;
  LoopbackFront& operator=(const LoopbackFront&) = delete;

  bool isRunning() const;
  // The port bound; -1 when binding failed.
  int port() const;
  // The longest body taken from now on (kLargestBody unless set). Any thread.
  void setLargestBody(size_t bytes);
  size_t largestBody() const;
  // For a server that decodes forms: an application/x-www-form-urlencoded body's fields are
  // counted as they arrive, each as kFormFieldCost bytes toward the bound, and a form past it is
  // refused (413) before the rest is read. Off unless set. Any thread.
  void setCountsFormFields(bool counts);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
