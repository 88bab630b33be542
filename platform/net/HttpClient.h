// Sends HTTP requests. start() runs a request on the client's network thread and hands the
// response to a completion on the main run loop, the way the app's screens and services expect
// their callbacks; sendSync() runs one on the calling thread, for code that already sits on a
// worker thread (statistics uploads).
//
// All asynchronous requests of a client share one libcurl multi handle driven by one worker
// thread: a single thread multiplexes any number of transfers and keeps connections and DNS
// answers for reuse, where a thread per request would not. At most six connections go to one
// host at a time; further requests to it wait their turn.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class HttpClientCore;

using HttpCompletion = std::function<void(HttpResponse response)>;

// Told of every exchange that reached its end, whichever client or thread ran it: the method and
// URL sent (each hop of a redirect is an exchange of its own) and what came back, a failure
// included. Cancelled exchanges are not told, nor answers a response cache gave without one. It
// runs on the thread where the exchange ended (the network thread, or sendSync's caller), so it
// must be quick and thread-safe.
using HttpRequestObserver =
    std::function<void(const std::string& method, const std::string& url, const HttpResponse&)>;

// An exchange under way: one hop of a request, from the moment it is set up (it may still wait
// for a connection to its host) until its answer or failure is in.
struct HttpExchangeUnderWay {
  uint64_t id = 0;  // unique in the process
  std::string method;
  std::string url;
  std::chrono::steady_clock::time_point since;
  double timeoutSeconds = 0;  // the request's time-out; 0 for none
};

// A request started by HttpClient::start. The client runs the request to its end whether or
// not anyone keeps this handle; keeping it only serves to cancel.
class HttpTask {
 public:
  ~HttpTask();
  HttpTask(const HttpTask&) = delete;
  HttpTask& operator=(const HttpTask&) = delete;

  // Abandons the request: its transfer stops and its completion never runs. The guarantee is
  // exact when cancel() is called on the main thread, where completions run. Called on another
  // thread, a completion the main thread is already starting may still run. Cancelling twice,
  // or after the completion ran, does nothing. Any thread.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

 private:
  friend class HttpClient;
  friend class HttpClientCore;
  struct State;

  explicit HttpTask(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
  std::atomic<bool> cancelled_{false};
};

class HttpClient {
 public:
  // Starts the network thread. Most code uses shared(); tests may make their own.
  HttpClient();
  // Stops the network thread. Requests still in flight end without their completions running.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process's client; it lives until exit. Any thread.
  static HttpClient& shared();

  // Starts `request` and returns its handle at once. `completion` runs exactly once on the main
  // run loop (platform::runOnMain) with the response, a failed one included (its error says
  // why), unless the request is cancelled first; it runs only while the main thread runs its
  // loop. Redirect questions (RedirectPolicy::Ask) are asked on the main loop too. While a
  // request is in flight it holds a virtual clock still (BackgroundActivity), so that tests
  // stepping time see network answers in order: for the loop's long grace when the request has
  // a time-out of its own, which ends it anyway, else for the short one. A request carrying a
  // response cache is looked up and its answer stored on the network thread. Any thread.
  std::shared_ptr<HttpTask> start(HttpRequest request, HttpCompletion completion);

  // Runs `request` on the calling thread and answers its response; failures are reported in
  // the response's error, never thrown. It blocks the caller for up to the request's time-out
  // (per redirect asked about), and asks redirect questions on the calling thread. Safe on any
  // thread, since it needs neither the main loop nor the network thread; on the main thread it
  // stalls timers and UI meanwhile, so call it from a worker.
  static HttpResponse sendSync(const HttpRequest& request);

  // Installs the one process-wide observer of finished exchanges (an empty function removes
  // it). A headless run of the whole app prints every request with its status through it. Any
  // thread; an exchange ending meanwhile is told to the old or the new observer.
  static void setRequestObserver(HttpRequestObserver observer);

  // Every exchange under way now, whichever client or thread runs it, oldest first: for a
  // command that tells its user what it waits for. Any thread.
  static std::vector<HttpExchangeUnderWay> exchangesUnderWay();

 private:
  // sendSync without the response cache: the exchange and its redirects.
  static HttpResponse exchange(const HttpRequest& request);

  std::shared_ptr<HttpClientCore> core_;
};

}  // namespace platform
