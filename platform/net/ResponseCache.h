// The app's cache of GET answers, kept in a folder of the home's Library/Caches so that a
// download the server allows to be reused is not fetched again, in this process or the next.
// A request opts in by carrying the cache (HttpRequest::responseCache); HttpClient then asks
// lookup() before it sends and hands the answer to finish() before the caller sees it.
//
// What it keeps: 200 answers to GET that came without a redirect, that the server did not mark
// "no-store", and that either carry explicit freshness (Cache-Control max-age, Expires) or a
// validator (ETag, Last-Modified). A fresh answer is served without a request; a stale one is
// checked with a conditional request (If-None-Match, If-Modified-Since), and a 304 serves the
// stored body with the 304's fields taken in. "no-cache" answers are checked every time. A new
// 200 replaces the stored answer; a 404 or 410, or an answer marked "no-store", removes it.
//
// Each answer is one file, written atomically; a file that cannot be read back whole is removed
// and counts as a miss. The folder is bounded in bytes: the answers used least recently go first,
// and an answer larger than the per-entry bound is not kept at all.
//
// All methods may be called on any thread (the network thread and callers alike).
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/StoredFile.h"
#include "platform/net/CachedResponse.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class ResponseCache {
 public:
  struct Limits {
    // The most bytes the folder's files may take together.
    uint64_t totalBytes = 8u << 20;
    // The largest file of one answer (at most totalBytes); larger answers are passed on and not
    // kept.
    uint64_t entryBytes = 2u << 20;
  };

  // How a stored answer is read: its bound is the cache's entryBytes (these rules carry the
  // default one), past which this cache never writes. A damaged one is a miss and is removed: the
  // answer is fetched again.
  static constexpr StoredFileRules kEntryFileRules = {"cached response", 2u << 20,
                                                      LinkAtPath::kRefuse};

  // What lookup() found for one request.
  struct Lookup {
    // The request goes through the cache (accepts()); finish() leaves other answers alone.
    bool accepted = false;
    // A fresh stored answer: hand it to the caller and send nothing.
    std::optional<HttpResponse> fresh;
    // The stale answer the request now asks the server about; null when none is.
    std::shared_ptr<const CachedResponse> revalidating;
    // When the request left, for the age of the answer it brings.
    double requestTime = 0;
  };

  // A cache keeping its files in `folder`, which is created when the first answer is stored.
  static std::shared_ptr<ResponseCache> create(std::filesystem::path folder, Limits limits);
  static std::shared_ptr<ResponseCache> create(std::filesystem::path folder) {
    return create(std::move(folder), Limits{});
  }

  // The cache of the current home, in Library/Caches/ResponseCache. A test that moves the home
  // (Sandbox::setHome) gets the cache of the new one.
  static std::shared_ptr<ResponseCache> shared();

  ResponseCache(const ResponseCache&) = delete;
  ResponseCache& operator=(const ResponseCache&) = delete;

  // Whether `request` goes through a cache at all: a GET that carries no validators, range or
  // Cache-Control of its own (those ask the server for something the cache must not answer).
  static bool accepts(const HttpRequest& request);

  // Looks up the answer stored for `request`. When it is fresh, answers it in `fresh`. When it
  // is stale and has validators, adds If-None-Match and If-Modified-Since to `request` and
  // answers the stored answer in `revalidating`; a stale one without validators is removed. A
  // request the cache does not accept is left as it is and finds nothing.
  Lookup lookup(HttpRequest& request);

  // Takes the answer to `request` (as lookup() left it) and answers what the caller receives:
  // for a 304 to a revalidation, the stored answer with the 304's fields; otherwise `response`
  // itself. Stores, refreshes or removes the stored answer as the header comment says. A failed
  // exchange changes nothing.
  HttpResponse finish(const HttpRequest& request, const Lookup& lookup, HttpResponse response);

  // Removes every stored answer.
  void removeAll();

  // The bytes the stored answers take, as far as this process knows them.
  uint64_t totalBytes();

  const std::filesystem::path& folder() const { return folder_; }
  // The file name of the answer to `url`, in folder().
  static std::string fileNameFor(std::string_view url);

 private:
  struct Entry {
    uint64_t bytes = 0;
    std::list<std::string>::iterator use;  // its place in uses_
  };

  ResponseCache(std::filesystem::path folder, Limits limits);

  // Reads the folder once, in order of last use (file times), and removes files a crash left.
  void loadLocked();
  std::optional<CachedResponse> readLocked(const std::string& url);
  void storeLocked(const CachedResponse& entry);
  void removeLocked(const std::string& url);
  void forgetLocked(const std::string& name);
  // Marks the file as just used, here and for the next process (its modification time).
  void touchLocked(const std::string& name);

  const std::filesystem::path folder_;
  const Limits limits_;

  std::mutex mutex_;
  bool loaded_ = false;
  std::unordered_map<std::string, Entry> entries_;  // by file name
  std::list<std::string> uses_;                     // file names, least recently used first
  uint64_t totalBytes_ = 0;
};

}  // namespace platform
