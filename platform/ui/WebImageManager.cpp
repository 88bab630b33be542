/*
 * Takes a picture request through the memory cache, then the disk cache, then an HTTP download,
 * stopping at the first that has the image. A memory hit is answered inside the call; the other
 * two answer through callbacks, and meanwhile a Load in loads_ collects the waiters for its URL. A
 * Load ends in finish(), which hands out the result, or in cancelForDelegate(), once its last
 * waiter has withdrawn. The callbacks hold it weakly, so a late answer for a removed Load does
 * nothing.
 */
#include "platform/ui/WebImageManager.h"

#include <algorithm>
#include <utility>

#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

namespace platform::ui {

WebImageManager& WebImageManager::sharedManager() {
  // Never destroyed: views living until exit cancel their loads from their destructors.
  static WebImageManager* const manager = new WebImageManager;
  return *manager;
}

WebImageManager::WebImageManager(HttpClient* client, size_t memoryLimitBytes,
                                 std::filesystem::path folder)
    : client_(client), cache_(memoryLimitBytes, std::move(folder)) {}

WebImageManager::~WebImageManager() {
  for (const auto& load : loads_) {
    // A load still asking the disk has no task yet; its callback is stopped by the weak pointer
    // instead.
    if (load->task) load->task->cancel();
  }
}

HttpClient& WebImageManager::client() {
  return client_ != nullptr ? *client_ : HttpClient::shared();
}

size_t WebImageManager::loadCount() const {
  return loads_.size();
}

std::shared_ptr<Image> WebImageManager::imageWithURL(std::string_view url) {
  if (url.empty()) return nullptr;
  return cache_.imageFromKey(std::string(url));
}

void WebImageManager::downloadWithURL(std::string_view url,
                                      std::weak_ptr<WebImageManagerDelegate> delegate) {
  const auto requester = delegate.lock();
  if (url.empty() || !requester) return;
  const std::string key(url);
  if (auto image = cache_.imageFromMemory(key)) {
    requester->webImageManagerDidFinishWithImage(*this, image);
    return;
  }
  // The raw address is kept beside the weak pointer because a delegate cancelling from its own
  // destructor can no longer be locked.
  Waiter waiter{requester.get(), std::move(delegate)};
  const auto running = std::find_if(loads_.begin(), loads_.end(), [&](const auto& load) {
    // Without the finished test, a delegate that retries from its failure callback would join the
    // list finish() is draining and be handed the same old error again.
    return !load->finished && load->url == key;
  });
  if (running != loads_.end()) {
    (*running)->waiters.push_back(std::move(waiter));
    return;
  }
  auto load = std::make_shared<Load>();
  load->url = key;
  load->waiters.push_back(std::move(waiter));
  loads_.push_back(load);
  // The answer may come after the load was cancelled or the manager destroyed: the load then
  // no longer exists and the answer is dropped.
  cache_.queryDiskCache(key,
                        [this, weak = std::weak_ptr<Load>(load)](std::shared_ptr<Image> image) {
                          if (auto live = weak.lock()) diskAnswered(live, std::move(image));
                        });
}

void WebImageManager::diskAnswered(const std::shared_ptr<Load>& load,
                                   std::shared_ptr<Image> image) {
  if (!image) {
    startDownload(load);
    return;
  }
  // Puts the disk hit into memory, so a later request can be answered inside the call.
  cache_.storeImage(image, load->url);
  finish(load, image, {});
}

void WebImageManager::startDownload(const std::shared_ptr<Load>& load) {
  HttpRequest request = HttpRequest::get(load->url);
  request.timeoutSeconds = kTimeoutSeconds;
  // 16 << 20 is 16,777,216 bytes.
  request.maxBodyBytes = kMaxDownloadBytes;
  // A cancelled task never runs its completion, and the destructor cancels every task, so the
  // manager is alive whenever this runs.
  load->task = client().start(std::move(request),
                              [this, weak = std::weak_ptr<Load>(load)](HttpResponse response) {
                                if (auto live = weak.lock()) downloadAnswered(live, response);
                              });
}

void WebImageManager::downloadAnswered(const std::shared_ptr<Load>& load,
                                       const HttpResponse& response) {
  load->task.reset();
  if (!response.ok()) {
    finish(load, nullptr,
           response.errorMessage.empty() ? std::string(httpErrorName(response.error))
                                         : response.errorMessage);
    return;
  }
  // Checked before decoding, so an error page that is itself a valid picture still fails; a 404
  // reports "HTTP status 404".
  if (!response.succeeded()) {
    finish(load, nullptr, "HTTP status " + std::to_string(response.statusCode));
    return;
  }
  std::string error;
  auto image = Image::withData(response.body, 1, &error);
  if (!image) {
    finish(load, nullptr, "not an image: " + error);
    return;
  }
  cache_.storeImage(image, load->url, response.body);
  finish(load, image, {});
}

void WebImageManager::finish(const std::shared_ptr<Load>& load, const std::shared_ptr<Image>& image,
                             const std::string& error) {
  load->finished = true;
  while (!load->waiters.empty()) {
    const auto delegate = load->waiters.front().delegate.lock();
    // Erased before the delegate is called: it may cancel itself or others, which changes this
    // same vector, so no iterator is kept across the call.
    load->waiters.erase(load->waiters.begin());
    if (!delegate) continue;
    if (image) {
      delegate->webImageManagerDidFinishWithImage(*this, image);
    } else {
      delegate->webImageManagerDidFailWithError(*this, error);
    }
  }
  removeLoad(load.get());
}

void WebImageManager::cancelForDelegate(const WebImageManagerDelegate* delegate) {
  if (delegate == nullptr) return;
  std::vector<const Load*> abandoned;
  for (const auto& load : loads_) {
    std::erase_if(load->waiters, [delegate](const Waiter& w) { return w.key == delegate; });
    // A finished load is left alone, since finish() is still working on it and removes it itself.
    // Waiters whose delegate merely expired still count, so their load runs on.
    if (load->waiters.empty() && !load->finished) abandoned.push_back(load.get());
  }
  // A second pass, because removeLoad() changes loads_ and would upset the loop above.
  for (const Load* load : abandoned) {
    if (load->task) load->task->cancel();
    removeLoad(load);
  }
}

void WebImageManager::removeLoad(const Load* load) {
  // Matched by address, not URL: a delegate told of a failure may already have started a new load
  // for the same URL, which must stay.
  std::erase_if(loads_, [load](const auto& l) { return l.get() == load; });
}

}  // namespace platform::ui
