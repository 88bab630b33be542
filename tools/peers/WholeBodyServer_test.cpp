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

std::string head(const std::string& fields) {
  return "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
         "Content-Type: application/octet-stream\r\n" +
         fields + "\r\n";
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

}  // namespace
}  // namespace platform
