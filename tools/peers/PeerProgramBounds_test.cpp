// What a client can make each of the four peer programs do, sent as raw bytes over a socket: a
// head of too many lines is refused and its connection closed, a body past a bound (its bytes,
// its form fields, its parts under any spelling of the boundary, chunked or packed) is refused
// with one printed line, a slow or idle client neither holds the others off nor keeps its
// connection, and a stop ends the program whatever its clients do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/GzipTestSupport.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/LoopbackFront.h"

namespace platform {
namespace {

constexpr int kPatienceMs = 60'000;

// A peer program started as a user starts it, its standard output read as it comes.
class PeerProgram {
 public:
  PeerProgram(const char* program, const std::filesystem::path& errors) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    char* argv[] = {const_cast<char*>(program), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~PeerProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  PeerProgram(const PeerProgram&) = delete;
  PeerProgram& operator=(const PeerProgram&) = delete;

  // Reads until the output holds `count` occurrences of `text`; false when the program ends or
  // stays quiet a minute.
  bool readUntil(std::string_view text, size_t count = 1) {
    char buffer[4096];
    while (occurrences(text) < count) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, kPatienceMs) <= 0) return false;
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got <= 0) return false;
      out.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  // Reads what the program has printed so far, without waiting for more.
  void readPrinted() {
    char buffer[4096];
    for (pollfd ready{out_, POLLIN, 0}; poll(&ready, 1, 0) > 0; ready.revents = 0) {
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got <= 0) return;
      out.append(buffer, static_cast<size_t>(got));
    }
  }
  size_t occurrences(std::string_view text) const {
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  // The port of the first base URL the program printed.
  int port() {
    if (!readUntil("http://127.0.0.1:") || !readUntil("\n")) return -1;
    const size_t at = out.find("http://127.0.0.1:") + 17;
    return std::atoi(out.c_str() + at);
  }
  // Sends `signal` and answers the exit status; -1 when it has not exited a minute later.
  int end(int signal) {
    kill(pid_, signal);
    int status = 0;
    pid_t waited = 0;
    for (int i = 0; i < kPatienceMs / 10 && (waited = waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
      usleep(10'000);
    }
    if (waited != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

struct Program {
  const char* name;
  const char* path;
  // A POST path of its first service that takes a form; empty when the program reads no forms.
  const char* formPath;
  // What it answers a POST of a long body it takes whole (its bad-ad report, or no route).
  const char* otherPath;
};

const Program kPrograms[] = {
    {"maker", TIDORA_MAKER_PEER_PROGRAM, "/rpc/report/device", "/nowhere"},
    {"analytics", TIDORA_ANALYTICS_PEER_PROGRAM, "/wsa.do", "/nowhere"},
    {"ads", TIDORA_ADS_PEER_PROGRAM, "", "/s/reportAd"},
    {"social", TIDORA_SOCIAL_PEER_PROGRAM, "/2/statuses/update.json", "/nowhere"},
};

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until the peer closes the connection (or a minute passes): whatever it answered.
std::string readToEnd(int fd, bool* closed = nullptr) {
  std::string answer;
  char buffer[4096];
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kPatienceMs) <= 0) break;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      if (closed) *closed = true;
      break;
    }
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

// Sends `request` while reading the answer, as a client whose request is refused halfway sees it.
std::string exchange(int port, const std::string& request, bool* closed = nullptr) {
  const int fd = connectTo(port);
  if (fd < 0) return "no connection";
  std::thread sender([&] {
    std::string_view rest = request;
    while (!rest.empty()) {
      const ssize_t sent = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      rest.remove_prefix(static_cast<size_t>(sent));
    }
  });
  std::string answer = readToEnd(fd, closed);
  shutdown(fd, SHUT_RDWR);
  sender.join();
  close(fd);
  return answer;
}

std::string post(std::string_view path, std::string_view type, const std::string& body,
                 std::string_view extra = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
         std::string(type) + "\r\n" + std::string(extra) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(std::string_view path, size_t bytes) {
  std::string request = "POST " + std::string(path) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
  for (size_t sent = 0; sent < bytes; sent += 1 << 20) request += chunk;
  return request + "0\r\n\r\n";
}

std::string manyParts(size_t parts) {
  std::string body;
  for (size_t i = 0; i < parts; ++i) {
    body += "--abc\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n";
  }
  return body + "--abc--\r\n";
}

std::string statusOf(const std::string& answer) {
  return answer.substr(0, std::min<size_t>(answer.find("\r\n"), 12));
}

TEST(PeerProgramBoundsTest, AHeadPastItsBoundIsRefusedAndItsConnectionClosed) {
  std::string manyLines = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 1000; ++i) manyLines += "a: b\r\n";
  const struct {
    const char* name;
    std::string request;
    const char* status;
    std::string line;  // what its refusal line begins with
  } heads[] = {
      {"a thousand header lines", manyLines + "\r\n", "HTTP/1.1 431", "GET / 431 refused: "},
      {"one header of 70 KiB",
       "GET / HTTP/1.1\r\nX-Big: " + std::string(70 << 10, 'b') + "\r\n\r\n", "HTTP/1.1 431",
       "GET / 431 refused: "},
      {"a request line of 33 KiB", "GET /" + std::string(33 << 10, 'p') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414", "GET /ppp"},
      {"no request line", "\x01\x02\r\n\r\n", "HTTP/1.1 400", "- - 400 refused: "},
      {"a control byte in the target", "POST /a\x1b[31mb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400", "POST /a\\x1b[31mb 400 refused: "},
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    testing::ScopedTempDir dir;
    PeerProgram peer(program.path, dir / "err");
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.out;
    size_t refused = 0;
    for (const auto& head : heads) {
      SCOPED_TRACE(head.name);
      bool closed = false;
      EXPECT_EQ(statusOf(exchange(port, head.request, &closed)), head.status);
      EXPECT_TRUE(closed);
      EXPECT_TRUE(peer.readUntil(" refused: ", ++refused)) << peer.out;
      EXPECT_NE(peer.out.find(head.line), std::string::npos) << peer.out.substr(0, 2000);
    }
    // No line shows a control byte the client sent.
    EXPECT_EQ(peer.out.find('\x01'), std::string::npos);
    EXPECT_EQ(peer.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(peer.end(SIGTERM), 0);
  }
}

TEST(PeerProgramBoundsTest, ABodyPastABoundIsRefusedWithOneLineAndATakenOneAnswered) {
  const size_t kBound = LoopbackFront::kLargestBody;
  std::string form;
  form.reserve(kBound);
  while (form.size() < kBound) form += "a&";
  const std::string packedForm = platform::testing::gzipRepeated(form, 1);
  const std::string parts = manyParts(kLargestPartCount + 76);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    testing::ScopedTempDir dir;
    PeerProgram peer(program.path, dir / "err");
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.out;
    const bool readsForms = *program.formPath != '\0';
    const std::string formPath = readsForms ? program.formPath : program.otherPath;
    const char* formStatus = readsForms ? "HTTP/1.1 413" : "HTTP/1.1 204";
    const struct {
      const char* name;
      std::string request;
      const char* status;  // nullptr: answered, not refused
    } bodies[] = {
        {"a chunked body of 20 MiB", chunked(program.otherPath, 20 << 20), "HTTP/1.1 413"},
        {"an announced body of 17 MiB",
         "POST / HTTP/1.1\r\nContent-Length: 17825792\r\n\r\n", "HTTP/1.1 413"},
        {"a form of 8 million one-byte fields",
         post(formPath, "application/x-www-form-urlencoded", form), formStatus},
        {"the same form packed",
         post(formPath, "application/x-www-form-urlencoded", packedForm,
              "Content-Encoding: gzip\r\n"),
         formStatus},
        {"a packed body that unpacks past the bound",
         post(program.otherPath, "text/plain",
              platform::testing::gzipRepeated(std::string(1 << 20, 'z'), kBound / (1 << 20) + 1),
              "Content-Encoding: gzip\r\n"),
         "HTTP/1.1 413"},
        {"parts past the count, boundary=abc", post("/", "multipart/form-data; boundary=abc", parts),
         "HTTP/1.1 413"},
        {"parts past the count, boundary = abc",
         post("/", "multipart/form-data; boundary = abc", parts), "HTTP/1.1 413"},
        {"parts past the count, another boundary first",
         post("/", "multipart/form-data; xboundary=zzz; boundary=abc", parts), "HTTP/1.1 413"},
        {"parts past the count, quoted", post("/", "multipart/form-data; BOUNDARY=\"abc\"", parts),
         "HTTP/1.1 413"},
        {"a body of 70 KiB", post(program.otherPath, "text/plain", std::string(70 << 10, 'k')),
         nullptr},
    };
    size_t refused = 0;
    for (const auto& body : bodies) {
      SCOPED_TRACE(body.name);
      const std::string status = statusOf(exchange(port, body.request));
      if (body.status == nullptr) {
        EXPECT_TRUE(status.starts_with("HTTP/1.1 ")) << status;
        EXPECT_NE(status, "HTTP/1.1 413");
        continue;
      }
      EXPECT_EQ(status, body.status);
      if (status == "HTTP/1.1 413") {
        EXPECT_TRUE(peer.readUntil("413 refused: ", ++refused)) << peer.out.substr(0, 2000);
      }
    }
    EXPECT_EQ(peer.end(SIGTERM), 0);
    // One line for each refusal, none more.
    EXPECT_EQ(peer.occurrences("413 refused: "), refused);
  }
}

// Clients that each send a request a byte at a time, on a connection of its own: the head, or the
// body of a whole head (after its first `bodyAtOnce` bytes, sent at once).
struct SlowKind {
  const char* name;
  bool head;
  size_t bodyAtOnce = 0;
};
constexpr SlowKind kSlowHeads{"heads", true};

class SlowClients {
 public:
  SlowClients(int port, size_t count, const SlowKind& kind = kSlowHeads) {
    const std::string request =
        kind.head ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                  : "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200000\r\n\r\n" +
                        std::string(kind.bodyAtOnce, 'a');
    for (size_t i = 0; i < count; ++i) {
      const int fd = connectTo(port);
      if (fd < 0) continue;
      fds_.push_back(fd);
      if (!kind.head) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    trickle_ = std::thread([this, head = kind.head, request] {
      for (size_t at = 0; !done_; at = (at + 1) % (request.size() - 4)) {
        for (const int fd : fds_) {
          send(fd, head ? request.data() + at : "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        usleep(100'000);
      }
    });
  }
  ~SlowClients() {
    done_ = true;
    trickle_.join();
    for (const int fd : fds_) close(fd);
  }
  size_t connected() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
  std::atomic<bool> done_ = false;
  std::thread trickle_;
};

TEST(PeerProgramBoundsTest, SlowAndIdleClientsHoldNeitherTheOthersNorTheirConnection) {
  // A small body is gathered without a serving thread; a large one takes one, but never all.
  const SlowKind kinds[] = {
      kSlowHeads, {"small bodies", false}, {"large bodies", false, 70 * 1024}};
  for (const Program& program : kPrograms) {
    for (const SlowKind& kind : kinds) {
      SCOPED_TRACE(program.name);
      SCOPED_TRACE(kind.name);
      testing::ScopedTempDir dir;
      PeerProgram peer(program.path, dir / "err");
      const int port = peer.port();
      ASSERT_GT(port, 0) << peer.out;
      SlowClients slow(port, 100, kind);
      ASSERT_EQ(slow.connected(), 100u);
      // A probe is answered while they trickle, before any of them has been cut off.
      EXPECT_TRUE(statusOf(exchange(port, "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
                      .starts_with("HTTP/1.1 "));
      peer.readPrinted();
      EXPECT_EQ(peer.occurrences("408 refused: "), 0u) << peer.out.substr(0, 2000);
      if (!kind.head) {
        EXPECT_EQ(peer.end(SIGTERM), 0);
        continue;
      }
      // A connection that brings nothing is closed by the peer, without an answer.
      const int idle = connectTo(port);
      ASSERT_GE(idle, 0);
      bool closed = false;
      EXPECT_EQ(readToEnd(idle, &closed), "");
      EXPECT_TRUE(closed);
      close(idle);
      // A slow client is cut off once its head's time has passed.
      EXPECT_TRUE(peer.readUntil("408 refused: ")) << peer.out.substr(0, 2000);
      EXPECT_EQ(peer.end(SIGTERM), 0);
    }
  }
}

TEST(PeerProgramBoundsTest, AStopEndsTheProgramWhileSlowClientsStay) {
  for (const int signal : {SIGTERM, SIGINT}) {
    for (const Program& program : kPrograms) {
      SCOPED_TRACE(program.name);
      SCOPED_TRACE(signal);
      testing::ScopedTempDir dir;
      PeerProgram peer(program.path, dir / "err");
      const int port = peer.port();
      ASSERT_GT(port, 0) << peer.out;
      SlowClients slow(port, 40);
      // A body that is still coming holds its connection too.
      const int uploading = connectTo(port);
      const std::string start = "POST /x HTTP/1.1\r\nContent-Length: 1000\r\n\r\nabc";
      send(uploading, start.data(), start.size(), MSG_NOSIGNAL);
      EXPECT_EQ(peer.end(signal), 0);
      close(uploading);
    }
  }
}

}  // namespace
}  // namespace platform
