/*
 * Compresses a byte span into one gzip file held in memory, using zlib. The input is refused when
 * empty; otherwise a stream is opened, an output buffer is sized from it, and a loop feeds deflate
 * until it reports the end or an error. Failures are logged under the caller's name and give
 * nullopt, and the stream object releases zlib's state on the way out.
 */
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/foundation/SystemLog.h"
#include "publish/ZNCommon/Extensions/NSData+ZNGzip.h"

namespace tidora {

namespace {

// Window bits 15 plus 16: a gzip header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

const char* initErrorText(int code) {
  switch (code) {
    case Z_VERSION_ERROR:
      return "The version of zlib.h and the version of the library linked do not match.";
    case Z_MEM_ERROR:
      return "Insufficient memory.";
    case Z_STREAM_ERROR:
      return "Invalid parameter passed in to function.";
    default:
      return "Unknown error code.";
  }
}

const char* deflateErrorText(int code) {
  switch (code) {
    case Z_BUF_ERROR:
      return "Ran out of output buffer for writing compressed bytes.";
    case Z_VERSION_ERROR:
      return "The version of zlib.h and the version of the library linked do not match.";
    case Z_MEM_ERROR:
      return "Memory could not be allocated for processing.";
    case Z_DATA_ERROR:
      return "The deflate data was invalid or incomplete.";
    case Z_STREAM_ERROR:
      return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
    case Z_ERRNO:
      return "Error occured while reading file.";
    default:
      return "Unknown error code.";
  }
}

// Ends the stream on every path out of gzipCompress.
class DeflateStream {
 public:
  DeflateStream() = default;
  ~DeflateStream() {
    if (open_) deflateEnd(&stream_);
  }
  // A copy would share zlib's internal state, and both destructors would then end it.
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  int init() {
    const int code = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                                  kMemoryLevel, Z_DEFAULT_STRATEGY);
    // Recorded so that the destructor skips deflateEnd for a stream that never started.
    open_ = code == Z_OK;
    return code;
  }
  z_stream& get() { return stream_; }
  // zlib leaves msg null when it has no text, and fmt does not accept a null C string.
  const char* message() const { return stream_.msg ? stream_.msg : "(null)"; }

 private:
  // Must be zeroed before deflateInit2: null zalloc and zfree select zlib's default allocator.
  z_stream stream_{};
  bool open_ = false;
};

}  // namespace

std::optional<platform::Data> gzipCompress(std::span<const uint8_t> data, std::string_view caller) {
  if (data.empty()) {
    platform::debugLog(
        fmt::format("{}: Error: Can't compress an empty or null NSData object.", caller));
    return std::nullopt;
  }
  DeflateStream stream;
  if (const int code = stream.init(); code != Z_OK) {
    platform::debugLog(fmt::format("{}: deflateInit2() Error: \"{}\" Message: \"{}\"", caller,
                                   initErrorText(code), stream.message()));
    return std::nullopt;
  }
  z_stream& z = stream.get();
  // deflateBound is the largest output this stream can produce for the input, gzip wrapper
  // included, so the single Z_FINISH pass below always has room (a fixed 1.01 × n + 12 does not
  // for small or incompressible input).
  platform::Data out(deflateBound(&z, data.size()));
  // zlib counts avail_in and avail_out in uInt, so spans larger than that are passed in several
  // rounds. With a 32-bit uInt, 5 GiB of input goes in as 4294967295 bytes and then the rest.
  constexpr size_t kMaxChunk = std::numeric_limits<uInt>::max();
  size_t consumed = 0;
  size_t produced = 0;
  int code = Z_OK;
  // Z_OK means deflate made progress but has not finished, so another round follows. Z_STREAM_END
  // is the successful way out; any other code is an error.
  while (code == Z_OK) {
    const size_t inChunk = std::min(data.size() - consumed, kMaxChunk);
    const size_t outChunk = std::min(out.size() - produced, kMaxChunk);
    // zlib takes a non-const pointer but never writes through next_in.
    z.next_in = const_cast<Bytef*>(data.data() + consumed);
    z.avail_in = static_cast<uInt>(inChunk);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(outChunk);
    // Z_FINISH may be given only once the chunk reaches the end of the data, because it closes the
    // stream and no new input can follow.
    code = deflate(&z, consumed + inChunk == data.size() ? Z_FINISH : Z_NO_FLUSH);
    // deflate lowers avail_in and avail_out by what it used, so the difference is this round's
    // progress. Input it left over is offered again in the next round.
    consumed += inChunk - z.avail_in;
    produced += outChunk - z.avail_out;
  }
  if (code != Z_STREAM_END) {
    platform::debugLog(
        fmt::format("{}: zlib error while attempting compression: \"{}\" Message: \"{}\"", caller,
                    deflateErrorText(code), stream.message()));
    return std::nullopt;
  }
  out.resize(produced);
  platform::debugLog(fmt::format("{}: Compressed file from {} KB to {} KB", caller,
                                 data.size() / 1024, out.size() / 1024));
  return out;
}

std::optional<platform::Data> dataByGzip(std::span<const uint8_t> data) {
  return gzipCompress(data, "-[NSData(ZNGzip) dataByGzip]");
}

}  // namespace tidora
