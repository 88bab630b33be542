// For tests: gzip files made by zlib itself, so readers are checked against an independent
// writer. Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>

namespace platform::testing {

// `piece` repeated `times`, gzipped. The repeated text is never held whole, so a test can make a
// file that unpacks to far more memory than it claims (64 MiB of zeros gzip to about 64 KiB).
inline std::string gzipRepeated(std::string_view piece, size_t times) {
  z_stream zs{};
  // 15 + 16: a gzip wrapper rather than a zlib one.
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out;
  char buffer[16384];
  for (size_t i = 0;; ++i) {
    const bool last = i + 1 >= times;
    if (times > 0) {
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      zs.avail_in = static_cast<uInt>(piece.size());
    }
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0 || zs.avail_in != 0);
    if (last) break;
  }
  deflateEnd(&zs);
  return out;
}

}  // namespace platform::testing
