/*
 * Checks the string and digest helpers against fixed expected values. The percent-encoder is run
 * on chosen texts and then on each byte value beside the platform's own encoder, so that the two
 * cannot drift apart. The digest and base64 cases pass the same bytes as text and as data where
 * both overloads matter. The tests share no state and can run in any order.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Regex.h"
#include "platform/net/FormEncoding.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEncode.h"

namespace tidora {
namespace {

TEST(LMUtilTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"x y", "x%20y"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"=,!$&'()*+;@?\n\"<>#\t :/",
       "%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F%0A%22%3C%3E%23%09%20%3A%2F"},
      {"%", "%25"},
      {"é中", "%C3%A9%E4%B8%AD"},
      {"\xEF\xBF\xBC", "%EF%BF%BC"},  // U+FFFC
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LMUtil::URLEncodedString(c.text), c.encoded) << c.text;
  }
}

// The string holds the bytes 0 to 255 in order, so it contains a zero byte and is not valid UTF-8:
// the encoder must work byte by byte, without stopping or validating.
TEST(LMUtilTest, PercentEncodingAgreesWithThePlatformsFormEncodingOnEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(LMUtil::URLEncodedString(all), platform::percentEncode(all));
}

// "é" is U+00E9: two bytes in UTF-8, the single byte E9 in Latin-1, and beyond ASCII's range. "中"
// lies past U+00FF, so Latin-1 refuses it.
TEST(LMUtilTest, OtherEncodingsWriteWhatTheyCanAndRefuseTheRest) {
  EXPECT_EQ(LMUtil::URLEncodedStringWithCFStringEncoding("a é", LMStringEncoding::UTF8),
            "a%20%C3%A9");
  EXPECT_EQ(LMUtil::URLEncodedStringWithCFStringEncoding("a é", LMStringEncoding::ISOLatin1),
            "a%20%E9");
  EXPECT_EQ(LMUtil::URLEncodedStringWithCFStringEncoding("中", LMStringEncoding::ISOLatin1),
            std::nullopt);
  EXPECT_EQ(LMUtil::URLEncodedStringWithCFStringEncoding("a~b", LMStringEncoding::ASCII), "a~b");
  EXPECT_EQ(LMUtil::URLEncodedStringWithCFStringEncoding("é", LMStringEncoding::ASCII),
            std::nullopt);
}

TEST(LMUtilTest, GuidsAreFreshUpperCaseUuids) {
  const std::string a = LMUtil::GUIDString();
  EXPECT_TRUE(
      platform::regexMatches(a, "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))
      << a;
  EXPECT_NE(a, LMUtil::GUIDString());
}

TEST(LMEncodeTest, DigestsAndBase64MatchKnownVectorsForTextsAndData) {
  EXPECT_EQ(MD5EncodedString(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5EncodedString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  const platform::Data abc{'a', 'b', 'c'};
  EXPECT_EQ(MD5EncodedString(abc), "900150983CD24FB0D6963F7D28E17F72");

  // RFC 2202, case 2.
  const platform::Data mac = HMACSHA1EncodedDataWithKey("what do ya want for nothing?", "Jefe");
  EXPECT_EQ(platform::hexEncode(mac), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  const std::string text = "what do ya want for nothing?";
  EXPECT_EQ(HMACSHA1EncodedDataWithKey(platform::Data(text.begin(), text.end()), "Jefe"), mac);

  EXPECT_EQ(base64EncodedString("foob"), "Zm9vYg==");
  // The bits of fb ff split into 62, 63 and 60, which pins the standard alphabet's "+" and "/" as
  // well as the padding.
  EXPECT_EQ(base64EncodedString(platform::Data{0xfb, 0xff}), "+/8=");
  // Sixty bytes encode to 80 characters, past the 76 at which MIME-style encoders break lines.
  EXPECT_EQ(base64EncodedString(std::string(60, 'x')).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tidora
