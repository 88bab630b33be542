// The blacklist download against the maker's peer: which versions are worth a download, which
// folder the detector is told to read, and that no bad answer or bad package ever costs the
// installed list or moves its version.
#include "src/common/RemoteBlackListHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;

// Bounds each runUntil below, so a request that never ends fails an expectation instead of hanging
// the run. It must stay well under the 60 given to setTimeoutDelay in the last test, which needs
// its download still pending.
constexpr double kWait = 5.0;
// Versions are mostly written relative to this, so the cases keep their meaning when the built-in
// version moves. The literal 2013111299 in the bad answers must stay above it, or their
// no-download checks would prove nothing.
constexpr int64_t kBuiltIn = RemoteBlackListHelper::kBuiltInVersion;
const std::string kVersionPath(MakerServicePeer::kBlacklistVersion);
const std::string kPackagePath(MakerServicePeer::kBlacklistPackage);

TEST(RemoteBlackListDecision, DownloadsOnlyWhatIsNewerThanBothLists) {
  struct Case {
    int64_t offered;
    int64_t stored;
    bool download;
  };
  // The rows meet both gates. Equal to the built-in version fails the first one, whatever is
  // stored. Built-in + 1 over a stored built-in + 5 passes the first and fails the second, so a
  // service that steps back causes no downgrade. Built-in + 1 over 7 passes both, since a stored
  // version older than the app's own list does not block a download.
  const Case cases[] = {
      {kBuiltIn, 0, false},
      {kBuiltIn + 1, 0, true},
      {kBuiltIn - 1, 0, false},
      {kBuiltIn, kBuiltIn + 1, false},
      {kBuiltIn + 1, kBuiltIn + 1, false},
      {kBuiltIn + 2, kBuiltIn + 1, true},
      {kBuiltIn + 1, kBuiltIn + 5, false},
      {kBuiltIn + 1, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offered << " over " << c.stored);
    EXPECT_EQ(blackListNeedsDownload(c.offered, c.stored), c.download);
  }
}

TEST(RemoteBlackListDecision, ReadsOnlyANumberV) {
  // 2013111204.9 is a real and loses its fraction in the cast, giving 2013111204. 1e300 is finite
  // but beyond the 9.2e18 limit, so it is refused before the cast. The array and the bare number
  // are valid JSON that fail the dictionary check, and true must not pass as the integer 1.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {R"({"v": 2013111204})", 2013111204},
      {R"({"v": 2013111204.9, "x": 1})", 2013111204},
      {R"({"v": "2013111204"})", std::nullopt},
      {R"({"v": true})", std::nullopt},
      {R"({"v": null})", std::nullopt},
      {R"({"v": 1e300})", std::nullopt},
      {R"({"version": 2013111204})", std::nullopt},
      {R"([2013111204])", std::nullopt},
      {"2013111204", std::nullopt},
      {"<html><body>Not Found</body></html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, version] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseBlackListVersionReply(text), version);
  }
}

// Builds a list of one entry whose scheme and icon both carry the name. Tests compare the result
// with the installed file as whole text, so the same name has to serialize to the same bytes; XML
// also lets a scheme be found by a plain search.
std::string listWith(const std::string& name) {
  const auto bytes = platform::serializePropertyList(
      Value::Array{Value::Dictionary{{"scm", name + "://"}, {"icon", name}}},
      platform::PlistFormat::Xml);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The list sits at the path that installPackage() checks before it accepts a package. The extra
// image lets a test see that the whole bundle was swapped in, not just its list.
std::string packageWith(const std::string& name) {
  return *platform::makeZip({{"remoteblacklist.bundle/", ""},
                             {"remoteblacklist.bundle/blacklistlocal.plist", listWith(name)},
                             {"remoteblacklist.bundle/" + name + ".jpg", "jpg"}});
}

// Runs a real helper against a local peer, with the main loop carrying the callbacks. Each test
// gets its own sandbox, peer and helper, so stored versions and request counts start afresh.
class RemoteBlackListHelperTest : public ::testing::Test {
 protected:
  RemoteBlackListHelperTest() {
    // Without this override the outcome would depend on the network of the machine running the
    // tests, because the helper asks nothing when it finds the network unreachable.
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kService),
                                              peer_.baseUrl());
  }
  ~RemoteBlackListHelperTest() override {
    // The destructor body runs before members are destroyed, so the helper is dropped by hand
    // first. That cancels its request, download and delayed deletion while the overrides and the
    // sandbox are still in place.
    helper_.reset();
    platform::HostRoles::shared().clearOverride(platform::HostRoles::kService);
    platform::Reachability::setOverride(std::nullopt);
  }

  // One launch's check, run until the answer and any download it led to have ended.
  void check() {
    helper_->getRemoteBlackListVersion();
    // Both conditions are needed, as the download starts only after the version request has ended.
    // One callback clears the request and raises the download flag, so no gap shows between the
    // stages. With no network both are false at once and the wait ends immediately.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return !helper_->isCheckingVersion() && !helper_->isDownloadingBlackList(); },
        kWait));
  }

  // A download of `version` installed earlier, its list naming `name`.
  void installEarlier(int64_t version, const std::string& name) {
    // Writes the bundle straight into place, without a package or the helper. A failed ASSERT_TRUE
    // leaves only this function, before the version is stored; the calling test goes on.
    const fs::path bundle = RemoteBlackListHelper::downloadedBundle();
    platform::createDirectories(bundle);
    ASSERT_TRUE(platform::writeFileAtomically(bundle / "blacklistlocal.plist", listWith(name)));
    platform::UserDefaults::standard().setInteger(RemoteBlackListHelper::kNewestVersionKey,
                                                  version);
  }

  // Reads 0 when the key is absent, the same reading the helper takes as nothing installed.
  static int64_t stored() {
    return platform::UserDefaults::standard().integerForKey(
        RemoteBlackListHelper::kNewestVersionKey);
  }
  // The fallback text can equal no serialized list, so a lost file never passes for a kept one.
  static std::string installedList() {
    return platform::readFileString(RemoteBlackListHelper::downloadedBundle() /
                                    "blacklistlocal.plist")
        .value_or("<missing>");
  }
  // The count runs on over several checks in one test, so expectations compare totals, not the
  // requests of the last check.
  size_t packageRequests() const { return peer_.requestsFor(kPackagePath).size(); }

  // Declaration order matters: the sandbox is made before the peer and the helper and destroyed
  // after them, so files and defaults they touch stay inside it.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  MakerServicePeer peer_;
  std::unique_ptr<RemoteBlackListHelper> helper_ = std::make_unique<RemoteBlackListHelper>();
};

TEST_F(RemoteBlackListHelperTest, InstallsANewerListOnceAndTellsTheDetector) {
  ASSERT_TRUE(peer_.isRunning());
  EXPECT_EQ(helper_->curruntNewestBlackListFolder(), RemoteBlackListHelper::builtInBundle());
  // The peer's own package, as the service sends it.
  check();
  EXPECT_EQ(packageRequests(), 1u);
  EXPECT_EQ(stored(), kBuiltIn + 1);
  EXPECT_NE(installedList().find("peerflashlight://"), std::string::npos);
  // The package lies in the folder that the install replaces, so a good install removes it without
  // a separate delete.
  EXPECT_FALSE(fs::exists(RemoteBlackListHelper::packageFile()));
  EXPECT_EQ(helper_->curruntNewestBlackListFolder(), RemoteBlackListHelper::downloadedBundle());
  // The stored version survives a restart.
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(stored(), kBuiltIn + 1);

  // The same version again: nothing is downloaded.
  check();
  // The offered version now equals the stored one, so blackListNeedsDownload() says no and the
  // total stays at 1. The offered version is still recorded, as the next line checks.
  EXPECT_EQ(packageRequests(), 1u);
  EXPECT_EQ(helper_->remoteBlackListVersion(), kBuiltIn + 1);
}

TEST_F(RemoteBlackListHelperTest, BadVersionAnswersChangeNothing) {
  installEarlier(kBuiltIn + 1, "kept");
  // The first row holds a well-formed, newer version under status 500, so it fails only if the
  // status is checked before the body is read. The other rows carry no usable "v".
  const std::pair<const char*, FakeResponse> cases[] = {
      {"server error with a version", FakeResponse::text(R"({"v": 2013111299})", 500)},
      {"not found page", FakeResponse::text("<html>gone</html>", 404)},
      {"version under another key", FakeResponse::text(R"({"version": 2013111299})")},
      {"version as text", FakeResponse::text(R"({"v": "2013111299"})")},
      {"not JSON", FakeResponse::text("v=2013111299")},
  };
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    peer_.setAnswer("GET", kVersionPath, answer);
    check();
    EXPECT_EQ(packageRequests(), 0u);
    // The member is set only after a reply has parsed. One helper serves all the rows, so a single
    // wrongly accepted answer would show here.
    EXPECT_EQ(helper_->remoteBlackListVersion(), 0);
    EXPECT_EQ(stored(), kBuiltIn + 1);
    EXPECT_EQ(installedList(), listWith("kept"));
  }
  // No network: not even the question is asked.
  peer_.clearRequests();
  platform::Reachability::setOverride(platform::NetworkStatus::NotReachable);
  check();
  EXPECT_TRUE(peer_.requestsFor(kVersionPath).empty());
}

TEST_F(RemoteBlackListHelperTest, DamagedPackageLeavesThePreviousListAndIsDeletedLater) {
  const std::string good = packageWith("fresh");
  struct Case {
    const char* what;
    std::string package;
    PeerFault fault = PeerFault::None;
  };
  // "truncated" loses its last 40 bytes, where a zip keeps its closing directory record. "unsafe
  // name" also contains a good list, so the second entry's name alone has to sink the package. The
  // last two rows unpack without a list at the expected path inside the bundle, which the
  // holdsList check refuses.
  const Case cases[] = {
      {"not a zip", "<html>maintenance</html>"},
      {"truncated in transit", good, PeerFault::TruncatedBody},
      {"truncated", good.substr(0, good.size() - 40)},
      {"unsafe name",
       *platform::makeZip({{"remoteblacklist.bundle/blacklistlocal.plist", listWith("fresh")},
                           {"../escaped.plist", listWith("fresh")}})},
      {"absolute name", *platform::makeZip({{"/tmp/blacklistlocal.plist", listWith("fresh")}})},
      {"no property list", *platform::makeZip({{"remoteblacklist.bundle/fresh.jpg", "jpg"}})},
      {"list outside the bundle", *platform::makeZip({{"blacklistlocal.plist", listWith("x")}})},
  };
  // Installed once, before the loop: each bad package must leave this list intact for the next
  // case too.
  installEarlier(kBuiltIn + 1, "kept");
  peer_.setBlacklistVersion(kBuiltIn + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer_.setBlacklistPackage(c.package);
    // Set for each case, also when it is None, so that the fault of the case before does not carry
    // over.
    peer_.setFault(kPackagePath, c.fault);
    check();
    EXPECT_EQ(stored(), kBuiltIn + 1);
    EXPECT_EQ(installedList(), listWith("kept"));
    EXPECT_EQ(helper_->curruntNewestBlackListFolder(), RemoteBlackListHelper::downloadedBundle());
    EXPECT_FALSE(fs::exists(sandbox_.path() / "Documents" / "escaped.plist"));
    // Only the previous folder is in Documents: no half-unpacked sibling.
    EXPECT_EQ(platform::listDirectory(sandbox_.path() / "Documents"),
              std::vector<std::string>{"remoteBlackList"});
    // The package stays a while, then goes.
    EXPECT_TRUE(fs::exists(RemoteBlackListHelper::packageFile()));
    // The deletion is posted to the main loop, so the loop has to run for the full delay before
    // the file can be gone.
    platform::RunLoop::main().runFor(RemoteBlackListHelper::kFailedPackageDelay);
    EXPECT_FALSE(fs::exists(RemoteBlackListHelper::packageFile()));
    EXPECT_EQ(installedList(), listWith("kept"));
  }
  // One request per case shows that a failed install lowers the download flag and leaves the
  // stored version alone; otherwise a later check would have skipped its download.
  EXPECT_EQ(packageRequests(), std::size(cases));

  // A good package of the same version then replaces the previous list whole.
  peer_.setFault(kPackagePath, PeerFault::None);
  peer_.setBlacklistPackage(good);
  check();
  EXPECT_EQ(stored(), kBuiltIn + 2);
  EXPECT_EQ(installedList(), listWith("fresh"));
  EXPECT_TRUE(fs::exists(RemoteBlackListHelper::downloadedBundle() / "fresh.jpg"));
  EXPECT_FALSE(fs::exists(RemoteBlackListHelper::packageFile()));
}

TEST_F(RemoteBlackListHelperTest, FailedDownloadKeepsTheListAndEndsTheDownload) {
  installEarlier(kBuiltIn + 1, "kept");
  peer_.setBlacklistVersion(kBuiltIn + 2);
  // The second fault is reached only if the first download ended properly: with the flag still up,
  // downloadBlackList() would return without a request.
  for (PeerFault fault : {PeerFault::NotFoundPage, PeerFault::ServerErrorJson}) {
    peer_.setFault(kPackagePath, fault);
    check();
    EXPECT_FALSE(helper_->isDownloadingBlackList());
    EXPECT_EQ(stored(), kBuiltIn + 1);
    EXPECT_EQ(installedList(), listWith("kept"));
  }
}

TEST_F(RemoteBlackListHelperTest, FolderFollowsTheStoredVersion) {
  struct Case {
    const char* what;
    int64_t version;
    bool listThere;
    bool answersDownload;
    bool keepsFolderAndVersion;
  };
  // A stored 5 is non-zero but not above the built-in version, so asking for the folder deletes
  // both the download and its version. A newer version without its list only falls back to the
  // built-in folder and deletes nothing.
  const Case cases[] = {
      {"nothing stored", 0, true, false, true},
      {"newer and complete", kBuiltIn + 1, true, true, true},
      {"newer without its list", kBuiltIn + 1, false, false, true},
      {"same as built in", kBuiltIn, true, false, false},
      {"older than built in", 5, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed anew for each row, because the call under test may have removed the folder in the
    // row before.
    installEarlier(c.version, "kept");
    // installEarlier() has just stored a 0; removing the key makes this row a truly absent
    // version.
    if (c.version == 0)
      platform::UserDefaults::standard().remove(RemoteBlackListHelper::kNewestVersionKey);
    if (!c.listThere) {
      platform::removeItem(RemoteBlackListHelper::downloadedBundle() / "blacklistlocal.plist");
    }
    const fs::path folder = helper_->curruntNewestBlackListFolder();
    EXPECT_EQ(folder, c.answersDownload ? RemoteBlackListHelper::downloadedBundle()
                                        : RemoteBlackListHelper::builtInBundle());
    EXPECT_EQ(stored(), c.keepsFolderAndVersion ? c.version : 0);
    EXPECT_EQ(
        fs::exists(sandbox_.path() / "Documents" / "remoteBlackList" / "remoteblacklist.bundle"),
        c.keepsFolderAndVersion);
  }
}

TEST_F(RemoteBlackListHelperTest, SuccessWithoutAPackageStillEndsTheDownload) {
  installEarlier(kBuiltIn + 1, "kept");
  peer_.setBlacklistVersion(kBuiltIn + 2);
  peer_.setTimeoutDelay(60);
  peer_.setFault(kPackagePath, PeerFault::Timeout);
  helper_->getRemoteBlackListVersion();
  // Waits for the package request to reach the peer, which then holds its answer back. check()
  // would not do here, since it also waits for the download to end.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return packageRequests() == 1; }, kWait));
  EXPECT_TRUE(helper_->isDownloadingBlackList());
  // While a download runs the detector reads the built-in list, and a second decision to
  // download starts nothing.
  EXPECT_EQ(helper_->curruntNewestBlackListFolder(), RemoteBlackListHelper::builtInBundle());
  helper_->getRemoteBlackListVersion();
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return !helper_->isCheckingVersion(); }, kWait));
  // The second answer again offers a newer version, but downloadBlackList() finds the flag already
  // raised and returns, so the total stays at 1.
  EXPECT_EQ(packageRequests(), 1u);

  // The download reports success, but its package is not there (deleted meanwhile).
  helper_->downloadBlackListZipSuccessed(QuestRequest{});
  EXPECT_FALSE(helper_->isDownloadingBlackList());
  EXPECT_EQ(helper_->curruntNewestBlackListFolder(), RemoteBlackListHelper::downloadedBundle());
  // The offered built-in + 2 is in memory by now, yet it is stored only after a successful
  // install.
  EXPECT_EQ(stored(), kBuiltIn + 1);
}

}  // namespace
}  // namespace tidora
