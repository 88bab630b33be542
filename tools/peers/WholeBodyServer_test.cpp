// Both servers played on loopback, FakeServer and the whole-body server, read a request's body
// through one bound, whichever way the body comes: announced, chunked or packed.
#include "tools/peers/WholeBodyServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/FakeServer.h"
#include "platform/net/GzipTestSupport.h"
#include "platform/net/LoopbackFront.h"

namespace platform {
namespace {

// What came back on a connection, and how many body bytes were sent before it did.
struct Exchange {
  std::string answer;
  size_t sent = 0;
};

// Sends `head` on a new connection to `port` of 127.0.0.1, then the pieces `next` makes (each
// framed as a chunk when `chunked`, and the last chunk after them) until `next` answers "" or the
// server answers or closes; then reads the answer until the server closes the connection. Waits
// for the server, never for a fixed time: a server that neither reads nor answers for a minute
// ends it with what came.
Exchange exchange(int port, const std::string& head, std::function<std::string()> next = nullptr,
                  bool chunked = true) {
  Exchange result;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return result;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string pending = head;
  bool ended = next == nullptr;  // no more body to make
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (poll(&ready, 1, 60'000) != 1) break;
    if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      result.answer.append(buffer, static_cast<size_t>(got));
      pending.clear();  // the server has answered: nothing more is sent
      ended = true;
      continue;
    }
    const ssize_t put = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (put < 0) {
      pending.clear();  // the server closed its side: what it answered is still to read
      ended = true;
      continue;
    }
    pending.erase(0, static_cast<size_t>(put));
    if (pending.empty() && !ended) {
      const std::string piece = next();
      result.sent += piece.size();
      if (piece.empty()) ended = true;
      if (!chunked) {
        pending = piece;
      } else {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        pending = size + piece + "\r\n" + (piece.empty() ? "\r\n" : "");
      }
    }
  }
  close(fd);
  return result;
}

std::string head(const std::string& fields, const std::string& type = "application/octet-stream") {
  return "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type +
         "\r\n" + fields + "\r\n";
}

// A multipart body of `count` parts, each `content` under the delimiter of `boundary`, named or
// bare (no headers at all, which the server library takes as well).
std::string multipart(const std::string& boundary, size_t count, bool named,
                      const std::string& content = "") {
  std::string body = "--" + boundary + "\r\n";
  for (size_t i = 0; i < count; ++i) {
    if (named) body += "Content-Disposition: form-data; name=\"f\"\r\n";
    body += "\r\n" + content + "\r\n--" + boundary + (i + 1 == count ? "--\r\n" : "\r\n");
  }
  return body;
}

// A piece maker for `total` bytes of `piece` repeated; "" once they are out.
std::function<std::string()> pieces(std::string piece, size_t total) {
  return [piece = std::move(piece), left = total]() mutable {
    const std::string out = piece.substr(0, std::min(piece.size(), left));
    left -= out.size();
    return out;
  };
}

// One of the two servers with the bound set, and what its handler saw.
class BoundedServer {
 public:
  BoundedServer(bool whole, size_t largest) {
    const auto handler = [this](const FakeRequest& request) {
      bodySize = request.body.size();
      partCount = request.parts.size();
      ++handled;
      return FakeResponse::text("taken");
    };
    if (whole) {
      whole_ = std::make_unique<WholeBodyServer>(handler);
      whole_->setLargestBody(largest);
    } else {
      fake_ = std::make_unique<FakeServer>();
      fake_->route("POST", "/up", handler);
      fake_->setLargestBody(largest);
    }
  }
  bool isRunning() const { return whole_ ? whole_->isRunning() : fake_->isRunning(); }
  int port() const { return whole_ ? whole_->port() : fake_->port(); }

  std::atomic<int> handled = 0;
  std::atomic<size_t> bodySize = 0;
  std::atomic<size_t> partCount = 0;

 private:
  std::unique_ptr<WholeBodyServer> whole_;
  std::unique_ptr<FakeServer> fake_;
};

constexpr size_t kBound = 64 * 1024;

// A body within the bound reaches the service whole, however it came; one past it is answered
// 413 without reaching it: announced, at once (before a client that asks whether to send it
// sends it); chunked, as soon as the bytes received pass the bound, long before the client has
// sent what it meant to (64 MiB); packed, as soon as what it unpacks to passes it.
TEST(LoopbackBodyBoundTest, EachServerStopsReadingABodyAtTheBound) {
  const size_t kMeant = size_t{64} << 20;
  const std::string kilobyte(1024, 'b');
  const std::string packedWithin = testing::gzip(std::string(kBound, 'z'));
  // 4 KiB that unpack to 4 MiB.
  const std::string packedPast = testing::gzip(std::string(size_t{4} << 20, 'z'));
  struct Case {
    const char* name;
    std::string fields;
    std::function<std::string()> body;
    bool chunked;
    const char* status;
    size_t bodySize;  // what the service got, when it answers
  };
  const auto cases = [&] {
    return std::vector<Case>{
        {"announced, within", "Content-Length: 1024\r\n", pieces(kilobyte, 1024), false,
         "HTTP/1.1 200", 1024},
        {"announced, past, never sent", "Content-Length: " + std::to_string(kBound + 1) + "\r\n",
         nullptr, false, "HTTP/1.1 413", 0},
        {"announced, past, asking first",
         "Content-Length: " + std::to_string(kBound + 1) + "\r\nExpect: 100-continue\r\n", nullptr,
         false, "HTTP/1.1 413", 0},
        {"chunked, within", "Transfer-Encoding: chunked\r\n", pieces(kilobyte, kBound), true,
         "HTTP/1.1 200", kBound},
        {"chunked, past", "Transfer-Encoding: chunked\r\n", pieces(kilobyte, kMeant), true,
         "HTTP/1.1 413", 0},
        {"packed, within", "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n",
         pieces(packedWithin, packedWithin.size()), true, "HTTP/1.1 200", kBound},
        {"packed, past", "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n",
         pieces(packedPast, packedPast.size()), true, "HTTP/1.1 413", 0},
    };
  };
  for (const bool whole : {false, true}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(whole ? "whole-body server, " : "fake server, ") + c.name);
      BoundedServer server(whole, kBound);
      ASSERT_TRUE(server.isRunning());
      const Exchange got = exchange(server.port(), head(c.fields), c.body, c.chunked);
      EXPECT_TRUE(got.answer.starts_with(c.status)) << got.answer.substr(0, 80);
      const bool taken = std::string_view(c.status) == "HTTP/1.1 200";
      EXPECT_EQ(server.handled, taken ? 1 : 0);
      EXPECT_EQ(server.bodySize, taken ? c.bodySize : 0);
      EXPECT_LT(got.sent, kMeant) << "the client sent the whole body first";
    }
  }
}

// A multipart body is bound by what its framing takes too, and by its number of parts: a body of
// empty parts counts no content at all, yet each part costs the server a record of its own. A
// body is refused 413 at the first part past kLargestPartCount, or once its delimiters and part
// headers pass the bound, whether the library reads its parts (FakeServer) or the service reads
// the bytes (the whole-body server).
TEST(LoopbackBodyBoundTest, EachServerBoundsAMultipartBodyByItsFramingAndParts) {
  // 70 characters, the longest boundary: 900 empty parts take 70 KiB of framing alone.
  const std::string longBoundary(70, 'b');
  struct Case {
    const char* name;
    std::string boundary;
    std::string body;
    const char* status;
    size_t parts;  // what the fake server's service got, when it answers
  };
  const std::vector<Case> cases = {
      {"a few named parts", "x", multipart("x", 3, true, "abc"), "HTTP/1.1 200", 3},
      {"as many parts as are taken", "x", multipart("x", kLargestPartCount, true), "HTTP/1.1 200",
       kLargestPartCount},
      {"one part too many, named", "x", multipart("x", kLargestPartCount + 1, true), "HTTP/1.1 413",
       0},
      {"bare empty parts past the count", "x", multipart("x", 4 * kLargestPartCount, false),
       "HTTP/1.1 413", 0},
      {"framing past the bound", longBoundary, multipart(longBoundary, 900, false), "HTTP/1.1 413",
       0},
  };
  for (const bool whole : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(whole ? "whole-body server, " : "fake server, ") + c.name);
      BoundedServer server(whole, kBound);
      ASSERT_TRUE(server.isRunning());
      const Exchange got = exchange(server.port(),
                                    head("Transfer-Encoding: chunked\r\n",
                                         "multipart/form-data; boundary=\"" + c.boundary + "\""),
                                    pieces(c.body, c.body.size()), true);
      EXPECT_TRUE(got.answer.starts_with(c.status)) << got.answer.substr(0, 120);
      const bool taken = std::string_view(c.status) == "HTTP/1.1 200";
      EXPECT_EQ(server.handled, taken ? 1 : 0);
      if (taken) {
        EXPECT_EQ(server.partCount, whole ? 0 : c.parts);
        EXPECT_EQ(server.bodySize, whole ? c.body.size() : 0);
      }
    }
  }
}

}  // namespace
}  // namespace platform
