// The ad server's peer as the ads library meets it: the slots' pages and steering headers, the
// broken answers byte by byte (read over a plain socket, so a cut or a drop shows as it is), the
// conditional core script, overlays, pings and the printed lines with their signals decoded.
#include "tools/peers/AdServerPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalTransform.h"
#include "sdk/ads/VZANotification.h"

namespace platform {
namespace {

// An answer as the bytes came, until the peer closed the connection.
struct AdPeerRawAnswer {
  // Filled even when no complete head arrives, so a test can tell a connection dropped without a
  // byte ("") from one cut off partway.
  std::string bytes;
  // Stays 0 until a whole head has been read, which is how a dropped connection shows up here.
  int status = 0;
  // Names are kept exactly as the peer spelled them, so lookups depend on case. A name that comes
  // twice keeps its last value.
  std::map<std::string, std::string> headers;
  std::string body;
  bool headComplete = false;

  // Gives "" both for a missing header and for one with an empty value. A test that must tell the
  // two apart asks `headers.contains` instead.
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Opens a fresh connection to the peer on the loopback address. The caller owns the descriptor;
// adPeerReadAll closes it, and a test that does not read the answer has to close it itself. A
// failed connect is recorded as a test failure but the descriptor is still returned, since gtest's
// ASSERT macros cannot be used in a function that returns a value.
int adPeerConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Writes the request by hand, so the target goes out unescaped and must already be percent-encoded
// where needed. `extraHeaders` is put directly before the closing blank line, so each field in it
// has to end in "\r\n"; without that, the head would run on and the peer would wait for its end.
void adPeerSend(int fd, const std::string& target, const std::string& extraHeaders = "") {
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
  // MSG_NOSIGNAL turns a send to a connection the peer has closed into an error result; otherwise
  // SIGPIPE would end the whole test program. A partial send counts as a failure too.
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
}

// Collects bytes until the peer closes the connection, closes the descriptor, then splits the text
// into status, headers and body. The end of the answer is the close, not Content-Length, so a body
// shorter than announced is kept just as it came. There is no time limit: if the peer left the
// connection open, this call would block.
AdPeerRawAnswer adPeerReadAll(int fd) {
  AdPeerRawAnswer answer;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset. Both end the reading,
    // and what came before is kept.
    if (got <= 0) break;
    answer.bytes.append(buffer, size_t(got));
  }
  ::close(fd);
  const size_t headEnd = answer.bytes.find("\r\n\r\n");
  // Without the blank line there is nothing to parse: status stays 0, the headers stay empty and
  // only `bytes` holds what came.
  if (headEnd == std::string::npos) return answer;
  answer.headComplete = true;
  const std::string head = answer.bytes.substr(0, headEnd);
  answer.body = answer.bytes.substr(headEnd + 4);
  // In "HTTP/1.1 200 OK" the version and its blank take nine characters, so the three digits of
  // the status start at offset 9. std::stoi throws if they are not digits, which fails the test.
  answer.status = std::stoi(head.substr(9, 3));
  // `at` stands on the line break before the next field, so the first one found skips the status
  // line. The head was cut before its final line break, so the last field has none after it and
  // `end` becomes npos there, which ends the loop.
  size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    const size_t end = head.find("\r\n", at + 2);
    // For the last field the length is npos, meaning up to the end of the head. Otherwise the 2
    // taken off is the line break that `at` points to.
    const std::string field = head.substr(at + 2, end == std::string::npos ? end : end - at - 2);
    const size_t colon = field.find(": ");
    // A line without a colon and a blank is passed over silently, so a field written as
    // "Name:value" would look missing to the tests.
    if (colon != std::string::npos)
      answer.headers[field.substr(0, colon)] = field.substr(colon + 2);
    at = end;
  }
  return answer;
}

// One request on one new connection, blocking until the peer has closed it. Since nothing is
// reused between calls, cookies, redirects and cached copies are left to the test to handle by
// hand.
AdPeerRawAnswer adPeerGet(const AdServerPeer& peer, const std::string& target,
                          const std::string& extraHeaders = "") {
  const int fd = adPeerConnect(peer.port());
  adPeerSend(fd, target, extraHeaders);
  return adPeerReadAll(fd);
}

// Builds a small signal with a text in field 1 and a number in field 14, then encodes it with
// `key`. The tests of the printed lines look for exactly these two values, as "1 SystemInfo=iPhone
// 7.1.2; 14 TouchX=300", so a change here has to be made there as well.
std::string adPeerSignal(std::string_view key) {
  tidora::SignalBuffer message;
  tidora::WriteSignalStringField(message, 1, "iPhone 7.1.2");
  tidora::WriteSignalIntegerField(message, 14, 300);
  // Seeded anew before each encoding, so the result does not hang on how many signals were made
  // earlier in the run.
  tidora::SeedSignalRandom(5);
  return *tidora::SignalEncoder(message.data(), static_cast<int>(message.size()), key);
}

// Checks the form of UTF-8 only: each lead byte must be followed by its number of continuation
// bytes. Overlong forms and surrogates are not looked for. Empty text passes.
bool adPeerIsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    // The cast matters where char is signed: a byte such as 0xE4 would be negative, count as below
    // 0x80 and pass for ASCII.
    const auto c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the number of bytes that follow. 0xE4 >> 4 is 14, so two
    // follow. A stray continuation byte such as 0x80 fits no case and gets 9, which marks it as no
    // lead byte.
    const size_t extra = c < 0x80         ? 0
                         : (c >> 5) == 6  ? 1
                         : (c >> 4) == 14 ? 2
                         : (c >> 3) == 30 ? 3
                                          : 9;
    // The last continuation byte sits at i + extra and must lie inside the text. For a text of
    // only "\xE4\xB8", 0 + 2 >= 2 holds and the cut character is refused before the loop below
    // could read past the end.
    if (extra == 9 || i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      // Continuation bytes have the form 10xxxxxx, so their top two bits read as 2.
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

// gtest builds the fixture anew for each test, so every test has its own peer with an empty
// request log, banner numbers starting at 1 and default modes. The tests that count requests or
// expect "#1" rely on this.
class AdServerPeerTest : public ::testing::Test {
 protected:
  AdServerPeer peer;
  // A fatal failure in SetUp keeps the test body from running, so no test tries to connect to a
  // peer that did not start.
  void SetUp() override { ASSERT_TRUE(peer.isRunning()); }
};

TEST_F(AdServerPeerTest, AdSlotsAnswerPagesWithTheirSteeringHeaders) {
  const std::string base = peer.baseUrl();
  const struct {
    std::string slot;
    std::string contentType;
    std::map<std::string, std::string> headers;  // "" for a header that must only be there
  } cases[] = {
      {std::string(AdServerPeer::kAppAdUnit),
       "text/html",
       {{"X-Zoza-Ad-Size", "320x50"},
        {"X-Zoza-Refresh-Rate", "30"},
        {"X-Zoza-Suppress-Overlay-And-Swipe", "0"},
        {"X-Zoza-Tracking-Urls", ""},
        {"X-Zoza-Manual-Tracking-Urls", ""},
        {"X-Zoza-Click-Tracking-Urls", ""},
        {"X-Zoza-Creative-Note", ""},
        {"X-Zoza-Mediation", "false"}}},
      {"banner", "text/html", {{"X-Zoza-Ad-Size", "320x50"}, {"X-Zoza-Refresh-Rate", "30"}}},
      {"interstitial",
       "text/html",
       {{"X-Zoza-Orientation", "portrait"},
        {"X-Zoza-Interstitial-Timeout", "5"},
        {"X-Zoza-Refresh-Rate", "0"}}},
      // A splash keeps the time-out for the next one; not a whole number of seconds.
      {"interstitial-timeout", "text/html", {{"X-Zoza-Interstitial-Timeout", "2.7"}}},
      {"rich-media", "text/html", {{"X-Zoza-Ad-Size", "300x250"}}},
      {"swipe", "text/html", {{"X-Peer-Activation-Overlay-Url", base + "/overlay/swipe"}}},
      {"mediation",
       "application/json",
       {{"X-Zoza-Mediation", "true"},
        {"Cache-Control", "max-age=300"},
        {"Date", ""},
        {"Expires", ""}}},
  };
  // Gathered over all the slots, because no single slot has to send the full set. A steering
  // header that the peer gains or loses makes the comparison at the end fail.
  std::set<std::string> zozaHeadersSeen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=" + c.slot);
    EXPECT_EQ(answer.status, 200);
    // Compared by its beginning, which leaves room for a charset after the type.
    EXPECT_TRUE(answer.header("Content-Type").starts_with(c.contentType));
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
    EXPECT_FALSE(answer.body.empty());
    for (const auto& [name, value] : c.headers) {
      // Presence is checked apart from the value, because header() would give "" for a missing
      // header as well.
      ASSERT_TRUE(answer.headers.contains(name)) << name;
      if (!value.empty()) {
        EXPECT_EQ(answer.header(name), value) << name;
      }
    }
    for (const auto& [name, value] : answer.headers) {
      // Names starting with "X-Peer-", such as the overlay's address, are left out of the set by
      // this prefix.
      if (name.starts_with("X-Zoza-")) zozaHeadersSeen.insert(name);
    }
    // The mediation answer is JSON with no page or link in it, so it skips these checks.
    if (c.contentType == "text/html") {
      // The tracking lists are URLs of the peer's pings, separated by single blanks.
      const std::string tracking = answer.header("X-Zoza-Tracking-Urls");
      EXPECT_EQ(tracking,
                base + "/t/impression?slot=" + c.slot + " " + base + "/t/view?slot=" + c.slot);
      EXPECT_NE(answer.body.find("href=\"" + base + "/c/aclk?ai=peer-" + c.slot),
                std::string::npos);
      // The closing quote in the pattern makes "adurl" the last parameter of the link and the
      // landing page its complete value.
      EXPECT_NE(answer.body.find("&adurl=" + base + "/landing\""), std::string::npos);
    }
  }
  // Between them the slots carry every steering header there is.
  EXPECT_EQ(zozaHeadersSeen,
            (std::set<std::string>{"X-Zoza-Tracking-Urls", "X-Zoza-Manual-Tracking-Urls",
                                   "X-Zoza-Click-Tracking-Urls", "X-Zoza-Orientation",
                                   "X-Zoza-Interstitial-Timeout", "X-Zoza-Refresh-Rate",
                                   "X-Zoza-Mediation", "X-Zoza-Creative-Note", "X-Zoza-Ad-Size",
                                   "X-Zoza-Suppress-Overlay-And-Swipe"}));
}

TEST_F(AdServerPeerTest, FailingSlotsAnswerAsABrokenServerWould) {
  // Whole is a body as long as Content-Length says, Cut one that ends early, None a connection
  // closed without a single byte.
  enum class Body { Whole, Cut, None };
  const struct {
    std::string slot;
    int status;  // 0: no answer at all
    Body body;
  } cases[] = {
      {"cut-400", 400, Body::Cut},        {"cut-500", 500, Body::Cut},
      {"page-404", 404, Body::Whole},     {"hangup", 0, Body::None},
      {"empty", 200, Body::Whole},        {"blank", 200, Body::Whole},
      {"not-utf8", 200, Body::Whole},     {"mediation-html", 200, Body::Whole},
      {"redirect", 302, Body::Whole},     {"redirect-scheme", 302, Body::Whole},
      {"no-such-slot", 404, Body::Whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=" + c.slot);
    // Has to come before the check for a complete head, since a dropped connection has none.
    if (c.body == Body::None) {
      EXPECT_EQ(answer.bytes, "");
      continue;
    }
    ASSERT_TRUE(answer.headComplete);
    EXPECT_EQ(answer.status, c.status);
    // std::stoul throws on the "" of a missing header, so an answer without Content-Length fails
    // here as well.
    const size_t announced = std::stoul(answer.header("Content-Length"));
    if (c.body == Body::Cut) {
      // Both checks are needed for a cut: fewer bytes than announced, yet at least one, so that
      // the client is caught in the middle of the body.
      EXPECT_GT(announced, answer.body.size());
      EXPECT_FALSE(answer.body.empty());
    } else {
      EXPECT_EQ(announced, answer.body.size());
    }
  }
  EXPECT_EQ(adPeerGet(peer, "/ad?slotname=empty").body, "");
  const std::string blank = adPeerGet(peer, "/ad?slotname=blank").body;
  // An empty text would also pass the search on the next line, so blank and empty have to be told
  // apart first.
  EXPECT_FALSE(blank.empty());
  EXPECT_EQ(blank.find_first_not_of(" \t\r\n"), std::string::npos);
  EXPECT_FALSE(adPeerIsUtf8(adPeerGet(peer, "/ad?slotname=not-utf8").body));
  const AdPeerRawAnswer mediationPage = adPeerGet(peer, "/ad?slotname=mediation-html");
  EXPECT_EQ(mediationPage.header("X-Zoza-Mediation"), "true");
  EXPECT_TRUE(mediationPage.header("Content-Type").starts_with("text/html"));
  const AdPeerRawAnswer redirect = adPeerGet(peer, "/ad?slotname=redirect");
  EXPECT_EQ(redirect.header("Location"), peer.adUrl("banner"));
  // The redirect itself carries tracking URLs, besides those of the banner it leads to.
  EXPECT_FALSE(redirect.header("X-Zoza-Tracking-Urls").empty());
  const std::string otherScheme =
      adPeerGet(peer, "/ad?slotname=redirect-scheme").header("Location");
  EXPECT_FALSE(otherScheme.empty());
  // Rules out "https" along with "http", without tying the test to a certain scheme.
  EXPECT_FALSE(otherScheme.starts_with("http"));
}

TEST_F(AdServerPeerTest, SlowSlotAnswersTheBannerOrTheInterstitialAfterItsWait) {
  // Must come before the first request; with the default wait each of these requests would hold up
  // the test.
  peer.setSlowSeconds(0);
  const struct {
    std::string query;
    std::string adSize;   // "" for none
    std::string timeout;  // "" for none
  } cases[] = {
      {"", "320x50", ""},
      // As an interstitial's request reaches it: the splash's interstitial, come too late.
      {"&format=interstitial_mb", "", "5"},
      {"&format=banner", "320x50", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=slow" + c.query);
    EXPECT_EQ(answer.status, 200);
    // An expected "" means the header must be absent or empty, so the first row also shows that a
    // banner brings no interstitial time-out.
    EXPECT_EQ(answer.header("X-Zoza-Ad-Size"), c.adSize);
    EXPECT_EQ(answer.header("X-Zoza-Interstitial-Timeout"), c.timeout);
    // The close button must be there exactly when a time-out is expected. For "&format=banner" the
    // time-out is "", so both sides are false; for the interstitial both are true.
    EXPECT_EQ(answer.body.find("id=\"close\"") != std::string::npos, !c.timeout.empty());
  }
}

TEST_F(AdServerPeerTest, ASlowAnswerHoldsUpNoOtherClient) {
  // The default wait, past any test's patience, for a splash's interstitial.
  const int slow = adPeerConnect(peer.port());
  adPeerSend(slow, "/ad?slotname=slow&format=interstitial_mb");
  for (const char* slot : {"interstitial", "swipe"}) {
    EXPECT_EQ(adPeerGet(peer, std::string("/ad?slotname=") + slot).status, 200) << slot;
  }
  EXPECT_EQ(adPeerGet(peer, "/overlay/swipe").status, 200);
  // The slow request is expected in the log only after its answer. Its absence shows that it was
  // still waiting when the three others had been served.
  for (const AdServerRequest& request : peer.requests()) {
    EXPECT_NE(request.rawQuery, "slotname=slow&format=interstitial_mb");
  }
  ::close(slow);
}

TEST(AdServerPeerStopTest, StoppingCutsShortASlowAnswer) {
  // With the default wait, past any test's patience: the peer going away ends it, unanswered.
  auto peer = std::make_unique<AdServerPeer>();
  ASSERT_TRUE(peer->isRunning());
  const int fd = adPeerConnect(peer->port());
  adPeerSend(fd, "/ad?slotname=slow");
  // The destructor has to return without sitting out the wait. The read after it then sees the
  // connection closed with nothing sent.
  peer.reset();
  EXPECT_EQ(adPeerReadAll(fd).bytes, "");
}

TEST_F(AdServerPeerTest, CoreScriptIsFetchedConditionally) {
  // The script is served under two paths, and the conditional request has to work the same for
  // both.
  for (const std::string path : {"/vz-base-v17.js", "/srch/vz-base-v17.js"}) {
    SCOPED_TRACE(path);
    const AdPeerRawAnswer first = adPeerGet(peer, path);
    EXPECT_EQ(first.status, 200);
    EXPECT_FALSE(first.body.empty());
    const std::string modified = first.header("Last-Modified");
    EXPECT_EQ(modified, AdServerPeer::kCoreScriptModified);
    // The ads library writes its dates without the zone; a newer copy is not modified either.
    for (const std::string& since : {modified, std::string("Sun, 06 Dec 2026 12:00:00"),
                                     std::string("Mon, 07 Dec 2026 09:30:00")}) {
      const AdPeerRawAnswer again = adPeerGet(peer, path, "If-Modified-Since: " + since + "\r\n");
      EXPECT_EQ(again.status, 304) << since;
      EXPECT_EQ(again.body, "");
    }
    // An older date, a text that is no date and an empty value all lead to the full script, so a
    // client with a damaged date gets a fresh copy. The header name is in small letters here and
    // in mixed case above, which shows that its case does not matter.
    for (const char* since : {"Mon, 01 Jun 2026 08:00:00 GMT", "yesterday", ""}) {
      const AdPeerRawAnswer older =
          adPeerGet(peer, path, std::string("if-modified-since: ") + since + "\r\n");
      EXPECT_EQ(older.status, 200) << since;
      EXPECT_EQ(older.body, first.body);
    }
  }
}

TEST_F(AdServerPeerTest, CoreScriptModesAnswerAsAPublishedScriptFails) {
  const std::string good(AdServerPeer::kCoreScriptModified);
  const std::string other(AdServerPeer::kOtherCoreScriptModified);
  const struct {
    std::string name;
    int status;
    std::string modified;  // "" for an error answer
    // "" where nothing is asked of that line: the error answers have no script, and the
    // syntax-error text is only the first half of one.
    std::string redirectOff;
  } cases[] = {
      {"ok", 200, good, "0"},      {"404", 404, "", ""},
      {"500", 500, "", ""},        {"syntax-error", 200, other, ""},
      {"silent", 200, other, "0"}, {"no-redirect", 200, other, "1"},
      {"late-constants", 200, other, "0"},
  };
  // Ties the table to the peer's list of modes: a mode added there fails here until it gets a row.
  ASSERT_EQ(AdServerPeer::coreScriptModes().size(), std::size(cases));
  EXPECT_EQ(AdServerPeer::coreScriptModeNamed("nonsense"), std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AdCoreScriptMode> mode = AdServerPeer::coreScriptModeNamed(c.name);
    ASSERT_TRUE(mode);
    // The mode stays set for the requests that follow in this round, until the next row replaces
    // it.
    peer.setCoreScriptMode(*mode);
    const AdPeerRawAnswer answer = adPeerGet(peer, "/vz-base-v17.js");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.header("Last-Modified"), c.modified);
    if (c.status != 200) {
      EXPECT_EQ(peer.coreScriptText(*mode), "");
      // However new the client's copy, an error stays an error.
      EXPECT_EQ(adPeerGet(peer, "/vz-base-v17.js", "If-Modified-Since: " + good + "\r\n").status,
                c.status);
      continue;
    }
    EXPECT_EQ(answer.body, peer.coreScriptText(*mode));
    EXPECT_TRUE(answer.header("Content-Type").starts_with("application/javascript"));
    // The peer's own address is written in wherever the script names the server, and no word
    // waiting to be filled in is left.
    EXPECT_NE(answer.body.find("\"" + peer.baseUrl() + "\""), std::string::npos);
    EXPECT_EQ(answer.body.find("@AD_SERVER_BASE@"), std::string::npos);
    EXPECT_EQ(answer.body.find("@ANSWERS@"), std::string::npos);
    EXPECT_EQ(answer.body.find("@MRAID_DISABLE_REDIRECT@"), std::string::npos);
    EXPECT_EQ(answer.body.find("@CONSTANTS_DELAY_MS@"), std::string::npos);
    if (!c.redirectOff.empty()) {
      EXPECT_NE(answer.body.find("var DISABLE_REDIRECT = \"" + c.redirectOff + "\";"),
                std::string::npos);
    }
    // A copy as new as this text is not modified; the good script is newer than every other
    // text, so a client holding another text takes it back, and one holding it keeps it.
    EXPECT_EQ(
        adPeerGet(peer, "/vz-base-v17.js", "If-Modified-Since: " + c.modified + "\r\n").status,
        304);
    EXPECT_EQ(adPeerGet(peer, "/vz-base-v17.js", "If-Modified-Since: " + good + "\r\n").status,
              304);
    // While the good script is served, the other date is older, so the answer is 200 with the full
    // text. While another text is served, its date equals the one sent, so the answer is 304.
    EXPECT_EQ(adPeerGet(peer, "/vz-base-v17.js", "If-Modified-Since: " + other + "\r\n").status,
              c.modified == good ? 200 : 304);
  }
  // The cut-short script is the first half of the good one.
  const std::string whole = peer.coreScriptText(AdCoreScriptMode::Ok);
  // The half is rounded down: a script of 1001 characters would be cut to 500.
  EXPECT_EQ(peer.coreScriptText(AdCoreScriptMode::SyntaxError), whole.substr(0, whole.size() / 2));
}

TEST(AdServerPeerPortTest, APeerStartedAgainKeepsItsPortWhichNoOtherMayShare) {
  // Kept outside the block, because the port has to be known after the first peer is gone.
  int port = 0;
  {
    AdServerPeer first;
    ASSERT_TRUE(first.isRunning());
    port = first.port();
    // Served once, so the port has a connection closing when the peer goes.
    EXPECT_EQ(adPeerGet(first, "/vz-base-v17.js").status, 200);
    // Asks for the port while `first` still holds it. It must report that it is not running
    // instead of sharing the port, or clients could reach either of the two.
    AdServerPeer second(port);
    EXPECT_FALSE(second.isRunning());
  }
  // Both earlier peers are destroyed by now. Starting has to succeed at once, although the served
  // connection may not have fully closed in the system.
  AdServerPeer again(port);
  ASSERT_TRUE(again.isRunning());
  EXPECT_EQ(again.port(), port);
  EXPECT_EQ(again.baseUrl(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(adPeerGet(again, "/vz-base-v17.js").status, 200);
  // 70000 is beyond 65535, the highest TCP port. It must be refused and not cut to 16 bits, which
  // would quietly give port 4464.
  EXPECT_FALSE(AdServerPeer(70000).isRunning());
}

TEST_F(AdServerPeerTest, OverlaysAndPingsAnswerByTheirNames) {
  const std::string base = peer.baseUrl();
  const struct {
    std::string target;
    int status;
    std::string location;  // "" for no redirect; "other" for one to another scheme
    bool body;
  } cases[] = {
      {"/overlay/swipe", 200, "", true},
      {"/overlay/empty", 200, "", false},
      {"/overlay/not-utf8", 200, "", true},
      {"/overlay/404", 404, "", true},
      {"/t/impression?slot=banner", 200, "", false},
      {"/t/204", 204, "", false},
      {"/t/404", 404, "", true},
      {"/t/redirect-http", 302, base + "/t/landed", false},
      {"/t/redirect-scheme", 302, "other", false},
      {"/c/aclk?ai=x&adurl=" + base + "/landing", 302, base + "/landing", false},
      {"/c/aclk?ai=x", 200, "", false},
      {"/c/redirect-http", 302, base + "/t/landed", false},
      {"/landing", 200, "", true},
      {"/nowhere", 404, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const AdPeerRawAnswer answer = adPeerGet(peer, c.target);
    EXPECT_EQ(answer.status, c.status);
    // Only whether there is a body is compared, so the texts of the pages can change freely.
    EXPECT_EQ(!answer.body.empty(), c.body);
    // The target is left open here: it must exist and must not start with "http".
    if (c.location == "other") {
      EXPECT_FALSE(answer.header("Location").starts_with("http"));
      EXPECT_FALSE(answer.header("Location").empty());
    } else {
      // For the rows with "" this also demands that no redirect is sent, as for a click without
      // "adurl", which ends in a plain 200.
      EXPECT_EQ(answer.header("Location"), c.location);
    }
  }
  EXPECT_FALSE(adPeerIsUtf8(adPeerGet(peer, "/overlay/not-utf8").body));
  EXPECT_TRUE(adPeerIsUtf8(adPeerGet(peer, "/overlay/swipe").body));
}

// Each swipeable slot: a 320 x 50 banner that does not reload (the overlay stays as it was
// left), and an overlay page whose link "#action" sends that slot's command through the command
// URLs, which hears the library's words and is drawn as a see-through strip.
TEST_F(AdServerPeerTest, SwipeableSlotsServeOverlaysThatSendTheirCommand) {
  const std::string base = peer.baseUrl();
  const struct {
    std::string slot;
    std::string suppress;
    bool overlay;
    std::string sent;  // the send() the link makes; "" for no overlay page
  } cases[] = {
      {"swipe", "0", true, "send('setNativeActivationOverlay', {a: '1', h: '20'})"},
      // No size: the library lays the overlay over the whole banner.
      {"swipe-cover", "0", true, "send('setNativeActivationOverlay', {a: '1'})"},
      {"swipe-off", "0", true, "send('setNativeActivationOverlay', {a: '0'})"},
      {"swipe-close", "0", true, "send('close', {})"},
      {"swipe-suppressed", "1", true, "send('setNativeActivationOverlay', {a: '1', h: '20'})"},
      {"swipe-no-overlay", "0", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const AdPeerRawAnswer ad = adPeerGet(peer, "/ad?slotname=" + c.slot);
    EXPECT_EQ(ad.status, 200);
    EXPECT_EQ(ad.header("X-Zoza-Ad-Size"), "320x50");
    EXPECT_EQ(ad.header("X-Zoza-Refresh-Rate"), "0");
    // The suppressed slot still names its overlay and serves its page; only this header differs
    // from "swipe", so it is left to the library to hold the overlay back.
    EXPECT_EQ(ad.header("X-Zoza-Suppress-Overlay-And-Swipe"), c.suppress);
    EXPECT_EQ(ad.header("X-Peer-Activation-Overlay-Url"),
              c.overlay ? base + "/overlay/" + c.slot : "");
    EXPECT_NE(ad.body.find("href=\"" + base + "/c/aclk?ai=peer-" + c.slot), std::string::npos);
    // This slot names no overlay, so there is no page of its own to check.
    if (!c.overlay) continue;

    const AdPeerRawAnswer overlay = adPeerGet(peer, "/overlay/" + c.slot);
    EXPECT_EQ(overlay.status, 200);
    EXPECT_TRUE(adPeerIsUtf8(overlay.body));
    // The literals are wrapped in std::string because a braced list in a range-for needs one
    // common type, and `c.sent` is already a string.
    for (const std::string& mark :
         {c.sent, std::string("id=\"action\""), std::string("'vmsg://peer/' + name"),
          std::string("function ZOZA_DeliverEvent(name)"), std::string("Swipe to open"),
          std::string("rgba(")}) {
      EXPECT_NE(overlay.body.find(mark), std::string::npos) << mark << "\n" << overlay.body;
    }
  }
  // Only the first swipeable slot also has a link that deactivates it at the banner's height.
  const std::string deactivate = "send('setNativeActivationOverlay', {a: '0', h: '50'})";
  EXPECT_NE(adPeerGet(peer, "/overlay/swipe").body.find(deactivate), std::string::npos);
  EXPECT_EQ(adPeerGet(peer, "/overlay/swipe-cover").body.find(deactivate), std::string::npos);
  // An overlay of no swipeable slot is the plain one.
  EXPECT_EQ(adPeerGet(peer, "/overlay/other").body.find("id=\"action\""), std::string::npos);
}

TEST_F(AdServerPeerTest, BannerLoadsAreNumberedCreativesInTheRequestedColours) {
  const std::string app(AdServerPeer::kAppAdUnit);
  const struct {
    std::string what;
    std::string target;
    // The count runs on across slots: the app's ad unit takes 1 and the banner slot goes on with 2
    // and 3. The order of the rows therefore matters, and a request added between them would shift
    // the numbers.
    std::string number;                // the creative's
    std::vector<std::string> inPage;   // style and text the page must hold
    std::vector<std::string> notInPage;
  } cases[] = {
      {"the app's colours",
       "/ad?slotname=" + app +
           "&color_bg=123456&color_bg_top=ABCDEF&color_border=fedcba&color_link=000080"
           "&color_text=808080&color_url=008000",
       "1",
       {"background:#123456", "border:1px solid #fedcba", "border-top:4px solid #ABCDEF",
        "color:#000080", "color:#808080", "color:#008000", "width:320px;height:50px",
        "Ad 1: a banner of the peer"},
       {}},
      {"no colours: the strip's own",
       "/ad?slotname=banner",
       "2",
       {"background:#AAAAFF", "border-top:4px solid #FFFFFF", "Ad 2:"},
       {}},
      {"a colour that is no colour is left out of the style",
       "/ad?slotname=banner&color_bg=red%3Bx&color_link=12345",
       "3",
       {"background:#AAAAFF", "color:#000080", "Ad 3:"},
       {"red", "#12345\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AdPeerRawAnswer answer = adPeerGet(peer, c.target);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("X-Zoza-Ad-Size"), "320x50");
    for (const std::string& text : c.inPage) {
      EXPECT_NE(answer.body.find(text), std::string::npos) << text << "\n" << answer.body;
    }
    // In the last row "red%3Bx" decodes to "red;x", which could otherwise break out of its style
    // rule, and "12345" is one digit short of a colour. Neither may reach the page; the strip's
    // own colours stand in for them.
    for (const std::string& text : c.notInPage) {
      EXPECT_EQ(answer.body.find(text), std::string::npos) << text << "\n" << answer.body;
    }
    // The newest entry is the request just made, since adPeerGet has returned and no other client
    // is talking to this peer.
    EXPECT_NE(peer.requests().back().line.find("-> 200 banner #" + c.number), std::string::npos)
        << peer.requests().back().line;
  }
}

TEST_F(AdServerPeerTest, PrintsALinePerRequestWithItsSignalDecoded) {
  std::vector<std::string> lines;
  // The peer answers while this thread blocks in adPeerGet, so the sink runs on another thread and
  // the list needs a lock.
  std::mutex linesMutex;
  // The sink holds references to the two locals above. It has to be taken away before they go out
  // of scope, because the fixture's peer outlives them.
  peer.setLineSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  const std::string requestSignal = adPeerSignal("");
  const std::string clickSignal = adPeerSignal("peer-banner");
  adPeerGet(peer, "/ad?slotname=banner&ms=" + requestSignal);
  // A click carries its signal as a key without a value, keyed with the click's "ai".
  adPeerGet(peer, "/c/aclk?ai=peer-banner&ms=" + clickSignal + "&adurl=http://127.0.0.1/x");
  // The signal was keyed with "peer-banner" but arrives with another "ai", so decoding fails. The
  // line must say so, and the request is still answered and logged.
  adPeerGet(peer, "/c/aclk?ai=another-key&ms=" + clickSignal);
  adPeerGet(peer, "/ad?slotname=hangup");
  peer.setLineSink(nullptr);

  // Fatal, because the checks below index the list and would read past its end if a line were
  // missing.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("GET /ad?slotname=banner&ms=")) << lines[0];
  EXPECT_NE(lines[0].find("-> 200 banner #1 ms{1 SystemInfo=iPhone 7.1.2; 14 TouchX=300}"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("-> 302 click on to http://127.0.0.1/x ms{1 SystemInfo=iPhone 7.1.2; "
                          "14 TouchX=300}"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("ms undecoded ("), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("-> dropped"), std::string::npos) << lines[3];

  const std::vector<AdServerRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/ad");
  EXPECT_EQ(requests[0].answeredStatus, 200);
  // A dropped request is still logged, with 0 in place of a status.
  EXPECT_EQ(requests[3].answeredStatus, 0);
  EXPECT_EQ(requests[3].line, lines[3]);
}

TEST_F(AdServerPeerTest, AClickSignalIsReadWithTheAiAsTheLibraryKeysIt) {
  // The library keys the signal with the first "ai" of the click, decoded.
  const struct {
    std::string query;  // before "&ms="
    // The value after decoding: in "a+b%2Bc" the "+" becomes a blank and "%2B" a plus sign, giving
    // "a b+c". Keying with the raw text instead would leave the signal undecoded.
    std::string key;
  } cases[] = {
      {"ai=k%2F1", "k/1"},
      {"ai=a+b%2Bc", "a b+c"},
      {"ai=%E4%B8%AD", "\xE4\xB8\xAD"},
      {"sa=l&ai=first&ai=second", "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    adPeerGet(peer, "/c/aclk?" + c.query + "&ms=" + adPeerSignal(c.key));
    const std::string line = peer.requests().back().line;
    EXPECT_NE(line.find(" ms{1 SystemInfo=iPhone 7.1.2; 14 TouchX=300}"), std::string::npos)
        << line;
  }
}

TEST_F(AdServerPeerTest, AdPagesSetACookieAndLinesShowTheOneThatCame) {
  EXPECT_EQ(adPeerGet(peer, "/ad?slotname=banner").header("Set-Cookie"), "zozapeer=banner; Path=/");
  // The raw helper keeps no cookies, so the one just set is sent back by hand.
  adPeerGet(peer, "/t/impression?slot=banner", "Cookie: zozapeer=banner\r\n");
  const std::vector<AdServerRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].cookie, "");
  // Without a cookie the line leaves the part out altogether instead of printing an empty
  // "cookie{}".
  EXPECT_EQ(requests[0].line.find("cookie"), std::string::npos);
  EXPECT_EQ(requests[1].cookie, "zozapeer=banner");
  EXPECT_NE(requests[1].line.find(" cookie{zozapeer=banner}"), std::string::npos);
}

TEST_F(AdServerPeerTest, MediationAnswerIsAConfigurationWithNetworks) {
  const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=mediation");
  std::string error;
  const std::optional<Value> config = parseJson(answer.body, &error);
  // Parsing and type are checked together before the optional is dereferenced; the parser's
  // message is shown if either fails.
  ASSERT_TRUE(config && config->isDictionary()) << error;
  EXPECT_EQ((*config)["ad_type"].asString(), "banner");
  EXPECT_EQ((*config)["settings"]["refresh"].asInteger(), 45);
  ASSERT_TRUE((*config)["ad_networks"].isArray());
  EXPECT_EQ((*config)["ad_networks"].size(), 1u);
  // The explicit size_t marks this as an array index; a bare 0 is also a null pointer constant and
  // could match a lookup by text key.
  EXPECT_EQ((*config)["ad_networks"][size_t{0}]["id"].asString(), "1");
}

TEST_F(AdServerPeerTest, AnHttpClientFollowsTheRedirectToTheBanner) {
  // Uses the platform's own client, since the raw helper stops at the 302. `finalUrl` then shows
  // that the redirect was followed to the banner and not answered in place.
  HttpRequest request = HttpRequest::get(peer.adUrl("redirect"));
  const HttpResponse response = HttpClient::sendSync(request);
  ASSERT_TRUE(response.ok()) << response.errorMessage;
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.finalUrl, peer.adUrl("banner"));
  EXPECT_EQ(response.headers.get("X-Zoza-Ad-Size").value_or(""), "320x50");
}

TEST_F(AdServerPeerTest, BadAdReportsArePrintedWithTheirJson) {
  std::vector<std::string> lines;
  std::mutex linesMutex;
  peer.setLineSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  // The body comes apart from the head, and once with it, as a client may send either way.
  const std::string bodies[] = {R"({"debugHeader":"creative 42"})", R"({"debugHeader":null})"};
  // The first round sends head and body in two calls, the second in one. TCP keeps no message
  // borders, so the peer has to go by Content-Length and not by what a single read happens to
  // bring.
  for (size_t i = 0; i < 2; ++i) {
    const int fd = adPeerConnect(peer.port());
    const std::string head = "POST " + std::string(AdServerPeer::kReportPath) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: " +
                             std::to_string(bodies[i].size()) + "\r\n\r\n";
    const std::string first = i == 0 ? head : head + bodies[i];
    EXPECT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), ssize_t(first.size()));
    if (i == 0) {
      EXPECT_EQ(::send(fd, bodies[i].data(), bodies[i].size(), MSG_NOSIGNAL),
                ssize_t(bodies[i].size()));
    }
    // Reading until the close also makes sure the peer has dealt with this report before the next
    // one goes out, so the lines come in a known order.
    EXPECT_EQ(adPeerReadAll(fd).status, 204);
  }
  peer.setLineSink(nullptr);

  ASSERT_EQ(lines.size(), 2u);
  // The JSON is printed exactly as it was sent, including the report whose header is null.
  EXPECT_EQ(lines[0], "POST /s/reportAd -> 204 bad-ad report " + bodies[0]);
  EXPECT_EQ(lines[1], "POST /s/reportAd -> 204 bad-ad report " + bodies[1]);
  const std::vector<AdServerRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, bodies[1]);
}

TEST_F(AdServerPeerTest, RichMediaScriptsEachLeaveTheirMarkUnlessMissing) {
  const auto& scripts = AdServerPeer::richMediaScripts();
  ASSERT_EQ(scripts.size(), 3u);
  std::set<std::string> marks;
  // The marks are gathered in the first pass, with the scripts in place. The second pass checks
  // that the same paths answer 404 once they are switched off.
  for (const bool missing : {false, true}) {
    peer.setRichMediaMissing(missing);
    for (const auto& script : scripts) {
      SCOPED_TRACE(std::string(script.path) + (missing ? " missing" : ""));
      const AdPeerRawAnswer answer = adPeerGet(peer, std::string(script.path));
      if (missing) {
        EXPECT_EQ(answer.status, 404);
        continue;
      }
      EXPECT_EQ(answer.status, 200);
      EXPECT_TRUE(answer.header("Content-Type").starts_with("application/javascript"));
      EXPECT_NE(
          answer.body.find("window.vzaRichMediaScript = \"" + std::string(script.mark) + "\""),
          std::string::npos);
      marks.insert(std::string(script.mark));
    }
  }
  // Three scripts giving a set of three also shows that no two share a mark, so a page can tell
  // which one ran.
  EXPECT_EQ(marks, (std::set<std::string>{"banner", "interstitial", "expanded"}));

  // The rich-media page asks for the script by a relative address, which the peer itself does
  // not serve: only an SDK that answers it runs one.
  const AdPeerRawAnswer page = adPeerGet(peer, "/ad?slotname=rich-media");
  EXPECT_NE(page.body.find("<script src=\"mraid.js\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"vza-rich-media-script\""), std::string::npos);
  EXPECT_EQ(adPeerGet(peer, "/mraid.js").status, 404);
}

TEST_F(AdServerPeerTest, TheCommandsPageSendsEachCommandAndLinksOutOfThePage) {
  const AdPeerRawAnswer page = adPeerGet(peer, "/ad?slotname=commands");
  EXPECT_EQ(page.status, 200);
  // The pattern stops after the command's name, so its parameters are not checked here.
  for (const char* command : {"click", "httpTrack", "touch", "canOpenURLs", "log", "vibrate",
                              "open", "close", "peerHello"}) {
    EXPECT_NE(page.body.find("send('" + std::string(command) + "'"), std::string::npos)
        << command;
  }
  EXPECT_NE(page.body.find(peer.baseUrl() + "/c/commands?ai=peer-commands"), std::string::npos);
  for (const char* link : {"mailto:", "sms:", "tel:", "#details"}) {
    EXPECT_NE(page.body.find("href=\"" + std::string(link)), std::string::npos) << link;
  }
}

// The href of the element `id` of `page`, its "&amp;" read back as "&"; empty without one.
std::string adPeerHref(const std::string& page, const std::string& id) {
  // Finds the element only when "href" directly follows "id" with one blank between them, as in
  // `id="next" href="..."`. A page that swaps the two attributes would give "" here.
  const std::string start = "id=\"" + id + "\" href=\"";
  const size_t at = page.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  std::string href = page.substr(from, page.find('"', from) - from);
  // The search goes on behind the "&" just written, so nothing is decoded twice: "&amp;amp;"
  // becomes "&amp;" and stays that way.
  for (size_t amp = href.find("&amp;"); amp != std::string::npos;
       amp = href.find("&amp;", amp + 1)) {
    href.replace(amp, 5, "&");
  }
  return href;
}

TEST_F(AdServerPeerTest, OpeningBannersLinkToTheCommandOrAddressTheirSlotNames) {
  const std::string base = peer.baseUrl();
  const struct {
    std::string slot;
    std::string href;  // a plain link; "" when the link is a command
    // Empty for the one plain link, which is then compared as text with `href`.
    std::optional<tidora::VZANotification> command;
    std::string size;
  } cases[] = {
      {"expand", "", tidora::VZANotification("open", Value::Dictionary{{"a", "expand"}}), "320x50"},
      {"open-store", "",
       tidora::VZANotification("open", Value::Dictionary{{"a", "in_app_store"},
                                                         {"product_id", "284882215"},
                                                         {"u", base + "/store"}}),
       "320x50"},
      {"open-other", "",
       tidora::VZANotification("open", Value::Dictionary{{"a", "app"}, {"u", base + "/landing"}}),
       "320x50"},
      {"open-mailto", "mailto:ads@127.0.0.1?subject=peer%20banner", std::nullopt, "320x50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=" + c.slot);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("X-Zoza-Ad-Size"), c.size);
    EXPECT_EQ(answer.header("X-Zoza-Refresh-Rate"), "0");
    // Clicks of these banners still reach the peer as the response's click pings.
    EXPECT_EQ(answer.header("X-Zoza-Click-Tracking-Urls"), base + "/t/click?slot=" + c.slot);
    const std::string href = adPeerHref(answer.body, "action");
    // Fatal, since an empty link would only produce confusing failures in the parsing below; the
    // page is printed to show what was there.
    ASSERT_FALSE(href.empty()) << answer.body;
    if (!c.command) {
      EXPECT_EQ(href, c.href);
      continue;
    }
    const auto url = Url::parse(href);
    ASSERT_TRUE(url) << href;
    // Read back with the library's own parser and compared as name and dictionary, so the order
    // and escaping of the parameters in the URL do not matter.
    const auto command = tidora::VZANotification::notificationFromURL(*url);
    ASSERT_TRUE(command) << href;
    EXPECT_EQ(command->name(), c.command->name());
    EXPECT_EQ(command->parameters(), c.command->parameters());
  }
  // The expanding banner is a rich-media one: it loads "mraid.js".
  EXPECT_NE(adPeerGet(peer, "/ad?slotname=expand").body.find("src=\"mraid.js\""),
            std::string::npos);
}

TEST_F(AdServerPeerTest, TheWebAppBannersHtmlSurvivesItsCommandURL) {
  const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=open-webapp");
  ASSERT_EQ(answer.status, 200);
  const auto url = Url::parse(adPeerHref(answer.body, "action"));
  ASSERT_TRUE(url);
  const auto command = tidora::VZANotification::notificationFromURL(*url);
  // Both the command and its parameters may be missing, and both are dereferenced below.
  ASSERT_TRUE(command && command->parameters());
  EXPECT_EQ(command->name(), "open");
  const Value::Dictionary& parameters = *command->parameters();
  // Exactly the two parameters: an unescaped "&" in the HTML would split it and show up as extra
  // ones.
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters.at("a").asString().value_or(""), "webapp");
  // Quotes, "&", "=" and "<" of the page's HTML come back whole.
  const std::string html = parameters.at("html").asString().value_or("");
  // The beginning and the end together show that nothing was cut off, and the quoted link between
  // them that the quotes survived.
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html;
  EXPECT_NE(html.find("href=\"" + peer.baseUrl() + "/landing\""), std::string::npos) << html;
  EXPECT_TRUE(html.ends_with("</html>")) << html;
}

// Follows the command through the page: the button calls send() with 'close', the function is
// defined there, and it builds the command's address from the name.
TEST_F(AdServerPeerTest, TheInterstitialHasAButtonThatSendsClose) {
  const AdPeerRawAnswer answer = adPeerGet(peer, "/ad?slotname=interstitial");
  ASSERT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("<button id=\"close\""), std::string::npos);
  EXPECT_NE(answer.body.find("onclick=\"send('close', {})\""), std::string::npos);
  EXPECT_NE(answer.body.find("function send(name, parameters)"), std::string::npos);
  EXPECT_NE(answer.body.find("'vmsg://peer/' + name"), std::string::npos);
}

TEST_F(AdServerPeerTest, TheLandingPagesLinkToEachOther) {
  const std::string base = peer.baseUrl();
  const struct {
    std::string path;
    std::string linkId;
    std::string linksTo;
    // Looked for in the printed line of the request, not in the page.
    std::string note;
  } cases[] = {
      {"/landing", "next", base + "/landing/2", "landing page 1"},
      {"/landing/2", "back", base + "/landing", "landing page 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AdPeerRawAnswer answer = adPeerGet(peer, c.path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.header("Content-Type").starts_with("text/html"));
    EXPECT_EQ(adPeerHref(answer.body, c.linkId), c.linksTo);
    EXPECT_NE(peer.requests().back().line.find("-> 200 " + c.note), std::string::npos);
  }
  EXPECT_EQ(adPeerGet(peer, "/store").status, 200);
  // The two pages lead to each other and there is no third.
  EXPECT_EQ(adPeerGet(peer, "/landing/3").status, 404);
}

}  // namespace
}  // namespace platform
