#include "platform/foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

struct GB18030Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> text;
};

TEST(TextEncodingTest, DecodesGB18030OrRefusesTheWholeBody) {
  const std::vector<GB18030Case> cases = {
      {"empty", "", std::string()},
      {"ascii", "{\"ret\":0}", std::string("{\"ret\":0}")},
      // Two-byte characters: 内存, and 分享成功 in a JSON answer.
      {"two-byte", "\xC4\xDA\xB4\xE6", std::string("内存")},
      {"json", "{\"msg\":\"\xB7\xD6\xCF\xED\xB3\xC9\xB9\xA6\"}",
       std::string("{\"msg\":\"分享成功\"}")},
      // A four-byte sequence: U+00A5 is not in the two-byte range.
      {"four-byte", "\x81\x30\x84\x36", std::string("\xC2\xA5")},
      // A lead byte with no trail, and a lead byte followed by a byte no trail can be.
      {"cut short", "ab\xC4", std::nullopt},
      {"bad trail", "\xC4\x20", std::nullopt},
      {"bare 0x80", "\x80", std::nullopt},
      {"0xFF", "a\xFF" "b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeGB18030(std::string_view(c.bytes)), c.text);
    const std::vector<uint8_t> raw(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(decodeGB18030(std::span<const uint8_t>(raw)), c.text);
  }
}

}  // namespace
}  // namespace platform
