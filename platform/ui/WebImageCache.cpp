/*
 * Pairs a map from key to image with a list of keys in order of use, and keeps a running byte
 * total that decides when the front of the list is dropped. A lookup by imageFromKey tries memory,
 * then the disk file, and passes a disk hit to storeImage without bytes, so the file is not
 * written again. Queued disk jobs carry their own copies of paths and data and touch none of the
 * memory structures, which therefore need no lock.
 */
#include "platform/ui/WebImageCache.h"

#include <utility>

#include "platform/crypto/Digest.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Image.h"

namespace platform::ui {
namespace {

// A file that cannot be read or no longer decodes (cut short, overwritten) is simply not there:
// the image is downloaded again and its file written anew.
std::shared_ptr<Image> readImageFile(const std::filesystem::path& path) {
  const StoredFile stored = openStoredFile(path, WebImageCache::kDiskFileRules);
  if (!stored.read()) return nullptr;
  return Image::withData(stored.bytes);
}

// Widened before multiplying, so large dimensions do not overflow int; 100 by 50 pixels cost
// 20,000 bytes.
size_t pixelCost(const Image& image) {
  return static_cast<size_t>(image.pixelWidth()) * static_cast<size_t>(image.pixelHeight()) * 4;
}

}  // namespace

WebImageCache::WebImageCache(size_t memoryLimitBytes, std::filesystem::path folder)
    : memoryLimit_(memoryLimitBytes), folder_(std::move(folder)), io_("web-image-cache") {}

WebImageCache::~WebImageCache() = default;

std::filesystem::path WebImageCache::folder() const {
  return folder_.empty() ? Sandbox::caches() / "ImageCache" : folder_;
}

std::filesystem::path WebImageCache::diskPathForKey(std::string_view key) const {
  return folder() / md5Hex(key);
}

std::shared_ptr<Image> WebImageCache::imageFromMemory(const std::string& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Splicing moves the node without invalidating the iterator that the entry holds.
  uses_.splice(uses_.end(), uses_, it->second.use);
  return it->second.image;
}

std::shared_ptr<Image> WebImageCache::imageFromKey(const std::string& key) {
  if (auto image = imageFromMemory(key)) return image;
  auto image = readImageFile(diskPathForKey(key));
  if (image) storeImage(image, key);
  return image;
}

void WebImageCache::queryDiskCache(const std::string& key,
                                   std::function<void(std::shared_ptr<Image>)> done) {
  io_.async([path = diskPathForKey(key), done = std::move(done)]() mutable {
    auto image = readImageFile(path);
    runOnMain([image = std::move(image), done = std::move(done)] { done(image); });
  });
}

void WebImageCache::storeImage(const std::shared_ptr<Image>& image, const std::string& key,
                               std::span<const uint8_t> bytes) {
  if (!bytes.empty()) {
    // The bytes are copied because the caller's span may end before the job runs.
    io_.async(
        [folder = folder(), path = diskPathForKey(key), data = Data(bytes.begin(), bytes.end())] {
          if (createDirectories(folder)) writeFileAtomically(path, data);
        });
  }
  if (!image) return;
  // Dropped even if the new image proves too large, so the key never yields the replaced picture.
  if (const auto old = entries_.find(key); old != entries_.end()) forget(old);
  const size_t cost = pixelCost(*image);
  // Also guarantees that the loop below ends before the list is empty.
  if (cost > memoryLimit_) return;
  while (memoryCost_ + cost > memoryLimit_) forget(entries_.find(uses_.front()));
  const auto use = uses_.insert(uses_.end(), key);
  entries_.emplace(key, Entry{image, cost, use});
  memoryCost_ += cost;
}

void WebImageCache::forget(std::unordered_map<std::string, Entry>::iterator it) {
  memoryCost_ -= it->second.cost;
  // The list node goes first, as its iterator lives in the entry erased next.
  uses_.erase(it->second.use);
  entries_.erase(it);
}

void WebImageCache::clearMemory() {
  entries_.clear();
  uses_.clear();
  memoryCost_ = 0;
}

void WebImageCache::waitForDiskWrites() {
  io_.sync([] {});
}

}  // namespace platform::ui
