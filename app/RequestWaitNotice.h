// Says which requests a command is waiting for, so that a user never sits before a silent
// terminal while a slow host takes its time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tidora::app {

// While it lives, a watcher thread looks at the exchanges under way (HttpClient) and says a line
// for each one out for longer than `after` seconds, "waiting for GET http://127.0.0.1:4000/x
// (2 s so far; it gives up after 30 s)", and again each `every` seconds while it stays out.
// A line names the address without its query (see waitedAddress). Real time: this is about how
// long the user waits. Made and ended on one thread. A line comes before a command's stop
// line or not at all (StopSignals::sayAside).
// `url` as a waiting line names it: scheme, host and path, without a user's name or password,
// query or fragment (a query can be hundreds of characters, and hold a token), and a path past
// kWaitedPathLimit characters cut with "...".
inline constexpr size_t kWaitedPathLimit = 160;
std::string waitedAddress(std::string_view url);

class RequestWaitNotice {
 public:
  struct Timing {
    double after = 2.0;
    double every = 10.0;
    // How often the thread looks.
    double look = 0.5;
  };
  // The lines go to the standard output.
  RequestWaitNotice();
  // `say` gets each line without its end.
  RequestWaitNotice(Timing timing, std::function<void(const std::string&)> say);
  ~RequestWaitNotice();
  RequestWaitNotice(const RequestWaitNotice&) = delete;
  RequestWaitNotice& operator=(const RequestWaitNotice&) = delete;

 private:
  void watch();

  const Timing timing_;
  const std::function<void(const std::string&)> say_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tidora::app
