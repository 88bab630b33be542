#include "platform/foundation/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace platform {

std::optional<Data> gunzip(std::span<const uint8_t> gz) {
  z_stream z{};
  // 16 + window bits: a gzip header and trailer, not a raw or zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  Data out;
  uint8_t chunk[16384];
  size_t offset = 0;
  int code = Z_OK;
  while (code == Z_OK) {
    if (z.avail_in == 0 && offset < gz.size()) {
      // zlib counts input in 32 bits; larger inputs go in pieces.
      const size_t piece = std::min<size_t>(gz.size() - offset, std::numeric_limits<uInt>::max());
      z.next_in = const_cast<Bytef*>(gz.data() + offset);
      z.avail_in = static_cast<uInt>(piece);
      offset += piece;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    code = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // No progress with all input given: the stream is cut short.
    if (code == Z_BUF_ERROR || (code == Z_OK && z.avail_in == 0 && offset == gz.size() &&
                                z.avail_out != 0)) {
      break;
    }
  }
  const bool whole = code == Z_STREAM_END && z.avail_in == 0 && offset == gz.size();
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

std::optional<std::string> gunzip(std::string_view gz) {
  auto bytes = gunzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(gz.data()),
                                               gz.size()));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace platform
