// The gzip entry point the statistics library calls before it uploads its records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Value.h"

namespace tidora {

class ZNGzipUtility {
 public:
  ZNGzipUtility() = delete;

  // The gzip form of `data` (see gzipCompress in NSData+ZNGzip.h), logged as
  // "+[ZNGzipUtility gzipData:]"; nullopt for empty data or a compressor error. Any thread.
  static std::optional<platform::Data> gzipData(std::span<const uint8_t> data);
};

}  // namespace tidora
