// The signal library: the message bytes, the encoding and its cipher, the collector's groups and
// the activity bookkeeping, read back through the ad server's decoder.
#include "sdk/ads/SignalLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/SignalTransform.h"
#include "tools/peers/AdSignalDecoder.h"

namespace tidora {
namespace {

// Takes only the written bytes, not the zeros up to the buffer's capacity.
std::vector<uint8_t> bytesOf(const SignalBuffer& buffer) {
  return {buffer.data(), buffer.data() + buffer.size()};
}

// Passes explicit lengths, so keys and data with zero bytes reach ScrambleBytes uncut.
std::optional<std::vector<uint8_t>> scramble(std::string_view key, std::string_view data,
                                             int mode) {
  return ScrambleBytes(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                       reinterpret_cast<const uint8_t*>(data.data()), data.size(), mode);
}

// Drops the terminator that ScrambleBytes puts after its result; the vector must therefore not be
// empty.
std::string textOf(const std::vector<uint8_t>& zeroTerminated) {
  return std::string(zeroTerminated.begin(), zeroTerminated.end() - 1);
}

bool isWebSafe(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // isalnum is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// The tag is the field number times 8: field 14 gives 0x70, while field 25 gives 200 and already
// needs two bytes, c8 01. A negative value takes ten bytes, nine with seven bits each and a last
// 01 for bit 64. For -100 the low seven bits are 1c, written as 9c.
TEST(SignalFieldBytesTest, IntegersAreSignExtendedVarints) {
  const struct {
    int field;
    int32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {3, 0, {0x18, 0x00}},
      {3, 1, {0x18, 0x01}},
      {4, -1, {0x20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {14, 300, {0x70, 0xac, 0x02}},
      {25, 1717236000, {0xc8, 0x01, 0xa0, 0xe2, 0xeb, 0xb2, 0x06}},
      {6, -100, {0x30, 0x9c, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {20, 1, {0xa0, 0x01, 0x01}},
  };
  for (const auto& c : cases) {
    SignalBuffer buffer;
    WriteSignalIntegerField(buffer, c.field, c.value);
    EXPECT_EQ(bytesOf(buffer), c.bytes) << c.field << " = " << c.value;
  }
}

// The tags are 2 * 8 + 2 = 0x12 and 13 * 8 + 2 = 0x6a. An empty text still writes its tag and a
// zero length.
TEST(SignalFieldBytesTest, StringsAreLengthPrefixedWithoutATerminator) {
  SignalBuffer buffer;
  WriteSignalStringField(buffer, 2, "v1");
  WriteSignalStringField(buffer, 13, "");
  EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{0x12, 0x02, 'v', '1', 0x6a, 0x00}));

  SignalBuffer longer;
  const std::string text(200, 'x');
  WriteSignalStringField(longer, 1, text);
  // One tag byte, two length bytes and 200 of text. 200 passes 127, so its varint is c8 01.
  ASSERT_EQ(longer.size(), 203u);
  EXPECT_EQ(longer.data()[1], 0xc8);
  EXPECT_EQ(longer.data()[2], 0x01);
}

// Takes both branches of the growth rule. 300 bytes into 256 double it to 512, since twice the
// size is more than needed. At 512 used, 2000 more need 2512, which beats the doubled 1024.
TEST(SignalFieldBytesTest, TheBufferGrowsToTwiceItsSizeOrWhatIsNeeded) {
  SignalBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 256u);
  const std::vector<uint8_t> chunk(300, 7);
  buffer.append(chunk.data(), chunk.size());
  EXPECT_EQ(buffer.capacity(), 512u);
  buffer.append(chunk.data(), 212);
  EXPECT_EQ(buffer.capacity(), 512u) << "exactly full, no growth";
  const std::vector<uint8_t> big(2000, 9);
  buffer.append(big.data(), big.size());
  EXPECT_EQ(buffer.capacity(), 2512u);
  EXPECT_EQ(buffer.size(), 2512u);
  // The last byte of the old content and the first of the new one, to show that growing kept what
  // was there and appended right behind it.
  EXPECT_EQ(buffer.data()[511], 7);
  EXPECT_EQ(buffer.data()[512], 9);
}

// Checks each well-known RC4 answer three ways: as hex text, as raw bytes and back from hex to the
// plain text.
TEST(ScrambleBytesTest, KnownAnswersOfTheCipher) {
  const struct {
    std::string key;
    std::string plain;
    std::string hex;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& c : cases) {
    const auto hex = scramble(c.key, c.plain, 1);
    ASSERT_TRUE(hex) << c.key;
    EXPECT_EQ(textOf(*hex), c.hex);
    EXPECT_EQ(hex->back(), 0) << "zero-terminated";

    const auto raw = scramble(c.key, c.plain, 2);
    ASSERT_TRUE(raw);
    // The terminator is left out before comparing, or the hex would end in an extra 00.
    EXPECT_EQ(platform::hexEncode(std::span<const uint8_t>(raw->data(), raw->size() - 1)), c.hex);

    std::string upper = c.hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The added "f" makes the digit count odd, and upper case takes the other branch of the hex
    // reader.
    const auto back = scramble(c.key, upper + "f", 0);
    ASSERT_TRUE(back) << "hex text of either case, an odd last digit ignored";
    EXPECT_EQ(textOf(*back), c.plain);
  }
}

// The data needs an explicit length because it starts with a zero byte. For the accepted block the
// keystream of "Key" begins eb 9f 77 81, so 7f 01 02 03 becomes 94 9e 75 82.
TEST(ScrambleBytesTest, ABlockBeginningWithAZeroByteIsRefusedInEveryMode) {
  const std::string data("\0\1\2\3", 4);
  for (int mode : {0, 1, 2}) EXPECT_FALSE(scramble("Key", data, mode)) << "mode " << mode;
  // The same bytes after the first are enciphered as ever.
  EXPECT_EQ(textOf(*scramble("Key", std::string("\x7f\1\2\3", 4), 1)), "949e7582");
}

// The literal with the zero byte is split in two because an octal escape takes up to three digits
// and would otherwise swallow the 0 that follows. "0g" fails on its low digit and "12 4" on the
// space in the second pair.
TEST(ScrambleBytesTest, RefusesWhatItCannotRead) {
  const struct {
    std::string key;
    std::string data;
    int mode;
  } refused[] = {
      {"", "00ff", 1},                     // no key
      {std::string("\0k", 2), "00ff", 1},  // a key that begins with a zero byte
      {"Key", "", 1},                      // no data
      {"Key", "", 2},
      {"Key", "", 0},
      {"Key",
       std::string("\0"
                   "0ff",
                   4),
       0},               // empty text
      {"Key", "0g", 0},  // not hex
      {"Key", "12 4", 0},
      {"Key", "abcd", 3},  // no such mode
      {"Key", "abcd", -1},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(scramble(c.key, c.data, c.mode))
        << "key " << c.key.size() << " bytes, data \"" << c.data << "\", mode " << c.mode;
  }
}

TEST(SignalTransformTest, IsInvertibleAndMixes) {
  std::vector<uint8_t> in(256), out(256), back(256);
  // 7 is odd, so the values n * 7 + 3 run through all 256 bytes without repeating, and a misplaced
  // byte would show in the comparison.
  for (int n = 0; n < 256; ++n) in[n] = static_cast<uint8_t>(n * 7 + 3);
  SignalTransform(in.data(), out.data());
  SignalTransformInverse(out.data(), back.data());
  EXPECT_EQ(back, in);
  EXPECT_NE(out, in);

  // One changed byte early changes nearly everything after it.
  std::vector<uint8_t> changed = in, changedOut(256);
  // Flips one bit of the second byte. More than 200 of the 256 output bytes must then differ.
  changed[1] ^= 1;
  SignalTransform(changed.data(), changedOut.data());
  int differing = 0;
  for (int n = 0; n < 256; ++n) differing += out[n] != changedOut[n];
  EXPECT_GT(differing, 200);
}

TEST(SignalNameTableTest, UnscramblesTheNamesOurReadingsUse) {
  const std::pair<size_t, std::string> names[] = {
      {kSignalNameDidBecomeActive, platform::ui::kApplicationDidBecomeActiveNotification},
      {kSignalNameWillEnterForeground, platform::ui::kApplicationWillEnterForegroundNotification},
      {kSignalNameWillResignActive, platform::ui::kApplicationWillResignActiveNotification},
      {kSignalNameAdWebView, "VZAWebView:WebView:View:Responder"},
  };
  for (const auto& [index, name] : names) {
    std::string text;
    ASSERT_TRUE(UnscrambleSignalName(index, &text)) << index;
    EXPECT_EQ(text, name);
    WipeSignalText(&text);
    EXPECT_TRUE(text.empty());
  }
  std::string none;
  // 4 is the first index past the table, which has four entries.
  EXPECT_FALSE(UnscrambleSignalName(4, &none));
}

class SignalEncodingTest : public testing::SignalWorld {
 protected:
  // The fields of `signal` ("ms=..." or the bare text), decoded with `key`, by number.
  std::multimap<int, std::string> decoded(std::string signal, std::string_view key = {}) {
    if (signal.starts_with("ms=")) signal.erase(0, 3);
    std::string error;
    const auto fields = platform::decodeAdSignal(signal, key, &error);
    EXPECT_TRUE(fields) << error;
    std::multimap<int, std::string> byNumber;
    // The expectation above has already recorded the failure; the empty map just avoids reading
    // through an empty result.
    if (!fields) return byNumber;
    for (const auto& field : *fields) byNumber.emplace(field.number, field.valueText());
    return byNumber;
  }

  std::vector<int> numbersOf(std::string signal, std::string_view key = {}) {
    if (signal.starts_with("ms=")) signal.erase(0, 3);
    std::vector<int> numbers;
    const auto fields = platform::decodeAdSignal(signal, key);
    EXPECT_TRUE(fields);
    if (!fields) return numbers;
    for (const auto& field : *fields) numbers.push_back(field.number);
    return numbers;
  }

  int field(const std::string& signal, int number, std::string_view key = {}) {
    const auto fields = decoded(signal, key);
    const auto found = fields.find(number);
    EXPECT_NE(found, fields.end()) << "field " << number;
    // -999 stands for an absent field, because -1 is a value the activity times really take.
    return found == fields.end() ? -999 : std::stoi(found->second);
  }

  std::string click(std::string_view key = "k3y") {
    std::string out;
    EXPECT_EQ(AppendClickSignal(key, &out), 1);
    return out;
  }
};

// The text already in `out` must survive, since the signal is appended to a request being built.
// "a=1&ms=" is 7 characters, which is where the signal begins.
TEST_F(SignalEncodingTest, TheRequestSignalCarriesTheDeviceIdentifier) {
  SignalLibraryStart("zoza-kit-i-v3.9.1");
  std::string out = "a=1&";
  ASSERT_EQ(AppendRequestSignal(&out), 1);
  ASSERT_TRUE(out.starts_with("a=1&ms="));
  const std::string text = out.substr(7);
  EXPECT_EQ(text.size(), kSignalTextLength);
  EXPECT_TRUE(isWebSafe(text)) << text;

  // 1, 2 and 25 are written for every signal; 24, 26 and 28 come together from the identifier
  // group.
  EXPECT_EQ(numbersOf(text), (std::vector<int>{1, 2, 25, 24, 26, 28}));
  const auto fields = decoded(text);
  EXPECT_EQ(fields.find(1)->second, "iPhone 7.1.2");
  EXPECT_EQ(fields.find(2)->second, "zoza-kit-i-v3.9.1");
  EXPECT_EQ(fields.find(25)->second, std::to_string(static_cast<int>(testing::kSignalTestStart)));
  EXPECT_EQ(fields.find(24)->second.size(), 22u);
  EXPECT_EQ(fields.find(26)->second, "3");
  EXPECT_EQ(fields.find(28)->second, "0");
}

// The identifier is the only group of a request, so without it the collector counts 0 and its
// encoded text is replaced by "5". Called directly, the collector also returns 0 for no groups and
// for a null output.
TEST_F(SignalEncodingTest, WithoutADeviceIdentifierTheRequestSignalIsFive) {
  changeProfile([](platform::DeviceProfile& p) { p.advertisingIdentifier.clear(); });
  std::string out;
  ASSERT_EQ(AppendRequestSignal(&out), 1);
  EXPECT_EQ(out, "ms=5");
  EXPECT_EQ(AppendRequestSignal(nullptr), 0);

  std::string collected;
  EXPECT_EQ(SignalCollector(kRequestSignalGroups, {}, &collected), 0);
  EXPECT_EQ(SignalCollector(0, {}, &collected), 0);
  EXPECT_EQ(SignalCollector(kClickSignalGroups, {}, nullptr), 0);
}

TEST_F(SignalEncodingTest, TheClickSignalWritesEveryGroupInOrder) {
  SignalLibraryStart("v");
  std::string out;
  // The click mask has 14 bits. 13 groups count 1 each and the identifier counts 3, which makes
  // 16.
  EXPECT_EQ(SignalCollector(kClickSignalGroups, "k3y", &out), 16) << "13 groups and 3 for the id";
  EXPECT_EQ(numbersOf(out, "k3y"),
            (std::vector<int>{1, 2,  25, 3,  5,  6,  4,  17, 23, 11, 12, 7, 8,
                              9, 10, 13, 14, 15, 16, 18, 22, 19, 24, 26, 28}));
  std::string partial;
  // Touch is named first here, yet field 11 comes before 14 to 16, because the collector's own
  // order decides.
  EXPECT_EQ(SignalCollector(kSignalGroupTouch | kSignalGroupNetwork, {}, &partial), 2);
  EXPECT_EQ(numbersOf(partial), (std::vector<int>{1, 2, 25, 11, 14, 15, 16}));
}

// A key that differs in one character and an empty key must both fail to decode.
TEST_F(SignalEncodingTest, AClickSignalOnlyDecodesWithItsKey) {
  SignalLibraryStart("v");
  const std::string keyed = click("5f3a");
  EXPECT_EQ(keyed.size(), 3 + kSignalTextLength);
  EXPECT_FALSE(platform::decodeAdSignal(keyed.substr(3), "5f3b"));
  EXPECT_FALSE(platform::decodeAdSignal(keyed.substr(3), ""));
  EXPECT_EQ(field(keyed, 11, "5f3a"), 1);

  // Only the first 32 bytes of a key encipher.
  const std::string longKey(40, 'a');
  // The encoder cuts the 40-byte key to 32, so a decoder given just 32 letters must read the
  // signal.
  const std::string withLongKey = click(longKey);
  EXPECT_EQ(field(withLongKey, 11, std::string(32, 'a')), 1);
}

TEST_F(SignalEncodingTest, AnEmptyKeyLeavesTheSignalUnciphered) {
  SignalLibraryStart("v");
  SeedSignalRandom(99);
  const std::string empty = click("");
  // Seeding again gives the second run the same activity draw and the same padding. Without it the
  // texts would differ even though neither is enciphered.
  SeedSignalRandom(99);
  std::string plain;
  SignalCollector(kClickSignalGroups, {}, &plain);
  EXPECT_EQ(empty.substr(3), plain);
  EXPECT_EQ(field(empty, 11), 1);
}

TEST_F(SignalEncodingTest, AKeyedSignalFailsWhenItsTransformedBlockBeginsWithZero) {
  SignalLibraryStart("v");
  // The transformed block is what an unkeyed encoding shows; the cipher refuses one that begins
  // with 0, and only that one.
  const auto beginsWithZero = [](const std::string& plainText) {
    return platform::base64Decode(plainText, platform::Base64Alphabet::WebSafe)->at(0) == 0;
  };
  // Field 11 with value 1: the tag is 11 * 8 = 0x58.
  const uint8_t message[] = {0x58, 0x01};
  int refused = 0;
  // The seed changes the padding and through it the first transformed byte. About one block in 256
  // can be expected to begin with 0, so 1024 seeds should find a few.
  for (uint32_t seed = 0; seed < 1024; ++seed) {
    SeedSignalRandom(seed);
    const auto plain = SignalEncoder(message, sizeof message, {});
    ASSERT_TRUE(plain);
    // The keyed run must see the same padding as the unkeyed one, or the two wouldn't have the
    // same transformed block to compare.
    SeedSignalRandom(seed);
    const auto keyed = SignalEncoder(message, sizeof message, "k3y");
    EXPECT_EQ(keyed.has_value(), !beginsWithZero(*plain)) << "seed " << seed;
    refused += keyed ? 0 : 1;
  }
  EXPECT_GT(refused, 0) << "some transformed block began with a zero byte";

  // Such a click signal is "ms=7".
  for (uint32_t seed = 0;; ++seed) {
    ASSERT_LT(seed, 4096u) << "no transformed click block began with 0";
    SeedSignalRandom(seed);
    if (!beginsWithZero(click("").substr(3))) continue;
    SeedSignalRandom(seed);
    EXPECT_EQ(click("k3y"), "ms=7");
    break;
  }
}

// The limit is 239 bytes, as the length byte takes one of the block's 240. The case at 240 is the
// first to be replaced.
TEST_F(SignalEncodingTest, AnOversizedMessageBecomesThePoisonMessage) {
  const struct {
    size_t length;
    std::vector<int> numbers;
  } cases[] = {
      {238, {}},  // fits (a string field of 235 bytes)
      {239, {}},  // the longest that fits
      {240, {20}},
      {600, {20}},
  };
  for (const auto& c : cases) {
    SignalBuffer buffer;
    // All four lengths take the three-byte header, one tag byte and a two-byte length, so 239
    // leaves 236 letters.
    const size_t header = c.length > 127 + 3 ? 3 : 2;
    WriteSignalStringField(buffer, 1, std::string(c.length - header, 'x'));
    ASSERT_EQ(buffer.size(), c.length);
    const auto text = SignalEncoder(buffer.data(), static_cast<int>(buffer.size()), {});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), kSignalTextLength);
    const auto fields = platform::decodeAdSignal(*text, {});
    ASSERT_TRUE(fields);
    if (c.numbers.empty()) {
      ASSERT_EQ(fields->size(), 1u);
      EXPECT_EQ(fields->front().number, 1);
    } else {
      ASSERT_EQ(fields->size(), 1u) << c.length;
      EXPECT_EQ(fields->front().number, 20);
      EXPECT_EQ(fields->front().name, "Poison");
      EXPECT_EQ(fields->front().valueText(), "1");
    }
  }
  EXPECT_FALSE(SignalEncoder(nullptr, 3, {}));
  // A valid pointer with length 0 is refused just as a null message is.
  const uint8_t one = 8;
  EXPECT_FALSE(SignalEncoder(&one, 0, {}));
}

// Relies on the activity draw being the collector's first after seeding, before the padding. Seed
// 1 first yields 16807, whose remainder by 64 is 39, so r is 40: the field is 56 while active and
// 40 afterwards.
TEST_F(SignalEncodingTest, TheActivityFieldComesFromTheSeededSource) {
  SignalLibraryStart("v");
  // For each seed: the source's draw, and the field the collector writes from the same seed.
  const auto drawAndField = [this](uint32_t seed) {
    SeedSignalRandom(seed);
    const auto r = static_cast<int>(NextSignalRandom() % 64 + 1);
    SeedSignalRandom(seed);
    std::string out;
    SignalCollector(kSignalGroupActivity, {}, &out);
    return std::pair{r, field(out, 3)};
  };
  const uint32_t seeds[] = {1u, 7u, 2024u, 31337u};
  for (uint32_t seed : seeds) {
    const auto [r, value] = drawAndField(seed);
    EXPECT_EQ(value, r | 0x10) << "seed " << seed;
    // With r from 1 to 64, setting bit 16 gives at least 16 and at most 64 + 16 = 80.
    EXPECT_GE(value, 16);
    EXPECT_LE(value, 80);
  }
  // Reaches the library through its registered observer, which clears the active flag; the same
  // seeds must now give values without bit 16.
  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationWillResignActiveNotification);
  for (uint32_t seed : seeds) {
    const auto [r, value] = drawAndField(seed);
    EXPECT_EQ(value, r & ~0x10) << "seed " << seed;
  }
}

TEST_F(SignalEncodingTest, ActivityTimesFollowTheApplicationNotifications) {
  const auto times = [this] {
    std::string out;
    SignalCollector(kSignalGroupActiveTime | kSignalGroupUpTime | kSignalGroupUsage, {}, &out);
    return std::vector<int>{field(out, 4), field(out, 17), field(out, 23)};
  };
  const int start = static_cast<int>(testing::kSignalTestStart);
  SignalLibraryStart("v");
  clock_->advance(30);
  EXPECT_EQ(times(), (std::vector<int>{30, 30, start}));

  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::ui::kApplicationWillResignActiveNotification);
  clock_->advance(10);
  // Resigning active unsets only the last activity time, so field 4 turns to -1 while up time runs
  // on to 30 + 10 = 40.
  EXPECT_EQ(times(), (std::vector<int>{-1, 40, start}));

  center.post(platform::ui::kApplicationWillEnterForegroundNotification);
  clock_->advance(5);
  // Coming to the foreground restarts the active time, 5 seconds ago, but keeps the first
  // activity: 40 + 5 = 45.
  EXPECT_EQ(times(), (std::vector<int>{5, 45, start}));

  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(times(), (std::vector<int>{0, 45, start}));

  // A clock set back puts the activity times in the future: not counted.
  clock_->advance(-100);
  // The clock now stands 55 seconds before the start, so both durations are -1. Field 23 holds the
  // stored time itself and doesn't change.
  EXPECT_EQ(times(), (std::vector<int>{-1, -1, start}));
}

TEST_F(SignalEncodingTest, TheCollectorStartsTheLibraryWhenNeeded) {
  std::string out;
  SignalCollector(kSignalGroupUsage, {}, &out);
  const auto fields = decoded(out);
  EXPECT_EQ(fields.find(2)->second, "missing");
  EXPECT_EQ(fields.find(23)->second, std::to_string(static_cast<int>(testing::kSignalTestStart)));
  // The collector has already started the library, so this call returns early and its version is
  // not kept.
  SignalLibraryStart("later");
  std::string again;
  SignalCollector(kSignalGroupUsage, {}, &again);
  EXPECT_EQ(decoded(again).find(2)->second, "missing") << "only the first start counts";
}

// A touch with one -1 must leave all three stored values alone, whichever of them it is. The last
// touch shows that zeros are stored like other values.
TEST_F(SignalEncodingTest, TheTouchRecordKeepsOnlyCompleteTouches) {
  const auto touch = [this] {
    std::string out;
    SignalCollector(kSignalGroupTouch, {}, &out);
    return std::vector<int>{field(out, 14), field(out, 15), field(out, 16)};
  };
  EXPECT_EQ(touch(), (std::vector<int>{0, 0, 0}));
  RecordTouchSignal(120, 30, 250);
  EXPECT_EQ(touch(), (std::vector<int>{120, 30, 250}));
  RecordTouchSignal(10, -1, 5);
  RecordTouchSignal(-1, 4, 5);
  RecordTouchSignal(10, 4, -1);
  EXPECT_EQ(touch(), (std::vector<int>{120, 30, 250}));
  RecordTouchSignal(0, 0, 0);
  EXPECT_EQ(touch(), (std::vector<int>{0, 0, 0}));
}

// The clock stands still between the calls, so the event time is the same and only the random
// draws could make the texts differ.
TEST_F(SignalEncodingTest, TheSameSeedGivesTheSameSignal) {
  SignalLibraryStart("v");
  SeedSignalRandom(5);
  const std::string first = click("k");
  SeedSignalRandom(5);
  EXPECT_EQ(click("k"), first);
  SeedSignalRandom(6);
  EXPECT_NE(click("k"), first);
}

}  // namespace
}  // namespace tidora
