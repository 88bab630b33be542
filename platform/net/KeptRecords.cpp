#include "platform/net/KeptRecords.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<size_t> keptCount{std::numeric_limits<size_t>::max()};
std::atomic<size_t> keptBytes{std::numeric_limits<size_t>::max()};

}  // namespace

void keepRecordsWithin(RecordsBound bound) {
  keptCount = bound.count;
  keptBytes = bound.bytes;
}

RecordsBound keptRecordsBound() {
  return {keptCount.load(), keptBytes.load()};
}

}  // namespace platform
