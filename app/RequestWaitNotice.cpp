#include "app/RequestWaitNotice.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/net/HttpClient.h"

namespace tidora::app {
namespace {

using Seconds = std::chrono::duration<double>;

void printLine(const std::string& line) {
  fmt::print("{}\n", line);
  std::fflush(stdout);
}

}  // namespace

RequestWaitNotice::RequestWaitNotice() : RequestWaitNotice(Timing{}, printLine) {}

RequestWaitNotice::RequestWaitNotice(Timing timing, std::function<void(const std::string&)> say)
    : timing_(timing), say_(std::move(say)) {
  thread_ = std::thread([this] { watch(); });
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
      say_(fmt::format("waiting for {} {} ({:.0f} s so far{})", exchange.method, exchange.url, out,
                       exchange.timeoutSeconds > 0
                           ? fmt::format("; it gives up after {:g} s", exchange.timeoutSeconds)
                           : ""));
    }
    told = std::move(stillOut);
  }
}

}  // namespace tidora::app
