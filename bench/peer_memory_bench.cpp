// How much memory each peer program holds while a client sends it bodies near the largest it
// takes. Each program is started as a person starts it, sent 100 requests, and its resident
// memory read from /proc: the peak (VmHWM) and what it still holds once the last answer is in
// (VmRSS), in MiB. The bodies:
//   taken:       a 15 MiB upload (a multipart picture where the service reads one) that the
//                service takes, one at a time;
//   gzip_bomb:   a gzip body that unpacks past the bound, refused; eight clients at once, so that
//                the refusals land on several of the peer's threads;
//   empty_parts: a 25 MB chunked multipart body of empty parts, refused.
//   statistics_bomb (the maker's peer only): one key exchange, then statistics uploads whose
//                payload of 64 KiB unpacks to 64 MiB of zeros; eight clients at once.
// And what a small request could once make a peer hold, eight clients at once:
//   gzip_form:    a 16 KB gzip form body that unpacks to 16 MiB of one-byte fields ("a&a&...");
//   header_lines: a head of a million "a: b" lines;
//   spaced_parts: 310,000 empty parts under "boundary = abc", the boundary spelled with blanks.
// slow_clients holds 200 connections that send their heads a byte at a time, and measures how
// long a probe from another client waits for its answer (probe_s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/TemporaryFolder.h"

extern char** environ;

namespace {

constexpr int kRequests = 100;
constexpr size_t kNearBound = 15 << 20;

// A peer program running in the background, its output in a file, stopped as Ctrl-C stops it.
class RunningPeer {
 public:
  RunningPeer(const std::string& program, const std::filesystem::path& folder) {
    const std::string output = (folder / "output").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("TIDORA_BUNDLE=") + TIDORA_RESOURCES);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The program prints its addresses first.
    for (int i = 0; i < 10000 && pid_ > 0 && urls_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::ifstream in(output);
      std::vector<std::string> urls;
      bool ended = false;
      for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("http://127.0.0.1:");
        if (at != std::string::npos) {
          urls.push_back(line.substr(at));
        } else if (!urls.empty()) {
          ended = true;
        }
      }
      if (urls.size() >= expectedUrls(program) || ended) urls_ = urls;
    }
  }
  ~RunningPeer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  RunningPeer(const RunningPeer&) = delete;
  RunningPeer& operator=(const RunningPeer&) = delete;

  const std::vector<std::string>& urls() const { return urls_; }

  // A line of /proc/PID/status ("VmHWM", "VmRSS") in MiB; -1 when unread.
  double memoryMiB(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(field + ":")) return std::atof(line.c_str() + field.size() + 1) / 1024;
    }
    return -1;
  }

 private:
  static size_t expectedUrls(const std::string& program) {
    if (program.ends_with("social-peer")) return 3;
    if (program.ends_with("ads-peer")) return 1;
    return 2;
  }

  pid_t pid_ = -1;
  std::vector<std::string> urls_;
};

std::string gzipOf(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Where a program's taken upload goes: the path of each of its services that keeps it.
struct Target {
  std::string base;
  std::string path;
  bool multipart = false;  // a picture part, else the bytes as they are
};

std::vector<Target> targetsOf(const std::string& program, const std::vector<std::string>& urls) {
  std::vector<Target> targets;
  if (program.ends_with("social-peer") && urls.size() == 3) {
    targets = {{urls[0], "/3/posts/upload.json", true},
               {urls[1], "/pics/upload_pic", true},
               {urls[2], "/api/p/add_pic", true}};
  } else if (program.ends_with("maker-peer") && urls.size() == 2) {
    targets = {{urls[0], "/rpc/td/report", true}, {urls[1], "/upload", false}};
  } else if (program.ends_with("analytics-peer") && urls.size() == 2) {
    targets = {{urls[0], "/wsa.do", false}, {urls[1], "/harvest", false}};
  } else if (!urls.empty()) {
    targets = {{urls[0], "/ad", false}};
  }
  return targets;
}

enum class Body {
  Taken,
  GzipBomb,
  EmptyParts,
  GzipForm,
  HeaderLines,
  SpacedParts,
  StatisticsBomb,
};

const std::string& bombOf64MiB() {
  static const std::string bomb = gzipOf(std::string(64 << 20, '\0'));
  return bomb;
}

// The statistics host hands out key ids in order: after one exchange "k0000001" is good.
bool startStatistics(const std::string& base) {
  httplib::Client client(base);
  const auto result = client.Get("/start/?s=6142336445356748&ver=1.0&type=2");
  return result && result->status == 200;
}

void sendStatisticsBomb(const std::string& base) {
  httplib::Client client(base);
  client.set_read_timeout(30, 0);
  client.set_write_timeout(30, 0);
  const std::string& payload = bombOf64MiB();
  char length[16];
  std::snprintf(length, sizeof length, "%08zu", payload.size());
  std::string body = std::string("QXID   1k0000001") + length + payload;
  client.Post("/data/", body, "application/octet-stream");
}

int connectTo(const std::string& base) {
  const int port = std::atoi(base.c_str() + base.rfind(':') + 1);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` as raw bytes while reading the answer, until the peer closes the connection.
void sendRaw(const std::string& base, const std::string& request) {
  const int fd = connectTo(base);
  if (fd < 0) return;
  std::thread sender([&] {
    std::string_view rest = request;
    while (!rest.empty()) {
      const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      rest.remove_prefix(static_cast<size_t>(sent));
    }
  });
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
}

std::string rawPost(const Target& target, const std::string& type, const std::string& body,
                    const std::string& extra = "") {
  return "POST " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
         "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void sendOne(const Target& target, Body kind, size_t size) {
  if (kind == Body::GzipForm) {
    static const std::string form = [] {
      std::string text;
      while (text.size() < (16 << 20)) text += "a&";
      return gzipOf(text);
    }();
    sendRaw(target.base,
            rawPost(target, "application/x-www-form-urlencoded", form, "Content-Encoding: gzip\r\n"));
    return;
  }
  if (kind == Body::HeaderLines) {
    static const std::string head = [] {
      std::string text = "GET / HTTP/1.1\r\n";
      for (int i = 0; i < 1'000'000; ++i) text += "a: b\r\n";
      return text + "\r\n";
    }();
    sendRaw(target.base, head);
    return;
  }
  if (kind == Body::SpacedParts) {
    static const std::string parts = [] {
      std::string text;
      for (int i = 0; i < 310'000; ++i) text += "--abc\r\n\r\n\r\n";
      return text + "--abc--\r\n";
    }();
    sendRaw(target.base, rawPost(target, "multipart/form-data; boundary = abc", parts));
    return;
  }
  const size_t slash = target.base.find('/', 7);
  httplib::Client client(target.base.substr(0, slash));
  client.set_read_timeout(30, 0);
  client.set_write_timeout(30, 0);
  if (kind == Body::GzipBomb) {
    const std::string& bomb = bombOf64MiB();
    client.Post(target.path, {{"Content-Encoding", "gzip"}}, bomb, "application/octet-stream");
    return;
  }
  if (kind == Body::EmptyParts) {
    // 25 MB of "\r\n\r\n--x\r\n", sent chunked in pieces of about 1 MB.
    static const std::string piece = [] {
      std::string text;
      while (text.size() < (1 << 20)) text += "\r\n\r\n--x\r\n";
      return text;
    }();
    client.Post(
        target.path, {},
        [](size_t offset, httplib::DataSink& sink) {
          if (offset == 0) sink.write("--x\r\n", 5);
          if (offset >= 25'000'000) {
            sink.write("\r\n--x--\r\n", 9);
            sink.done();
            return true;
          }
          return sink.write(piece.data(), piece.size());
        },
        "multipart/form-data; boundary=x");
    return;
  }
  const std::string bytes(size, 'p');
  if (!target.multipart) {
    client.Post(target.path, bytes, "application/octet-stream");
    return;
  }
  const std::string boundary = "bench-boundary-7d1f";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nhello\r\n--" +
                     boundary +
                     "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"p.png\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n";
  body += bytes;
  body += "\r\n--" + boundary + "--\r\n";
  client.Post(target.path, body, "multipart/form-data; boundary=" + boundary);
}

void peerMemory(benchmark::State& state, const std::string& program, Body kind) {
  const size_t size = kNearBound;
  for (auto _ : state) {
    bench::TemporaryFolder folder;
    RunningPeer peer(program, folder.path());
    const std::vector<Target> targets = targetsOf(program, peer.urls());
    if (targets.empty()) {
      state.SkipWithError("the peer printed no addresses");
      return;
    }
    const bool statistics = kind == Body::StatisticsBomb;
    if (statistics && !startStatistics(targets[1].base)) {
      state.SkipWithError("the statistics host did not hand out a key");
      return;
    }
    const int clients = kind == Body::Taken || kind == Body::EmptyParts ? 1 : 8;
    // The ones that once made a peer hold gigabytes from a few requests are sent eight times.
    const int requests =
        kind == Body::GzipForm || kind == Body::HeaderLines || kind == Body::SpacedParts
            ? clients
            : kRequests;
    std::vector<std::thread> sending;
    for (int client = 0; client < clients; ++client) {
      sending.emplace_back([&, client] {
        for (int i = client; i < requests; i += clients) {
          if (statistics) {
            sendStatisticsBomb(targets[1].base);
          } else {
            sendOne(targets[i % targets.size()], kind, size);
          }
        }
      });
    }
    for (std::thread& thread : sending) thread.join();
    state.counters["peak_MiB"] = peer.memoryMiB("VmHWM");
    state.counters["held_MiB"] = peer.memoryMiB("VmRSS");
  }
}

// Opens `count` connections that each send their head a byte every 100 ms, then times a probe
// from another client.
void probeUnderSlowClients(benchmark::State& state, const std::string& program, int count) {
  for (auto _ : state) {
    bench::TemporaryFolder folder;
    RunningPeer peer(program, folder.path());
    if (peer.urls().empty()) {
      state.SkipWithError("the peer printed no addresses");
      return;
    }
    const std::string base = peer.urls()[0];
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) {
      if (const int fd = connectTo(base); fd >= 0) slow.push_back(fd);
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
      const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      for (size_t at = 0; !done; at = (at + 1) % head.size()) {
        for (const int fd : slow) ::send(fd, head.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    sendRaw(base, "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    state.counters["probe_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["peak_MiB"] = peer.memoryMiB("VmHWM");
    done = true;
    trickle.join();
    for (const int fd : slow) ::close(fd);
  }
}

void registerAll() {
  // A peer that refuses a body closes the connection while the client still sends it.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"maker", TIDORA_MAKER_PEER_PROGRAM},
      {"social", TIDORA_SOCIAL_PEER_PROGRAM},
      {"analytics", TIDORA_ANALYTICS_PEER_PROGRAM},
      {"ads", TIDORA_ADS_PEER_PROGRAM},
  };
  const std::vector<std::pair<std::string, Body>> bodies = {
      {"taken", Body::Taken},         {"gzip_bomb", Body::GzipBomb},
      {"empty_parts", Body::EmptyParts}, {"gzip_form", Body::GzipForm},
      {"header_lines", Body::HeaderLines}, {"spaced_parts", Body::SpacedParts}};
  for (const auto& [name, program] : programs) {
    for (const auto& [bodyName, kind] : bodies) {
      benchmark::RegisterBenchmark(
          ("peer_memory/" + name + "/" + bodyName).c_str(),
          [program, kind](benchmark::State& state) { peerMemory(state, program, kind); })
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(
        ("peer_memory/" + name + "/slow_clients").c_str(),
        [program](benchmark::State& state) { probeUnderSlowClients(state, program, 200); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("peer_memory/maker/statistics_bomb",
                               [program = std::string(TIDORA_MAKER_PEER_PROGRAM)](
                                   benchmark::State& state) {
                                 peerMemory(state, program, Body::StatisticsBomb);
                               })
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
}

const bool registered = (registerAll(), true);

}  // namespace
