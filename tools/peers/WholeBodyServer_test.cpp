#include "tools/peers/WholeBodyServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace platform {
namespace {

// Sends `head` on a new connection to `port` of 127.0.0.1 and answers what comes back until the
// server closes the connection; "" when it never answers within a minute.
std::string exchange(int port, const std::string& head) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
    pollfd ready{fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, 60'000) == 1) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return answer;
}

// A client that announces a body longer than any share sends is refused before the server reads
// or keeps any of it; one within the bound reaches the service.
TEST(WholeBodyServerTest, ABodyPastTheBoundIsRefusedBeforeItIsRead) {
  std::atomic<int> handled = 0;
  const WholeBodyServer server([&](const FakeRequest&) {
    ++handled;
    return FakeResponse::text("taken");
  });
  ASSERT_TRUE(server.isRunning());
  const struct {
    size_t length;
    const char* status;
    int handled;
  } cases[] = {
      {WholeBodyServer::kLargestBody + 1, "HTTP/1.1 413", 0},
      {2, "HTTP/1.1 200", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    handled = 0;
    // The body itself never comes but for the short one: a server that waited for it would
    // give up on it in the end (400).
    const std::string head =
        "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(c.length) + "\r\n\r\n" + (c.length == 2 ? "ok" : "");
    const std::string answer = exchange(server.port(), head);
    EXPECT_TRUE(answer.starts_with(c.status)) << answer.substr(0, 80);
    EXPECT_EQ(handled, c.handled);
  }
}

}  // namespace
}  // namespace platform
