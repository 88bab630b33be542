// The cache behind web images: decoded images in memory, bounded by their pixel bytes and
// forgetting the least recently used first, and the downloaded bytes on disk, one file per URL in
// the sandbox's Library/Caches/ImageCache, so that a picture seen once shows again without the
// network after a restart.
//
// Disk files are named by the MD5 of their key and written whole (temporary file, then rename)
// on the cache's own I/O queue, so the main thread never waits for a write. A file that does not
// decode any more reads as a miss. Main thread only, except where a method says otherwise.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/StoredFile.h"

namespace platform::ui {

class Image;

class WebImageCache {
 public:
  // Enough for a few screens of app icons; a phone cleared its cache on memory warnings, and a
  // bound does that job here.
  static constexpr size_t kDefaultMemoryLimit = size_t{16} << 20;

  // A cache whose memory part holds at most `memoryLimitBytes` of pixels (4 bytes each). An empty
  // `folder` means Sandbox::caches()/"ImageCache", looked up at each use, so the cache follows a
  // test's sandbox.
  explicit WebImageCache(size_t memoryLimitBytes = kDefaultMemoryLimit,
                         std::filesystem::path folder = {});
  // Finishes the disk writes still queued.
  ~WebImageCache();
  // How a disk file is read: one downloaded picture. One that no longer decodes is simply not
  // there (downloaded again and written anew), so no copy is kept.
  static constexpr StoredFileRules kDiskFileRules = {"cached web image", 32 << 20,
                                                     LinkAtPath::kRefuse};

  WebImageCache(const WebImageCache&) = delete;
  WebImageCache& operator=(const WebImageCache&) = delete;

  // The image kept in memory under `key`, made the most recently used; null when there is none.
  std::shared_ptr<Image> imageFromMemory(const std::string& key);
  // imageFromMemory(), else the image decoded from the disk file of `key`, which is then kept in
  // memory too; null when neither has it or the file does not decode. Reads the disk on the
  // calling thread.
  std::shared_ptr<Image> imageFromKey(const std::string& key);
  // Reads and decodes the disk file of `key` on the I/O queue and hands the image (null for a
  // miss) to `done` on the main run loop, never inline. The caller keeps the image in memory if
  // it wants to.
  void queryDiskCache(const std::string& key, std::function<void(std::shared_ptr<Image>)> done);

  // Keeps `image` in memory under `key` (an image larger than the whole bound is not kept), and,
  // when `bytes` is not empty, queues writing them as the disk file of `key`.
  void storeImage(const std::shared_ptr<Image>& image, const std::string& key,
                  std::span<const uint8_t> bytes = {});
  // Forgets every image in memory; the disk files stay.
  void clearMemory();
  // Waits until the writes queued so far are on disk.
  void waitForDiskWrites();

  // The pixel bytes held in memory now.
  size_t memoryCost() const { return memoryCost_; }
  // Where the disk file of `key` is (whether or not it exists). Any thread.
  std::filesystem::path diskPathForKey(std::string_view key) const;

 private:
  struct Entry {
    std::shared_ptr<Image> image;
    size_t cost = 0;
    std::list<std::string>::iterator use;
  };

  std::filesystem::path folder() const;
  void forget(std::unordered_map<std::string, Entry>::iterator it);

  const size_t memoryLimit_;
  const std::filesystem::path folder_;
  // Keys from the least recently used to the most.
  std::list<std::string> uses_;
  std::unordered_map<std::string, Entry> entries_;
  size_t memoryCost_ = 0;
  SerialQueue io_;
};

}  // namespace platform::ui
