// The bytes the SDK uploads: its primitive writers, event and error records, session records
// and upload bodies, checked against hand-written files in testdata/.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/wendle/WendleError.h"
#include "sdk/wendle/WendleEvent.h"
#include "sdk/wendle/WendleProtocolData.h"
#include "sdk/wendle/WendleSession.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora {
namespace {

using P = WendleProtocolData;
// In seconds, the unit a platform::Date is built from here. In milliseconds it is 1388534400000,
// or 01 43 4b 19 84 00 in hex, the bytes the timestamp checks below expect.
constexpr double k2014 = 1388534400.0;  // 2014-01-01 00:00:00 UTC

platform::Date at(double secondsAfter2014) {
  return platform::Date{k2014 + secondsAfter2014};
}

// The bytes of a hex file: pairs of hex digits, '#' to the end of a line a comment.
platform::Data readHexFile(const std::string& name) {
  // A file that can't be opened fails the test without stopping it: the function goes on and
  // returns no bytes, so the caller's comparison fails as well.
  std::ifstream in(platform::testing::sourcePath("sdk/wendle/testdata") / name);
  EXPECT_TRUE(in) << name;
  platform::Data bytes;
  std::string line;
  while (std::getline(in, line)) {
    // On a line without '#', find gives npos and substr keeps the whole line. A line that is all
    // comment becomes empty and adds no bytes.
    line = line.substr(0, line.find('#'));
    // Words are split at whitespace and each must hold one byte, since the cast below keeps just
    // the low 8 bits of a longer one. A word that doesn't start as a hex number makes stoul throw.
    std::istringstream words(line);
    std::string word;
    while (words >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// Gives two lower-case digits per byte with single spaces between, the form the expected literals
// are typed in, so a failed comparison prints readable bytes. The last space is removed only when
// there is text, because pop_back on an empty string is undefined.
std::string hex(const platform::Data& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += fmt::format("{:02x} ", b);
  if (!text.empty()) text.pop_back();
  return text;
}

// Runs one writer on a fresh buffer, so the result holds that writer's bytes alone, including any
// length prefix. It is a template because every lambda has its own type.
template <class Write>
std::string written(Write write) {
  platform::Data data;
  write(data);
  return hex(data);
}

TEST(WendleProtocolDataTest, PrimitiveWritersLayOutBigEndianFields) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  // The writers run while this table is being built; the loop after it only compares texts. A date
  // of -1.0009 s is -1000.9 ms and must give -1000 (fc 18), where rounding down would give -1001.
  const Case cases[] = {
      {"abc as a string", written([](auto& d) { P::appendString("abc", d); }), "00 03 61 62 63"},
      {"no string", written([](auto& d) { P::appendString(std::nullopt, d); }), "00 00"},
      {"2014-01-01 as a timestamp", written([](auto& d) { P::appendTimestamp(at(0), d); }),
       "00 00 01 43 4b 19 84 00"},
      {"a date before 1970 truncates toward zero",
       written([](auto& d) { P::appendTimestamp(platform::Date{-1.0009}, d); }),
       "ff ff ff ff ff ff fc 18"},
      {"no date", written([](auto& d) { P::appendTimestamp(std::nullopt, d); }),
       "00 00 00 00 00 00 00 00"},
      {"1.5 s as a long", written([](auto& d) { P::appendLong(1500, d); }),
       "00 00 00 00 00 00 05 dc"},
      {"-1 as a long", written([](auto& d) { P::appendLong(-1, d); }), "ff ff ff ff ff ff ff ff"},
      {"25 as a float", written([](auto& d) { P::appendFloat(25.0f, d); }), "41 c8 00 00"},
      {"-2 as a double", written([](auto& d) { P::appendDouble(-2.0, d); }),
       "c0 00 00 00 00 00 00 00"},
      {"an int", written([](auto& d) { P::appendInt(-2, d); }), "ff ff ff fe"},
      {"a ushort keeps its low 16 bits", written([](auto& d) { P::appendUshort(0x12345, d); }),
       "23 45"},
      {"a byte keeps its low 8 bits", written([](auto& d) { P::appendByte(-1, d); }), "ff"},
      {"booleans", written([](auto& d) {
         // Two calls on the same buffer also show that a writer appends and leaves the earlier
         // byte in place.
         P::appendBoolean(true, d);
         P::appendBoolean(false, d);
       }),
       "01 00"},
      {"tiny data", written([](auto& d) {
         // The three data writers differ in the width of the length before the bytes: one byte
         // here, two for short data, four for large data.
         P::appendTinyData(platform::Data{7, 8}, d);
       }),
       "02 07 08"},
      {"short data", written([](auto& d) { P::appendShortData(platform::Data{7}, d); }),
       "00 01 07"},
      {"large data", written([](auto& d) { P::appendLargeData(platform::Data{7}, d); }),
       "00 00 00 01 07"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(WendleProtocolDataTest, StringsAreCutTo255Utf16UnitsWithoutSplittingACharacter) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const std::string han = "\xE4\xB8\xAD";        // one unit, three bytes
  std::string hans;
  // One character is three bytes, so the text is built by appending; the repeat-count constructor
  // repeats a single char.
  for (int i = 0; i < 255; ++i) hans += han;
  struct Case {
    const char* what;
    std::string text;
    size_t bytes;
  };
  const Case cases[] = {
      {"300 letters keep 255", std::string(300, 'a'), 255},
      {"255 letters stay whole", std::string(255, 'a'), 255},
      {"255 Chinese characters are 765 bytes", hans, 765},
      {"256 Chinese characters keep 255", hans + han, 765},
      {"a pair that fits stays", std::string(253, 'a') + emoji + "b", 257},
      // The 255th unit would be the pair's first half: the pair goes, the text keeps 254.
      {"a pair across the cut is left out", std::string(254, 'a') + emoji + "b", 254},
  };
  for (const Case& c : cases) {
    platform::Data data;
    P::appendString(c.text, data);
    // The length prefix is read next, so a shorter buffer has to stop the test here.
    ASSERT_GE(data.size(), 2u) << c.what;
    // Both prefix bytes matter: 765 is 02 fd, so a check of the low byte alone would see 253. The
    // prefix counts UTF-8 bytes, while the limit of 255 counts UTF-16 units.
    EXPECT_EQ((size_t{data[0]} << 8) | data[1], c.bytes) << c.what;
    EXPECT_EQ(data.size(), c.bytes + 2) << c.what;
    const std::string body(data.begin() + 2, data.end());
    // Together these two checks show that the cut falls between characters and that what is left
    // is the unchanged beginning of the text.
    EXPECT_TRUE(platform::isValidUtf8(body)) << c.what;
    EXPECT_TRUE(c.text.starts_with(body)) << c.what;
  }
}

TEST(WendleProtocolDataTest, IntervalsAreMillisecondsTruncatedAndZeroWithoutADate) {
  // The first argument is the start. 1500.9 ms must give 1500, not a rounded 1501, and an end
  // before the start gives a negative interval. A missing date on either side gives 0, which a
  // caller can't tell from two equal dates.
  EXPECT_EQ(P::timeIntervalFrom(at(0), at(1.5009)), 1500);
  EXPECT_EQ(P::timeIntervalFrom(at(2), at(0)), -2000);
  EXPECT_EQ(P::timeIntervalFrom(std::nullopt, at(1)), 0);
  EXPECT_EQ(P::timeIntervalFrom(at(1), std::nullopt), 0);
}

// The session of the hand-written record in testdata/session_record.hex.
std::shared_ptr<WendleSession> goldenSession() {
  // These values and testdata/session_record.hex describe the same session, so a change to one
  // needs the same change in the other. withFields doesn't save, so building it leaves the
  // current-session file alone.
  WendleSession::Fields f;
  f.serializationVersion = 1;
  f.apiKey = "QH9KU9HKB5SQN4VA2SDL";
  f.appVersion = "1.2_web";
  f.startTime = at(0);
  f.endTime = at(90.5);
  f.totalPauseIntervalMillis = 1500;
  f.locale = "en_US";
  f.timeZone = "UTC";
  // Both coordinates are exact binary fractions, so their bytes involve no rounding.
  f.latitude = 39.5;
  f.longitude = -116.25;
  f.accuracy = 25;
  f.pageViewCount = 3;
  f.gender = 1;
  f.age = platform::Date{441763200.0};
  // The map orders its keys, so "boost" comes before "clean" whatever the order here. "boost" is
  // counted twice but logged once below, which fits a log marked incomplete.
  f.eventCounts = {{"clean", 1}, {"boost", 2}};
  f.eventLog.push_back(WendleEvent::withFields(
      {"boost", at(1.5), std::nullopt, false, false, {{"size", platform::Value(42)}}, 1}));
  // A timed event that has ended: 4.25 s less 2 s gives the 2250 ms the collector test expects.
  f.eventLog.push_back(WendleEvent::withFields({"clean", at(2), at(4.25), true, false, {}, 2}));
  f.eventLogComplete = false;
  f.errors.push_back(
      WendleError::withFields({3, at(10), "E1", "m", "x: y", WendleError::kException, {}}));
  f.errors.push_back(WendleError::withFields(
      {7, at(20), "E2", std::nullopt, "c", WendleError::kErrorObject, {1, 2}}));
  // Counts the two errors above without the crash. The record reports the crash as one more error,
  // so the collector reads 3.
  f.totalErrorCount = 2;
  f.crashed = true;
  f.crashReportData = platform::Data{'a', 'b'};
  return WendleSession::withFields(std::move(f));
}

TEST(WendleSessionFormatTest, SessionRecordMatchesTheHandWrittenBytes) {
  // The network status and build time are passed in, unlike in data(), which takes the current
  // ones. That keeps the bytes the same on every run.
  const auto record = goldenSession()->dataWithNetworkStatus(2, at(100));
  ASSERT_TRUE(record);
  EXPECT_EQ(hex(*record), hex(readHexFile("session_record.hex")));
}

TEST(WendleSessionFormatTest, RecordsOfSessionsWithoutEndOrCrashOrAge) {
  WendleSession::Fields f;
  f.serializationVersion = 1;
  f.startTime = at(0);
  // One more than kMaxStoredErrors, with no error stored: the total is written as given (0b) and
  // isn't derived from the list.
  f.totalErrorCount = 11;
  const auto record = WendleSession::withFields(std::move(f))->dataWithNetworkStatus(0, at(1));
  ASSERT_TRUE(record);
  const std::string bytes = hex(*record);
  // Version, no app version, start, then a length of -1 for a session never paused or ended.
  EXPECT_TRUE(bytes.starts_with("00 01 00 00 00 00 01 43 4b 19 84 00 ff ff ff ff ff ff ff ff"))
      << bytes;
  // ... gender not given, no age, no names, no events, log complete, 11 errors counted and none
  // logged, no crash record, the two reserved fields.
  EXPECT_TRUE(bytes.ends_with("ff 00 ff 00 00 00 00 00 01 00 00 00 0b 00 00 00 00 00 00")) << bytes;
}

WendleBodyHeader goldenHeader() {
  WendleBodyHeader h;
  h.sendTime = at(100);
  h.apiKey = "QH9KU9HKB5SQN4VA2SDL";
  h.appVersion = "1.2_web";
  h.advertisingIdentifier = "A-1";
  h.vendorIdentifier = "V-1";
  // Has to differ from vendorIdentifier, or it would be left out and the body would carry three
  // identifiers instead of four.
  h.storedVendorIdentifier = "V-0";
  // The optional must hold a value before the loop pushes through it. The loop then fills in the
  // 20 bytes 00 to 13 hex, the length of a SHA-1.
  h.macIdentifier = platform::Data{};
  for (uint8_t i = 0; i < 20; ++i) h.macIdentifier->push_back(i);
  h.previousReportSuccessful = true;
  h.initialTimestamp = at(0);
  h.sessionTimestamp = at(0);
  h.properties = {{"device.model.1", "iPhone5,2"},
                  {"device.os.version", "7.1.2"},
                  {"scr.width", "320"},
                  {"scr.height", "568"}};
  h.pushToken = "0a1b";
  h.launchOptions = {{"UIApplicationLaunchOptionsURLKey", {platform::Value("tidora://x")}}};
  return h;
}

TEST(WendleSessionFormatTest, UploadBodyMatchesTheHandWrittenBytes) {
  // The body builder treats records as opaque bytes, so these needn't be real ones. Their
  // different lengths and contents would reveal a wrong length or order.
  const platform::Data body = WendleSession::bodyWithHeader(
      goldenHeader(), {platform::Data{0xaa, 0xbb, 0xcc}, platform::Data{0xdd}});
  EXPECT_EQ(hex(body), hex(readHexFile("upload_body.hex")));
}

TEST(WendleSessionFormatTest, TheCollectorReadsTheHandWrittenBytesAsTheSdkMeantThem) {
  // The hand-written record inside a body of the SDK's making.
  const auto body = platform::parseWendleUploadBody(
      WendleSession::bodyWithHeader(goldenHeader(), {readHexFile("session_record.hex")}));
  // Stops here when parsing fails, since the checks below index into the parsed lists.
  ASSERT_TRUE(body.ok()) << body.error;
  EXPECT_EQ(body.identifiers.size(), 4u);
  EXPECT_EQ(body.pushToken, "0a1b");
  ASSERT_EQ(body.sessions.size(), 1u);
  const auto& session = body.sessions[0];
  // The full 90.5 s from start to end; the 1500 ms pause total isn't taken off.
  EXPECT_EQ(session.lengthMillis, 90500);
  EXPECT_EQ(session.birthDateMillis, int64_t{441763200000});
  ASSERT_EQ(session.events.size(), 2u);
  // The parameter was the number 42 and arrives as text.
  EXPECT_EQ(session.events[0].parameters, (platform::WendleTextPairs{{"size", "42"}}));
  EXPECT_EQ(session.events[1].durationMillis, 2250);
  ASSERT_EQ(session.errors.size(), 3u);
  // The third error is the crash: its id is one above the last logged error's 7.
  EXPECT_EQ(session.errors[2].id, 8);
  EXPECT_EQ(session.errors[2].type, 3);
  EXPECT_EQ(session.totalErrorCount, 3);
}

TEST(WendleSessionFormatTest, TheChecksumCoversEveryByteBeforeIt) {
  WendleBodyHeader header = goldenHeader();
  const platform::Data body = WendleSession::bodyWithHeader(header, {});
  ASSERT_GT(body.size(), 4u);
  const size_t n = body.size() - 4;
  // The first three bytes are widened before the shift, because a plain uint8_t becomes a signed
  // int, which a byte of 80 hex or more shifted by 24 would overflow.
  const uint32_t trailer = (uint32_t{body[n]} << 24) | (uint32_t{body[n + 1]} << 16) |
                           (uint32_t{body[n + 2]} << 8) | body[n + 3];
  EXPECT_EQ(trailer, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(n))));
  // No records: the count is 0 and the trailer follows at once.
  EXPECT_EQ(body[n - 2], 0);
  EXPECT_EQ(body[n - 1], 0);

  // Only the last letter differs, so the body keeps its length and changes in one byte. A CRC-32
  // always detects a change that small.
  header.apiKey = "QH6QK1NDL0OTN3ND6RGW";
  const platform::Data changed = WendleSession::bodyWithHeader(header, {});
  EXPECT_NE(platform::Data(changed.end() - 4, changed.end()),
            platform::Data(body.end() - 4, body.end()));
}

TEST(WendleSessionFormatTest, IdentifiersThatAreMissingOrRepeatedAreLeftOut) {
  WendleBodyHeader header = goldenHeader();
  // Equal to the vendor identifier, so it must not be written a second time.
  header.storedVendorIdentifier = header.vendorIdentifier;
  header.advertisingIdentifier.reset();
  header.macIdentifier.reset();
  const platform::Data body = WendleSession::bodyWithHeader(header, {});
  // After the app version: one identifier, the vendor's, then the reserved byte.
  const std::string bytes = hex(body);
  EXPECT_NE(bytes.find("31 2e 32 5f 77 65 62 00 01 00 06 00 03 56 2d 31 00 01"), std::string::npos)
      << bytes;
}

TEST(WendleSessionFormatTest, EventRecordsMeasureFromTheSessionThatWritesThem) {
  // 70000 less 65536 is 4464, or 11 70 in hex. The event starts at 5 s and is measured from 6 s,
  // so its offset is -1000 ms, ending in fc 18.
  auto open = WendleEvent::withFields({"t", at(5), std::nullopt, true, false, {}, 70000});
  // The id keeps its low 16 bits; an open timed event lasts 0; the offset is from the start
  // given, here one after the event.
  EXPECT_EQ(hex(open->dataRelativeToSessionStart(at(6))),
            "11 70 00 01 74 00 00 ff ff ff ff ff ff fc 18 00 00 00 00 00 00 00 00");
}

TEST(WendleSessionFormatTest, EventsAndErrorsComeBackFromTheirArchives) {
  // The archives must know the classes before the decoder can turn the stored objects back into
  // events and errors.
  WendleSession::registerArchiveClasses();
  auto event = WendleEvent::withFields(
      {"boost", at(1), at(3), true, true, {{"k", platform::Value("v")}}, 9});
  auto error = WendleError::withFields({4, at(2), "E", std::nullopt, "c", 2, {1}});
  platform::ArchiveObject::Array both{platform::ArchiveObject(event),
                                      platform::ArchiveObject(error)};
  std::string reason;
  const auto archive = platform::KeyedArchiver::archivedData(both, &reason);
  ASSERT_TRUE(archive) << reason;
  const platform::ArchiveObject back =
      platform::KeyedUnarchiver::unarchiveObject(*archive, &reason);
  const auto elements = back.elements();
  // Guards the two element reads that follow; a failed decode shows its reason here.
  ASSERT_EQ(elements.size(), 2u) << reason;
  const auto event2 = elements[0].objectAs<WendleEvent>();
  const auto error2 = elements[1].objectAs<WendleError>();
  ASSERT_TRUE(event2 && error2);
  // Equal records cover what gets uploaded. The automatically-ended flag has no place in those
  // bytes, so it is checked on its own.
  EXPECT_EQ(event2->dataRelativeToSessionStart(at(0)), event->dataRelativeToSessionStart(at(0)));
  EXPECT_TRUE(event2->automaticallyEnded());
  platform::Data a, b;
  error->appendToData(a);
  error2->appendToData(b);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tidora
