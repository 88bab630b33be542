/*
 * Stores GET answers one per file and mirrors the folder in memory: entries_ holds each file's
 * size and place in uses_, and totalBytes_ is the sum of those sizes. lookup() runs before a
 * request is sent, and its result must be passed to finish() with the answer. The mutex is not
 * held between the two, so other threads may change or evict the entry meanwhile. Methods whose
 * names end in Locked expect the caller to hold mutex_.
 */
#include "platform/net/ResponseCache.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

// The header writes the default bound in two places; this stops the build if only one of them is
// changed.
static_assert(ResponseCache::kEntryFileRules.maxBytes == ResponseCache::Limits{}.entryBytes);
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFolderName = "ResponseCache";

// A file name is 16 hexadecimal digits: the FNV-1a hash of the request's method and URL.
constexpr size_t kNameLength = 16;

// Capitals are refused because fileNameFor() writes lower-case digits. Files with other names are
// neither counted nor evicted.
bool isEntryName(std::string_view name) {
  return name.size() == kNameLength && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// What an interrupted atomic write leaves beside its file (see writeFileAtomically).
bool isLeftoverOfAWrite(std::string_view name) {
  return name.size() > kNameLength && isEntryName(name.substr(0, kNameLength)) &&
         name.substr(kNameLength).starts_with(".tmp-");
}

}  // namespace

// Capping entryBytes at totalBytes means one entry always fits the whole bound, which the eviction
// loop in storeLocked() relies on. With totalBytes 1000 and the default entryBytes, the entry
// bound becomes 1000.
ResponseCache::ResponseCache(fs::path folder, Limits limits)
    : folder_(std::move(folder)),
      limits_{limits.totalBytes, std::min(limits.entryBytes, limits.totalBytes)} {}

std::shared_ptr<ResponseCache> ResponseCache::create(fs::path folder, Limits limits) {
  return std::shared_ptr<ResponseCache>(new ResponseCache(std::move(folder), limits));
}

std::shared_ptr<ResponseCache> ResponseCache::shared() {
  struct Current {
    std::mutex mutex;
    fs::path home;
    std::shared_ptr<ResponseCache> cache;
  };
  static Current* const current = new Current;  // lives until exit, as the network thread does
  const fs::path home = Sandbox::home();
  std::lock_guard lock(current->mutex);
  // A changed home gets a new cache, while holders of the old pointer keep using the old folder.
  if (!current->cache || current->home != home) {
    current->home = home;
    current->cache = create(home / "Library" / "Caches" / kFolderName);
  }
  return current->cache;
}

bool ResponseCache::accepts(const HttpRequest& request) {
  // File names are made from the method and URL alone, so a GET with a body could not be told
  // apart from one without.
  if (request.method != "GET" || request.bodyKind() != HttpRequest::BodyKind::None) return false;
  static constexpr std::string_view kOwnFields[] = {
      "If-None-Match", "If-Modified-Since", "If-Match", "If-Unmodified-Since", "If-Range",
      "Range",         "Cache-Control"};
  return std::none_of(std::begin(kOwnFields), std::end(kOwnFields),
                      [&](std::string_view name) { return request.headers.contains(name); });
}

// Changing anything here makes answers already on disk impossible to find. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended into the high bits, and the zero padding gives
// the 16 digits isEntryName() requires: a hash of 0xab becomes 00000000000000ab.
std::string ResponseCache::fileNameFor(std::string_view url) {
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 1099511628211ull;
    }
  };
  mix("GET ");
  mix(url);
  return fmt::format("{:016x}", hash);
}

ResponseCache::Lookup ResponseCache::lookup(HttpRequest& request) {
  Lookup result;
  // Taken before the disk is read, so it is never later than the sending of the request.
  result.requestTime = Clock::now().secondsSince1970;
  if (!accepts(request)) return result;
  result.accepted = true;
  std::lock_guard lock(mutex_);
  std::optional<CachedResponse> stored = readLocked(request.url);
  if (!stored) return result;
  if (stored->isFresh(result.requestTime)) {
    touchLocked(fileNameFor(request.url));
    result.fresh = stored->toResponse();
    return result;
  }
  if (!stored->hasValidator()) {
    // Stale with nothing to ask the server about: it can never be served again.
    removeLocked(request.url);
    return result;
  }
  // From here on the request carries validators and accepts() would refuse it, which is why
  // finish() goes by lookup.accepted and does not ask again.
  if (auto etag = stored->headers.get("ETag")) request.headers.set("If-None-Match", *etag);
  if (auto modified = stored->headers.get("Last-Modified")) {
    request.headers.set("If-Modified-Since", *modified);
  }
  // The caller keeps its own copy of the answer, so a 304 can still be served if the file is
  // evicted while the request is under way.
  result.revalidating = std::make_shared<const CachedResponse>(std::move(*stored));
  return result;
}

HttpResponse ResponseCache::finish(const HttpRequest& request, const Lookup& lookup,
                                   HttpResponse response) {
  if (!lookup.accepted || !response.ok()) return response;
  const double now = Clock::now().secondsSince1970;
  // An answer that came from elsewhere through a redirect says nothing about this URL's.
  const bool fromThisUrl = response.finalUrl.empty() || response.finalUrl == request.url;
  std::lock_guard lock(mutex_);
  // A 304 that fails this test is not 200 either, so it is passed on unchanged further down and
  // the stored answer stays.
  if (lookup.revalidating && response.statusCode == 304 && fromThisUrl) {
    CachedResponse confirmed = *lookup.revalidating;
    confirmed.refreshHeaders(response.headers);
    // Age is counted anew from this exchange: a 304 with max-age=600 makes the stored body fresh
    // for another ten minutes.
    confirmed.requestTime = lookup.requestTime;
    confirmed.responseTime = now;
    if (parseCacheControl(confirmed.headers).noStore) {
      removeLocked(request.url);
    } else {
      storeLocked(confirmed);
    }
    return confirmed.toResponse();
  }
  if (response.statusCode == 404 || response.statusCode == 410) {
    removeLocked(request.url);
    return response;
  }
  // Other statuses, such as a 500, say nothing lasting about the stored answer, so it stays for
  // the next revalidation.
  if (response.statusCode != 200) return response;

  // Compares the body alone; storeLocked() checks again with the headers encoded. A 200 that may
  // not be kept still removes the old answer, which it has superseded.
  const bool mayKeep = fromThisUrl && !parseCacheControl(response.headers).noStore &&
                       response.body.size() <= limits_.entryBytes;
  if (!mayKeep) {
    removeLocked(request.url);
    return response;
  }
  CachedResponse entry;
  entry.url = request.url;
  entry.headers = response.headers;
  entry.body = response.body;
  entry.requestTime = lookup.requestTime;
  entry.responseTime = now;
  // An answer that is neither fresh nor has a validator would only be thrown away by the next
  // lookup().
  if (entry.isFresh(now) || entry.hasValidator()) {
    storeLocked(entry);
  } else {
    removeLocked(request.url);
  }
  return response;
}

void ResponseCache::removeAll() {
  std::lock_guard lock(mutex_);
  removeItem(folder_);
  entries_.clear();
  uses_.clear();
  totalBytes_ = 0;
  // The folder is gone, so the empty index is already right and need not be read from disk.
  loaded_ = true;
}

uint64_t ResponseCache::totalBytes() {
  std::lock_guard lock(mutex_);
  loadLocked();
  return totalBytes_;
}

void ResponseCache::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<std::tuple<fs::file_time_type, std::string, uint64_t>> found;
  for (const std::string& name : listDirectory(folder_)) {
    if (isLeftoverOfAWrite(name)) {
      removeItem(folder_ / name);
      continue;
    }
    if (!isEntryName(name)) continue;
    std::error_code ec;
    const fs::path path = folder_ / name;
    // The error_code forms do not throw, so a file that another process removes during the scan is
    // just skipped.
    const uint64_t bytes = fs::file_size(path, ec);
    if (ec) continue;
    const fs::file_time_type used = fs::last_write_time(path, ec);
    if (ec) continue;
    found.emplace_back(used, name, bytes);
  }
  // Tuples sort by time first and by name on a tie, so the front of uses_ becomes the oldest file.
  std::sort(found.begin(), found.end());
  for (auto& [used, name, bytes] : found) {
    uses_.push_back(name);
    // List iterators stay valid while other elements are added, moved or erased, so an Entry can
    // hold its place in uses_.
    entries_[name] = Entry{bytes, std::prev(uses_.end())};
    totalBytes_ += bytes;
  }
  // The last process may have kept more than this one allows.
  while (totalBytes_ > limits_.totalBytes && !uses_.empty()) {
    const std::string oldest = uses_.front();
    removeItem(folder_ / oldest);
    forgetLocked(oldest);
  }
}

std::optional<CachedResponse> ResponseCache::readLocked(const std::string& url) {
  loadLocked();
  const std::string name = fileNameFor(url);
  const fs::path path = folder_ / name;
  StoredFileRules rules = kEntryFileRules;
  // Applies this cache's own entry bound in place of the default one in the shared rules.
  rules.maxBytes = limits_.entryBytes;
  StoredFile stored = openStoredFile(path, rules);
  if (!stored.read()) {
    forgetLocked(name);
    return std::nullopt;
  }
  const std::optional<Data> bytes = std::move(stored.bytes);
  std::optional<CachedResponse> entry = parseCachedResponse(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!entry) {
    // Torn or damaged: a miss, and out of the way of the next answer; unless it could not be
    // read before in this process, which leaves it as it is.
    if (!isStoredFileHeld(path)) removeItem(path);
    forgetLocked(name);
    return std::nullopt;
  }
  // Another URL whose name collides with this one's: not ours to serve.
  if (entry->url != url) return std::nullopt;
  // The total may pass the bound here; the next storeLocked() trims it.
  if (!entries_.contains(name)) {
    // Stored by another process since this one read the folder.
    uses_.push_back(name);
    entries_[name] = Entry{bytes->size(), std::prev(uses_.end())};
    totalBytes_ += bytes->size();
  }
  return entry;
}

void ResponseCache::storeLocked(const CachedResponse& entry) {
  loadLocked();
  const std::string bytes = encodeCachedResponse(entry);
  const std::string name = fileNameFor(entry.url);
  if (bytes.size() > limits_.entryBytes) {
    removeLocked(entry.url);
    return;
  }
  // If writing fails, the index is left as it was and goes on describing the file stored before.
  if (!createDirectories(folder_) || !writeFileAtomically(folder_ / name, std::string_view(bytes)))
    return;
  // Drops the old size first so that a replacement is not counted twice: 900 bytes replaced by
  // 1000 add 100 to the total, not 1000.
  forgetLocked(name);
  uses_.push_back(name);
  entries_[name] = Entry{bytes.size(), std::prev(uses_.end())};
  totalBytes_ += bytes.size();
  // The new entry is at the back, so reaching it at the front means nothing else is left to evict.
  // With room for three and a half equal answers, a fourth pushes out one and three remain.
  while (totalBytes_ > limits_.totalBytes && uses_.front() != name) {
    const std::string oldest = uses_.front();
    removeItem(folder_ / oldest);
    forgetLocked(oldest);
  }
}

void ResponseCache::removeLocked(const std::string& url) {
  const std::string name = fileNameFor(url);
  removeItem(folder_ / name);
  forgetLocked(name);
}

// Changes the index only, never the disk, and ignores unknown names, so callers need not check
// first. The list node goes before the entry that holds its iterator.
void ResponseCache::forgetLocked(const std::string& name) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return;
  totalBytes_ -= it->second.bytes;
  uses_.erase(it->second.use);
  entries_.erase(it);
}

void ResponseCache::touchLocked(const std::string& name) {
  const auto it = entries_.find(name);
  // splice() relinks the node without copying it, so the iterator kept in the Entry remains valid.
  if (it != entries_.end()) uses_.splice(uses_.end(), uses_, it->second.use);
  ::utimensat(AT_FDCWD, (folder_ / name).c_str(), nullptr, 0);
}

}  // namespace platform
