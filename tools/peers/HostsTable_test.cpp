// One host table for several peers: each adds its roles to what the file holds, so the maker's
// peer and the analytics peer serve one app whichever starts first, and a file that holds no table
// is not theirs to write over.
#include "tools/peers/HostsTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HostTableTestSupport.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace platform {
namespace {

TEST(HostsTableTest, BothPeersServeOneAppWhicheverWritesFirst) {
  LocalPeers maker;
  MarquoCollectorPeer hits;
  WendleCollectorPeer sessions;
  ASSERT_TRUE(maker.isRunning() && hits.isRunning() && sessions.isRunning());
  auto writeMaker = [&](const std::filesystem::path& file) { return maker.writeHostsPlist(file); };
  // As tidora-analytics-peer writes its two collectors.
  auto writeAnalytics = [&](const std::filesystem::path& file) {
    return hits.writeHostsPlist(file, nullptr,
                                {{std::string(HostRoles::kWendle), sessions.baseUrl()}});
  };
  for (const bool makerFirst : {true, false}) {
    SCOPED_TRACE(makerFirst ? "the maker's peer first" : "the analytics peer first");
    const testing::ScopedTempDir folder;
    const std::filesystem::path file = folder / "hosts.plist";
    ASSERT_TRUE(makerFirst ? writeMaker(file) : writeAnalytics(file));
    ASSERT_TRUE(makerFirst ? writeAnalytics(file) : writeMaker(file));

    const HostRoles roles(file);
    EXPECT_EQ(roles.baseUrl(HostRoles::kStatistics), maker.statistics().baseUrl());
    for (const std::string& role : MakerServicePeer::hostRoles()) {
      EXPECT_EQ(roles.baseUrl(role), maker.maker().baseUrl()) << role;
    }
    EXPECT_EQ(roles.baseUrl(HostRoles::kWendle), sessions.baseUrl());
    EXPECT_EQ(roles.baseUrl(HostRoles::kMarquo), hits.baseUrl());
    EXPECT_EQ(roles.roles().size(), MakerServicePeer::hostRoles().size() + 3);
  }
}

TEST(HostsTableTest, ARoleWrittenAgainTakesTheNewAddressAndOthersStay) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path file =
      folder.write("hosts.plist",
                   "<plist version=\"1.0\"><dict><key>ads</key><string>http://127.0.0.1:7</string>"
                   "<key>wendle</key><string>http://127.0.0.1:8</string></dict></plist>");
  HostsTableFound found = HostsTableFound::Nothing;
  ASSERT_TRUE(addRolesToHostsTable(file, {{"wendle", "http://127.0.0.1:9"}}, nullptr, &found));
  EXPECT_EQ(found, HostsTableFound::Table);
  const HostRoles roles(file);
  EXPECT_EQ(roles.baseUrl("wendle"), "http://127.0.0.1:9");
  EXPECT_EQ(roles.baseUrl("ads"), "http://127.0.0.1:7");
  EXPECT_TRUE(roles.loadErrors().empty());
}

TEST(HostsTableTest, ANewOrEmptyFileStartsANewTable) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "absent");
    const testing::ScopedTempDir folder;
    const std::filesystem::path file =
        empty ? folder.write("hosts.plist", "") : folder / "hosts.plist";
    HostsTableFound found = HostsTableFound::Table;
    std::string error;
    ASSERT_TRUE(addRolesToHostsTable(file, {{"marquo", "http://127.0.0.1:5"}}, &error, &found))
        << error;
    EXPECT_EQ(found, HostsTableFound::Nothing);
    const HostRoles roles(file);
    EXPECT_TRUE(roles.loadErrors().empty());
    EXPECT_EQ(roles.roles(), std::vector<std::string>{"marquo"});
  }
  const testing::ScopedTempDir folder;
  std::string error;
  EXPECT_FALSE(addRolesToHostsTable(folder / "no-such-folder" / "hosts.plist",
                                    {{"marquo", "http://127.0.0.1:5"}}, &error));
  EXPECT_FALSE(error.empty());
}

// Anything else at the path is the user's, named by mistake, or a table the app would refuse: it
// stays byte for byte as it was, and the one line says what is wrong with it, in the app's words.
TEST(HostsTableTest, AFileThatHoldsNoTableIsLeftAsItIs) {
  std::vector<testing::UnusableHostTable> cases = {
      {"notes", "# Notes\n\nWhat the user keeps here.\n", "it is not a property list ("},
      {"cut off", "<plist version=\"1.0\"><dict><key>ads</key><str", "it is not a property list"},
      {"not a table", "<plist version=\"1.0\"><array><string>x</string></array></plist>",
       "it is not a dictionary of roles"},
      // Not read at all: no table is that long.
      {"long", "<plist>" + std::string(size_t{1} << 20, ' '), "it holds more than 1048576 bytes"},
  };
  for (testing::UnusableHostTable& unusable : testing::unusableHostTables()) {
    cases.push_back(std::move(unusable));
  }
  for (const testing::UnusableHostTable& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.content.empty());
    const testing::ScopedTempDir folder;
    const std::filesystem::path file = folder.write("notes.md", c.content);
    HostsTableFound found = HostsTableFound::Nothing;
    std::string error;
    EXPECT_FALSE(addRolesToHostsTable(file, {{"marquo", "http://127.0.0.1:5"}}, &error, &found));
    EXPECT_EQ(found, HostsTableFound::Damaged);
    EXPECT_TRUE(error.starts_with("the host table " + file.string() + " cannot be used: "))
        << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_NE(error.find("; it is left as it is"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(readFileString(file), c.content);
    EXPECT_EQ(listDirectory(folder.path()), std::vector<std::string>{"notes.md"});
  }
  const testing::ScopedTempDir folder;
  ASSERT_TRUE(createDirectories(folder / "hosts"));
  std::string error;
  EXPECT_FALSE(addRolesToHostsTable(folder / "hosts", {{"marquo", "http://127.0.0.1:5"}}, &error));
  EXPECT_NE(error.find("cannot be used: it is a folder"), std::string::npos) << error;
}

// Peers started at the same moment each read the table, add to it and put it back: taking turns,
// none writes over the roles another has just added.
TEST(HostsTableTest, WritersStartedTogetherKeepEachOthersRoles) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path file = folder / "hosts.plist";
  constexpr int kWriters = 8;
  constexpr int kRolesEach = 5;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&file, writer] {
      for (int n = 0; n < kRolesEach; ++n) {
        const std::string role = "role" + std::to_string(writer) + "-" + std::to_string(n);
        EXPECT_TRUE(addRolesToHostsTable(file, {{role, "http://127.0.0.1:1"}}));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  const HostRoles roles(file);
  EXPECT_EQ(roles.roles().size(), static_cast<size_t>(kWriters * kRolesEach));
}

}  // namespace
}  // namespace platform
