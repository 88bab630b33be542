// The collector: a body written by hand from the upload format, read back field by field;
// damaged bodies refused with the reason; and each fault as a client sees it.
#include "tools/peers/WendleCollectorPeer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// One stretch of the body as spaced hex digits, with a label. The label is also the key by which
// offsetOf() finds the line, so rewording one means changing the tests that name it.
struct FixtureLine {
  const char* hex;
  const char* field;
};

// An upload body with one session of two events, an error and a crash record, one line per
// field. The worked bytes of the format are among them: "abc", 2014-01-01 00:00:00 UTC, an
// event 1.5 s after its session's start and an accuracy of 25.
constexpr FixtureLine kBody[] = {
    {"00 1B", "protocol version 27"},
    {"00 00", "ad request version"},
    {"00 00 00 00 00 00 00 00", "reserved"},
    {"00 00", "reserved"},
    {"00 02", "platform: not a tablet"},
    {"00 78", "agent version 120"},
    {"00 00 01 43 4B 19 84 00", "sent 2014-01-01 00:00:00 UTC"},
    {"00 03 61 62 63", "API key \"abc\""},
    {"00 07 31 2E 32 5F 77 65 62", "app version \"1.2_web\""},
    {"00 02", "two identifiers"},
    {"00 06 00 03 56 2D 31", "vendor \"V-1\""},
    {"00 04 00 14 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14", "MAC digest"},
    {"00", "reserved"},
    {"01", "an earlier report succeeded"},
    {"00 00 01 43 4B 19 84 00", "first launch 2014-01-01 00:00:00"},
    {"00 00 01 43 4B 19 AB 10", "session 2014-01-01 00:00:10"},
    {"00 02", "two properties"},
    {"00 09 73 63 72 2E 77 69 64 74 68 00 03 33 32 30", "\"scr.width\" = \"320\""},
    {"00 0A 73 63 72 2E 68 65 69 67 68 74 00 03 35 36 38", "\"scr.height\" = \"568\""},
    {"00 00", "reserved"},
    {"00", "no push token"},
    {"00 01 00 01 6B 00 01 00 01 76", "launch option \"k\": [\"v\"]"},
    {"00 01", "one session"},
    {"00 01", "serialization version 1"},
    {"00 07 31 2E 32 5F 77 65 62", "app version \"1.2_web\""},
    {"00 00 01 43 4B 19 AB 10", "started 2014-01-01 00:00:10"},
    {"00 00 00 00 00 00 FD E8", "length 65 s"},
    {"00 00 00 00 00 00 05 DC", "paused 1.5 s"},
    {"00 05 65 6E 5F 55 53", "locale \"en_US\""},
    {"00 03 55 54 43", "time zone \"UTC\""},
    {"02", "Wi-Fi"},
    {"00 00", "no user id"},
    {"01", "location present"},
    {"40 43 FE 56 04 18 93 75", "latitude 39.987"},
    {"C0 5D 13 33 33 33 33 33", "longitude -116.3"},
    {"41 C8 00 00", "accuracy 25"},
    {"00 00 00 02", "two page views"},
    {"FF", "device flag"},
    {"00", "app flag"},
    {"FF", "gender not given"},
    {"01 00 00 00 66 DB 23 7C 00", "born 1984-01-01"},
    {"00 01 00 05 62 6F 6F 73 74 00 00 00 02", "\"boost\" counted twice"},
    {"00 02", "two events"},
    {"00 01 00 05 62 6F 6F 73 74 00 00 00 00 00 00 00 00 05 DC 00 00 00 00 00 00 00 00",
     "#1 \"boost\" at +1.5 s"},
    {"00 02 00 05 62 6F 6F 73 74 00 01 00 04 73 69 7A 65 00 02 34 32 00 00 00 00 00 00 0B B8 00 00 "
     "00 00 00 00 00 FA",
     "#2 \"boost\" {size=42} at +3 s for 250 ms"},
    {"01", "the log is complete"},
    {"00 00 00 02", "two errors reported"},
    {"00 02", "two error records"},
    {"00 01 00 00 01 43 4B 1A 81 E8 00 02 45 31 00 03 6D 73 67 00 00 01 00",
     "#1 type 1 \"E1\" \"msg\" at 00:01:05"},
    {"00 02 00 00 01 43 4B 1A 81 E8 00 00 00 00 00 00 03 01 00 00 00 03 61 62 63",
     "#2 crash with a 3-byte report"},
    {"00 00 00 00", "reserved"},
    {"09 93 B0 C8", "CRC-32 of all the above"},
};

// Joins the lines, strips the spaces and decodes the result. A typing error that makes the hex
// invalid gives empty data and no message here, so it shows up as a failure in the test that uses
// the bytes.
Data bytesOf(const FixtureLine* lines, size_t count) {
  std::string hex;
  for (size_t i = 0; i < count; ++i) hex += lines[i].hex;
  std::erase(hex, ' ');
  return hexDecode(hex).value_or(Data{});
}

// Includes the trailer written in the table, so the checksum the parser computes is compared with
// a fixed value and not with one made by the same call.
Data handWrittenBody() {
  return bytesOf(kBody, std::size(kBody));
}

// The body with its CRC-32 trailer made again over what precedes it, so that a change inside
// it is read as such, not as a checksum fault.
Data resealed(Data body) {
  // Drops the last four bytes whatever they are, so the body passed in must have at least four.
  body.resize(body.size() - 4);
  const uint32_t crc = crc32(crc32(0, nullptr, 0), body.data(), static_cast<uInt>(body.size()));
  // Appends the most significant byte first, with shifts 24, 16, 8 and 0, to match the big-endian
  // trailer the parser reads.
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(crc >> shift));
  return body;
}

// Where the line of `field` starts in the hand-written body.
size_t offsetOf(std::string_view field) {
  size_t offset = 0;
  for (const FixtureLine& line : kBody) {
    if (field == line.field) return offset;
    offset += bytesOf(&line, 1).size();
  }
  // Marks the test as failed but does not stop it, so 0 is returned and the caller carries on.
  ADD_FAILURE() << "no line " << field;
  return 0;
}

// Since each field is read where the one before it ended, one wrong width would shift all later
// values. Checking values down to the last error record therefore covers the layout in between
// too.
TEST(WendleCollectorBodyTest, AHandWrittenBodyReadsBackFieldByField) {
  const WendleCollectedBody body = parseWendleUploadBody(handWrittenBody());
  ASSERT_TRUE(body.ok()) << body.error;
  // The size counts the whole upload: 366 bytes of fields and the four of the trailer.
  EXPECT_EQ(body.size, 370u);
  EXPECT_EQ(body.protocolVersion, 27);
  EXPECT_EQ(body.platform, 2);
  EXPECT_EQ(body.agentVersion, 120);
  EXPECT_EQ(body.sendMillis, 1388534400000);
  EXPECT_EQ(body.apiKey, "abc");
  EXPECT_EQ(body.appVersion, "1.2_web");
  ASSERT_EQ(body.identifiers.size(), 2u);
  EXPECT_EQ(body.identifiers[0].type, 6);
  EXPECT_EQ(body.identifiers[0].text, "V-1");
  EXPECT_EQ(body.identifiers[1].type, 4);
  // The digest's length prefix is 00 14, which is 20.
  EXPECT_EQ(body.identifiers[1].digest.size(), 20u);
  EXPECT_TRUE(body.previousReportSuccessful);
  EXPECT_EQ(body.initialMillis, 1388534400000);
  // Ten seconds after the first launch: 19 AB 10 less 19 84 00 is 0x2710, or 10000 ms.
  EXPECT_EQ(body.sessionMillis, 1388534410000);
  EXPECT_EQ(body.properties, (WendleTextPairs{{"scr.width", "320"}, {"scr.height", "568"}}));
  EXPECT_EQ(body.pushToken, std::nullopt);
  ASSERT_EQ(body.launchOptions.size(), 1u);
  EXPECT_EQ(body.launchOptions[0].first, "k");
  EXPECT_EQ(body.launchOptions[0].second, std::vector<std::string>{"v"});
  EXPECT_EQ(static_cast<uint32_t>(body.checksum), 0x0993B0C8u);

  ASSERT_EQ(body.sessions.size(), 1u);
  const WendleCollectedSession& s = body.sessions[0];
  EXPECT_EQ(s.serializationVersion, 1);
  EXPECT_EQ(s.startMillis, 1388534410000);
  // The eight bytes end in FD E8, which is 65000.
  EXPECT_EQ(s.lengthMillis, 65000);
  EXPECT_EQ(s.pausedMillis, 1500);
  EXPECT_EQ(s.locale, "en_US");
  EXPECT_EQ(s.timeZone, "UTC");
  EXPECT_EQ(s.networkStatus, 2);
  EXPECT_EQ(s.userId, "");
  EXPECT_TRUE(s.locationPresent);
  EXPECT_DOUBLE_EQ(s.latitude, 39.987);
  EXPECT_DOUBLE_EQ(s.longitude, -116.3);
  // An exact comparison works because 25 has an exact float form. The coordinates above do not,
  // hence EXPECT_DOUBLE_EQ.
  EXPECT_EQ(s.accuracy, 25.0f);
  EXPECT_EQ(s.pageViews, 2);
  EXPECT_EQ(s.deviceFlag, 0xFF);
  // The byte FF read as a signed number, while the device flag above keeps the same byte as 255.
  EXPECT_EQ(s.gender, -1);
  EXPECT_EQ(s.birthDateMillis, 441763200000);
  EXPECT_EQ(s.eventCounts, (std::vector<std::pair<std::string, int32_t>>{{"boost", 2}}));
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].id, 1);
  EXPECT_EQ(s.events[0].startOffsetMillis, 1500);
  EXPECT_EQ(s.events[0].durationMillis, 0);
  EXPECT_EQ(s.events[1].parameters, (WendleTextPairs{{"size", "42"}}));
  EXPECT_EQ(s.events[1].startOffsetMillis, 3000);
  EXPECT_EQ(s.events[1].durationMillis, 250);
  EXPECT_TRUE(s.eventLogComplete);
  EXPECT_EQ(s.totalErrorCount, 2);
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0].errorId, "E1");
  EXPECT_EQ(s.errors[0].message, "msg");
  EXPECT_EQ(s.errors[0].type, 1);
  // A report flag of 0 leaves the optional unset, which differs from a report of zero bytes.
  EXPECT_EQ(s.errors[0].report, std::nullopt);
  EXPECT_EQ(s.errors[1].id, 2);
  EXPECT_EQ(s.errors[1].type, 3);
  EXPECT_EQ(s.errors[1].report, (Data{'a', 'b', 'c'}));
}

// Apart from the changed byte and the three-byte body, each damaged body gets a new checksum, so
// the layout or the value is the one thing wrong with it.
TEST(WendleCollectorBodyTest, DamagedBodiesAreRefusedWithWhereReadingStopped) {
  struct Case {
    const char* name;
    std::function<Data(Data)> damage;
    // Part of the expected message. The offset, or the computed checksum, that follows is not
    // compared.
    const char* error;
  };
  // Overwrites bytes in place from the start of the named line, without changing the body's
  // length, and then renews the trailer. The replacement may be shorter than the line: {0x00,
  // 0x05} changes just the identifier's type and leaves its text.
  const auto replaceAt = [](std::string_view field, Data bytes) {
    return [field, bytes](Data body) {
      std::ranges::copy(bytes, body.begin() + static_cast<std::ptrdiff_t>(offsetOf(field)));
      return resealed(body);
    };
  };
  // In the cut case, 200 bytes are kept and resealed() replaces the last four of them, which
  // leaves 196 for the fields. The latitude starts at byte 192 and needs eight, so reading stops
  // there.
  const std::vector<Case> cases = {
      {"a changed byte under the trailer",
       [](Data body) {
         // The page view count is four bytes wide and +3 is its lowest, so 2 becomes 3. That is a
         // valid count, and as the trailer is not renewed, the checksum alone gives the damage
         // away.
         body[offsetOf("two page views") + 3] ^= 1;
         return body;
       },
       "checksum 0993B0C8 where the bytes give"},
      {"cut inside the session",
       [](Data body) { return resealed(Data(body.begin(), body.begin() + 200)); }, "cut short"},
      {"bytes after the last session",
       [](Data body) {
         // Inserted ahead of the four trailer bytes, which resealed() then replaces, so the extra
         // zero ends up as the last covered byte.
         body.insert(body.end() - 4, 0x00);
         return resealed(body);
       },
       "1 byte left over"},
      {"a flag of 2", replaceAt("the log is complete", {0x02}), "event log complete is 2"},
      // "(\xED\xA0\xBD)" is the first half of a surrogate pair written on its own.
      {"half a surrogate pair in a string",
       replaceAt("time zone \"UTC\"", {0x00, 0x03, 0xED, 0xA0, 0xBD}), "time zone is not UTF-8"},
      {"an identifier of an unknown type", replaceAt("vendor \"V-1\"", {0x00, 0x05}),
       "unknown identifier type 5"},
      {"a string longer than it says", replaceAt("locale \"en_US\"", {0xFF, 0xFF}),
       "locale announces 65535 bytes"},
      {"too short for a checksum",
       [](Data) {
         return Data{1, 2, 3};
       },
       "shorter than its checksum"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the same expectations.
    SCOPED_TRACE(c.name);
    const WendleCollectedBody body = parseWendleUploadBody(c.damage(handWrittenBody()));
    EXPECT_FALSE(body.ok());
    EXPECT_NE(body.error.find(c.error), std::string::npos) << body.error;
  }
}

TEST(WendleCollectorBodyTest, StringsLongerThan255CharactersAreRefused) {
  // Replaces the API key with one of any length up to 65535 bytes, which is what its 16-bit prefix
  // can hold.
  const auto bodyWithApiKey = [](const std::string& key) {
    Data body = handWrittenBody();
    const size_t at = offsetOf("API key \"abc\"");
    // The prefix counts bytes, high byte first: 765 bytes of Chinese text give 02 FD.
    Data field = {static_cast<uint8_t>(key.size() >> 8), static_cast<uint8_t>(key.size())};
    field.insert(field.end(), key.begin(), key.end());
    // Five bytes go: the two of the old prefix and the three of "abc".
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(at),
               body.begin() + static_cast<std::ptrdiff_t>(at + 5));
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), field.begin(), field.end());
    return resealed(body);
  };
  std::string chinese;
  // One character of three UTF-8 bytes and one UTF-16 unit, so the key has 765 bytes but 255
  // units. It would be refused if the limit counted bytes.
  for (int i = 0; i < 255; ++i) chinese += "\xE4\xB8\xAD";
  EXPECT_TRUE(parseWendleUploadBody(bodyWithApiKey(chinese)).ok());
  EXPECT_TRUE(parseWendleUploadBody(bodyWithApiKey(std::string(255, 'k'))).ok());
  // Byte 26 is the start of the key's length prefix, after 2 + 2 + 8 + 2 + 2 + 2 + 8 bytes of
  // earlier fields. The parser goes back there to report a string it has already read.
  EXPECT_EQ(parseWendleUploadBody(bodyWithApiKey(std::string(256, 'k'))).error,
            "API key is longer than 255 characters at byte 26");
}

TEST(WendleCollectorBodyTest, TheAccountOfABodyReadsAsText) {
  const std::string text = describeWendleUploadBody(parseWendleUploadBody(handWrittenBody()));
  // Each expected piece ends in a line break, so extra text at the end of a line is noticed. Lines
  // not listed here may change freely.
  for (const char* line :
       {"body of 370 bytes, protocol 27, agent 120, platform 2, sent 2014-01-01 00:00:00.000 UTC\n",
        "  session 1: started 2014-01-01 00:00:10.000 UTC, length 65.000 s, paused 1.500 s\n",
        "      #2 \"boost\" at +3.000 s, lasting 0.250 s {\"size\"=\"42\"}\n",
        "      #2 type 3 at 2014-01-01 00:01:05.000 UTC: \"\" \"\" \"\", report of 3 bytes\n",
        "  checksum 0993B0C8 holds\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

class WendleCollectorPeerTest : public ::testing::Test {
 protected:
  // Returns once the exchange has ended, so the tests can look at the peer's records right after
  // it.
  HttpResponse post(Data body, double timeoutSeconds = 5) {
    HttpRequest request =
        HttpRequest::post(peer.uploadUrl(), std::move(body), "application/octet-stream");
    request.timeoutSeconds = timeoutSeconds;
    // A low limit ends the endless redirects of the Redirect fault after a few rounds.
    request.maxRedirects = 3;
    return HttpClient::sendSync(request);
  }

  WendleCollectorPeer peer;
};

TEST_F(WendleCollectorPeerTest, ReadableBodiesAreTakenAndOthersRefused) {
  ASSERT_TRUE(peer.isRunning());
  EXPECT_EQ(post(handWrittenBody()).statusCode, 200);
  Data damaged = handWrittenBody();
  // Changes the trailer from C8 to C9 at its end. The fields still read to the last byte, so the
  // refusal comes from the checksum comparison.
  damaged.back() ^= 1;
  const HttpResponse refused = post(damaged);
  EXPECT_EQ(refused.statusCode, 400);
  EXPECT_NE(refused.bodyString().find("checksum"), std::string::npos);

  const auto uploads = peer.uploads();
  // Refused bodies are recorded as well. acceptedSessions() below is what leaves them out.
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
  EXPECT_EQ(uploads[0].answeredStatus, 200);
  EXPECT_EQ(uploads[1].answeredStatus, 400);
  ASSERT_EQ(peer.acceptedSessions().size(), 1u);
  EXPECT_EQ(peer.acceptedSessions()[0].events.size(), 2u);
  peer.clearRecords();
  EXPECT_EQ(peer.uploadCount(), 0u);
}

TEST_F(WendleCollectorPeerTest, FaultsAnswerAsABrokenServiceWould) {
  // Longer than the 0.3 s the client waits in the Timeout case, and short enough not to hold up
  // the test.
  peer.setTimeoutDelay(1.0);
  struct Case {
    WendleCollectorFault fault;
    // Compared only when the client reports no error, so the values beside a transport error have
    // no effect.
    int status;
    HttpError error;
    // NotFound and Redirect answer before the body is parsed, so they leave no upload. The others
    // record it before their answer goes out.
    size_t recorded;  // uploads the collector kept
  };
  for (const Case& c : std::vector<Case>{
           {WendleCollectorFault::ServerError, 500, HttpError::None, 1},
           {WendleCollectorFault::NotFound, 404, HttpError::None, 0},
           {WendleCollectorFault::Redirect, 302, HttpError::TooManyRedirects, 0},
           {WendleCollectorFault::HangUp, 200, HttpError::ConnectionLost, 1},
           {WendleCollectorFault::Timeout, 0, HttpError::Timeout, 1},
       }) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // Each case starts from nothing, so `recorded` is the count for that fault alone.
    peer.clearRecords();
    peer.setFault(c.fault);
    // Only the time-out case may run short of patience: on a busy machine a hang-up or a redirect
    // chain can take longer than the collector's held answer would.
    const double patience = c.fault == WendleCollectorFault::Timeout ? 0.3 : 30;
    const HttpResponse response = post(handWrittenBody(), patience);
    EXPECT_EQ(response.error, c.error) << response.errorMessage;
    if (c.error == HttpError::None) {
      EXPECT_EQ(response.statusCode, c.status);
    }
    // Holds for the Timeout case although the client has already left: the upload is kept before
    // the delay begins.
    EXPECT_EQ(peer.uploadCount(), c.recorded);
    // A delayed answer is recorded as 200, so its session counts as accepted on the collector's
    // side. The other faults must leave no accepted session.
    EXPECT_TRUE(peer.acceptedSessions().empty() || c.fault == WendleCollectorFault::Timeout);
  }
  peer.setFault(WendleCollectorFault::None);
  // Shows that a fault leaves nothing behind: the same peer takes a body again once it is set
  // back.
  EXPECT_EQ(post(handWrittenBody()).statusCode, 200);
}

// Goes through the file in both directions, written by the peer and loaded by HostRoles, so the
// two must agree on the role's name and on the format.
TEST_F(WendleCollectorPeerTest, TheHostsFileNamesTheWendleRole) {
  const testing::ScopedTempDir dir;
  ASSERT_TRUE(peer.writeHostsPlist(dir.path() / "hosts.plist"));
  HostRoles roles(dir.path() / "hosts.plist");
  EXPECT_EQ(roles.baseUrl("wendle"), peer.baseUrl());
}

}  // namespace
}  // namespace platform
