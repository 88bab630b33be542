// What every peer keeps of the requests it served: all of them in a test, within the bound a
// peer program sets (keepRecordsWithin) otherwise; and nothing of a body a server refused.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/GzipTestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/KeptRecords.h"
#include "platform/net/LoopbackFront.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/StatisticsPeer.h"
#include "tools/peers/TunoPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace platform {
namespace {

// A peer serving, where a request it keeps a record of goes, and how many records it holds.
struct Played {
  std::shared_ptr<void> peer;
  std::string baseUrl;
  std::string path;
  std::function<size_t()> records;
  // Whether its bodies come through the loopback server's bounds (the ad server reads its own
  // small bodies, and takes no multipart one).
  bool boundedServer = true;
};

template <class Peer, class... Args>
std::shared_ptr<Peer> started(Args&&... args) {
  auto peer = std::make_shared<Peer>(std::forward<Args>(args)...);
  EXPECT_TRUE(peer->isRunning());
  return peer;
}

std::vector<std::pair<std::string, std::function<Played()>>> everyPeer() {
  return {
      {"fake server",
       [] {
         auto server = std::make_shared<FakeServer>();
         server->route("POST", "/r", [](const FakeRequest&) { return FakeResponse::text("ok"); });
         return Played{server, server->baseUrl(), "/r",
                       [server] { return server->requestCount(); }};
       }},
      {"maker's service",
       [] {
         auto peer = started<MakerServicePeer>();
         return Played{peer, peer->baseUrl(), std::string(MakerServicePeer::kCleanReport),
                       [peer] { return peer->requests().size(); }};
       }},
      {"statistics host",
       [] {
         auto peer = started<StatisticsPeer>();
         return Played{peer, peer->baseUrl(), std::string(StatisticsPeer::kDataPath),
                       [peer] { return peer->uploads().size(); }};
       }},
      {"session collector",
       [] {
         auto peer = started<WendleCollectorPeer>();
         return Played{peer, peer->baseUrl(), std::string(WendleCollectorPeer::kPath),
                       [peer] { return peer->uploads().size(); }};
       }},
      {"hit collector",
       [] {
         auto peer = started<MarquoCollectorPeer>();
         return Played{peer, peer->baseUrl(), std::string(MarquoCollectorPeer::kPath),
                       [peer] { return peer->hits().size(); }};
       }},
      {"ad server",
       [] {
         auto peer = started<AdServerPeer>();
         return Played{peer, peer->baseUrl(), "/t/kept", [peer] { return peer->requests().size(); },
                       false};
       }},
      {"lirra",
       [] {
         auto peer = started<LirraPeer>(LirraPeer::Options{});
         return Played{peer, peer->baseUrl(), std::string(LirraPeer::kUpdatePath),
                       [peer] { return peer->posts().size(); }};
       }},
      {"tuno",
       [] {
         auto peer = started<TunoPeer>(TunoPeer::Options{});
         return Played{peer, peer->baseUrl(), std::string(TunoPeer::kSharePath),
                       [peer] { return peer->calls().size(); }};
       }},
      {"pennon",
       [] {
         auto peer = started<PennonPeer>(PennonPeer::Options{});
         return Played{peer, peer->baseUrl(), std::string(PennonPeer::kAddPath),
                       [peer] { return peer->calls().size(); }};
       }},
  };
}

// The status of a POST of `body` to the peer; 0 when no answer came.
int post(const Played& played, const std::string& body,
         const std::string& type = "application/x-www-form-urlencoded") {
  httplib::Client client(played.baseUrl);
  client.set_read_timeout(30, 0);
  const auto result = client.Post(played.path, body, type);
  return result ? result->status : 0;
}

// Sets the process's bound for the test's length.
class RecordsBoundFor {
 public:
  explicit RecordsBoundFor(RecordsBound bound) { keepRecordsWithin(bound); }
  ~RecordsBoundFor() { keepRecordsWithin({}); }
};

TEST(PeerRecordsTest, EveryPeerKeepsItsRecordsWithinTheProcessBound) {
  const std::string small = "status=kept&access_token=t";
  const std::string large = "status=" + std::string(8 * 1024, 'l');
  for (const auto& [name, start] : everyPeer()) {
    SCOPED_TRACE(name);
    {
      // A test keeps every record.
      const Played played = start();
      for (int i = 0; i < 5; ++i) ASSERT_NE(post(played, small), 0);
      EXPECT_EQ(played.records(), 5u);
    }
    {
      // A program keeps the latest.
      const RecordsBoundFor bound({.count = 3, .bytes = 64 * 1024});
      const Played played = start();
      for (int i = 0; i < 5; ++i) ASSERT_NE(post(played, small), 0);
      EXPECT_EQ(played.records(), 3u);
    }
    {
      // A request larger than the whole bound leaves no record, and the ones before it stay.
      const RecordsBoundFor bound({.count = 3, .bytes = 4 * 1024});
      const Played played = start();
      ASSERT_NE(post(played, small), 0);
      ASSERT_NE(post(played, large), 0);
      EXPECT_EQ(played.records(), 1u);
    }
  }
}

// A multipart body of more parts than any upload, however few bytes each takes, is refused before
// it reaches the service, as an empty part costs the server a record of its own.
TEST(PeerRecordsTest, ABodyOfTooManyPartsReachesNoPeer) {
  std::string manyParts = "--x\r\n";
  for (size_t i = 0; i <= kLargestPartCount; ++i) manyParts += "\r\n\r\n--x\r\n";
  manyParts += "\r\n\r\n--x--\r\n";
  std::string fewParts = "--x\r\n";
  for (int i = 0; i < 3; ++i) {
    fewParts += "Content-Disposition: form-data; name=\"status\"\r\n\r\nkept\r\n--x";
    fewParts += i == 2 ? "--\r\n" : "\r\n";
  }
  for (const auto& [name, start] : everyPeer()) {
    const Played played = start();
    if (!played.boundedServer) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(post(played, manyParts, "multipart/form-data; boundary=x"), 413);
    EXPECT_EQ(played.records(), 0u);
    EXPECT_NE(post(played, fewParts, "multipart/form-data; boundary=x"), 413);
  }
}

// The statistics host's key exchange: the key id it handed out, or "" when none came.
std::string startStatistics(const StatisticsPeer& peer) {
  httplib::Client client(peer.baseUrl());
  const auto result = client.Get(fmt::format("/start/?s={}&ver=1.0&type=2", hexEncode("aB3dE5gH")));
  if (!result || result->status != 200) return "";
  return peer.keyExchanges().back().keyId;
}

// An upload under `keyId` whose payload unpacks to `zeros` zero bytes; the answer's body.
std::string uploadZeros(const StatisticsPeer& peer, const std::string& keyId, size_t mebibytes) {
  const std::string payload = testing::gzipRepeated(std::string(1 << 20, '\0'), mebibytes);
  const std::string body = fmt::format("QXID   1{:<8.8}{:08d}", keyId, payload.size()) + payload;
  httplib::Client client(peer.baseUrl());
  const auto result = client.Post("/data/", body, "application/octet-stream");
  return result ? result->body : "(no answer)";
}

// A history is bounded by what it keeps: a packed upload of a few kilobytes whose text takes two
// mebibytes is not kept within a mebibyte, and the records before it stay.
TEST(PeerRecordsTest, TheStatisticsHostCountsTheTextItKeeps) {
  const RecordsBoundFor bound({.count = 100, .bytes = 1 << 20});
  StatisticsPeer peer;
  ASSERT_TRUE(peer.isRunning());
  const std::string keyId = startStatistics(peer);
  ASSERT_FALSE(keyId.empty());
  uploadZeros(peer, keyId, 0);
  ASSERT_EQ(peer.uploads().size(), 1u);
  uploadZeros(peer, keyId, 2);
  const std::vector<StatisticsUpload> kept = peer.uploads();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].plaintext.empty());
}

// What a peer hands out to be brought back later (the statistics host's keys, the login codes
// not yet exchanged) is kept within the process's bound as records are: the oldest goes first,
// the latest still works.
TEST(PeerRecordsTest, WhatAPeerHandsOutIsKeptWithinTheProcessBound) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> start;
    // Hands out one key or code; "" when none came.
    std::function<std::string(void*)> handOut;
    // Whether the peer still takes what it handed out.
    std::function<bool(void*, const std::string&)> takes;
  };
  const Case cases[] = {
      {"statistics host", [] { return started<StatisticsPeer>(); },
       [](void* peer) { return startStatistics(*static_cast<StatisticsPeer*>(peer)); },
       [](void* peer, const std::string& keyId) {
         const std::string answer = uploadZeros(*static_cast<StatisticsPeer*>(peer), keyId, 0);
         return answer.find("unknown key id") == std::string::npos;
       }},
      {"lirra", [] { return started<LirraPeer>(LirraPeer::Options{}); },
       [](void* peer) {
         auto& lirra = *static_cast<LirraPeer*>(peer);
         const LirraPeer::Options options;
         httplib::Client client(lirra.baseUrl());
         const auto result = client.Post(std::string(LirraPeer::kAuthorizePath),
                                         encodeForm({{"client_id", options.appKey},
                                                     {"redirect_uri", lirra.redirectUrl()},
                                                     {"response_type", "code"},
                                                     {"display", "mobile"},
                                                     {"state", "s"},
                                                     {"account", "mira"},
                                                     {"action", "allow"}}),
                                         "application/x-www-form-urlencoded");
         if (!result || result->status != 302) return std::string();
         const std::string location = result->get_header_value("Location");
         const size_t start = location.find("?code=") + 6;
         return location.substr(start, location.find('&', start) - start);
       },
       [](void* peer, const std::string& code) {
         auto& lirra = *static_cast<LirraPeer*>(peer);
         const LirraPeer::Options options;
         httplib::Client client(lirra.baseUrl());
         const auto result = client.Post(std::string(LirraPeer::kTokenPath),
                                         encodeForm({{"client_id", options.appKey},
                                                     {"client_secret", options.appSecret},
                                                     {"grant_type", "authorization_code"},
                                                     {"redirect_uri", lirra.redirectUrl()},
                                                     {"code", code}}),
                                         "application/x-www-form-urlencoded");
         return result && result->status == 200;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordsBoundFor bound({.count = 3, .bytes = 1 << 20});
    const std::shared_ptr<void> peer = c.start();
    std::vector<std::string> handed;
    for (int i = 0; i < 4; ++i) {
      handed.push_back(c.handOut(peer.get()));
      ASSERT_FALSE(handed.back().empty());
    }
    EXPECT_FALSE(c.takes(peer.get(), handed[0]));
    EXPECT_TRUE(c.takes(peer.get(), handed[1]));
    EXPECT_TRUE(c.takes(peer.get(), handed[3]));
  }
}

// The number of memory mappings of this process: a thread that ended but was never joined keeps
// its stack mapped.
size_t mappings() {
  std::ifstream maps("/proc/self/maps");
  size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// The ad server serves each connection on a thread of its own: one that has ended is let go at the
// next connection, not kept with its stack until the peer stops.
TEST(PeerRecordsTest, TheAdServerKeepsNoThreadOfAConnectionItServed) {
  const auto peer = started<AdServerPeer>();
  httplib::Client client(peer->baseUrl());
  ASSERT_TRUE(client.Get("/t/first"));
  const size_t before = mappings();
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(client.Get("/t/next"));
  EXPECT_LT(mappings(), before + 30);
}

}  // namespace
}  // namespace platform
