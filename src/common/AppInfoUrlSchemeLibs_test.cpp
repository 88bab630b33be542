// The URL-scheme library: which file is read, what counts as valid, when a newer library is
// downloaded, and that a bad package always leaves the previous library and version in place.
#include "src/common/AppInfoUrlSchemeLibs.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/AppInfoTestSupport.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;
using testing::plistText;
using testing::sampleLibrary;

// Fixture for tests that set up library files, the user default and the peer's answers, run a
// check to its end and then read the state back. An instance keeps the library it has read, so a
// test that changes files under a used instance calls disposeEnvironment() first to get a fresh
// read.
class AppInfoUrlSchemeLibsTest : public testing::AppInfoTest {
 protected:
  // Goes through the environment, so a test works on the same instance that the static loaders
  // use.
  std::shared_ptr<AppInfoUrlSchemeLibs> libs() { return environment().findAppInfoUrlSchemeLibs(); }

  // Has no effect on an instance that has already read a valid library; write before the first
  // read or dispose of the environment. A failed ASSERT here leaves only this helper, and the
  // calling test goes on.
  void writeDownloaded(const Value& library) {
    ASSERT_TRUE(platform::writeFileAtomically(AppInfoUrlSchemeLibs::downloadedLibraryPath(),
                                              std::string_view(plistText(library))));
  }
  // nullopt means that no version is stored, which the tests keep apart from any stored text.
  std::optional<std::string> storedVersion() {
    return platform::UserDefaults::standard().stringForKey(kUrlSchemeLibraryVersionKey);
  }
  // The placeholder lets a missing file be compared like any content, so "unchanged" also covers
  // "still absent".
  std::string downloadedText() {
    return platform::readFileString(AppInfoUrlSchemeLibs::downloadedLibraryPath())
        .value_or("<none>");
  }

  // Runs one version check against the peer, to its end.
  void checkOnce() {
    // The shared_ptr keeps one instance alive through the wait, so the flags polled are those of
    // the instance that was asked.
    auto instance = libs();
    instance->checkVersion();
    // Both flags must be down: a check that finds a newer version leads on to a download, and
    // stopping at the first flag could miss the installation.
    ASSERT_TRUE(
        runUntil([&] { return !instance->isCheckVersionIng() && !instance->isUpdateing(); }));
  }

  // Offers `package` as library version `version`.
  void offer(const std::string& version, const std::string& package) {
    // Replaces the peer's package answer, and the version answer below points to it. offer("160",
    // p) yields a body with "version":"160"; the quotes matter because a bare number is not
    // accepted as a version.
    peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibPackage),
                    FakeResponse::text(package));
    peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibVersion),
                    FakeResponse::text("{\"version\":\"" + version + "\",\"url\":\"" +
                                       peer_.url(MakerServicePeer::kUrlLibPackage) + "\"}"));
  }

  // Counts package requests alone, so the version check that precedes a download does not disturb
  // the number.
  size_t packageRequests() { return peer_.requestsFor(MakerServicePeer::kUrlLibPackage).size(); }
};

TEST_F(AppInfoUrlSchemeLibsTest, ValidityTable) {
  struct Case {
    const char* name;
    Value library;
    bool valid;
  };
  // The numeric "extra" shows that a key the check does not know may hold any type without making
  // the entry invalid.
  const Value entry = Value::Dictionary{{"url", "a"}, {"proname", "A"}, {"extra", 3}};
  // Each invalid row breaks one rule and keeps the rest in order, so a failure points to the rule
  // that is no longer checked.
  const Case cases[] = {
      {"complete", sampleLibrary("1"), true},
      {"entries without url or proname",
       Value::Dictionary{{"list", Value::Array{Value::Dictionary{}}},
                         {"unique_appnames", Value::Array{}}},
       true},
      {"other keys carried",
       Value::Dictionary{{"list", Value::Array{entry}}, {"unique_appnames", Value::Array{"x"}}},
       true},
      {"no unique names", Value::Dictionary{{"list", Value::Array{entry}}}, false},
      {"no list", Value::Dictionary{{"unique_appnames", Value::Array{}}}, false},
      {"list of text",
       Value::Dictionary{{"list", Value::Array{"A"}}, {"unique_appnames", Value::Array{}}}, false},
      {"numeric url",
       Value::Dictionary{{"list", Value::Array{Value::Dictionary{{"url", 5}}}},
                         {"unique_appnames", Value::Array{}}},
       false},
      {"numeric unique name",
       Value::Dictionary{{"list", Value::Array{}}, {"unique_appnames", Value::Array{7}}}, false},
      {"an array", Value::Array{}, false},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since the line number is the same for the whole
    // table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppInfoUrlSchemeLibs::checkLoadLocalLibData(c.library), c.valid);
  }
}

TEST_F(AppInfoUrlSchemeLibsTest, ReadsTheDownloadElseTheBundleAndDeletesAnInvalidDownload) {
  // Nothing has been downloaded yet, so "100" is the version of the bundle's library and the
  // baseline for the offers in the later tests.
  EXPECT_EQ((*AppInfoUrlSchemeLibs::_loadLocalLib())["version"].asString(), "100");

  // Without this the instance would go on answering the library it read above, and the new file
  // would not be looked at.
  environment().disposeEnvironment();
  writeDownloaded(sampleLibrary("200"));
  EXPECT_EQ((*AppInfoUrlSchemeLibs::_loadLocalLib())["version"].asString(), "200");

  environment().disposeEnvironment();
  // Has a higher version but no "unique_appnames", so it is invalid; the version does not help it.
  writeDownloaded(Value::Dictionary{{"version", "300"}, {"list", Value::Array{}}});
  // This read finds the bad file, deletes it and answers nullopt. The environment is not disposed
  // of before the read further down, which shows that the same instance tries again after a failed
  // read.
  EXPECT_FALSE(AppInfoUrlSchemeLibs::_loadLocalLib());
  EXPECT_FALSE(platform::fileExists(AppInfoUrlSchemeLibs::downloadedLibraryPath()));
  EXPECT_EQ((*AppInfoUrlSchemeLibs::_loadLocalLib())["version"].asString(), "100")
      << "the next read falls back to the bundle";
}

TEST_F(AppInfoUrlSchemeLibsTest, GroupsEntriesByAppKeyAndKnowsUniqueNamesAndSystemApps) {
  // "Chat" and "chat.app" both reduce to the key "chat". The entry with an empty "proname" and the
  // one without any must not form groups of their own, which is why one group is expected from
  // four entries.
  writeDownloaded(Value::Dictionary{
      {"list", Value::Array{Value::Dictionary{{"url", "a"}, {"proname", "Chat"}},
                            Value::Dictionary{{"url", "b"}, {"proname", "chat.app"}},
                            Value::Dictionary{{"url", "c"}, {"proname", ""}},
                            Value::Dictionary{{"url", "d"}}}},
      {"unique_appnames", Value::Array{"Camera.app", "Radio"}}});
  const auto grouped = AppInfoUrlSchemeLibs::loadProc_Url_Libs_Dict();
  ASSERT_EQ(grouped.size(), 1u);
  ASSERT_EQ(grouped.at("chat").size(), 2u);
  // The order inside a group follows the list: "a" stands before "b" in the file.
  EXPECT_EQ(grouped.at("chat")[0]["url"].asString(), "a");
  EXPECT_EQ(grouped.at("chat")[1]["url"].asString(), "b");
  EXPECT_EQ(AppInfoUrlSchemeLibs::loadUniqeNoUrlAppNames(),
            (std::set<std::string>{"camera", "radio"}));

  // Read before anything is marked: the test bundle's filter holds a single process.
  EXPECT_EQ(AppInfoUrlSchemeLibs::loadSystemApps().size(), 1u);
  // The mark is set through the instance and then read through the static loader, so the pair also
  // proves that both reach the same kept filter and that the mark outlives the call.
  EXPECT_EQ((*libs()->markSystemApp("systemd"))["sys"].asString(), "1");
  EXPECT_EQ(AppInfoUrlSchemeLibs::loadSystemApps().at("systemd")["sys"].asString(), "1");
  EXPECT_FALSE(libs()->markSystemApp("Systemd")) << "system processes match by exact name";

  // The filter read above is kept by the instance, so removing the file shows only once a new
  // instance has to read it.
  environment().disposeEnvironment();
  platform::removeItem(bundle_ / "sysproc_filter_to_show.plist");
  EXPECT_TRUE(AppInfoUrlSchemeLibs::loadSystemApps().empty());
}

TEST_F(AppInfoUrlSchemeLibsTest, DownloadsOnlyAVersionAboveTheInstalledOne) {
  // The library inside is versioned "X", a text that no offer uses. Finding "X" stored afterwards
  // therefore proves that the package was installed and that the stored version comes from the
  // library, not from the offer.
  const std::string package =
      *platform::makeZip({{"url__proname.plist", plistText(sampleLibrary("X"))}});
  struct Case {
    const char* name;
    std::optional<std::string> storedVersion;  // the user default before the check
    std::optional<std::string> downloaded;     // the downloaded library's version
    std::string answer;                        // the version check's body
    bool downloads;
  };
  const std::string url = peer_.url(MakerServicePeer::kUrlLibPackage);
  // Inserts the version as given, so a row decides between text, "\"101\"", and a bare number,
  // "101".
  auto answer = [&](const std::string& version) {
    return "{\"version\":" + version + ",\"url\":\"" + url + "\"}";
  };
  // The installed version is looked up in the user default, then the library file, then taken as
  // 0. With 90 stored and a file of 150, an offer of 120 is downloaded because only the 90 counts;
  // without the stored value the same offer is refused.
  const Case cases[] = {
      {"bundle's version offered", {}, {}, answer("\"100\""), false},
      {"one above the bundle's", {}, {}, answer("\"101\""), true},
      {"the download's version rules over the bundle's", {}, "150", answer("\"120\""), false},
      {"above the download's", {}, "150", answer("\"151\""), true},
      {"the user default rules over the files", "90", "150", answer("\"120\""), true},
      {"below the user default", "200", {}, answer("\"150\""), false},
      {"a number, not text", {}, {}, answer("101"), false},
      {"zero", {}, {}, answer("\"0\""), false},
      {"negative", {}, {}, answer("\"-5\""), false},
      {"no number", {}, {}, answer("\"abc\""), false},
      {"empty", {}, {}, answer("\"\""), false},
      {"no url", {}, {}, "{\"version\":\"900\"}", false},
      {"an array", {}, {}, "[\"900\"]", false},
      {"an error page", {}, {}, "<html>error</html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from the bundle alone: a row that downloaded has left a library and a
    // stored "X" that would decide the next comparison.
    environment().disposeEnvironment();
    platform::removeItem(AppInfoUrlSchemeLibs::downloadedLibraryPath());
    auto& defaults = platform::UserDefaults::standard();
    if (c.storedVersion) {
      defaults.setString(kUrlSchemeLibraryVersionKey, *c.storedVersion);
    } else {
      defaults.remove(kUrlSchemeLibraryVersionKey);
    }
    if (c.downloaded) writeDownloaded(sampleLibrary(*c.downloaded));
    peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibPackage),
                    FakeResponse::text(package));
    FakeResponse version = FakeResponse::text(c.answer);
    // Set for every row, the HTML page included, so the rows differ in their body and not in their
    // declared type.
    version.contentType = "application/json";
    peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibVersion), version);
    // Makes the counts below belong to this row only.
    peer_.clearRequests();
    checkOnce();
    const auto asked = peer_.lastRequest(MakerServicePeer::kUrlLibVersion);
    // Guards the rows that expect no download: they would also pass if the check had never been
    // sent.
    EXPECT_FALSE(asked.path.empty()) << "no version check was sent";
    EXPECT_EQ(packageRequests(), c.downloads ? 1u : 0u);
    // Where nothing is downloaded the default must be exactly what it was, including absent.
    EXPECT_EQ(storedVersion(), c.downloads ? std::optional<std::string>("X") : c.storedVersion);
  }
}

TEST_F(AppInfoUrlSchemeLibsTest, CheckAndPackageTheServerLetsBeReusedAreFetchedOnce) {
  // Both answers may be reused for ten minutes; the second update, with the library gone again,
  // installs it from the home's response cache.
  FakeResponse version = FakeResponse::text("{\"version\":\"101\",\"url\":\"" +
                                            peer_.url(MakerServicePeer::kUrlLibPackage) + "\"}");
  FakeResponse package = FakeResponse::text(
      *platform::makeZip({{"url__proname.plist", plistText(sampleLibrary("X"))}}));
  for (FakeResponse* answer : {&version, &package}) {
    // 600 seconds are the ten minutes; both rounds below fall well inside them.
    answer->headers.add("Cache-Control", "max-age=600");
  }
  peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibVersion), version);
  peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibPackage), package);
  // Each round removes the library and its stored version, so the second has to install again and
  // cannot pass on what the first left behind.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    environment().disposeEnvironment();
    platform::removeItem(AppInfoUrlSchemeLibs::downloadedLibraryPath());
    platform::UserDefaults::standard().remove(kUrlSchemeLibraryVersionKey);
    checkOnce();
    EXPECT_EQ(storedVersion(), "X");
  }
  // The requests are not cleared between the rounds, so one request in total means that the second
  // round reached neither address.
  EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kUrlLibVersion).size(), 1u);
  EXPECT_EQ(packageRequests(), 1u);
}

TEST_F(AppInfoUrlSchemeLibsTest, NonSuccessAnswersOfTheVersionCheckChangeNothing) {
  for (PeerFault fault : {PeerFault::NotFoundPage, PeerFault::ServerErrorJson}) {
    // The body is a well-formed offer of a version far above the bundle's 100, so a check that
    // ignored the failure would go on to request the package.
    peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibVersion),
                    FakeResponse::text("{\"version\":\"900\",\"url\":\"" +
                                           peer_.url(MakerServicePeer::kUrlLibPackage) + "\"}",
                                       500));
    peer_.setFault(MakerServicePeer::kUrlLibVersion, fault);
    checkOnce();
  }
  EXPECT_EQ(packageRequests(), 0u);
  EXPECT_FALSE(storedVersion());
}

TEST_F(AppInfoUrlSchemeLibsTest, ABadPackagePutsThePreviousLibraryBack) {
  // Lacks "unique_appnames", so it unpacks and parses but fails validation, the last step before a
  // library is accepted.
  const std::string invalid =
      plistText(Value::Dictionary{{"version", "160"}, {"list", Value::Array{}}});
  // A valid library at the offered version. Rows that use it fail because of the package or its
  // delivery, not the content.
  const std::string good = plistText(sampleLibrary("160"));
  struct Case {
    const char* name;
    std::string package;
    PeerFault fault = PeerFault::None;
  };
  const Case cases[] = {
      {"no zip", "this is not a zip"},
      {"truncated", *platform::makeZip({{"url__proname.plist", good}}), PeerFault::TruncatedBody},
      {"unsafe entry", *platform::makeZip({{"../url__proname.plist", good}})},
      {"no property list", *platform::makeZip({{"readme.txt", good}})},
      {"invalid library", *platform::makeZip({{"url__proname.plist", invalid}})},
      {"not a property list", *platform::makeZip({{"url__proname.plist", "{broken"}})},
      {"error page", good, PeerFault::NotFoundPage},
  };
  // The two states need different recoveries: with a download the old file has to return, without
  // one no file may remain. The offered 160 is above both the stored 150 and the bundle's 100, so
  // the package is requested either way.
  for (const bool hadDownload : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hadDownload ? " over a download" : " over the bundle"));
      environment().disposeEnvironment();
      platform::removeItem(AppInfoUrlSchemeLibs::downloadedLibraryPath());
      platform::UserDefaults::standard().remove(kUrlSchemeLibraryVersionKey);
      if (hadDownload) {
        writeDownloaded(sampleLibrary("150"));
        platform::UserDefaults::standard().setString(kUrlSchemeLibraryVersionKey, "150");
      }
      // Taken before the check as the whole text, so a restored file must match in full and not
      // just in its version.
      const std::string before = downloadedText();
      offer("160", c.package);
      peer_.setFault(MakerServicePeer::kUrlLibPackage, c.fault);
      peer_.clearRequests();
      checkOnce();
      // Shows that the failure came after the package was asked for; an offer refused earlier
      // would leave the files untouched too.
      EXPECT_EQ(packageRequests(), 1u);
      EXPECT_EQ(downloadedText(), before);
      EXPECT_EQ(storedVersion(), hadDownload ? std::optional<std::string>("150") : std::nullopt);
      // The copy set aside during installation must not stay next to the library.
      EXPECT_FALSE(
          platform::fileExists(AppInfoUrlSchemeLibs::downloadedLibraryPath().string() + ".bak"));
      // A fault left set would also hit the next row, and the good package at the end.
      peer_.clearFaults();
    }
  }
  // And a good package after all that is installed.
  environment().disposeEnvironment();
  // The last round ran without a download or a stored version, so 170 is compared with the
  // bundle's 100.
  offer("170", *platform::makeZip({{"url__proname.plist", plistText(sampleLibrary("170"))}}));
  checkOnce();
  EXPECT_EQ(storedVersion(), "170");
  // A new instance has to read the file, which proves that the installed library is on disk and
  // valid.
  environment().disposeEnvironment();
  EXPECT_EQ((*AppInfoUrlSchemeLibs::_loadLocalLib())["version"].asString(), "170");
}

TEST_F(AppInfoUrlSchemeLibsTest, ASecondCheckWhileOneRunsSendsNothing) {
  // The version's answer comes late, so that the second check and the update meet the first
  // check still running.
  FakeResponse late =
      FakeResponse::text("{\"version\":\"" + std::string(MakerServicePeer::kUrlLibVersion1) +
                         "\",\"url\":\"" + peer_.url(MakerServicePeer::kUrlLibPackage) + "\"}");
  // Half a second keeps the first check open while the next calls are made one after the other.
  late.delaySeconds = 0.5;
  peer_.setAnswer("GET", std::string(MakerServicePeer::kUrlLibVersion), late);
  auto instance = libs();
  instance->checkVersion();
  // Returns without a request because the first check is still marked as running; update() below
  // leads to the same test, as it starts a check itself.
  instance->checkVersion();
  instance->update();
  // Waits for the late answer and the download it sets off, so that a surplus request would have
  // been counted by then.
  ASSERT_TRUE(runUntil([&] { return !instance->isCheckVersionIng() && !instance->isUpdateing(); }));
  EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kUrlLibVersion).size(), 1u);
  // No package answer is set in this test, so the version comes from the library the peer serves
  // by itself.
  EXPECT_EQ(storedVersion(), "20131201") << "the peer's library was installed once";
  EXPECT_EQ(packageRequests(), 1u);
}

}  // namespace
}  // namespace tidora
