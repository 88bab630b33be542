// For the HTTP tests: a text packed as a server sends a gzip-encoded body.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace platform::testing {

inline std::string gzip(const std::string& text) {
  z_stream zs{};
  // 15 + 16: a gzip wrapper rather than a zlib one.
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace platform::testing
