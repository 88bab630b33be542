#include "platform/foundation/Gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace platform {
namespace {

// A gzip file made by zlib itself, so the reader is checked against an independent writer.
std::string gzipped(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(GzipTest, InflatesWholeFilesAndRefusesAnythingElse) {
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) % 251);
  for (const std::string& text : {std::string(), std::string("actionname=open&times=1"), large}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(gunzip(std::string_view(gzipped(text))), text);
  }

  const std::string good = gzipped("some record lines\r\nand more");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case bad[] = {
      {"empty", ""},
      {"not gzip", "plain text, not compressed"},
      {"cut short", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 10)},
      {"trailing bytes", good + "x"},
      {"damaged trailer", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gunzip(std::string_view(c.bytes)).has_value());
  }
}

}  // namespace
}  // namespace platform
