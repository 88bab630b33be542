// The one loader of pictures named by URL (app icons in the lists, web-cache views): it answers
// from its WebImageCache when it can and otherwise downloads through the platform HTTP client,
// once per URL however many requesters wait for it, and hands the image to each of them.
//
// A requester is a WebImageManagerDelegate, held weakly: a view that goes away simply is not
// told. Each requester can withdraw from what it waits for without disturbing the others; a
// download nobody waits for any more is stopped. Only a 2xx answer whose bytes decode as PNG or
// JPEG is kept (in memory and on disk) and shown; anything else is a failure and caches nothing.
//
// Main thread only: requests, cancels and every delegate call happen there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/WebImageCache.h"

namespace platform {
class HttpClient;
class HttpTask;
struct HttpResponse;
}  // namespace platform

namespace platform::ui {

class Image;
class WebImageManager;

class WebImageManagerDelegate {
 public:
  virtual ~WebImageManagerDelegate() = default;
  // The image for the URL this delegate asked for, from the cache or downloaded.
  virtual void webImageManagerDidFinishWithImage(WebImageManager& manager,
                                                 const std::shared_ptr<Image>& image) {}
  // The download failed (no answer, a status other than 2xx, bytes that are not an image);
  // `error` says why, for logs.
  virtual void webImageManagerDidFailWithError(WebImageManager& manager, const std::string& error) {
  }
};

class WebImageManager {
 public:
  // The longest one download may take.
  static constexpr double kTimeoutSeconds = 15;
  // The largest picture file downloaded: a large photograph, far past any icon or banner.
  static constexpr uint64_t kMaxDownloadBytes = uint64_t{16} << 20;

  // The process's manager, with the disk cache in the sandbox; it lives until exit, and it
  // starts no thread of the HTTP client until the first download.
  static WebImageManager& sharedManager();

  // A manager downloading through `client` (null: HttpClient::shared(), looked up at the first
  // download) into a cache of `memoryLimitBytes` in memory and `folder` on disk (empty: the
  // sandbox's Library/Caches/ImageCache). `client` outlives the manager.
  explicit WebImageManager(HttpClient* client = nullptr,
                           size_t memoryLimitBytes = WebImageCache::kDefaultMemoryLimit,
                           std::filesystem::path folder = {});
  // Stops every download; no delegate is told anything afterwards.
  ~WebImageManager();
  WebImageManager(const WebImageManager&) = delete;
  WebImageManager& operator=(const WebImageManager&) = delete;

  WebImageCache& imageCache() { return cache_; }

  // The image cached for `url` in memory or on disk; null when there is none. Never downloads.
  std::shared_ptr<Image> imageWithURL(std::string_view url);

  // Gets the image of `url` for `delegate`. An image in memory is handed over before this
  // returns; otherwise the disk is asked and then, on a miss, the URL downloaded, joining the
  // download already under way for the same URL, and the delegate is told on a later turn of the
  // main loop. An empty URL or an expired delegate asks for nothing.
  void downloadWithURL(std::string_view url, std::weak_ptr<WebImageManagerDelegate> delegate);

  // Withdraws `delegate` from every load it waits for, so it hears nothing of them; a load left
  // without requesters stops its download. Safe for a delegate that waits for nothing and from
  // its own destructor (only the address is compared).
  void cancelForDelegate(const WebImageManagerDelegate* delegate);

  // Loads under way (asking the disk or downloading), one per URL.
  size_t loadCount() const;

 private:
  struct Waiter {
    const WebImageManagerDelegate* key;
    std::weak_ptr<WebImageManagerDelegate> delegate;
  };
  struct Load {
    std::string url;
    std::vector<Waiter> waiters;
    // Null while the disk cache is asked.
    std::shared_ptr<HttpTask> task;
    // Set while the result is handed out: no new requester joins it then.
    bool finished = false;
  };

  void diskAnswered(const std::shared_ptr<Load>& load, std::shared_ptr<Image> image);
  void startDownload(const std::shared_ptr<Load>& load);
  void downloadAnswered(const std::shared_ptr<Load>& load, const HttpResponse& response);
  // Tells every requester still waiting on `load`, one at a time so that one of them may cancel
  // another, then drops the load.
  void finish(const std::shared_ptr<Load>& load, const std::shared_ptr<Image>& image,
              const std::string& error);
  void removeLoad(const Load* load);
  HttpClient& client();

  HttpClient* client_;
  WebImageCache cache_;
  std::vector<std::shared_ptr<Load>> loads_;
};

}  // namespace platform::ui
