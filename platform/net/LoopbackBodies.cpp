#include "platform/net/LoopbackBodies.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HttpHeaders.h"

namespace platform {
namespace {

// Where the Content-Type of a multipart body read as bytes waits while the library reads it.
constexpr char kSentContentType[] = "X-Loopback-Sent-Content-Type";

// A body past this size leaves the allocator holding memory it has no use for: freed pieces of
// many threads' arenas that a later body of another size does not fit. It is given back to the
// system once the request is answered.
constexpr size_t kGiveBackAfter = 1 << 20;

// Bodies of megabytes come and go on the server's threads, each thread with an allocator arena of
// its own. Once the first large block is freed, glibc raises the size from which it maps a block
// of its own, and with it the free memory each arena keeps, up to 64 MiB a thread: a peer that
// refused a few bodies on each of its threads would hold hundreds of megabytes. A fixed threshold
// keeps every large block in a mapping of its own, given back as soon as it is freed.
void mapLargeBlocksAlone() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

// The request's Content-Length, when it announces a well-formed one.
std::optional<uint64_t> announcedLength(const httplib::Request& request) {
  const std::string length = request.get_header_value("Content-Length");
  uint64_t announced = 0;
  const auto [end, error] =
      std::from_chars(length.data(), length.data() + length.size(), announced);
  if (error != std::errc() || end != length.data() + length.size()) return std::nullopt;
  return announced;
}

bool announcedPast(const httplib::Request& request, size_t largest) {
  const auto announced = announcedLength(request);
  return announced && *announced > largest;
}

bool isMultipartType(std::string_view type) {
  constexpr std::string_view kMultipart = "multipart/form-data";
  return type.size() >= kMultipart.size() &&
         HttpHeaders::sameName(type.substr(0, kMultipart.size()), kMultipart);
}

// The boundary a multipart Content-Type names, without quotes; empty when it names none.
std::string boundaryOf(std::string_view type) {
  const std::string lower = toLower(type);
  const size_t at = lower.find("boundary=");
  if (at == std::string::npos) return {};
  std::string_view value = type.substr(at + 9);
  value = value.substr(0, value.find(';'));
  std::string boundary = trimWhitespace(value);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
    boundary = boundary.substr(1, boundary.size() - 2);
  }
  return boundary;
}

void refuseAsTooLong(httplib::Response& response, size_t largest) {
  response.status = 413;
  response.set_content("a body longer than " + formatExactByteCount(largest) + " is not taken",
                       "text/plain");
}

void refuseAsTooManyParts(httplib::Response& response) {
  response.status = 413;
  response.set_content(
      "a body of more than " + std::to_string(kLargestPartCount) + " parts is not taken",
      "text/plain");
}

// Counts the delimiters of a multipart body read as bytes, as the bytes arrive: every
// "CRLF--boundary" (the first one without its CRLF) begins a part or closes the body.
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

enum class Read { Taken, Refused, Failed };

// Reads the body through `reader` into the request, counting its bytes and parts. Refused (with
// the answer set) when it passes a bound, Failed when it cannot be read; `received` says how much
// came either way.
Read readWithin(httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader, size_t largest, size_t& received) {
  received = 0;
  bool past = false;
  bool tooManyParts = false;
  const auto count = [&](size_t bytes) {
    received += bytes;
    past = received > largest;
    return !past;
  };
  bool read = false;
  if (request.is_multipart_form_data()) {
    // The library hands over parts, not the bytes that framed them: each part is counted as the
    // least that brought it, its delimiter line, the empty line that ends its headers and the
    // header texts it kept.
    const size_t framing = boundaryOf(request.get_header_value("Content-Type")).size() + 6;
    size_t parts = 0;
    auto current = request.files.end();
    read = reader(
        [&](const httplib::MultipartFormData& file) {
          if (++parts > kLargestPartCount) {
            tooManyParts = true;
            return false;
          }
          if (!count(framing + file.name.size() + file.filename.size() +
                     file.content_type.size())) {
            return false;
          }
          current = request.files.emplace(file.name, file);
          return true;
        },
        [&](const char* data, size_t size) {
          if (!count(size) || current == request.files.end()) return false;
          current->second.content.append(data, size);
          return true;
        });
  } else {
    const std::string sentType = sentContentType(request);
    std::optional<DelimiterCount> delimiters;
    if (const std::string boundary = boundaryOf(sentType);
        isMultipartType(sentType) && !boundary.empty()) {
      delimiters.emplace(boundary);
    }
    if (const auto announced = announcedLength(request);
        announced && !request.has_header("Content-Encoding")) {
      request.body.reserve(static_cast<size_t>(*announced));
    }
    read = reader([&](const char* data, size_t size) {
      if (!count(size)) return false;
      if (delimiters) {
        delimiters->take(data, size);
        // The closing delimiter is one more than the parts.
        if (delimiters->delimiters() > kLargestPartCount + 1) {
          tooManyParts = true;
          return false;
        }
      }
      request.body.append(data, size);
      return true;
    });
  }
  if (tooManyParts) {
    refuseAsTooManyParts(response);
    return Read::Refused;
  }
  if (past) {
    refuseAsTooLong(response, largest);
    return Read::Refused;
  }
  return read ? Read::Taken : Read::Failed;
}

// Lets go of what the request brought, and gives a large body's memory back to the system.
void letGo(httplib::Request& request, size_t received) {
  std::string().swap(request.body);
  httplib::MultipartFormDataMap().swap(request.files);
  if (received > kGiveBackAfter) ::malloc_trim(0);
}

}  // namespace

std::string sentContentType(const httplib::Request& request) {
  return request.get_header_value(request.has_header(kSentContentType) ? kSentContentType
                                                                       : "Content-Type");
}

bool isServerAddedHeader(const std::string& name) {
  for (std::string_view added :
       {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT", kSentContentType}) {
    if (HttpHeaders::sameName(name, added)) return true;
  }
  return false;
}

void routeWithBoundedBodies(httplib::Server& server, const std::atomic<size_t>& largest,
                            MultipartBodies multipart,
                            std::function<void(httplib::Request&, httplib::Response&)> answer) {
  mapLargeBlocksAlone();
  // The library hands its own mutable request here as const.
  server.set_pre_routing_handler(
      [&largest, multipart](const httplib::Request& sent, httplib::Response& response) {
        auto& request = const_cast<httplib::Request&>(sent);
        // PRI brings a body the library reads with no route that could bound it.
        if (request.method == "PRI") {
          response.status = 405;
          return httplib::Server::HandlerResponse::Handled;
        }
        if (announcedPast(request, largest.load())) {
          refuseAsTooLong(response, largest.load());
          return httplib::Server::HandlerResponse::Handled;
        }
        // With the multipart type set aside before the library reads the body, the body arrives as
        // bytes; the library would read it as parts.
        const auto type = request.headers.find("Content-Type");
        if (multipart == MultipartBodies::AsBytes && type != request.headers.end() &&
            isMultipartType(type->second)) {
          request.headers.emplace(kSentContentType, type->second);
          type->second = "application/octet-stream";
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_expect_100_continue_handler(
      [&largest](const httplib::Request& request, httplib::Response& response) {
        if (!announcedPast(request, largest.load())) return 100;
        refuseAsTooLong(response, largest.load());
        return 413;
      });
  const httplib::Server::Handler withoutBody = [answer](const httplib::Request& sent,
                                                        httplib::Response& response) {
    answer(const_cast<httplib::Request&>(sent), response);
  };
  const httplib::Server::HandlerWithContentReader reading =
      [&largest, answer](const httplib::Request& sent, httplib::Response& response,
                         const httplib::ContentReader& reader) {
        auto& request = const_cast<httplib::Request&>(sent);
        size_t received = 0;
        if (readWithin(request, response, reader, largest.load(), received) == Read::Taken) {
          answer(request, response);
        }
        letGo(request, received);
      };
  const std::string any = ".*";
  server.Get(any, withoutBody);
  server.Options(any, withoutBody);
  // Each method with a body also gets `answer` as it is, for a request the library reads no body
  // of.
  server.Post(any, reading).Post(any, withoutBody);
  server.Put(any, reading).Put(any, withoutBody);
  server.Patch(any, reading).Patch(any, withoutBody);
  server.Delete(any, reading).Delete(any, withoutBody);
}

}  // namespace platform
