// What the peers and the transport print of what they received: a size of one is "1 byte", and a
// field of any length shows in a line a person can read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/ShownField.h"
#include "tools/peers/StatisticsPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace platform {
namespace {

// Each case brings a different printer to a size or limit of exactly one byte, the last two
// through a running server and client.
TEST(PrintedLinesTest, AByteCountOfOneIsOneByte) {
  EXPECT_EQ(formatExactByteCount(0), "0 bytes");
  EXPECT_EQ(formatExactByteCount(1), "1 byte");
  EXPECT_EQ(formatExactByteCount(2), "2 bytes");

  testing::ScopedTempDir dir;
  FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("POST", "/up", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  server.route("GET", "/two", [](const FakeRequest&) { return FakeResponse::text("ab"); });
  // The cases are functions, so nothing in them runs until the loop below calls them, in the order
  // of the table.
  const struct {
    const char* caller;
    std::function<std::string()> line;
    std::string said;
  } cases[] = {
      {"a peer's line for a body that is no text",
       [] {
         FakeRequest request;
         request.method = "POST";
         request.path = "/data";
         // A control byte keeps the body from counting as text, so the line gives its size instead
         // of its content.
         request.body = std::string(1, '\x01');
         FakeResponse answer;
         answer.status = 200;
         return describeRequest(request, answer, {});
       },
       "POST /data 200 1 byte"},
      {"a file longer than a reader takes",
       [&] {
         std::string error;
         // The file holds two bytes against a limit of one, and the message names the limit, not
         // the file's size.
         readRegularFile(dir.write("two", "ab"), 1, &error);
         return error;
       },
       "holds more than 1 byte"},
      {"an upload body of the session analytics",
       [] { return describeWendleUploadBody(parseWendleUploadBody(std::vector<uint8_t>{7})); },
       "body of 1 byte, "},
      {"a body longer than a server takes",
       [&] {
         // The limit stays set for the case after this one, which is unharmed because its GET
         // carries no body. The refusal is an HTTP answer, so it is read from the body.
         server.setLargestBody(1);
         return HttpClient::sendSync(
                    HttpRequest::post(server.url("/up"), std::string_view("ab"), "text/plain"))
             .bodyString();
       },
       "a body longer than 1 byte is not taken"},
      {"an answer longer than a client takes",
       [&] {
         HttpRequest request = HttpRequest::get(server.url("/two"));
         // Here the client sets the limit: the two bytes of "ab" pass it, and the text comes from
         // errorMessage rather than from an answer's body.
         request.maxBodyBytes = 1;
         return HttpClient::sendSync(request).errorMessage;
       },
       "the answer's body is longer than 1 byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    const std::string line = c.line();
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    // This search would also find the end of "11 bytes" or "201 bytes", so a new case must not
    // print a size that ends in 1 other than one itself.
    EXPECT_EQ(line.find("1 bytes"), std::string::npos) << line;
  }
}

// The limit counts characters while the printed size counts bytes. A cut field comes to 200
// characters in all: 187 of its own and the 13 of "… (201 bytes)". Two hundred two-byte characters
// are 400 bytes and still show whole; one more makes 402 bytes, and the cut falls after 187
// characters, or 374 bytes, never inside one.
TEST(PrintedLinesTest, AFieldIsShownWholeUpToTwoHundredCharacters) {
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string twoHundredEs;
  for (int i = 0; i < 200; ++i) twoHundredEs += e;
  const struct {
    std::string field;
    std::string shown;
  } cases[] = {
      {"", ""},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(187, 'a') + "… (201 bytes)"},
      {twoHundredEs, twoHundredEs},
      {twoHundredEs + e, twoHundredEs.substr(0, 2 * 187) + "… (402 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.size());
    EXPECT_EQ(shownField(c.field), c.shown);
  }
}

// A client may send a field of megabytes; every peer that prints what it received shows its start
// and its size, so that the line stays one a person reads.
TEST(PrintedLinesTest, EveryPeerShowsAHugeFieldItReceivedByItsStartAndSize) {
  // "start" marks the beginning that must survive, and the long run of "x" gives away a field
  // printed whole.
  const std::string huge = "start" + std::string(15000, 'x');
  const std::string size = "… (" + formatExactByteCount(huge.size()) + ")";
  AdServerPeer ads;
  ASSERT_TRUE(ads.isRunning());
  const struct {
    const char* peer;
    std::function<std::string()> printed;
  } cases[] = {
      {"hit analytics",
       [&] {
         MarquoCollectedHit hit;
         hit.parameters = {{"t", "event"}, {"el", huge}};
         // The same text arrives inside a problem's sentence too, so both parts of the description
         // have to be cut.
         hit.problems = {"the label " + huge + " is too long"};
         hit.answeredStatus = 200;
         return describeMarquoHit(hit);
       }},
      {"session analytics",
       [&] {
         WendleCollectedBody body;
         body.apiKey = huge;
         body.pushToken = huge;
         // A property's name is as much the client's choice as its value, so both are huge here.
         body.properties = {{huge, huge}};
         WendleCollectedIdentifier vendor;
         vendor.type = 6;
         vendor.text = huge;
         body.identifiers = {vendor};
         return describeWendleUploadBody(body);
       }},
      {"statistics",
       [&] {
         StatisticsUpload upload;
         upload.lines = {{{"actionname", Value(huge)}}};
         return StatisticsPeer::describeUpload(upload);
       }},
      {"social platforms' forms",
       [&] {
         // The second pair puts the long text in the name, which has to be cut as a value is.
         return playedShownFields({{"status", huge}, {huge, "x"}}) + "\n" +
                playedLoginShown({{"action", huge}, {"account", huge}});
       }},
      {"ad server",
       [&] {
         HttpClient::sendSync(HttpRequest::get(ads.baseUrl() + "/q?text=" + huge));
         const std::vector<AdServerRequest> requests = ads.requests();
         // With no request recorded the line is empty and the first expectation fails, instead of
         // back() being called on an empty vector.
         return requests.empty() ? std::string() : requests.back().line;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    const std::string printed = c.printed();
    EXPECT_NE(printed.find("start"), std::string::npos) << printed;
    EXPECT_NE(printed.find("… ("), std::string::npos) << printed;
    // A shown field has at most 200 characters, so a run of 300 can only come from one that was
    // not cut. The failure message is itself held to 500 bytes.
    EXPECT_EQ(printed.find(std::string(300, 'x')), std::string::npos) << printed.substr(0, 500);
    EXPECT_LT(printed.size(), 4000u);
  }
  // The field's name stays beside its start, and its size is the field's own.
  MarquoCollectedHit hit;
  // The loop accepts any size after "… (". This hit has one field and no problems, so the size
  // found must be that of `huge`: 15005 bytes, the five of "start" and 15000 more.
  hit.parameters = {{"el", huge}};
  const std::string described = describeMarquoHit(hit);
  EXPECT_NE(described.find("el = start"), std::string::npos) << described;
  EXPECT_NE(described.find(size), std::string::npos) << described;
}

}  // namespace
}  // namespace platform
