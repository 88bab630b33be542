// The ad server's reading of the ads library's signals: what it takes apart and what it refuses.
#include "tools/peers/AdSignalDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalTransform.h"

namespace platform {
namespace {

// The first seed from 11 on whose transformed block the cipher takes (one in 256 begins with 0).
std::string encodedSignal(const tidora::SignalBuffer& message, std::string_view key) {
  // Fixed seeds make each run try the same blocks. The loop has no upper bound, so a message that
  // the encoder refused under every seed would keep it going forever.
  for (uint32_t seed = 11;; ++seed) {
    tidora::SeedSignalRandom(seed);
    const auto text = tidora::SignalEncoder(message.data(), static_cast<int>(message.size()), key);
    if (text) return *text;
  }
}

// The numbers are written out of ascending order, so comparing whole vectors also checks that
// message order is kept. Field 21 has no name in the library and must still come back, with an
// empty one.
TEST(AdSignalDecoderTest, ReadsEveryFieldBackWithItsName) {
  tidora::SignalBuffer message;
  tidora::WriteSignalStringField(message, 1, "iPhone 7.1.2");
  tidora::WriteSignalIntegerField(message, 25, 1717236000);
  tidora::WriteSignalIntegerField(message, 6, -100);
  tidora::WriteSignalIntegerField(message, 14, 300);
  tidora::WriteSignalIntegerField(message, 21, 2);
  tidora::WriteSignalStringField(message, 13, "-[WebView");
  // The 40-character key is longer than the cipher uses, so both sides have to cut it at the same
  // place.
  for (const std::string& key : std::vector<std::string>{"", "ai-value", std::string(40, 'z')}) {
    std::string error;
    const auto fields = decodeAdSignal(encodedSignal(message, key), key, &error);
    ASSERT_TRUE(fields) << error;
    EXPECT_EQ(*fields, (std::vector<AdSignalField>{
                           {1, "SystemInfo", std::string("iPhone 7.1.2")},
                           {25, "EventTime", int64_t{1717236000}},
                           {6, "BatteryLevel", int64_t{-100}},
                           {14, "TouchX", int64_t{300}},
                           {21, "", int64_t{2}},
                           {13, "Stacktrace", std::string("-[WebView")},
                       }))
        << "key \"" << key << "\"";
  }
}

TEST(AdSignalDecoderTest, AnEncipheredBlockMayBeginWithAnyByte) {
  // The library refuses to encipher a block that begins with 0; the enciphered block may begin
  // with 0 all the same, and reads back.
  tidora::SignalBuffer message;
  tidora::WriteSignalIntegerField(message, 11, 1);
  for (uint32_t seed = 0;; ++seed) {
    // About one block in 256 begins with 0, so 8192 seeds should offer some 32 of them; the limit
    // turns a search without a hit into a failure.
    ASSERT_LT(seed, 8192u) << "no enciphered block began with 0";
    tidora::SeedSignalRandom(seed);
    const auto text = tidora::SignalEncoder(message.data(), static_cast<int>(message.size()), "k");
    // Decoding the Base64 alone shows the block as enciphered, before the decoder undoes anything.
    if (!text || base64Decode(*text, Base64Alphabet::WebSafe)->at(0) != 0) continue;
    std::string error;
    const auto fields = decodeAdSignal(*text, "k", &error);
    ASSERT_TRUE(fields) << error;
    EXPECT_EQ(fields->front().valueText(), "1");
    break;
  }
}

TEST(AdSignalDecoderTest, RefusesTextsThatAreNotSignals) {
  tidora::SignalBuffer message;
  tidora::WriteSignalIntegerField(message, 11, 1);
  const std::string good = encodedSignal(message, "k");
  std::string damaged = good;
  // Swaps in a different letter of the same alphabet, so the text keeps its length and still
  // decodes as Base64; it is the digest that must catch the change.
  damaged[100] = damaged[100] == 'A' ? 'B' : 'A';
  // 342 characters carry 256 bytes and four spare bits. Cut to 340 they carry 255, with two more
  // 258, and 341 cannot fill the last byte. The last two rows have a sound text with no key and
  // with a key in the wrong case.
  const struct {
    std::string text;
    std::string key;
  } cases[] = {
      {"5", ""},          {good.substr(0, 340), "k"},
      {good + "AA", "k"}, {good.substr(0, 341) + "=", "k"},
      {damaged, "k"},     {good, ""},
      {good, "K"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(decodeAdSignal(c.text, c.key, &error)) << c.text.size() << " " << c.key;
    EXPECT_FALSE(error.empty());
  }
  // Shows that the refusals above come from what was changed, not from the sample.
  EXPECT_TRUE(decodeAdSignal(good, "k"));
}

TEST(AdSignalDecoderTest, MessagesThatCannotBeRead) {
  // 0x18 opens an integer field numbered 3. In the 2^32 row the fifth byte adds 0x10 shifted by
  // 28. The last row has one 0xff more than the row for -1, which makes its varint eleven bytes
  // long.
  const struct {
    std::vector<uint8_t> bytes;
    bool readable;
  } cases[] = {
      {{}, true},
      {{0x18, 0x01}, true},
      {{0x18}, false},                                // value missing
      {{0x18, 0x80}, false},                          // varint cut off
      {{0x12, 0x05, 'a', 'b'}, false},                // string longer than what is left
      {{0x19, 0x01}, false},                          // wire type 1
      {{0x18, 0x80, 0x80, 0x80, 0x80, 0x10}, false},  // 2^32: not a 32-bit value
      {{0x18, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, true},  // -1
      {{0x18, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readAdSignalMessage(c.bytes).has_value(), c.readable) << hexEncode(c.bytes);
  }
  // Index 7 is the row for -1, so a row added above it has to move this index too.
  EXPECT_EQ(std::get<int64_t>(readAdSignalMessage(cases[7].bytes)->front().value), -1);
}

}  // namespace
}  // namespace platform
