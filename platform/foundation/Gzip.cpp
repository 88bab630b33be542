#include "platform/foundation/Gzip.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// Unpacks into `out` (a Data or a std::string), never holding more than `largest` bytes of it.
template <class Out>
bool inflateInto(std::span<const uint8_t> gz, size_t largest, Out& out, GunzipFailure* failure) {
  const auto fail = [&](GunzipFailure why) {
    if (failure) *failure = why;
    return false;
  };
  z_stream z{};
  // 16 + window bits: a gzip header and trailer, not a raw or zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail(GunzipFailure::NotGzip);
  uint8_t chunk[16384];
  size_t offset = 0;
  int code = Z_OK;
  bool tooLarge = false;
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
    const size_t produced = sizeof chunk - z.avail_out;
    if (produced > largest - out.size()) {
      tooLarge = true;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    // No progress with all input given: the stream is cut short.
    if (code == Z_BUF_ERROR || (code == Z_OK && z.avail_in == 0 && offset == gz.size() &&
                                z.avail_out != 0)) {
      break;
    }
  }
  const bool whole = code == Z_STREAM_END && z.avail_in == 0 && offset == gz.size();
  inflateEnd(&z);
  if (tooLarge) return fail(GunzipFailure::TooLarge);
  if (!whole) return fail(GunzipFailure::NotGzip);
  return true;
}

}  // namespace

std::string describeGunzipFailure(GunzipFailure failure, size_t largest) {
  if (failure == GunzipFailure::TooLarge) {
    return fmt::format("unpacks to more than {} bytes", largest);
  }
  return "is not one whole gzip file";
}

std::optional<Data> gunzip(std::span<const uint8_t> gz, size_t largest, GunzipFailure* failure) {
  Data out;
  if (!inflateInto(gz, largest, out, failure)) return std::nullopt;
  return out;
}

std::optional<std::string> gunzip(std::string_view gz, size_t largest, GunzipFailure* failure) {
  std::string out;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(gz.data()), gz.size());
  if (!inflateInto(bytes, largest, out, failure)) return std::nullopt;
  return out;
}

}  // namespace platform
