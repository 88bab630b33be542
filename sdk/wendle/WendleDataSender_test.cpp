// The upload sender against the collector on 127.0.0.1: how many uploads run, what stays
// stored after each kind of failure, when waiting blocks go out again, the trim to 50, the purge
// of other data keys, the index file's layout, and the two ways a body used to be lost (a block
// file that cannot be written, an index that cannot be read).
#include "sdk/wendle/WendleDataSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleUtil.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora {
namespace {

using platform::WendleCollectorFault;

// A body the collector accepts: its header with no identifiers and no sessions, `marker` as the
// app version so that bodies can be told apart, and the CRC-32 trailer.
platform::Data body(const std::string& marker) {
  platform::Data out;
  const auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  const auto i64 = [&](int64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  const auto text = [&](const std::string& s) {
    u16(static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  u16(27), u16(0), i64(0), u16(0), u16(2), u16(120), i64(1388534400000);
  text("key"), text(marker);
  u16(0);                              // identifiers
  out.push_back(0), out.push_back(0);  // reserved, previous report
  i64(1388534400000), i64(1388534400000);
  u16(0), u16(0);    // properties, reserved
  out.push_back(0);  // no push token
  u16(0), u16(0);    // launch options, sessions
  const auto crc = static_cast<uint32_t>(WendleUtil::dataChecksum(out));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
  return out;
}

class WendleDataSenderTest : public ::testing::Test {
 protected:
  WendleDataSenderTest() {
    platform::ui::Application::shared().reset();
    WendleNetworkUtil::resetForTesting();
    WendleNetworkUtil::applyReachabilityStatus(1);
    collector.pointRoles(platform::HostRoles::shared());
  }
  ~WendleDataSenderTest() override {
    drop();
    platform::HostRoles::shared().clearOverride("wendle");
    WendleNetworkUtil::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  // A sender for `apiKey`, made on the queue as the session model makes it.
  void make(const std::string& apiKey = "key") {
    ASSERT_EQ(WendleNetworkUtil::serverURL(), collector.uploadUrl());
    queue.sync([&] { sender = WendleDataSender::create(queue, [apiKey] { return apiKey; }); });
  }
  // Lets go of the sender as a process end would, cancelling its uploads.
  void drop() {
    if (!sender) return;
    queue.sync([&] { sender->cancelTasks(); });
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    queue.sync([&] { sender.reset(); });
  }

  void send(const std::vector<std::string>& markers) {
    queue.sync([&] {
      for (const std::string& marker : markers) sender->sendSessionsData(body(marker));
    });
  }
  static std::vector<std::string> markers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("body " + std::to_string(i));
    return out;
  }

  size_t running() {
    size_t count = 0;
    queue.sync([&] { count = sender->runningTaskCount(); });
    return count;
  }
  std::vector<std::string> stored() {
    std::vector<std::string> identifiers;
    queue.sync([&] {
      for (const auto& block : sender->index().notSentBlocksForDataKey(sender->dataKey()))
        identifiers.push_back(block->identifier());
    });
    return identifiers;
  }
  // The app versions (markers) of the bodies the collector answered with `status`.
  std::multiset<std::string> received(int status = 200) {
    std::multiset<std::string> out;
    for (const auto& upload : collector.uploads()) {
      if (upload.answeredStatus == status) out.insert(upload.body.appVersion);
    }
    return out;
  }
  // Runs the main loop until `count` uploads have arrived and none runs any more.
  void settle(size_t count) {
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return collector.uploadCount() >= count && running() == 0; }, 60))
        << collector.uploadCount() << " uploads, " << running() << " running";
    // The hops a last outcome queued (a retransmission after a success) have their turn.
    platform::RunLoop::main().runFor(0.1);
  }
  void networkBecomesReachable() {
    platform::NotificationCenter::defaultCenter().post(
        WendleNetworkUtil::kNetworkStatusChangedNotification, WendleNetworkUtil::classObject());
  }
  std::vector<std::string> blockFiles() {
    std::vector<std::string> names;
    for (const std::string& name : platform::listDirectory(WendleUtil::filePathDirectory())) {
      if (name.size() == 36) names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
  }

  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1388534400};
  platform::WendleCollectorPeer collector;
  platform::SerialQueue queue{"com.Wendle.Analytics.Session"};
  std::shared_ptr<WendleDataSender> sender;
};

TEST_F(WendleDataSenderTest, TenBodiesStartNineUploadsAndTheTenthFollowsASuccess) {
  make();
  size_t runningAfterTen = 0;
  queue.sync([&] {
    for (const std::string& marker : markers(1, 10)) sender->sendSessionsData(body(marker));
    runningAfterTen = sender->runningTaskCount();
  });
  EXPECT_EQ(runningAfterTen, 9u);
  EXPECT_EQ(stored().size(), 10u);
  EXPECT_EQ(blockFiles().size(), 10u);
  platform::RunLoop::main().runUntil([] { return false; }, 0);
  EXPECT_EQ(platform::ui::Application::shared().runningBackgroundTaskCount(), 1u);

  settle(10);
  const auto all = markers(1, 10);
  EXPECT_EQ(received(), std::multiset<std::string>(all.begin(), all.end()));
  EXPECT_EQ(collector.uploads().front().contentType, "application/octet-stream");
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(blockFiles().empty());
  bool everSent = false;
  queue.sync([&] { everSent = sender->everSentReportSuccessfully(); });
  EXPECT_TRUE(everSent);
  EXPECT_EQ(platform::ui::Application::shared().runningBackgroundTaskCount(), 0u);
}

TEST_F(WendleDataSenderTest, AFailedUploadKeepsItsBlockUntilTheNetworkComesBack) {
  make();
  for (WendleCollectorFault fault :
       {WendleCollectorFault::ServerError, WendleCollectorFault::NotFound,
        WendleCollectorFault::Redirect, WendleCollectorFault::HangUp}) {
    SCOPED_TRACE(static_cast<int>(fault));
    collector.clearRecords();
    collector.setFault(fault);
    send({"kept"});
    // A redirect is followed until the client gives up; the others arrive once.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return running() == 0; }, 60));
    platform::RunLoop::main().runFor(1);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(blockFiles().size(), 1u);
    EXPECT_TRUE(received().empty());

    collector.setFault(WendleCollectorFault::None);
    networkBecomesReachable();
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return received().size() == 1; }, 60));
    settle(1);
    EXPECT_EQ(received(), std::multiset<std::string>{"kept"});
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(blockFiles().empty());
  }
  // A change to not reachable sends nothing.
  collector.clearRecords();
  collector.setFault(WendleCollectorFault::ServerError);
  send({"waits"});
  settle(1);
  collector.setFault(WendleCollectorFault::None);
  WendleNetworkUtil::applyReachabilityStatus(0);
  networkBecomesReachable();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(collector.uploadCount(), 1u);
}

TEST_F(WendleDataSenderTest, InTheBackgroundNothingIsSentAgainUntilTheForeground) {
  platform::ui::AppDriver driver;
  driver.launch();
  make();
  driver.enterBackground();
  send(markers(1, 10));
  settle(9);
  EXPECT_EQ(received().size(), 9u);  // a success in the background retransmits nothing
  networkBecomesReachable();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(collector.uploadCount(), 9u);
  EXPECT_EQ(stored().size(), 1u);

  driver.enterForeground();
  networkBecomesReachable();
  settle(10);
  EXPECT_EQ(received().size(), 10u);
  EXPECT_TRUE(stored().empty());
}

TEST_F(WendleDataSenderTest, SixtyFailedUploadsLeaveTheNewestFifty) {
  make();
  collector.setFault(WendleCollectorFault::ServerError);
  send(markers(1, 60));
  const std::vector<std::string> before = stored();
  ASSERT_EQ(before.size(), 60u);
  settle(9);
  EXPECT_EQ(collector.uploadCount(), 9u);
  EXPECT_EQ(stored(), std::vector<std::string>(before.begin() + 10, before.end()));
  std::vector<std::string> newest(before.begin() + 10, before.end());
  std::ranges::sort(newest);
  EXPECT_EQ(blockFiles(), newest);
}

TEST_F(WendleDataSenderTest, ANewApiKeyDeletesTheBlocksOfTheOldOne) {
  make("old key");
  collector.setFault(WendleCollectorFault::ServerError);
  send(markers(1, 3));
  settle(3);
  ASSERT_EQ(blockFiles().size(), 3u);
  drop();

  // The same key at the next start sends what waits; another key deletes it unsent.
  collector.clearRecords();
  make("old key");
  settle(3);
  EXPECT_EQ(blockFiles().size(), 3u);
  drop();

  collector.clearRecords();
  collector.setFault(WendleCollectorFault::None);
  make("new key");
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(collector.uploadCount(), 0u);
  EXPECT_TRUE(blockFiles().empty());
  queue.sync([&] {
    EXPECT_EQ(sender->index().indexMap().count(WendleDataSender::dataKeyForApiKey("old key")), 0u);
  });
  EXPECT_EQ(WendleDataSender::dataKeyForApiKey("new key"),
            "Data_" + std::to_string(WendleUtil::stringHash("new key")) + "_120");
}

TEST_F(WendleDataSenderTest, ABlockInFlightIsNotSentTwiceAndNoBodyIsNeverPosted) {
  make();
  size_t runningAfterRetransmit = 0;
  queue.sync([&] {
    sender->sendSessionsData(body("one"));
    sender->sendSessionsData(std::nullopt);
    sender->sendSessionsData(platform::Data{});
    sender->retransmitNotSentBlocks();
    runningAfterRetransmit = sender->runningTaskCount();
  });
  EXPECT_EQ(runningAfterRetransmit, 2u);  // "one" and the empty body, each once
  settle(2);
  // The empty body is refused by the collector and stays (the success of "one" may send it
  // again); no body stays as an entry without a file, never posted.
  EXPECT_EQ(received(), std::multiset<std::string>{"one"});
  for (const auto& upload : collector.uploads()) {
    if (upload.answeredStatus != 200) {
      EXPECT_EQ(upload.body.size, 0u);
    }
  }
  queue.sync([&] {
    const auto blocks = sender->index().notSentBlocksForDataKey(sender->dataKey());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->dataSize(), 0u);
    EXPECT_FALSE(platform::fileExists(blocks[0]->path()));
    EXPECT_TRUE(platform::fileExists(blocks[1]->path()));
  });
}

TEST_F(WendleDataSenderTest, TheIndexFileKeepsItsNamesAndReadsBack) {
  make();
  collector.setFault(WendleCollectorFault::ServerError);
  send({"a", "b"});
  settle(2);
  const std::vector<std::string> identifiers = stored();
  const auto plist = platform::readPropertyListFile(WendleDataSenderIndex::filePath());
  ASSERT_TRUE(plist);
  std::set<std::string> strings;
  ASSERT_TRUE((*plist)["$objects"].isArray());
  for (const platform::Value& object : *(*plist)["$objects"].arrayPtr()) {
    if (auto text = object.asString()) strings.insert(*text);
    if (object.isDictionary()) {
      for (const auto& [key, value] : *object.dictionaryPtr()) strings.insert(key);
      if (auto name = object["$classname"].asString()) strings.insert(*name);
    }
  }
  for (const char* name : {"WendleDataSenderIndex", "WendleDataSenderBlockInfo", "index",
                           "WendleSentReportSuccessfulKey", "identifier", "dataSize",
                           "creationDate", identifiers[0].c_str(), identifiers[1].c_str()}) {
    EXPECT_TRUE(strings.contains(name)) << name;
  }
  drop();

  collector.setFault(WendleCollectorFault::None);
  make();
  settle(4);
  EXPECT_EQ(received(), (std::multiset<std::string>{"a", "b"}));
}

// A body whose block file could not be written went out once without a tag and was lost when
// that upload failed.
TEST_F(WendleDataSenderTest, ABodyThatCannotBeStoredIsKeptInMemoryUntilItIsTaken) {
  // A file where the folder belongs: nothing can be written inside it, whoever runs the test.
  const auto folder = WendleUtil::filePathDirectory();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(platform::writeFileAtomically(folder, std::string_view("not a folder")));
  make();
  collector.setFault(WendleCollectorFault::ServerError);
  send({"unstored"});
  settle(1);
  std::vector<std::string> pending;
  queue.sync([&] { pending = sender->pendingIdentifiers(); });
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].size(), 36u);
  EXPECT_TRUE(stored().empty());

  collector.setFault(WendleCollectorFault::None);
  networkBecomesReachable();
  settle(2);
  EXPECT_EQ(received(), std::multiset<std::string>{"unstored"});
  queue.sync([&] { pending = sender->pendingIdentifiers(); });
  EXPECT_TRUE(pending.empty());
  networkBecomesReachable();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(collector.uploadCount(), 2u);
}

// An index that could not be read was replaced by an empty one, and the block files it named
// stayed in the folder, never sent.
TEST_F(WendleDataSenderTest, AnUnreadableIndexIsRebuiltFromTheBlockFiles) {
  make();
  collector.setFault(WendleCollectorFault::ServerError);
  send({"first", "second", "third"});
  settle(3);
  const std::vector<std::string> identifiers = stored();
  drop();
  ASSERT_TRUE(platform::writeFileAtomically(WendleDataSenderIndex::filePath(),
                                            std::string_view("damaged index")));
  // Other files of the folder are no blocks.
  ASSERT_TRUE(
      platform::writeFileAtomically(WendleUtil::filePathDirectory() / ".wendleCurrent1_120.archive",
                                    std::string_view("a session")));

  collector.clearRecords();
  collector.setFault(WendleCollectorFault::None);
  make();
  settle(3);
  EXPECT_EQ(received(), (std::multiset<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(blockFiles().empty());
  EXPECT_TRUE(
      platform::fileExists(WendleUtil::filePathDirectory() / ".wendleCurrent1_120.archive"));
  EXPECT_EQ(collector.uploadCount(), 3u);
  const auto reread = WendleDataSenderIndex::instantiatedIndex(sender->dataKey());
  EXPECT_TRUE(reread->sentReportSuccessfully());
  EXPECT_TRUE(reread->notSentBlocksForDataKey(sender->dataKey()).empty());
}

}  // namespace
}  // namespace tidora
