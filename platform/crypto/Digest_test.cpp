/*
 * Checks the digest, HMAC and CRC-32 functions against known answers, mostly from tables of cases.
 * Each table is walked by one loop that names the current row with SCOPED_TRACE, so a failed
 * EXPECT tells which input broke and the remaining rows still run. Inputs are std::string, which
 * goes through the string_view overloads and from there into the byte versions; results are
 * compared as lower-case hex. The last test checks instead that a checksum can be carried from one
 * chunk to the next.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::string repeat(char c, size_t n) {
  // The string constructor takes the count first, the reverse of this function's order; swapped
  // arguments would convert silently.
  return std::string(n, c);
}

// Appends value by value because a string built from a literal would end at the first zero byte. A
// value such as 0xff may become a negative char, but bytesOf() views it as the unsigned byte 0xff
// again.
std::string bytesFrom(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct DigestCase {
  std::string input;
  std::string md5;
  std::string sha1;
};

TEST(DigestTest, Md5AndSha1MatchPublishedVectors) {
  // MD5 answers from RFC 1321's test suite; SHA-1 answers from the FIPS 180 examples and the
  // widely published set for the same inputs.
  const std::vector<DigestCase> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
       "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {repeat('a', 1000000), "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that a failure on the million-byte row does not print all of it.
    SCOPED_TRACE(c.input.substr(0, 40));
    EXPECT_EQ(md5Hex(c.input), c.md5);
    EXPECT_EQ(sha1Hex(c.input), c.sha1);
    // digest() fills a buffer of EVP_MAX_MD_SIZE bytes and then trims it to the length libcrypto
    // reports; these sizes hold only after the trim.
    EXPECT_EQ(md5(c.input).size(), 16u);
    EXPECT_EQ(sha1(c.input).size(), 20u);
  }
}

TEST(DigestTest, Sha256MatchesPublishedVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(hexEncode(sha256(input)), expected);
  }
}

TEST(DigestTest, BytesAndTextOfTheSameContentAgree) {
  // Binary input with a zero byte and high bytes must hash as bytes, not as a C string.
  const std::string text = bytesFrom({0x00, 0xff, 0x80, 'a', 0x00});
  const Data bytes(text.begin(), text.end());
  // The Data argument picks the span overload and the string picks the string_view one.
  EXPECT_EQ(md5(bytes), md5(text));
  EXPECT_EQ(sha1(bytes), sha1(text));
  // The text starts with a zero byte, so hashing it as a C string would give the digest of
  // nothing. Both overloads could agree on that wrong answer; this line rules it out.
  EXPECT_NE(md5Hex(text), md5Hex(""));
}

struct HmacCase {
  const char* name;
  std::string key;
  std::string data;
  // Empty in the rows that apply to MD5 alone. Cases 1 and 3 use a 20-byte key for SHA-1 and a
  // 16-byte key for MD5, so each of them takes two rows.
  std::string sha1;
  std::string md5;  // empty where RFC 2202 gives no MD5 answer for this input
};

TEST(DigestTest, HmacMatchesRfc2202) {
  const std::string key25 = bytesFrom(
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
  // The 80-byte keys of rows 6 and 7 exceed the 64-byte block of both hashes, which makes HMAC
  // hash the key before using it.
  const std::vector<HmacCase> cases = {
      {"1", repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00", ""},
      {"1-md5", repeat('\x0b', 16), "Hi There", "", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"2", "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       "750c783e6ab0b503eaa86e310a5db738"},
      {"3", repeat('\xaa', 20), repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3", ""},
      {"3-md5", repeat('\xaa', 16), repeat('\xdd', 50), "", "56be34521d144c88dbb8c733f0e8b3f6"},
      {"4", key25, repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da",
       "697eaf0aca3a3aea3a75164746ffaa79"},
      {"6", repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112", "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"7", repeat('\xaa', 80),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91", "6f630fad67cda0ee1fb1f562db3aa53e"},
      // An empty key is legal and must not be mistaken for "no key".
      {"empty", "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d",
       "74e6f7298a9c2d168935f58c001bad88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty expected value means there is nothing to compare, not that the HMAC should be
    // empty.
    if (!c.sha1.empty()) {
      EXPECT_EQ(hexEncode(hmacSha1(c.key, c.data)), c.sha1);
    }
    if (!c.md5.empty()) {
      EXPECT_EQ(hexEncode(hmacMd5(c.key, c.data)), c.md5);
    }
  }
}

TEST(DigestTest, Crc32MatchesZlibAndContinuesOverChunks) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(crc32(""), 0u);

  const std::string whole = "The quick brown fox jumps over the lazy dog";
  // The cuts include both ends: at 0 the first chunk is empty and yields 0, the normal starting
  // value; at whole.size() the second is empty and must hand back `first` unchanged.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{20}, whole.size()}) {
    SCOPED_TRACE(cut);
    const uint32_t first = crc32(std::string_view(whole).substr(0, cut));
    EXPECT_EQ(crc32(std::string_view(whole).substr(cut), first), crc32(whole));
  }
  // An empty chunk in the middle of a stream keeps the running value.
  EXPECT_EQ(crc32(Data{}, 0xCBF43926u), 0xCBF43926u);
}

}  // namespace
}  // namespace platform
