// What a server played on loopback, or a peer built on one, keeps of the requests it received for
// whoever reads them later. A test keeps every one; a program that serves for hours keeps only the
// latest (keepRecordsWithin), so that what its clients send does not pile up in its memory.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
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

}  // namespace platform
