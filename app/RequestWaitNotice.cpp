#include "app/RequestWaitNotice.h"

#include <fmt/core.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "app/StopSignals.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/net/HttpClient.h"

namespace tidora::app {
namespace {

using Seconds = std::chrono::duration<double>;

void printLine(const std::string& line) {
  platform::print("{}\n", line);
  std::fflush(stdout);
}

}  // namespace

std::string waitedAddress(std::string_view url) {
  url = url.substr(0, std::min(url.size(), url.find_first_of("?#")));
  const size_t scheme = url.find("://");
  const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t pathStart = std::min(url.size(), url.find('/', hostStart));
  std::string_view authority = url.substr(hostStart, pathStart - hostStart);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view path = url.substr(pathStart);
  const bool cut = path.size() > kWaitedPathLimit;
  if (cut) path = path.substr(0, kWaitedPathLimit);
  return fmt::format("{}{}{}{}", url.substr(0, hostStart), authority, path, cut ? "..." : "");
}

RequestWaitNotice::RequestWaitNotice() : RequestWaitNotice(Timing{}, printLine) {}

RequestWaitNotice::RequestWaitNotice(Timing timing, std::function<void(const std::string&)> say)
    : timing_(timing), say_(std::move(say)) {
  // The thread is made with the stop signals blocked and keeps them so: their handler then runs
  // on another thread, and never waits for a line of this one that it interrupted.
  sigset_t stops;
  sigset_t former;
  sigemptyset(&stops);
  addStopSignals(stops);
  pthread_sigmask(SIG_BLOCK, &stops, &former);
  thread_ = std::thread([this] { watch(); });
  pthread_sigmask(SIG_SETMASK, &former, nullptr);
}

RequestWaitNotice::~RequestWaitNotice() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

void RequestWaitNotice::watch() {
  // Each exchange told of, with how long it had been out at its last line.
  std::map<uint64_t, double> told;
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, Seconds(timing_.look), [this] { return stopping_; })) {
    const auto now = std::chrono::steady_clock::now();
    std::map<uint64_t, double> stillOut;
    for (const platform::HttpExchangeUnderWay& exchange :
         platform::HttpClient::exchangesUnderWay()) {
      const double out = Seconds(now - exchange.since).count();
      const auto last = told.find(exchange.id);
      if (last != told.end()) stillOut.insert(*last);
      if (out < timing_.after) continue;
      if (last != told.end() && out - last->second < timing_.every) continue;
      stillOut[exchange.id] = out;
      const std::string line =
          fmt::format("waiting for {} {} ({:.0f} s so far{})", exchange.method,
                      waitedAddress(exchange.url), out,
                      exchange.timeoutSeconds > 0
                          ? fmt::format("; it gives up after {:g} s", exchange.timeoutSeconds)
                          : "");
      StopSignals::sayAside([&] { say_(line); });
    }
    told = std::move(stillOut);
  }
}

}  // namespace tidora::app
