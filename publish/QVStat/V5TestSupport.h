// What the tests of the older statistics generation share: reading back a gzip body the way the
// statistics host does, capturing the log lines of the upload utilities, and a loopback server
// that keeps requests byte for byte (platform::FakeServer hands over header values already
// percent-decoded, which hides whether the sender escaped them). Included by tests only; it stays
// out of the library.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Gzip.h"
#include "publish/QVStat/ZNV5Log.h"

namespace tidora::v5testing {

// The text a gzip body inflates to, or nullopt when it is not one complete gzip file of at most
// the 16 MiB a statistics host takes.
inline std::optional<std::string> gunzip(std::string_view body) {
  return platform::gunzip(body, size_t{16} << 20);
}

// Collects every line the utilities log while it lives; the previous handler comes back on
// destruction.
class ScopedLogCapture {
 public:
  ScopedLogCapture()
      : previous_(znv5SetLogHandler([this](std::string_view line) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.emplace_back(line);
        })) {}
  ~ScopedLogCapture() { znv5SetLogHandler(std::move(previous_)); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ZNV5LogHandler previous_;
};

// An HTTP/1.1 server on 127.0.0.1 (a free port) that answers every request with `status` and an
// empty body, one connection at a time, and keeps each request's head and body as they came.
// Stops and joins its thread on destruction.
class RawLoopbackServer {
 public:
  explicit RawLoopbackServer(int status) : status_(status) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawLoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  RawLoopbackServer(const RawLoopbackServer&) = delete;
  RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

  // 0 when no port could be bound.
  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Each request as received: the head up to and including the blank line, then the body.
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      handle(connection);
      ::close(connection);
    }
  }

  void handle(int connection) {
    std::string received;
    size_t wanted = std::string::npos;
    char buffer[4096];
    while (received.size() < wanted) {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      received.append(buffer, static_cast<size_t>(n));
      const size_t headEnd = received.find("\r\n\r\n");
      if (wanted == std::string::npos && headEnd != std::string::npos) {
        wanted = headEnd + 4 + contentLength(received.substr(0, headEnd));
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(received);
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(status_) +
                              " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  static size_t contentLength(const std::string& head) {
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
      const size_t at = head.find(name);
      if (at != std::string::npos) return std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    return 0;
  }

  const int status_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace tidora::v5testing
