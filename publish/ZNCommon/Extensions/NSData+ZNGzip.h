// Gzip compression of byte data: the statistics uploads are compressed with it before they are
// sent. The output is a complete gzip file (header, deflate stream at the default level, trailer)
// that any gzip reader inflates back to the input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The gzip form of `data`, or nullopt for empty data and for any compressor error. Each failure
// logs one line (platform::debugLog) naming `caller`, the method the caller is known by in the
// logs; a success logs the sizes before and after in KB. Any input compresses: the output buffer is
// sized for the worst case the compressor can produce, so random or tiny input never runs out of
// room. Any thread.
std::optional<platform::Data> gzipCompress(std::span<const uint8_t> data, std::string_view caller);

// gzipCompress(data) logged as "-[NSData(ZNGzip) dataByGzip]".
std::optional<platform::Data> dataByGzip(std::span<const uint8_t> data);

}  // namespace tidora
