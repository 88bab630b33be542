#include "platform/net/LoopbackFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A refused client may still be sending; reading what it sends for this long before closing lets
// it see the answer instead of a reset connection.
constexpr std::chrono::milliseconds kDrainTime{1000};
// How long the reading thread sleeps at most between looks at its deadlines.
constexpr int kLookMilliseconds = 250;
// A body past this size leaves the allocator holding memory it has no use for; it is given back to
// the system once the request is answered.
constexpr size_t kGiveBackAfter = 1 << 20;
// Bodies of megabytes come and go on the serving threads, each with an allocator arena of its own.
// Once the first large block is freed, glibc raises the size from which it maps a block of its
// own, and with it the free memory each arena keeps, up to 64 MiB a thread. A fixed threshold
// keeps every large block in a mapping of its own, given back as soon as it is freed.
void mapLargeBlocksAlone() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

bool startsWithType(std::string_view contentType, std::string_view type) {
  return contentType.size() >= type.size() &&
         HttpHeaders::sameName(contentType.substr(0, type.size()), type);
}

std::mutex& refusalMutex() {
  static std::mutex mutex;
  return mutex;
}

RefusalSink& refusalSink() {
  static RefusalSink sink;
  return sink;
}

// The method and the target a request's line names, as far as they can be told: a line refused
// for what it holds still names what it asked for. Empty where it does not say.
struct AskedFor {
  std::string method;
  std::string target;
};

AskedFor askedFor(std::string_view head) {
  AskedFor asked;
  const size_t space = head.find(' ');
  if (space == std::string_view::npos) return asked;
  asked.method = head.substr(0, std::min<size_t>(space, 32));
  const size_t end = head.find_first_of(" \r\n", space + 1);
  asked.target = head.substr(space + 1, std::min(end, head.size()) - space - 1);
  return asked;
}

void leaveRefusalLine(int port, std::string_view method, std::string_view target, int status,
                      std::string_view reason) {
  const std::string line = (method.empty() ? std::string("-") : printedText(method)) + " " +
                           (target.empty() ? std::string("-") : printedText(target)) + " " +
                           std::to_string(status) + " refused: " + std::string(reason);
  std::lock_guard lock(refusalMutex());
  if (refusalSink()) refusalSink()(port, line);
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, static_cast<int>(kBodyIdleTime.count())) <= 0) return false;
      continue;
    }
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Counts the delimiters of a multipart body as its bytes arrive: every "CRLF--boundary" (the
// first one without its CRLF) begins a part or closes the body.
class DelimiterCount {
 public:
  explicit DelimiterCount(const std::string& boundary)
      : delimiter_("\r\n--" + boundary), carried_("\r\n") {}

  void take(const char* data, size_t size) {
    std::string window = std::move(carried_);
    window.append(data, size);
    for (size_t at = window.find(delimiter_); at != std::string::npos;
         at = window.find(delimiter_, at + delimiter_.size())) {
      ++found_;
    }
    // A delimiter that starts in the last bytes ends in a later piece; none found fits in them.
    carried_ = window.substr(window.size() - std::min(window.size(), delimiter_.size() - 1));
  }

  size_t delimiters() const { return found_; }

 private:
  const std::string delimiter_;
  std::string carried_;
  size_t found_ = 0;
};

// What the body's bytes, unpacked, go through on their way into the request: counted against the
// bound, a multipart body's delimiters against the most parts, and a form's fields (where they
// are counted) toward the bound as what each will cost once decoded.
class BodyCount {
 public:
  enum class Verdict { Taken, TooLong, TooManyParts, TooManyFields };

  BodyCount(std::string& body, size_t largest, std::string_view contentType, bool countFields)
      : body_(body), largest_(largest), fields_(countFields && isUrlEncodedFormType(contentType)) {
    if (!isMultipartFormType(contentType)) return;
    if (auto boundary = multipartBoundary(contentType)) delimiters_.emplace(*boundary);
  }

  Verdict take(const char* data, size_t size) {
    received_ += size;
    if (received_ > largest_) return Verdict::TooLong;
    if (delimiters_) {
      delimiters_->take(data, size);
      // The closing delimiter is one more than the parts.
      if (delimiters_->delimiters() > kLargestPartCount + 1) return Verdict::TooManyParts;
    }
    if (fields_) {
      // A field is a run of bytes between ampersands; empty ones are skipped when decoded.
      for (size_t i = 0; i < size; ++i) {
        const bool separator = data[i] == '&';
        if (!separator && !inField_) ++fieldCount_;
        inField_ = !separator;
      }
      if (fieldCount_ > (largest_ - received_) / kFormFieldCost) return Verdict::TooManyFields;
    }
    body_.append(data, size);
    return Verdict::Taken;
  }

  size_t received() const { return received_; }

 private:
  std::string& body_;
  const size_t largest_;
  const bool fields_;
  size_t received_ = 0;
  size_t fieldCount_ = 0;
  bool inField_ = false;
  std::optional<DelimiterCount> delimiters_;
};

// Unpacks a gzip or deflate body piece by piece, never more than a buffer at a time, so the bound
// after unpacking holds whatever the packed bytes say.
class Unpacker {
 public:
  Unpacker() { ok_ = ::inflateInit2(&stream_, 15 + 32) == Z_OK; }
  ~Unpacker() {
    if (ok_) ::inflateEnd(&stream_);
  }
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Feeds packed bytes; `out` takes each unpacked piece and returns false to stop. False when
  // the bytes are not a stream or `out` stopped.
  template <class Out>
  bool feed(const char* data, size_t size, Out&& out) {
    if (!ok_) return false;
    if (ended_) return true;  // what follows the stream is ignored, as the library did
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    char buffer[64 * 1024];
    while (stream_.avail_in > 0 && !ended_) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      const int result = ::inflate(&stream_, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
      const size_t made = sizeof buffer - stream_.avail_out;
      if (made > 0 && !out(buffer, made)) return false;
      if (result == Z_STREAM_END) ended_ = true;
      if (result == Z_BUF_ERROR && made == 0) break;
    }
    return true;
  }
  bool ended() const { return ended_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
  bool ended_ = false;
};

// The parts of a request line and head, or the status that refuses them.
struct Head {
  std::string method;
  std::string target;
  HttpHeaders headers;
};

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::optional<Head> parseHead(std::string_view head, std::string* why) {
  const size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const size_t space1 = requestLine.find(' ');
  const size_t space2 = requestLine.find(' ', space1 == std::string_view::npos ? 0 : space1 + 1);
  if (space1 == std::string_view::npos || space2 == std::string_view::npos) {
    *why = "a request line that is not METHOD TARGET VERSION";
    return std::nullopt;
  }
  Head out;
  out.method = requestLine.substr(0, space1);
  out.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  const std::string_view version = requestLine.substr(space2 + 1);
  if (!isToken(out.method) || out.target.empty() || !version.starts_with("HTTP/1.")) {
    *why = "a request line that is not METHOD TARGET HTTP/1.x";
    return std::nullopt;
  }
  for (const char c : out.target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      *why = "a target with a control byte or a blank";
      return std::nullopt;
    }
  }
  std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
      *why = "a header line that is not NAME: VALUE";
      return std::nullopt;
    }
    out.headers.add(std::string(line.substr(0, colon)), trimWhitespace(line.substr(colon + 1)));
  }
  return out;
}

std::optional<uint64_t> parseLength(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What the reading thread knows of a request's body once its head came whole.
enum class BodyState {
  kWhole,     // none, or all of it came: a serving thread will not wait on the client
  kComing,    // more is announced: the reading thread gathers it while it is small
  kHandOver,  // a serving thread takes it as it is: to refuse it, to answer "100 Continue", or
              // because more came than the reading thread gathers
};

// The body gathered after `head`, chunked or of `length` bytes, as far as it came in `body`.
BodyState gatheredBody(std::string_view body, std::optional<uint64_t> length) {
  if (body.size() >= kGatheredBody) return BodyState::kHandOver;
  if (length) return body.size() >= *length ? BodyState::kWhole : BodyState::kComing;
  // Walks the chunks that came; a body that is not chunked right is the serving thread's to refuse.
  size_t at = 0;
  while (true) {
    const size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string_view::npos) return BodyState::kComing;
    const std::string_view sizeField = body.substr(at, body.find_first_of(";\r", at) - at);
    uint64_t size = 0;
    const auto [end, error] =
        std::from_chars(sizeField.data(), sizeField.data() + sizeField.size(), size, 16);
    if (sizeField.empty() || error != std::errc() || end != sizeField.data() + sizeField.size()) {
      return BodyState::kHandOver;
    }
    at = lineEnd + 2;
    if (size == 0) {
      // The trailer lines, then the empty line that ends the body.
      while (true) {
        const size_t trailerEnd = body.find("\r\n", at);
        if (trailerEnd == std::string_view::npos) return BodyState::kComing;
        if (trailerEnd == at) return BodyState::kWhole;
        at = trailerEnd + 2;
      }
    }
    if (size > body.size() - at) return BodyState::kComing;
    at += static_cast<size_t>(size);
    if (body.size() - at < 2) return BodyState::kComing;
    if (body.substr(at, 2) != "\r\n") return BodyState::kHandOver;
    at += 2;
  }
}

// The body `head` announces, as the reading thread first meets it with `body` (what came after
// the head); `length` is set for a body of an announced length. A head the serving thread will
// refuse at once counts as whole.
BodyState firstBodyState(std::string_view head, std::string_view body, size_t largest,
                         std::optional<uint64_t>* length) {
  std::string why;
  const std::optional<Head> parsed = parseHead(head, &why);
  if (!parsed) return BodyState::kWhole;  // refused at once
  const HttpHeaders& headers = parsed->headers;
  if (HttpHeaders::sameName(headers.get("Expect").value_or(""), "100-continue")) {
    return BodyState::kHandOver;
  }
  if (const auto coding = headers.get("Transfer-Encoding")) {
    if (toLower(*coding).find("chunked") == std::string::npos) return BodyState::kWhole;
    return gatheredBody(body, std::nullopt);
  }
  const auto announced = headers.get("Content-Length");
  if (!announced) return BodyState::kWhole;
  *length = parseLength(*announced);
  if (!*length || **length > largest) return BodyState::kWhole;  // refused at once
  return gatheredBody(body, *length);
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  const size_t semicolon = contentType.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view rest = contentType.substr(semicolon + 1);
  while (!rest.empty()) {
    // A parameter ends at a semicolon outside quotes.
    size_t end = 0;
    bool quoted = false;
    for (; end < rest.size() && (quoted || rest[end] != ';'); ++end) {
      if (rest[end] == '"') quoted = !quoted;
    }
    const std::string_view parameter = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    const size_t eq = parameter.find('=');
    if (eq == std::string_view::npos ||
        !HttpHeaders::sameName(trimWhitespace(parameter.substr(0, eq)), "boundary")) {
      continue;
    }
    std::string value = trimWhitespace(parameter.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

bool isMultipartFormType(std::string_view contentType) {
  return startsWithType(contentType, "multipart/form-data");
}

bool isUrlEncodedFormType(std::string_view contentType) {
  return startsWithType(contentType, "application/x-www-form-urlencoded");
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<FrontPart> splitMultipart(std::string_view body, std::string_view boundary) {
  std::vector<FrontPart> parts;
  const std::string delimiter = "--" + std::string(boundary);
  const std::string inner = "\r\n" + delimiter;
  size_t at = body.starts_with(delimiter) ? 0 : body.find(inner);
  if (at == std::string_view::npos) return parts;
  at = body.find(delimiter, at) + delimiter.size();
  while (at < body.size() && !body.substr(at).starts_with("--")) {
    const size_t headersStart = body.find("\r\n", at);
    if (headersStart == std::string_view::npos) break;
    const size_t headersEnd = body.find("\r\n\r\n", headersStart);
    if (headersEnd == std::string_view::npos) break;
    FrontPart part;
    std::string_view headers = body.substr(headersStart + 2, headersEnd - headersStart - 2);
    while (!headers.empty()) {
      const size_t end = headers.find("\r\n");
      const std::string_view line = headers.substr(0, end);
      headers = end == std::string_view::npos ? "" : headers.substr(end + 2);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string name = toLower(trimWhitespace(line.substr(0, colon)));
      const std::string value = trimWhitespace(line.substr(colon + 1));
      if (name == "content-type") part.contentType = value;
      if (name != "content-disposition") continue;
      for (const auto& [key, field] : {std::pair{"name=\"", &part.name},
                                       std::pair{"filename=\"", &part.filename}}) {
        const std::string_view wanted(key);
        for (size_t found = value.find(wanted); found != std::string::npos;
             found = value.find(wanted, found + 1)) {
          if (found > 0 && value[found - 1] != ';' && value[found - 1] != ' ') continue;
          const size_t start = found + wanted.size();
          *field = value.substr(start, value.find('"', start) - start);
          break;
        }
      }
    }
    const size_t contentStart = headersEnd + 4;
    const size_t contentEnd = body.find(inner, contentStart);
    part.content = body.substr(contentStart, contentEnd == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : contentEnd - contentStart);
    parts.push_back(std::move(part));
    if (contentEnd == std::string_view::npos) break;
    at = contentEnd + inner.size();
  }
  return parts;
}

std::string_view statusReason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

std::string formatResponse(int status, const HttpHeaders& headers, std::string_view contentType,
                           std::string_view body, bool head, std::optional<size_t> announced) {
  std::string out =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(statusReason(status)) + "\r\n";
  for (const auto& [name, value] : headers.fields()) {
    if (HttpHeaders::sameName(name, "Content-Length") ||
        HttpHeaders::sameName(name, "Connection")) {
      continue;
    }
    out += name + ": " + value + "\r\n";
  }
  const bool bodyless = status < 200 || status == 204 || status == 304;
  if (!bodyless) {
    if (!contentType.empty() && !headers.get("Content-Type")) {
      out += "Content-Type: " + std::string(contentType) + "\r\n";
    }
    out += "Content-Length: " + std::to_string(announced.value_or(body.size())) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  if (!bodyless && !head) out += body;
  return out;
}

void setRefusalSink(RefusalSink sink) {
  std::lock_guard lock(refusalMutex());
  refusalSink() = std::move(sink);
}

struct LoopbackFront::State {
  // A connection whose head is still coming, or that was refused and is being read to its end.
  struct Reading {
    int fd = -1;
    SteadyClock::time_point deadline;
    std::string head;
    size_t lines = 0;  // line ends seen
    bool draining = false;
    // Once the head came whole and its body is still coming: where the body starts in `head`,
    // its announced length (none: chunked), and when it must have come whole.
    size_t bodyAt = 0;
    std::optional<uint64_t> bodyLength;
    SteadyClock::time_point bodyDeadline;
  };
  // A connection whose head came whole, waiting for a serving thread.
  struct Job {
    int fd = -1;
    std::string head;  // without the empty line that ends it
    std::string early;  // the bytes that came after the head: the start of the body
    bool whole = true;  // all of the body came with it: serving it waits on no client
  };

  Handler handler;
  int listenFd = -1;
  int port = -1;
  int wake[2] = {-1, -1};
  std::atomic<size_t> largestBody = kLargestBody;
  std::atomic<bool> countsFormFields = false;
  std::atomic<bool> stopping = false;
  std::atomic<size_t> held = 0;  // connections accepted and not yet closed
  std::thread reader;

  std::mutex mutex;
  std::condition_variable changed;  // a job came, or the front stops
  std::condition_variable stopped;  // the front stops
  std::deque<Job> jobs;             // whole ones first
  std::vector<std::thread> servers;
  size_t idleServers = 0;
  size_t servingUnwhole = 0;  // jobs being served that read their body from the client

  void close(int fd) {
    ::close(fd);
    --held;
  }

  // Whether the first job waiting may be served now: a job that will wait on its client takes a
  // thread only while others stay free for whole requests, so that slow clients never hold all
  // of them. Under `mutex`.
  bool jobReady() const {
    return !jobs.empty() && (jobs.front().whole || servingUnwhole < kMostUnwholeServed);
  }
  size_t readyJobs() const {
    size_t ready = 0;
    size_t unwhole = servingUnwhole;
    for (const Job& job : jobs) {
      if (!job.whole && unwhole >= kMostUnwholeServed) break;
      if (!job.whole) ++unwhole;
      ++ready;
    }
    return ready;
  }

  // Takes as many threads as the jobs waiting need, up to the most. A thread that cannot be
  // made leaves the job waiting for one that can, or for a thread that comes free.
  void startServers() {
    std::lock_guard lock(mutex);
    while (servers.size() < kMostServingThreads && readyJobs() > idleServers) {
      try {
        servers.emplace_back([this] { serveJobs(); });
        ++idleServers;
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  void hand(Job job) {
    {
      std::lock_guard lock(mutex);
      if (job.whole) {
        const auto firstUnwhole = std::find_if(jobs.begin(), jobs.end(),
                                               [](const Job& waiting) { return !waiting.whole; });
        jobs.insert(firstUnwhole, std::move(job));
      } else {
        jobs.push_back(std::move(job));
      }
    }
    changed.notify_one();
    startServers();
  }

  // ---- The reading thread: accepts, and reads every connection's head. ----

  void refuseEarly(Reading& conn, int status, std::string_view reason) {
    const AskedFor asked = askedFor(conn.head);
    leaveRefusalLine(port, asked.method, asked.target, status, reason);
    const std::string answer =
        formatResponse(status, {}, "text/plain", std::string(reason) + "\n", false);
    [[maybe_unused]] const ssize_t sent =
        ::send(conn.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(conn.fd, SHUT_WR);
    std::string().swap(conn.head);
    conn.draining = true;
    conn.deadline = SteadyClock::now() + kDrainTime;
  }

  // Reads what `conn` has; false when the connection is done with here (closed or handed on).
  bool readSome(Reading& conn) {
    char buffer[16 * 1024];
    const ssize_t got = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (got <= 0) {
      close(conn.fd);
      return false;
    }
    if (conn.draining) return true;
    if (conn.bodyAt > 0) {
      conn.head.append(buffer, static_cast<size_t>(got));
      return gatherBody(conn);
    }
    const size_t before = conn.head.size();
    conn.head.append(buffer, static_cast<size_t>(got));
    const size_t from = before >= 3 ? before - 3 : 0;
    const size_t end = conn.head.find("\r\n\r\n", from);
    const size_t scanned = end == std::string::npos ? conn.head.size() : end + 2;
    conn.lines += static_cast<size_t>(
        std::count(conn.head.begin() + static_cast<ptrdiff_t>(before),
                   conn.head.begin() + static_cast<ptrdiff_t>(std::max(before, scanned)), '\n'));
    const size_t requestLine = conn.head.find('\n');
    if ((requestLine == std::string::npos ? conn.head.size() : requestLine) >
        kLongestRequestLine) {
      refuseEarly(conn, 414, "a request line longer than " +
                                 formatExactByteCount(kLongestRequestLine) + " is not taken");
      return true;
    }
    const size_t headBytes = end == std::string::npos ? conn.head.size() : end;
    if (conn.lines > kMostHeaderLines + 1 || headBytes > kLargestHead) {
      refuseEarly(conn, 431,
                  "a head of more than " + std::to_string(kMostHeaderLines) + " header lines or " +
                      formatExactByteCount(kLargestHead) + " is not taken");
      return true;
    }
    if (end == std::string::npos) return true;
    conn.bodyAt = end + 4;
    const BodyState body = firstBodyState(std::string_view(conn.head).substr(0, end),
                                          std::string_view(conn.head).substr(conn.bodyAt),
                                          largestBody.load(), &conn.bodyLength);
    if (body != BodyState::kComing) return handOver(conn, body == BodyState::kWhole);
    // A small body that comes slowly costs a buffer here, not a serving thread.
    const auto now = SteadyClock::now();
    conn.bodyDeadline = now + kBodyDeadline;
    conn.deadline = std::min(conn.bodyDeadline, now + kBodyIdleTime);
    return true;
  }

  // Takes what came of the body that `conn` is bringing; false when it was handed on.
  bool gatherBody(Reading& conn) {
    const BodyState body =
        gatheredBody(std::string_view(conn.head).substr(conn.bodyAt), conn.bodyLength);
    if (body != BodyState::kComing) return handOver(conn, body == BodyState::kWhole);
    conn.deadline = std::min(conn.bodyDeadline, SteadyClock::now() + kBodyIdleTime);
    return true;
  }

  bool handOver(Reading& conn, bool whole) {
    const size_t headEnd = conn.bodyAt - 4;
    Job job{conn.fd, conn.head.substr(0, headEnd), conn.head.substr(conn.bodyAt), whole};
    std::string().swap(conn.head);
    hand(std::move(job));
    return false;
  }

  void readHeads() {
    std::list<Reading> reading;
    std::vector<pollfd> looks;
    std::vector<Reading*> of;
    while (!stopping) {
      looks.clear();
      of.clear();
      looks.push_back({wake[0], POLLIN, 0});
      of.push_back(nullptr);
      // At the most connections, new ones wait in the backlog.
      if (held < kMostConnections) {
        looks.push_back({listenFd, POLLIN, 0});
        of.push_back(nullptr);
      }
      auto next = SteadyClock::now() + std::chrono::milliseconds(kLookMilliseconds);
      for (Reading& conn : reading) {
        looks.push_back({conn.fd, POLLIN, 0});
        of.push_back(&conn);
        next = std::min(next, conn.deadline);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyClock::now());
      const int ready = ::poll(looks.data(), looks.size(),
                               static_cast<int>(std::max<int64_t>(wait.count(), 0) + 1));
      if (ready < 0 && errno != EINTR) break;
      if (stopping || (looks[0].revents & POLLIN) != 0) break;
      for (size_t i = 1; i < looks.size(); ++i) {
        if (looks[i].revents == 0) continue;
        if (of[i] == nullptr) {
          acceptAll(reading);
          continue;
        }
        Reading& conn = *of[i];
        if (!readSome(conn)) conn.fd = -1;
      }
      const auto now = SteadyClock::now();
      for (Reading& conn : reading) {
        if (conn.fd < 0 || now < conn.deadline) continue;
        if (conn.draining || conn.head.empty()) {
          // An idle connection is let go without a word, as is a refused one read long enough.
          close(conn.fd);
          conn.fd = -1;
        } else if (conn.bodyAt > 0) {
          refuseEarly(conn, 408, "a body that did not come whole in time");
        } else {
          refuseEarly(conn, 408,
                      "a head that did not come whole within " +
                          std::to_string(kHeadDeadline.count() / 1000) + " s");
        }
      }
      reading.remove_if([](const Reading& conn) { return conn.fd < 0; });
      // Jobs left waiting when no thread could be made get another try.
      startServers();
    }
    for (Reading& conn : reading) close(conn.fd);
  }

  void acceptAll(std::list<Reading>& reading) {
    while (held < kMostConnections) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      ++held;
      Reading conn;
      conn.fd = fd;
      conn.deadline = SteadyClock::now() + kHeadDeadline;
      reading.push_back(std::move(conn));
    }
  }

  // ---- The serving threads. ----

  void serveJobs() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || jobReady(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        --idleServers;
        if (!job.whole) ++servingUnwhole;
      }
      const bool whole = job.whole;
      serve(job);
      {
        std::lock_guard lock(mutex);
        ++idleServers;
        if (!whole) --servingUnwhole;
      }
      // A job that waited for this thread to be done with its client may be served now.
      if (!whole) changed.notify_all();
    }
  }

  class Connection;
  class BodySource;
  void serve(Job& job);

  // Waits for `fd` to be readable until `until`; the wake pipe cuts it short.
  enum class Ready { Readable, Late, Stopped };
  Ready waitReadable(int fd, SteadyClock::time_point until) {
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left.count() <= 0) return Ready::Late;
      pollfd looks[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      const int ready = ::poll(looks, 2, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (stopping || (looks[1].revents & POLLIN) != 0) return Ready::Stopped;
      if (ready > 0) return Ready::Readable;
    }
  }

  // Reads what a refused client still sends for a moment, then closes.
  void drainAndClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    const auto until = SteadyClock::now() + kDrainTime;
    char buffer[16 * 1024];
    while (waitReadable(fd, until) == Ready::Readable) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) break;
    }
    close(fd);
  }
};

// The bytes of one request's body as they come: first those that came with the head, then from
// the socket, within the body's times.
class LoopbackFront::State::BodySource {
 public:
  enum class Got { Data, End, Late, Stopped, Broken };

  BodySource(State& state, int fd, std::string early)
      : state_(state), fd_(fd), buffer_(std::move(early)), deadline_(SteadyClock::now() + kBodyDeadline) {}

  // Makes more bytes available (appended to what is there).
  Got more() {
    if (at_ > 0 && at_ >= buffer_.size() / 2) {
      buffer_.erase(0, at_);
      at_ = 0;
    }
    const auto until = std::min(deadline_, SteadyClock::now() + kBodyIdleTime);
    switch (state_.waitReadable(fd_, until)) {
      case Ready::Late:
        return Got::Late;
      case Ready::Stopped:
        return Got::Stopped;
      case Ready::Readable:
        break;
    }
    char piece[64 * 1024];
    const ssize_t got = ::recv(fd_, piece, sizeof piece, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return Got::Data;
    if (got < 0) return Got::Broken;
    if (got == 0) return Got::End;
    buffer_.append(piece, static_cast<size_t>(got));
    return Got::Data;
  }

  std::string_view available() const { return std::string_view(buffer_).substr(at_); }
  void consume(size_t bytes) { at_ += bytes; }

 private:
  State& state_;
  int fd_;
  std::string buffer_;
  size_t at_ = 0;
  SteadyClock::time_point deadline_;
};

class LoopbackFront::State::Connection : public FrontConnection {
 public:
  Connection(State& state, int fd, std::string method, std::string target)
      : state_(state), fd_(fd), method_(std::move(method)), target_(std::move(target)) {}

  bool send(std::string_view bytes) override { return !state_.stopping && sendAll(fd_, bytes); }

  bool wait(double seconds) override {
    std::unique_lock lock(state_.mutex);
    return !state_.stopped.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [this] { return state_.stopping.load(); });
  }

  void holdUntilGone(double limit) override {
    const auto start = SteadyClock::now();
    while (!state_.stopping) {
      const auto until = limit > 0 ? start + std::chrono::duration_cast<SteadyClock::duration>(
                                                 std::chrono::duration<double>(limit))
                                   : SteadyClock::now() + std::chrono::hours(1);
      pollfd looks[2] = {{fd_, POLLRDHUP, 0}, {state_.wake[0], POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left.count() <= 0) return;
      const int ready = ::poll(looks, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
      if (ready > 0 && (looks[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
      if (ready > 0 && (looks[1].revents & POLLIN) != 0) return;
    }
  }

  void refuse(int status, std::string_view reason) override {
    leaveRefusalLine(state_.port, method_, target_, status, reason);
    sendAll(fd_, formatResponse(status, {}, "text/plain", std::string(reason) + "\n",
                                method_ == "HEAD"));
    refused_ = true;
  }

  bool refused() const { return refused_; }

 private:
  State& state_;
  int fd_;
  std::string method_;
  std::string target_;
  bool refused_ = false;
};

void LoopbackFront::State::serve(Job& job) {
  std::string why;
  auto head = parseHead(job.head, &why);
  // A head refused names what its request line asked for all the same.
  AskedFor asked = head ? AskedFor{head->method, head->target} : askedFor(job.head);
  Connection connection(*this, job.fd, std::move(asked.method), std::move(asked.target));
  std::string().swap(job.head);
  if (!head) {
    connection.refuse(400, why);
    drainAndClose(job.fd);
    return;
  }

  FrontRequest request;
  request.method = std::move(head->method);
  request.target = std::move(head->target);
  request.headers = std::move(head->headers);
  const size_t q = request.target.find('?');
  request.path = percentDecode(std::string_view(request.target).substr(0, q), false);
  if (q != std::string::npos) request.rawQuery = request.target.substr(q + 1);

  const size_t largest = largestBody.load();
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  const std::string encoding = toLower(request.headers.get("Content-Encoding").value_or(""));
  const bool chunked =
      toLower(request.headers.get("Transfer-Encoding").value_or("")).find("chunked") !=
      std::string::npos;
  std::optional<uint64_t> length;
  if (const auto announced = request.headers.get("Content-Length"); announced && !chunked) {
    length = parseLength(*announced);
    if (!length) {
      connection.refuse(400, "a Content-Length that is not a number");
      drainAndClose(job.fd);
      return;
    }
  }
  if (!chunked && request.headers.get("Transfer-Encoding")) {
    connection.refuse(400, "a transfer coding other than chunked");
    drainAndClose(job.fd);
    return;
  }
  const bool packed = !encoding.empty() && encoding != "identity";
  if (packed && encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") {
    connection.refuse(415, "a body packed other than by gzip or deflate");
    drainAndClose(job.fd);
    return;
  }
  const std::string tooLong =
      "a body longer than " + formatExactByteCount(largest) + " is not taken";
  if (length && *length > largest) {
    connection.refuse(413, tooLong);
    drainAndClose(job.fd);
    return;
  }
  const bool hasBody = chunked || (length && *length > 0);
  if (hasBody && job.early.empty() &&
      HttpHeaders::sameName(request.headers.get("Expect").value_or(""), "100-continue")) {
    sendAll(job.fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }

  // Reads the body: dechunked, unpacked, counted.
  mapLargeBlocksAlone();
  if (length && !packed) request.body.reserve(static_cast<size_t>(*length));
  BodyCount count(request.body, largest, contentType, countsFormFields.load());
  BodyCount::Verdict verdict = BodyCount::Verdict::Taken;
  std::optional<Unpacker> unpacker;
  if (packed) unpacker.emplace();
  bool unreadable = false;
  const auto take = [&](const char* data, size_t size) {
    if (!unpacker) {
      verdict = count.take(data, size);
      return verdict == BodyCount::Verdict::Taken;
    }
    const bool fed = unpacker->feed(data, size, [&](const char* out, size_t made) {
      verdict = count.take(out, made);
      return verdict == BodyCount::Verdict::Taken;
    });
    if (!fed && verdict == BodyCount::Verdict::Taken) unreadable = true;
    return fed;
  };
  BodySource source(*this, job.fd, std::move(job.early));
  BodySource::Got got = BodySource::Got::Data;
  bool whole = !hasBody;
  if (hasBody && !chunked) {
    uint64_t left = *length;
    while (left > 0) {
      if (source.available().empty() && (got = source.more()) != BodySource::Got::Data) break;
      const std::string_view piece = source.available().substr(0, static_cast<size_t>(left));
      source.consume(piece.size());
      left -= piece.size();
      if (!take(piece.data(), piece.size())) break;
    }
    whole = left == 0;
  } else if (chunked) {
    // chunk-size [; extensions] CRLF data CRLF ... 0 CRLF [trailers] CRLF
    uint64_t left = 0;
    enum class At { Size, Data, DataEnd, Trailer } at = At::Size;
    size_t trailerLines = 0;
    while (!whole) {
      std::string_view bytes = source.available();
      if (at == At::Data) {
        if (bytes.empty()) {
          if ((got = source.more()) != BodySource::Got::Data) break;
          continue;
        }
        const std::string_view piece = bytes.substr(0, static_cast<size_t>(left));
        source.consume(piece.size());
        left -= piece.size();
        if (!take(piece.data(), piece.size())) break;
        if (left == 0) at = At::DataEnd;
        continue;
      }
      const size_t lineEnd = bytes.find("\r\n");
      if (lineEnd == std::string_view::npos) {
        if (bytes.size() > 4096) {
          unreadable = true;
          break;
        }
        if ((got = source.more()) != BodySource::Got::Data) break;
        continue;
      }
      const std::string_view line = bytes.substr(0, lineEnd);
      source.consume(lineEnd + 2);
      if (at == At::DataEnd) {
        if (!line.empty()) {
          unreadable = true;
          break;
        }
        at = At::Size;
      } else if (at == At::Trailer) {
        if (line.empty()) whole = true;
        if (++trailerLines > kMostHeaderLines) {
          unreadable = true;
          break;
        }
      } else {
        const std::string size = trimWhitespace(line.substr(0, line.find(';')));
        const auto [end, error] =
            std::from_chars(size.data(), size.data() + size.size(), left, 16);
        if (size.empty() || error != std::errc() || end != size.data() + size.size()) {
          unreadable = true;
          break;
        }
        at = left == 0 ? At::Trailer : At::Data;
      }
    }
  }
  if (whole && unpacker && !unpacker->ended() && verdict == BodyCount::Verdict::Taken) {
    unreadable = true;
  }
  const size_t received = count.received();
  const auto letGo = [&] {
    std::string().swap(request.body);
    if (received > kGiveBackAfter) ::malloc_trim(0);
  };
  if (verdict == BodyCount::Verdict::TooLong) {
    connection.refuse(413, tooLong);
  } else if (verdict == BodyCount::Verdict::TooManyFields) {
    connection.refuse(413, "a form whose fields take more than " + formatExactByteCount(largest) +
                               " is not taken");
  } else if (verdict == BodyCount::Verdict::TooManyParts) {
    connection.refuse(413, "a body of more than " + std::to_string(kLargestPartCount) +
                               " parts is not taken");
  } else if (unreadable) {
    connection.refuse(400, "a body that cannot be read (its chunks or its packing are broken)");
  } else if (!whole && got == BodySource::Got::Late) {
    connection.refuse(408, "a body that did not come whole in time");
  }
  if (connection.refused()) {
    letGo();
    drainAndClose(job.fd);
    return;
  }
  if (!whole || stopping) {
    letGo();
    close(job.fd);
    return;
  }
  try {
    handler(request, connection);
  } catch (const std::exception& error) {
    // A handler that fails answers 500 rather than ending the peer.
    connection.send(formatResponse(500, {}, "text/plain", error.what(), false));
  }
  letGo();
  if (connection.refused()) {
    drainAndClose(job.fd);
    return;
  }
  ::shutdown(job.fd, SHUT_RDWR);
  close(job.fd);
}

LoopbackFront::LoopbackFront(Handler handler, int port) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.handler = std::move(handler);
  if (::pipe2(state.wake, O_CLOEXEC) != 0) return;
  state.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (state.listenFd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof address;
  // A peer started again at once on its old port finds that port's last connections closing; a
  // second listener on the port is still refused.
  const int yes = 1;
  ::setsockopt(state.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (port < 0 || port > 65535 ||
      ::bind(state.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state.listenFd, SOMAXCONN) != 0 ||
      ::getsockname(state.listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  try {
    state.reader = std::thread([&state] { state.readHeads(); });
  } catch (const std::system_error&) {
    return;
  }
  state.port = ntohs(address.sin_port);
}

LoopbackFront::~LoopbackFront() {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    state.stopping = true;
  }
  state.changed.notify_all();
  state.stopped.notify_all();
  if (state.wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.wake[1], &byte, 1);
  }
  if (state.reader.joinable()) state.reader.join();
  std::vector<std::thread> servers;
  {
    std::lock_guard lock(state.mutex);
    servers.swap(state.servers);
  }
  for (std::thread& server : servers) server.join();
  for (State::Job& job : state.jobs) state.close(job.fd);
  if (state.listenFd >= 0) ::close(state.listenFd);
  for (const int fd : state.wake) {
    if (fd >= 0) ::close(fd);
  }
}

bool LoopbackFront::isRunning() const {
  return state_->port > 0;
}

int LoopbackFront::port() const {
  return state_->port;
}

void LoopbackFront::setLargestBody(size_t bytes) {
  state_->largestBody = bytes;
}

size_t LoopbackFront::largestBody() const {
  return state_->largestBody;
}

void LoopbackFront::setCountsFormFields(bool counts) {
  state_->countsFormFields = counts;
}

}  // namespace platform
