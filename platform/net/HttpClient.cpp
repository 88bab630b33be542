#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/ResponseCache.h"

namespace platform {
namespace {

// How long the network thread, its last transfer ended, watches for the next request before it
// sleeps in poll(). A caller that sends one request after another (a queue drained one at a
// time) starts the next some tens of microseconds after the answer; waking a thread asleep in
// poll() took about as long again on a virtual machine whose idle processors halt (30 us on
// average for a request to reach the network thread, 7 with the spin).
constexpr auto kSpinWhenIdle = std::chrono::microseconds(500);

// Whether this side follows the request's redirects hop by hop, rather than libcurl within one
// transfer: when each is asked about, and when each hop must send and keep its own cookies.
bool followsHopByHop(const HttpRequest& request) {
  return request.redirectPolicy == RedirectPolicy::Ask ||
         (request.redirectPolicy == RedirectPolicy::Follow && request.cookieStore);
}

// After one hop of `request`: the URL of a redirect that this side takes next (asking the
// request's callback first under RedirectPolicy::Ask), or nullopt when `response` is the final
// one. A chain that grew too long ends here, with `response` marked TooManyRedirects.
std::optional<std::string> redirectToTake(const HttpRequest& request, const HttpHop& hop,
                                          const CurlTransfer& transfer, HttpResponse& response) {
  if (!followsHopByHop(request) || !response.ok()) return std::nullopt;
  std::optional<std::string> location = transfer.redirectUrl();
  if (!location) return std::nullopt;
  if (hop.redirects >= request.maxRedirects) {
    response.error = HttpError::TooManyRedirects;
    response.errorMessage = "more than " + std::to_string(request.maxRedirects) + " redirects";
    return std::nullopt;
  }
  return location;
}

std::mutex g_observerMutex;
std::shared_ptr<const HttpRequestObserver> g_observer;

// Tells the installed observer of one finished exchange. Any thread.
void observe(const HttpHop& hop, const HttpResponse& response) {
  std::shared_ptr<const HttpRequestObserver> observer;
  {
    std::lock_guard lock(g_observerMutex);
    observer = g_observer;
  }
  if (observer) (*observer)(hop.method, hop.url, response);
}

}  // namespace

std::vector<HttpExchangeUnderWay> HttpClient::exchangesUnderWay() {
  return curlExchangesUnderWay();
}

void HttpClient::setRequestObserver(HttpRequestObserver observer) {
  auto installed =
      observer ? std::make_shared<const HttpRequestObserver>(std::move(observer)) : nullptr;
  std::lock_guard lock(g_observerMutex);
  g_observer = std::move(installed);
}

struct HttpTask::State {
  HttpRequest request;
  // Touched only on the main thread once the task is started.
  HttpCompletion completion;
  // The hop in flight; handed between the network thread and the main thread (redirect
  // questions) through the client's queue.
  HttpHop hop;
  // Network thread only.
  std::unique_ptr<CurlTransfer> transfer;
  // Held from submission until the answer has been posted to the main loop.
  std::unique_ptr<BackgroundActivity> activity;
  // Set once at creation; the client may be gone by the time the task is cancelled.
  std::weak_ptr<HttpClientCore> core;
  // What the request's response cache found before the first hop (network thread).
  ResponseCache::Lookup cached;
};

// The network thread and its multi handle. Shared with the tasks (weakly) so that cancelling a
// task whose client has gone is harmless.
class HttpClientCore {
 public:
  HttpClientCore() : multi_(curl_multi_init()) {
    // A burst of statistics or ad requests queues inside curl instead of opening dozens of
    // sockets to one host at once; six at a time is what browsers settled on.
    if (multi_) curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  }
  ~HttpClientCore() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  HttpClientCore(const HttpClientCore&) = delete;
  HttpClientCore& operator=(const HttpClientCore&) = delete;

  void startThread() {
    thread_ = std::thread([this] { run(); });
  }

  // Ends the thread; requests in flight are dropped without their completions. Called once.
  void stopThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    news_.fetch_add(1, std::memory_order_release);
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

  // Queues a task's current hop for the network thread. Any thread.
  void submit(std::shared_ptr<HttpTask> task) {
    // A request with a time-out ends by itself, so a loaded machine that keeps it going past
    // the short grace must not let a virtual clock run ahead of its answer meanwhile; one that
    // may wait forever is held only for the short grace.
    task->state_->activity = std::make_unique<BackgroundActivity>(
        task->state_->request.timeoutSeconds > 0 ? BackgroundActivity::Limit::Own
                                                 : BackgroundActivity::Limit::Grace);
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(task));
    }
    announce();
  }

  // Tells the network thread that some task was cancelled. Any thread.
  void noteCancel() {
    {
      std::lock_guard lock(mutex_);
      sweep_ = true;
    }
    announce();
  }

  // Runs the completion with `response` unless the task was cancelled. Main thread.
  static void complete(HttpTask& task, HttpResponse response) {
    HttpCompletion completion = std::move(task.state_->completion);
    task.state_->completion = nullptr;
    if (completion && !task.isCancelled()) completion(std::move(response));
  }

 private:
  void run() {
    bool busy = false;  // had a transfer since it last slept
    for (;;) {
      std::vector<std::shared_ptr<HttpTask>> incoming;
      bool sweep = false;
      uint64_t seen;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        incoming.swap(pending_);
        sweep = std::exchange(sweep_, false);
        seen = news_.load(std::memory_order_acquire);
      }
      for (auto& task : incoming) begin(std::move(task));
      if (sweep) sweepCancelled();
      int running = 0;
      curl_multi_perform(multi_, &running);
      collectFinished();
      if (!active_.empty()) {
        busy = true;
      } else if (std::exchange(busy, false) && spinForNews(seen)) {
        continue;
      }
      // Sleeps until a socket is ready, a curl timer is due, or another thread wakes us.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // Whoever still holds a dropped task's handle must not keep virtual time still with it.
    for (auto& [easy, task] : active_) {
      curl_multi_remove_handle(multi_, easy);
      task->state_->transfer.reset();
      task->state_->activity.reset();
    }
    active_.clear();
    std::lock_guard lock(mutex_);
    for (auto& task : pending_) task->state_->activity.reset();
    pending_.clear();
  }

  // Tells the network thread of a change made under mutex_. A thread that spins sees it
  // without the wake-up's write to a socket, which costs the caller a system call and the
  // network thread another turn when it next polls. Any thread.
  void announce() {
    news_.fetch_add(1, std::memory_order_seq_cst);
    if (!spinning_.load(std::memory_order_seq_cst) && multi_) curl_multi_wakeup(multi_);
  }

  // Watches for a request, a cancellation or the stop announced after `seen`, for at most
  // kSpinWhenIdle; answers whether one came. The last look comes after spinning_ is cleared,
  // so that a change announced meanwhile is either seen here or wakes the poll that follows.
  bool spinForNews(uint64_t seen) {
    const auto end = std::chrono::steady_clock::now() + kSpinWhenIdle;
    spinning_.store(true, std::memory_order_seq_cst);
    while (news_.load(std::memory_order_seq_cst) == seen &&
           std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 32; ++i) cpuRelax();
    }
    spinning_.store(false, std::memory_order_seq_cst);
    return news_.load(std::memory_order_seq_cst) != seen;
  }

  void begin(std::shared_ptr<HttpTask> task) {
    HttpTask::State& state = *task->state_;
    if (task->isCancelled()) return drop(std::move(task));
    if (state.request.responseCache && state.hop.redirects == 0) {
      state.cached = state.request.responseCache->lookup(state.request);
      // `fresh` stays set (moved from), which tells deliver() the answer needs no finish().
      if (state.cached.fresh) return deliver(std::move(task), std::move(*state.cached.fresh));
    }
    if (!multi_) {
      return deliver(std::move(task), failure(HttpError::Other, "no libcurl multi handle"));
    }
    state.transfer = std::make_unique<CurlTransfer>(state.request, state.hop);
    if (state.transfer->failed()) {
      HttpResponse response = state.transfer->finish(state.transfer->setupError());
      state.transfer.reset();
      observe(state.hop, response);
      return deliver(std::move(task), std::move(response));
    }
    CURL* easy = state.transfer->handle();
    if (const CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
      state.transfer.reset();
      return deliver(std::move(task), failure(HttpError::Other, curl_multi_strerror(rc)));
    }
    active_.emplace(easy, std::move(task));
  }

  void sweepCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (!it->second->isCancelled()) {
        ++it;
        continue;
      }
      curl_multi_remove_handle(multi_, it->first);
      std::shared_ptr<HttpTask> task = std::move(it->second);
      it = active_.erase(it);
      drop(std::move(task));
    }
  }

  void collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // The message dies with the handle's removal; read it first.
      CURL* easy = msg->easy_handle;
      const CURLcode result = msg->data.result;
      auto node = active_.extract(easy);
      curl_multi_remove_handle(multi_, easy);
      if (!node.empty()) finishHop(std::move(node.mapped()), result);
    }
  }

  void finishHop(std::shared_ptr<HttpTask> task, CURLcode result) {
    HttpTask::State& state = *task->state_;
    const std::unique_ptr<CurlTransfer> transfer = std::move(state.transfer);
    if (task->isCancelled()) return drop(std::move(task));
    HttpResponse response = transfer->finish(result);
    if (response.error != HttpError::Cancelled) observe(state.hop, response);
    std::optional<std::string> location =
        redirectToTake(state.request, state.hop, *transfer, response);
    if (!location) return deliver(std::move(task), std::move(response));
    if (state.request.redirectPolicy == RedirectPolicy::Ask) {
      return askOnMain(std::move(task), std::move(response), std::move(*location));
    }
    // Nobody to ask: the next hop leaves from here, the task still holding virtual time.
    state.hop = state.hop.next(response.statusCode, std::move(*location));
    begin(std::move(task));
  }

  // Posts the response to the main loop, then lets go of the task's hold on virtual time.
  static void deliver(std::shared_ptr<HttpTask> task, HttpResponse response) {
    HttpTask::State& state = *task->state_;
    if (state.request.responseCache && !state.cached.fresh) {
      response =
          state.request.responseCache->finish(state.request, state.cached, std::move(response));
    }
    std::unique_ptr<BackgroundActivity> activity = std::move(state.activity);
    runOnMain(
        [task, response = std::move(response)]() mutable { complete(*task, std::move(response)); });
  }

  // Forgets a cancelled task. Its completion is released on the main thread, the only thread
  // that touches it, so that whatever it captured is destroyed there.
  static void drop(std::shared_ptr<HttpTask> task) {
    std::unique_ptr<BackgroundActivity> activity = std::move(task->state_->activity);
    runOnMain([task] { task->state_->completion = nullptr; });
  }

  // Asks the request's callback, on the main loop, whether to follow the redirect in
  // `response`; either resubmits the task for the next hop or completes it with `response`.
  void askOnMain(std::shared_ptr<HttpTask> task, HttpResponse response, std::string location) {
    std::unique_ptr<BackgroundActivity> activity = std::move(task->state_->activity);
    std::weak_ptr<HttpClientCore> core = task->state_->core;
    runOnMain(
        [task, core, response = std::move(response), location = std::move(location)]() mutable {
          HttpTask::State& state = *task->state_;
          if (task->isCancelled()) {
            state.completion = nullptr;
            return;
          }
          const auto& ask = state.request.shouldFollowRedirect;
          if (ask && !ask(response)) return complete(*task, std::move(response));
          std::shared_ptr<HttpClientCore> client = core.lock();
          if (!client) {
            return complete(*task, failure(HttpError::Cancelled, "the HTTP client has stopped"));
          }
          state.hop = state.hop.next(response.statusCode, std::move(location));
          client->submit(std::move(task));
        });
  }

  static HttpResponse failure(HttpError error, std::string message) {
    HttpResponse response;
    response.error = error;
    response.errorMessage = std::move(message);
    return response;
  }

  CURLM* const multi_;
  std::thread thread_;

  std::mutex mutex_;
  std::vector<std::shared_ptr<HttpTask>> pending_;
  bool stopping_ = false;
  bool sweep_ = false;
  // Moves with every change above, for the network thread to watch without the mutex.
  std::atomic<uint64_t> news_{0};
  // The network thread watches news_ instead of sleeping in poll().
  std::atomic<bool> spinning_{false};

  // Network thread only.
  std::unordered_map<CURL*, std::shared_ptr<HttpTask>> active_;
};

HttpTask::HttpTask(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpTask::~HttpTask() = default;

void HttpTask::cancel() {
  if (cancelled_.exchange(true)) return;
  if (std::shared_ptr<HttpClientCore> core = state_->core.lock()) core->noteCancel();
}

HttpClient::HttpClient() : core_(std::make_shared<HttpClientCore>()) {
  core_->startThread();
}

HttpClient::~HttpClient() {
  core_->stopThread();
}

HttpClient& HttpClient::shared() {
  // Never destroyed: requests may still be posting answers while the process exits, and the
  // run loop they post to lives until exit as well.
  static HttpClient* const client = new HttpClient;
  return *client;
}

std::shared_ptr<HttpTask> HttpClient::start(HttpRequest request, HttpCompletion completion) {
  auto state = std::make_unique<HttpTask::State>();
  state->hop = HttpHop::first(request);
  state->request = std::move(request);
  state->completion = std::move(completion);
  state->core = core_;
  std::shared_ptr<HttpTask> task(new HttpTask(std::move(state)));
  core_->submit(task);
  return task;
}

HttpResponse HttpClient::sendSync(const HttpRequest& request) {
  if (!request.responseCache) return exchange(request);
  HttpRequest asked = request;
  const ResponseCache::Lookup cached = request.responseCache->lookup(asked);
  if (cached.fresh) return *cached.fresh;
  return request.responseCache->finish(asked, cached, exchange(asked));
}

HttpResponse HttpClient::exchange(const HttpRequest& request) {
  HttpHop hop = HttpHop::first(request);
  for (;;) {
    CurlTransfer transfer(request, hop);
    HttpResponse response = transfer.finish(transfer.perform());
    if (response.error == HttpError::Cancelled) return response;
    observe(hop, response);
    std::optional<std::string> location = redirectToTake(request, hop, transfer, response);
    if (!location) return response;
    if (request.redirectPolicy == RedirectPolicy::Ask && request.shouldFollowRedirect &&
        !request.shouldFollowRedirect(response)) {
      return response;
    }
    hop = hop.next(response.statusCode, std::move(*location));
  }
}

}  // namespace platform
