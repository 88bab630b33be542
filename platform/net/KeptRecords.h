// What a server played on loopback, or a peer built on one, keeps of the requests it received for
// whoever reads them later. A test keeps every one; a program that serves for hours keeps only the
// latest (keepRecordsWithin), so that what its clients send does not pile up in its memory.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace platform {

struct RecordsBound {
  size_t count = std::numeric_limits<size_t>::max();  // records
  size_t bytes = std::numeric_limits<size_t>::max();  // bytes of the requests they came from
};

// The bound every record list of this process keeps to from the next record on; none unless set.
// Any thread.
void keepRecordsWithin(RecordsBound bound);
RecordsBound keptRecordsBound();

// Records in order of arrival, each with the size of the request it came from. Not thread-safe:
// its owner holds it under its own lock.
template <class T>
class KeptRecords {
 public:
  // Keeps `record` (copied only when kept), which came from a request of `bytes` bytes, then lets
  // go of the oldest records until the list is within the process's bound: a record whose request
  // alone passes the bound is not kept at all, and the ones before it stay.
  template <class R>
  void add(R&& record, size_t bytes) {
    const RecordsBound bound = keptRecordsBound();
    if (bound.count == 0 || bytes > bound.bytes) return;
    records_.emplace_back(std::forward<R>(record), bytes);
    bytes_ += bytes;
    while (records_.size() > bound.count || bytes_ > bound.bytes) {
      bytes_ -= records_.front().second;
      records_.pop_front();
    }
  }

  std::vector<T> all() const {
    std::vector<T> out;
    out.reserve(records_.size());
    for (const auto& [record, bytes] : records_) out.push_back(record);
    return out;
  }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // The records, oldest first.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const auto& [record, bytes] : records_) visit(record);
  }
  void clear() {
    records_.clear();
    bytes_ = 0;
  }

 private:
  std::deque<std::pair<T, size_t>> records_;
  size_t bytes_ = 0;
};

// Entries by key that a peer must remember between requests (a key it handed out, a code not yet
// exchanged), each with the bytes it holds, kept within the process's bound as records are: a new
// entry lets go of the oldest ones. Looking an entry up does not make it younger. Not thread-safe:
// its owner holds it under its own lock.
template <class K, class V>
class KeptMap {
 public:
  // Keeps `value` under `key` (in place of an older one, which goes), as the youngest entry, then
  // lets go of the oldest until the map is within the bound. An entry alone past the bound is not
  // kept at all.
  void put(K key, V value, size_t bytes) {
    erase(key);
    const RecordsBound bound = keptRecordsBound();
    if (bound.count == 0 || bytes > bound.bytes) return;
    order_.push_back(Entry{std::move(key), std::move(value), bytes});
    index_.emplace(order_.back().key, std::prev(order_.end()));
    bytes_ += bytes;
    while (order_.size() > bound.count || bytes_ > bound.bytes) eraseEntry(order_.begin());
  }

  // The value under `key`, or null. Valid until the map next changes.
  template <class Lookup>
  const V* find(const Lookup& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->value;
  }

  // Lets go of the entry under `key`; false when there was none.
  template <class Lookup>
  bool erase(const Lookup& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    eraseEntry(found->second);
    return true;
  }

  size_t size() const { return order_.size(); }

 private:
  struct Entry {
    K key;
    V value;
    size_t bytes;
  };
  using Order = std::list<Entry>;

  void eraseEntry(typename Order::iterator entry) {
    bytes_ -= entry->bytes;
    index_.erase(entry->key);
    order_.erase(entry);
  }

  Order order_;  // oldest first
  std::map<K, typename Order::iterator, std::less<>> index_;
  size_t bytes_ = 0;
};

}  // namespace platform
