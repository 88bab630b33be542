// The hot update against a fake service on 127.0.0.1: manifests processed once per version,
// branch filters, package references, installation with rollback, error pages, unsafe packages
// and one pass at a time.
#include "src/common/LightUpdate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using platform::FakeRequest;
using platform::FakeResponse;
using platform::Value;

// The virtual clock starts here and moves only when a test moves it, so interval checks don't
// depend on real time.
constexpr double kNow = 1700000000;

std::string plistText(const Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Xml);
  return std::string(bytes->begin(), bytes->end());
}

// The body stays a well-formed property list whatever the status, so a good manifest can be sent
// under a 404 to show that the status alone rejects it.
FakeResponse plistAnswer(const Value& value, int status = 200) {
  FakeResponse response = FakeResponse::text(plistText(value), status);
  response.contentType = "application/xml";
  return response;
}

// A zip that can't be built comes back as an empty string. The failure cases below assert against
// that, so that a case can't pass merely because its package was empty.
std::string zipOf(const std::vector<platform::ZipEntry>& entries) {
  return platform::makeZip(entries).value_or("");
}

// The version in pkgversion is what getLocalVersion and @@{path}@@ references give once the
// package is installed. The marker's text tells which package a folder holds.
std::string packageZip(const std::string& version, const std::string& marker) {
  return zipOf(
      {{"pkgversion", plistText(Value::Dictionary{{"version", version}})}, {"marker.txt", marker}});
}

// The predicate travels as Base64 while path and url stay plain; the pass report shows the filter
// decoded again.
Value branch(const std::string& path, const std::string& url, const std::string& predicate) {
  return Value::Dictionary{
      {"path", path}, {"url", url}, {"filter", stringByBase64Encode(predicate)}};
}

// Protocol 2 and the key spelled "branchs" are what the manifest parser accepts; an empty branch
// list still makes a good manifest.
Value manifest(const std::string& version, Value::Array branches) {
  return Value::Dictionary{
      {"protocolversion", 2}, {"version", version}, {"branchs", std::move(branches)}};
}

// Records the delegate's calls in order.
class RecordingDelegate : public LightUpdateDelegate {
 public:
  void luWillCheckUrl(const std::string&, const std::string& name) override {
    calls.push_back("willCheckUrl " + name);
  }
  void luDidCheckUrl(const std::string&, const std::string& name) override {
    calls.push_back("didCheckUrl " + name);
  }
  void luWillCheckBranch(const Value&) override { calls.push_back("willCheckBranch"); }
  void luDidCheckBranch(const Value&, bool update) override {
    calls.push_back(std::string("didCheckBranch ") + (update ? "yes" : "no"));
  }
  void luWillUpdatePackage(const std::string&, const Value&) override {
    calls.push_back("willUpdatePackage");
  }
  // The path arrives with its variables already replaced: "$(documents)/msg" is recorded as the
  // folder's real path.
  void luDidUpdatePackage(const std::string& path, const Value&, bool update) override {
    calls.push_back(std::string("didUpdatePackage ") + (update ? "yes" : "no"));
    updatedPaths.push_back(path);
  }
  std::vector<std::string> calls;
  std::vector<std::string> updatedPaths;
};

// Joins a LightUpdate to a fake server, a sandbox and a virtual clock. A test serves packages and
// manifests, runs a pass, then checks the delegate's calls, the report, the stored state or the
// installed files.
class LightUpdateTest : public ::testing::Test {
 protected:
  LightUpdateTest() {
    EXPECT_TRUE(server_.isRunning());
    update_ = std::make_unique<LightUpdate>();
    update_->addVariableKey("$(caches)", platform::Sandbox::caches().string());
    // 2.3.10 tells a comparison by number from one by text: it is above 2.3.9 by number, but below
    // it as text, since '1' sorts before '9'.
    update_->setAppVersion("2.3.10");
    update_->setDelegate(delegate_);
    // Only appChannel has a value. Another key gets an empty Value, which is how the filter on
    // znapp.colour comes out as not held.
    update_->addInfoObject("znapp", [](std::string_view key) -> Value {
      if (key == "appChannel") return 5;
      return Value();
    });
  }

  // Serves the manifest `name` and adds it to the check list.
  void serveManifest(const std::string& name, const Value& answer, int status = 200) {
    const std::string path = "/lu/" + name + ".plist";
    // The handler runs after this call has returned, so it holds the answer and status by value.
    server_.route("GET", path,
                  [answer, status](const FakeRequest&) { return plistAnswer(answer, status); });
    // A second call with the same name only swaps the answer behind the address. Without this
    // check the entry would be added again, and tests that expect one report entry could not rely
    // on it.
    if (!listed_.contains(name)) update_->addUrl(server_.url(path), name, 3600);
    listed_.insert(name);
  }

  // Serving the same name again replaces the zip but keeps the address, so a url taken from an
  // earlier call stays usable in a later manifest.
  std::string servePackage(const std::string& name, std::string zip, int status = 200) {
    const std::string path = "/lu/" + name + ".zip";
    server_.route("GET", path, [zip, status](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(zip, status);
      response.contentType = "application/zip";
      return response;
    });
    return server_.url(path);
  }

  size_t requestsFor(const std::string& path) const {
    size_t count = 0;
    // The comparison adds 1 for a matching path and 0 otherwise. The path must match exactly, and
    // requests from earlier passes count too.
    for (const FakeRequest& request : server_.requests()) count += request.path == path;
    return count;
  }

  // One pass, a day after the last, as a worker thread runs it.
  bool pass() {
    // 86400 s is beyond both the 300 s floor between passes and the 3600 s interval of the
    // entries, so neither can hold back a pass made this way.
    clock_->advance(86400);
    return update_->doCheckUpdate();
  }

  std::string lastVersion(const std::string& name) const {
    return update_->state()[name]["lastVersion"].asString().value_or("");
  }

  static fs::path documents(const std::string& name) {
    return platform::Sandbox::documents() / name;
  }

  // Members are built in this order and destroyed in reverse, so the sandbox and the virtual clock
  // are in place before the LightUpdate is made and outlast it.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::FakeServer server_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::unique_ptr<LightUpdate> update_;
  std::set<std::string> listed_;
};

TEST_F(LightUpdateTest, EachManifestVersionIsProcessedOnceAndVersionsCompareByNumber) {
  const std::string url = servePackage("msg", packageZip("1.0.0.2", "first"));
  serveManifest("msg", manifest("1.0.0.2", {branch("$(documents)/msg", url, "TRUEPREDICATE")}));
  ASSERT_TRUE(pass());
  EXPECT_EQ(platform::readFileString(documents("msg") / "marker.txt"), "first");
  EXPECT_EQ(lastVersion("msg"), "1.0.0.2");
  // The calls nest: the package's pair lies inside the branch's pair, which lies inside the
  // manifest's. Comparing the whole list also catches an extra or repeated call.
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"willCheckUrl msg", "willCheckBranch",
                                                        "willUpdatePackage", "didUpdatePackage yes",
                                                        "didCheckBranch yes", "didCheckUrl msg"}));
  EXPECT_EQ(delegate_->updatedPaths, (std::vector<std::string>{documents("msg").string()}));
  LightUpdatePassReport report = update_->lastPassReport();
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_EQ(report.entries[0].outcome, "processed");
  EXPECT_EQ(report.entries[0].manifestVersion, "1.0.0.2");
  ASSERT_EQ(report.entries[0].branches.size(), 1u);
  EXPECT_EQ(report.entries[0].branches[0].outcome, "held; installed");
  EXPECT_EQ(report.entries[0].branches[0].filter, "TRUEPREDICATE");
  EXPECT_EQ(report.entries[0].branches[0].path, documents("msg").string());

  // The same version again installs nothing.
  ASSERT_TRUE(pass());
  // The manifest must be fetched again to learn its version, so its count rises to 2, while the
  // package's stays at 1 because the comparison comes before the branches.
  EXPECT_EQ(requestsFor("/lu/msg.plist"), 2u);
  EXPECT_EQ(requestsFor("/lu/msg.zip"), 1u);
  report = update_->lastPassReport();
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_EQ(report.entries[0].outcome, "not newer");
  EXPECT_TRUE(report.entries[0].branches.empty());

  // 1.0.0.10 is newer than 1.0.0.2, though not as text.
  servePackage("msg", packageZip("1.0.0.10", "second"));
  serveManifest("msg", manifest("1.0.0.10", {branch("$(documents)/msg", url, "TRUEPREDICATE")}));
  ASSERT_TRUE(pass());
  EXPECT_EQ(platform::readFileString(documents("msg") / "marker.txt"), "second");
  EXPECT_EQ(lastVersion("msg"), "1.0.0.10");
  // This reads the installed folder's own version, while the check above reads the stored state;
  // the two agree here because package and manifest carry the same number.
  EXPECT_EQ(LightUpdate::getLocalVersion(documents("msg")), "1.0.0.10");

  // The state outlives the object.
  update_ = std::make_unique<LightUpdate>();
  // The new object was given no addresses and has run no pass, so the version can only come from
  // what the first one stored.
  EXPECT_EQ(lastVersion("msg"), "1.0.0.10");
}

TEST_F(LightUpdateTest, EntriesWaitForTheirOwnIntervalAndPassesForTheFloor) {
  serveManifest("cfg", manifest("1.0", {}));
  // This calls doCheckUpdate directly, since pass() would move the clock a day and hide the short
  // intervals measured here.
  EXPECT_TRUE(update_->doCheckUpdate());
  EXPECT_EQ(requestsFor("/lu/cfg.plist"), 1u);
  // Within 300 s of the last pass no pass starts.
  clock_->advance(299);
  EXPECT_FALSE(update_->doCheckUpdate());
  // A pass 300 s later skips an entry checked less than its 3600 s ago.
  clock_->advance(1);
  // True means that a pass ran, not that an entry was fetched: the request count stays at 1.
  EXPECT_TRUE(update_->doCheckUpdate());
  EXPECT_EQ(requestsFor("/lu/cfg.plist"), 1u);
  // 299 + 1 + 3301 = 3601 s since the entry was fetched, just over its 3600 s, and 3301 s since
  // the last pass, well over the floor.
  clock_->advance(3301);
  EXPECT_TRUE(update_->doCheckUpdate());
  EXPECT_EQ(requestsFor("/lu/cfg.plist"), 2u);
  // A clock set back lets a pass start.
  clock_->set(kNow - 86400);
  // The clock now stands a day before the first pass, so the time since the last one is negative.
  // Held to the floor alone, updates would stop until the clock caught up.
  EXPECT_TRUE(update_->doCheckUpdate());
}

TEST_F(LightUpdateTest, FiltersDecideWhichBranchesInstall) {
  // Installed packages the filters can refer to.
  update_->addVariableKey("$(Packs)", (platform::Sandbox::documents() / "packs").string());
  const std::string one = servePackage(
      "one", zipOf({{"pkgversion", plistText(Value::Dictionary{{"version", "1.0"}})}}));
  const std::string two = servePackage(
      "two", zipOf({{"pkgversion", plistText(Value::Dictionary{{"version", "2.0"}})}}));
  // The variable was added as $(Packs) and is used here as $(packs) and $(PACKS), so both installs
  // depend on names matching without regard to case.
  serveManifest("setup", manifest("1", {branch("$(packs)/one", one, "TRUEPREDICATE"),
                                        branch("$(PACKS)/two", two, "TRUEPREDICATE")}));
  ASSERT_TRUE(pass());
  // The reference cases below need this package on disk, so the test stops here if it is absent.
  // The manifest's version is 1, so 2.0 must come from the package itself.
  ASSERT_EQ(LightUpdate::getLocalVersion(documents("packs/two")), "2.0");

  const std::string url = servePackage("p", packageZip("1", "x"));
  struct Case {
    const char* name;
    Value branch;
    bool installed;
  };
  const auto withFilter = [&url](const std::string& predicate) {
    return branch("$(documents)/target", url, predicate);
  };
  // Takes the filter field as it stands, without encoding it, so that a case can send text that is
  // no Base64 or that decodes to bytes that are not UTF-8.
  const auto encoded = [&url](const std::string& filter) {
    return Value(
        Value::Dictionary{{"path", "$(documents)/target"}, {"url", url}, {"filter", filter}});
  };
  // A filter that can't be decoded, parsed or resolved counts as not held, so nothing installs. A
  // reference to a package that isn't there still resolves, with version 0.0.0.0. Package one is
  // 1.0 and two is 2.0, so one < two holds, and so does 0.9 < 1.0 < 1.1 with the same reference
  // replaced twice.
  const Case cases[] = {
      {"true", withFilter("TRUEPREDICATE"), true},
      {"false", withFilter("FALSEPREDICATE"), false},
      {"app version by number", withFilter("app.version > '2.3.9'"), true},
      {"channel through the framework object", withFilter("znapp.appChannel == 5"), true},
      {"unknown key path", withFilter("device.colour == 'red'"), false},
      {"unknown property", withFilter("znapp.colour == 'red'"), false},
      {"package not installed", withFilter("@@{$(documents)/livemessage}@@.version == '0.0.0.0'"),
       true},
      {"installed package", withFilter("@@{$(packs)/one}@@.version == '1.0'"), true},
      {"two references side by side",
       withFilter("@@{$(packs)/one}@@.version<@@{$(packs)/two}@@.version"), true},
      {"the same reference twice",
       withFilter("@@{$(packs)/one}@@.version > '0.9' AND @@{$(packs)/one}@@.version < '1.1'"),
       true},
      {"no predicate", withFilter("app.version >"), false},
      {"not UTF-8", encoded(stringByBase64Encode("app.version == '\xff'")), false},
      {"not Base64 of a predicate", encoded("%%%%"), false},
      {"no path",
       Value(Value::Dictionary{{"url", url}, {"filter", stringByBase64Encode("TRUEPREDICATE")}}),
       false},
      {"no url",
       Value(Value::Dictionary{{"path", "$(documents)/target"},
                               {"filter", stringByBase64Encode("TRUEPREDICATE")}}),
       false},
      {"no filter", Value(Value::Dictionary{{"path", "$(documents)/target"}, {"url", url}}), false},
      {"no dictionary", Value("branch"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one target folder. Without removing it, the marker of an earlier case that
    // installed would make a later refusal look like an installation.
    platform::removeItem(documents("target"));
    // Calling the branch step directly leaves out the manifest, its version check and the
    // intervals, so one package address can serve all the cases.
    EXPECT_EQ(update_->updateOneBranch(c.branch), c.installed);
    EXPECT_EQ(platform::fileExists(documents("target") / "marker.txt"), c.installed);
  }
}

TEST_F(LightUpdateTest, AFailedBranchKeepsTheFolderAndTheVersionIsStillRecorded) {
  const std::string good = servePackage("good", packageZip("1.0.0.1", "installed"));
  serveManifest("m", manifest("1.0.0.1", {branch("$(documents)/pkg", good, "TRUEPREDICATE")}));
  ASSERT_TRUE(pass());
  ASSERT_EQ(platform::readFileString(documents("pkg") / "marker.txt"), "installed");

  struct Case {
    const char* name;
    std::string zip;
    int status;
  };
  // The error page is a complete, valid package, so only its status 500 can reject it. The damaged
  // zip keeps its first 40 bytes and loses the directory that a zip has at its end. The last three
  // hold entry names that would land outside the package's folder or use a backslash.
  const Case cases[] = {
      {"missing package", "", 404},
      {"error page", packageZip("9", "error page"), 500},
      {"damaged zip", packageZip("9", "cut").substr(0, 40), 200},
      {"a step out of the folder", zipOf({{"pkgversion", "x"}, {"../escaped.txt", "out"}}), 200},
      {"an absolute path", zipOf({{"pkgversion", "x"}, {"/tmp/absolute.txt", "out"}}), 200},
      {"a backslash", zipOf({{"pkgversion", "x"}, {"..\\escaped.txt", "out"}}), 200},
  };
  int version = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.zip.empty() && c.status == 200);
    const std::string manifestVersion = "1.0.0." + std::to_string(++version);
    const std::string url = servePackage("bad", c.zip, c.status);
    serveManifest("m",
                  manifest(manifestVersion, {branch("$(documents)/pkg", url, "TRUEPREDICATE")}));
    delegate_->calls.clear();
    ASSERT_TRUE(pass());
    // The marker of the first, good package must survive each failure, which shows that the old
    // folder is kept or put back.
    EXPECT_EQ(platform::readFileString(documents("pkg") / "marker.txt"), "installed");
    // The version is recorded although the branch failed, so the same manifest is not tried again;
    // another attempt takes a newer version.
    EXPECT_EQ(lastVersion("m"), manifestVersion);
    EXPECT_FALSE(platform::fileExists(platform::Sandbox::documents() / "escaped.txt"));
    // The exact listing also catches a temporary or half-unpacked folder left beside the package.
    EXPECT_EQ(platform::listDirectory(platform::Sandbox::documents()),
              (std::vector<std::string>{"lightupdate.context", "pkg"}));
    EXPECT_EQ(delegate_->calls.back(), "didCheckUrl m");
    // The last call closes the manifest and the one before it closes the branch, so the branch's
    // result stands second from the end.
    EXPECT_EQ(delegate_->calls[delegate_->calls.size() - 2], "didCheckBranch no");
  }
}

TEST_F(LightUpdateTest, AnErrorPageIsNoManifest) {
  // A body that would be a good manifest, sent with an error status.
  const std::string url = servePackage("p", packageZip("1", "x"));
  serveManifest("m", manifest("1.0", {branch("$(documents)/p", url, "TRUEPREDICATE")}), 404);
  ASSERT_TRUE(pass());
  EXPECT_EQ(lastVersion("m"), "0.0.0.0");
  EXPECT_EQ(requestsFor("/lu/p.zip"), 0u);

  struct Case {
    int status;
    bool downloaded;
  };
  // A 204 has no body yet counts as downloaded: the result is present but empty. The 304 is
  // refused, as its body would not be the file.
  for (const Case& c : {Case{200, true}, Case{204, true}, Case{304, false}, Case{404, false},
                        Case{500, false}, Case{503, false}}) {
    // Holding c by reference works because the download below waits for its answer within the same
    // turn of the loop, and the next turn replaces the route.
    server_.route("GET", "/status", [&c](const FakeRequest&) {
      return FakeResponse::text(c.status == 204 ? "" : "body", c.status);
    });
    EXPECT_EQ(luUrlDownload::url(server_.url("/status")).has_value(), c.downloaded) << c.status;
  }
  // The port is expected to have no listener, so the connection is refused; the next line covers
  // an address that can't be parsed at all.
  EXPECT_FALSE(luUrlDownload::url("http://127.0.0.1:1/nothing"));
  EXPECT_FALSE(luUrlDownload::url("not a url"));
}

// A manifest or a package that did not come is named by its address and why, and by the address
// that failed when its host sent the request on to another one.
TEST_F(LightUpdateTest, EachDownloadThatFailedNamesTheAddressThatFailed) {
  const std::string nowhere = "http://127.0.0.1:1/moved";
  server_.route("GET", "/lu/moved.zip",
                [&](const FakeRequest&) { return FakeResponse::redirect(nowhere + ".zip"); });
  const std::string missing = servePackage("missing", "", 404);
  const std::string moved = server_.url("/lu/moved.zip");
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string failure;  // the entry's, or its branch's outcome
  };
  // The order matters. The first case puts "m" on the check list, and the second only changes its
  // route. Neither records a version, so 1.0 is still new in the third case; that one is recorded
  // despite its missing package, so the fourth needs 2.0.
  const Case cases[] = {
      {"a manifest not found", [&] { serveManifest("m", Value::Dictionary{}, 404); },
       "the host answered with status 404"},
      {"a manifest sent on to an address that refuses",
       [&] {
         server_.route("GET", "/lu/m.plist", [&](const FakeRequest&) {
           return FakeResponse::redirect(nowhere + ".plist");
         });
       },
       "the host sent it on to " + nowhere + ".plist, whose host refused the connection"},
      {"a package not found",
       [&] {
         serveManifest("m", manifest("1.0", {branch("$(documents)/p", missing, "TRUEPREDICATE")}));
       },
       "held; no package from " + missing + ": the host answered with status 404"},
      {"a package sent on to an address that refuses",
       [&] {
         serveManifest("m", manifest("2.0", {branch("$(documents)/p", moved, "TRUEPREDICATE")}));
       },
       "held; no package from " + moved + ": the host sent it on to " + nowhere +
           ".zip, whose host refused the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    ASSERT_TRUE(pass());
    const LightUpdatePassReport report = update_->lastPassReport();
    ASSERT_EQ(report.entries.size(), 1u);
    const LightUpdatePassReport::Entry& entry = report.entries[0];
    // An entry without branches failed at its manifest, so its own failure is compared; otherwise
    // the reason stands in the branch's outcome.
    EXPECT_EQ(entry.branches.empty() ? entry.failure : entry.branches[0].outcome, c.failure);
  }
}

TEST_F(LightUpdateTest, TwoStartsAtOnceRunOnePass) {
  serveManifest("m", manifest("1.0", {}));
  EXPECT_TRUE(update_->tryStart());
  // The second start comes before the first pass's thread has run a line.
  EXPECT_FALSE(update_->tryStart());
  // Runs the main loop while the pass works on its thread, and gives up after 30 s so that a stuck
  // pass fails the test instead of hanging it.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([this] { return !update_->isChecking(); }, 30));
  EXPECT_EQ(requestsFor("/lu/m.plist"), 1u);
  EXPECT_EQ(lastVersion("m"), "1.0");
  // The floor holds after the pass too.
  EXPECT_FALSE(update_->tryStart());
}

TEST(LightUpdateManifestTest, OnlyProtocolTwoWithVersionAndBranches) {
  struct Case {
    const char* name;
    Value manifest;
    bool accepted;
  };
  // The protocol number may come as text, but the version must be text: the integer 1 is refused.
  // The last case wraps a good manifest in an array, so only the outer type is wrong.
  const Case cases[] = {
      {"protocol 2", manifest("1.0", {}), true},
      {"protocol as text",
       Value::Dictionary{{"protocolversion", "2"}, {"version", "1"}, {"branchs", Value::Array{}}},
       true},
      {"protocol 1",
       Value::Dictionary{{"protocolversion", 1}, {"version", "1"}, {"branchs", Value::Array{}}},
       false},
      {"protocol missing", Value::Dictionary{{"version", "1"}, {"branchs", Value::Array{}}}, false},
      {"version missing", Value::Dictionary{{"protocolversion", 2}, {"branchs", Value::Array{}}},
       false},
      {"version not text",
       Value::Dictionary{{"protocolversion", 2}, {"version", 1}, {"branchs", Value::Array{}}},
       false},
      {"branches missing", Value::Dictionary{{"protocolversion", 2}, {"version", "1"}}, false},
      {"not a dictionary", Value::Array{manifest("1.0", {})}, false},
  };
  for (const Case& c : cases) {
    // Each case goes through XML first, so the parser gets bytes as it would from a download.
    const std::string text = plistText(c.manifest);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(parseLightUpdateManifest(bytes).has_value(), c.accepted) << c.name;
  }
  const std::string junk = "<html>not found</html>";
  EXPECT_FALSE(parseLightUpdateManifest(std::vector<uint8_t>(junk.begin(), junk.end())));
}

TEST(LightUpdateHelpersTest, ReferencesAndVariables) {
  // The result keeps the order of first appearance and lists "a" once although it occurs twice.
  // Two references that touch are still split, and the one without a closing mark is left out.
  EXPECT_EQ(LightUpdate::selectPkgVariables("@@{a}@@@@{b}@@ and @@{a}@@ and @@{open"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(LightUpdate::selectPkgVariables("no references"), std::vector<std::string>{});

  // Must come before the LightUpdate, so that the object and the documents path below use the
  // temporary sandbox.
  platform::testing::ScopedSandbox sandbox;
  LightUpdate update;
  update.addVariableKey("$(caches)", "/c");
  const std::string documents = platform::Sandbox::documents().string();
  // $(Documents) works without having been added, and $(CACHES) finds the key added in lower case.
  // An unknown variable, as in the next check, stays in the text unchanged.
  EXPECT_EQ(update.parseStringWithVariable("$(Documents)/a:$(CACHES)/b:$(caches)"),
            documents + "/a:/c/b:/c");
  EXPECT_EQ(update.parseStringWithVariable("$(unknown)/x"), "$(unknown)/x");
}

}  // namespace
}  // namespace tidora
