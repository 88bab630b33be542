// The maker's peer: default answers in the shapes the app reads, packages that really unzip,
// per-path faults, the host table, and request recording.
#include "tools/peers/MakerServicePeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// Blocks until the answer or an error is in. A failure such as a time-out comes back in the
// response's `error`, so a test can check for it there. `timeout` is in seconds, and only the
// time-out fault check passes a shorter one.
HttpResponse get(const std::string& url, double timeout = 5.0) {
  HttpRequest request = HttpRequest::get(url);
  request.timeoutSeconds = timeout;
  return HttpClient::sendSync(request);
}

// Every file of a zip read back with minizip from a file on disk, as the app reads packages.
std::optional<std::map<std::string, std::string>> unzipAll(const std::filesystem::path& zip) {
  // Opening already reads the zip's directory, which sits at the end of the file. A package cut
  // short therefore fails here and gives nullopt before an entry is looked at.
  unzFile file = unzOpen64(zip.c_str());
  if (file == nullptr) return std::nullopt;
  std::map<std::string, std::string> files;
  // `ok` carries the verdict through the loop and past it. If the first entry cannot be reached,
  // the loop is skipped and the result is nullopt, not an empty map.
  bool ok = unzGoToFirstFile(file) == UNZ_OK;
  while (ok) {
    char name[512];
    unz_file_info64 info{};
    ok =
        unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzOpenCurrentFile(file) == UNZ_OK;
    if (!ok) break;
    // The size comes from the zip's directory, so the read below must fill the string exactly. One
    // byte fewer makes the whole archive count as unreadable.
    std::string content(info.uncompressed_size, '\0');
    const int read =
        unzReadCurrentFile(file, content.data(), static_cast<unsigned>(content.size()));
    // Closing comes first in the condition so that it happens even after a short read. minizip
    // checks an entry's CRC when closing it, which makes this the step that notices damaged
    // content of the right length.
    ok = unzCloseCurrentFile(file) == UNZ_OK && read == static_cast<int>(content.size());
    if (!ok) break;
    files[name] = std::move(content);
    const int next = unzGoToNextFile(file);
    // The end of the list is the one way out of the loop with `ok` still true. Any other result
    // than UNZ_OK from the step to the next entry is a failure and throws away what was read so
    // far.
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    ok = next == UNZ_OK;
  }
  // Each break above lands here, so the handle is closed once whether the reading succeeded or
  // not.
  unzClose(file);
  if (!ok) return std::nullopt;
  return files;
}

// Gives each test a peer and a temporary folder of its own, so faults, records and answers set in
// one test cannot reach another.
class MakerServicePeerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test's body from running, so a peer that could not start
  // shows up as this one message and not as a row of failed requests.
  void SetUp() override { ASSERT_TRUE(peer_.isRunning()); }

  // Takes a path on the peer, not a whole URL. The body goes through a file because unzipAll opens
  // packages by file name. Each call overwrites the same package.zip, which does no harm because
  // the returned map holds the contents itself. A status other than 200, a failed write and an
  // unreadable zip all give nullopt.
  std::optional<std::map<std::string, std::string>> fetchZip(std::string_view path) {
    const HttpResponse response = get(peer_.url(path));
    if (response.statusCode != 200) return std::nullopt;
    const auto file = temp_.path() / "package.zip";
    if (!writeFileAtomically(file, std::span<const uint8_t>(response.body))) return std::nullopt;
    return unzipAll(file);
  }

  testing::ScopedTempDir temp_;
  MakerServicePeer peer_;
};

TEST_F(MakerServicePeerTest, JsonAnswersHaveTheKeysTheAppReads) {
  struct Case {
    std::string_view path;
    std::string key;
  };
  for (const Case& c :
       {Case{MakerServicePeer::kRemoteSwitches, "i.s.c"},
        Case{MakerServicePeer::kBlacklistVersion, "v"},
        Case{MakerServicePeer::kDeviceVersion, "d.v"}, Case{MakerServicePeer::kAdConfig, "t"},
        Case{MakerServicePeer::kUrlLibVersion, "url"}}) {
    const HttpResponse response = get(peer_.url(c.path));
    ASSERT_EQ(response.statusCode, 200) << c.path;
    const auto json = parseJson(response.bodyString());
    // Fatal, because the next line dereferences `json`.
    ASSERT_TRUE(json && json->isDictionary()) << c.path;
    EXPECT_FALSE((*json)[c.key].isNull()) << c.path << " lacks " << c.key;
  }
  // Only a version above the built-in blacklist makes the app download.
  const auto blacklist =
      parseJson(get(peer_.url(MakerServicePeer::kBlacklistVersion)).bodyString());
  // An answer without an integer "v" counts as version 0 here.
  EXPECT_GT((*blacklist)["v"].asInteger().value_or(0), MakerServicePeer::kBuiltInBlacklistVersion);
}

TEST_F(MakerServicePeerTest, EachLanguagesShortcutProfileOpensTheQuickBoost) {
  // Collects the labels across the loop. As a set keeps equal labels once, its size at the end
  // tells whether two languages share a name.
  std::set<std::string> names;
  for (const char* language : {"zhhans", "zhhant", "ja", "en"}) {
    SCOPED_TRACE(language);
    const std::string path =
        std::string("/zudovaz/boost/now_unsigned_") + language + ".mobileconfig";
    const HttpResponse response = get(peer_.url(path));
    ASSERT_EQ(response.statusCode, 200);
    const auto profile = parsePropertyList(std::span<const uint8_t>(response.body));
    ASSERT_TRUE(profile && profile->isDictionary());
    const Value& shortcut = (*profile)["PayloadContent"][0];
    EXPECT_EQ(shortcut["URL"].asString().value_or(""), "vantrel-ktidora://boostnow");
    names.insert(shortcut["Label"].asString().value_or(""));
  }
  // Two languages with the same label, or two without one (each inserted as ""), would leave 3
  // names here.
  EXPECT_EQ(names.size(), 4u) << "each named in its own language";
  // A language outside the four gets a 404, not a profile in some default language.
  EXPECT_EQ(get(peer_.url("/zudovaz/boost/now_unsigned_fr.mobileconfig")).statusCode, 404);
}

TEST_F(MakerServicePeerTest, PackagesUnzipToTheFilesTheAppInstalls) {
  const auto blacklist = fetchZip(MakerServicePeer::kBlacklistPackage);
  ASSERT_TRUE(blacklist);
  // `at` throws when the package lacks this entry, and GoogleTest reports the exception as a
  // failure of the test, so a wrong folder or file name inside the zip cannot pass unnoticed.
  const auto list = parsePropertyList(blacklist->at("remoteblacklist.bundle/blacklistlocal.plist"));
  ASSERT_TRUE(list && list->isArray());
  EXPECT_TRUE((*list)[0]["scm"].isString());

  // The version answer names the package, and the package carries the same version.
  const auto answer = parseJson(get(peer_.url(MakerServicePeer::kUrlLibVersion)).bodyString());
  // The answer must hold the absolute URL on this peer, port included. A bare path would not
  // compare equal.
  EXPECT_EQ((*answer)["url"].asString(), peer_.url(MakerServicePeer::kUrlLibPackage));
  const auto urllib = fetchZip(MakerServicePeer::kUrlLibPackage);
  ASSERT_TRUE(urllib);
  const auto library = parsePropertyList(urllib->at("url__proname.plist"));
  ASSERT_TRUE(library);
  EXPECT_EQ((*library)["version"].asString(), (*answer)["version"].asString());
  EXPECT_TRUE((*library)["list"].isArray());
  EXPECT_TRUE((*library)["unique_appnames"].isArray());

  // Hot update: the check list names manifests whose branches name packages.
  const Value checkList = peer_.lightUpdateCheckList();
  // Fatal, and needed before the loop: with an empty list the loop would check nothing and the
  // test would still pass.
  ASSERT_EQ(checkList.arrayPtr()->size(), 2u);
  for (const Value& entry : *checkList.arrayPtr()) {
    // The entry's URL is absolute and fetched as it stands, so this also proves that the check
    // list points at a manifest the peer serves.
    const HttpResponse manifestResponse = get(*entry["url"].asString());
    const auto manifest = parsePropertyList(manifestResponse.bodyString());
    ASSERT_TRUE(manifest) << *entry["name"].asString();
    EXPECT_EQ((*manifest)["protocolversion"].asInteger(), 2);
    const Value& branch = (*manifest)["branchs"][0];
    const std::string packageUrl = *branch["url"].asString();
    const auto package = fetchZip(packageUrl.substr(peer_.baseUrl().size()));
    ASSERT_TRUE(package) << packageUrl;
    EXPECT_TRUE(package->contains("pkgversion"));
  }
}

TEST_F(MakerServicePeerTest, EveryLibraryAppHasARecordWithAPngIcon) {
  struct Case {
    const char* proname;
    const char* scheme;  // "" for an app known by its process name
    const char* ou;
  };
  // An app with two schemes has a record under a key for each of them, and both records list the
  // two schemes together in "ou". That is why PeerMaps appears twice. PeerCamera has no scheme, so
  // its key is made with "" and its "ou" is empty.
  const Case cases[] = {
      {"PeerChat", "peerchat", "peerchat"},
      {"PeerMaps", "peermaps", "peermaps,peermaps2"},
      {"PeerMaps", "peermaps2", "peermaps,peermaps2"},
      {"PeerCamera", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.proname) + " " + c.scheme);
    const std::string key = MakerServicePeer::appRecordKey(c.proname, c.scheme);
    const HttpResponse response =
        get(peer_.url(std::string(MakerServicePeer::kAppDataPrefix) + key));
    ASSERT_EQ(response.statusCode, 200);
    const auto record = parseJson(response.bodyString());
    ASSERT_TRUE(record && record->isDictionary());
    // Each field must be there as a string even when it has nothing to say: PeerCamera's "ou" is
    // "" and still passes, while a missing or numeric field would not.
    for (const char* field :
         {"id", "en", "Cn", "tw", "lo", "ou", "l", "ph", "ti", "p", "u", "gn"}) {
      EXPECT_TRUE((*record)[field].isString()) << field;
    }
    EXPECT_EQ((*record)["ou"].asString(), c.ou);
    // "lo" holds the icon's absolute URL, requested without the peer's base in front.
    const HttpResponse icon = get(*(*record)["lo"].asString());
    ASSERT_EQ(icon.statusCode, 200);
    EXPECT_EQ(icon.headers.get("Content-Type").value_or(""), "image/png");
    // The eight-byte PNG signature shows that the body is an image and not just labelled as one. A
    // body shorter than that fails the comparison too.
    EXPECT_EQ(icon.bodyString().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  // The second library adds an app with its record, under a higher version.
  const std::string notes = std::string(MakerServicePeer::kAppDataPrefix) +
                            MakerServicePeer::appRecordKey("PeerNotes", "peernotes");
  // Checked before the switch as well, so the 200 below can only be the work of
  // offerSecondUrlLibrary.
  EXPECT_EQ(get(peer_.url(notes)).statusCode, 404);
  peer_.offerSecondUrlLibrary();
  EXPECT_EQ(get(peer_.url(notes)).statusCode, 200);
  const auto answer = parseJson(get(peer_.url(MakerServicePeer::kUrlLibVersion)).bodyString());
  EXPECT_EQ((*answer)["version"].asString(), std::string(MakerServicePeer::kUrlLibVersion2));
}

TEST_F(MakerServicePeerTest, FaultsReplaceTheAnswerOfTheirPathOnly) {
  const std::string path(MakerServicePeer::kBlacklistPackage);
  // Measured while no fault is set. The truncated and the restored answers are both compared with
  // this size.
  const size_t whole = get(peer_.url(path)).body.size();

  peer_.setFault(path, PeerFault::NotFoundPage);
  HttpResponse response = get(peer_.url(path));
  EXPECT_EQ(response.statusCode, 404);
  EXPECT_NE(response.bodyString().find("<html>"), std::string::npos);
  // Another path asked while the fault is active still gets its normal answer.
  EXPECT_EQ(get(peer_.url(MakerServicePeer::kAdConfig)).statusCode, 200);

  // Takes the place of the fault set before on this path, with no clearing in between.
  peer_.setFault(path, PeerFault::ServerErrorJson);
  response = get(peer_.url(path));
  EXPECT_EQ(response.statusCode, 500);
  EXPECT_TRUE(parseJson(response.bodyString()));

  peer_.setFault(path, PeerFault::TruncatedBody);
  // The division rounds down: a package of 1001 bytes arrives as 500. The half that is lost
  // includes the zip's directory at the end, so the next line's unzipping has to fail.
  EXPECT_EQ(get(peer_.url(path)).body.size(), whole / 2);
  EXPECT_FALSE(fetchZip(path));

  // The hold only has to outlast the client's 0.2 seconds below. At ten times that, the client is
  // the side that gives up first.
  peer_.setTimeoutDelay(2.0);
  peer_.setFault(path, PeerFault::Timeout);
  EXPECT_EQ(get(peer_.url(path), 0.2).error, HttpError::Timeout);

  // Setting None lifts the path's fault, and the package comes whole again.
  peer_.setFault(path, PeerFault::None);
  EXPECT_EQ(get(peer_.url(path)).body.size(), whole);
}

// Waits for `state` (a minute at most, polling): true when it came.
template <class State>
bool waitUntil(State state) {
  // 12000 rounds of 5 ms make the minute. The state is asked once more after the loop, so one
  // reached during the last sleep still counts. `state` is called at least twice and so must have
  // no side effects.
  for (int i = 0; i < 12000 && !state(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return state();
}

// A request sent on a connection of its own to `port` of 127.0.0.1, whose answer is read once
// the request has arrived (at the peer) and whatever the test does next is done.
class HeldRequest {
 public:
  // Uses a bare socket because HttpClient::sendSync would block until the answer, while these
  // tests must act with the request still pending. The constructor reports no error itself:
  // callers check sent().
  HeldRequest(int port, std::string_view path)
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string head =
        "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Each step runs only if the one before it succeeded, and a partly sent head counts as not
    // sent. MSG_NOSIGNAL turns writing to a closed connection into an error, where the default
    // signal would end the test program.
    sent_ = fd_ >= 0 &&
            connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            send(fd_, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
  }
  ~HeldRequest() { leave(); }
  bool sent() const { return sent_; }
  // Everything that comes until the peer closes the connection (a minute at most).
  std::string answer() {
    std::string answer;
    char buffer[4096];
    pollfd ready{fd_, POLLIN, 0};
    // The 60 seconds start anew with each wait, so they limit the silence between two pieces and
    // not the whole answer.
    while (poll(&ready, 1, 60'000) == 1) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      // 0 is an orderly close and a negative result an error such as a reset. Both end the answer
      // with what came before, so a connection closed with nothing on it gives "".
      if (got <= 0) return answer;
      answer.append(buffer, static_cast<size_t>(got));
    }
    // The marker keeps a connection that is still open from looking like an empty answer: a test
    // expecting "" fails if the peer never closes.
    return answer + "<still open>";
  }
  // Gives up, as a client past its time-out does.
  void leave() {
    if (fd_ >= 0) close(fd_);
    // Makes a second call do nothing. Without it the destructor after an explicit leave() would
    // close the same number again, which may by then belong to another file.
    fd_ = -1;
  }

 private:
  int fd_;
  bool sent_ = false;
};

// The time-out fault never answers: the request is held until the client gives up, the peer
// stops or the hold's limit passes, then its connection is closed with nothing on it, never an
// answer that comes late. A client that gives up frees what held its request: the peer answers
// others after more requests were given up than it has threads.
TEST(MakerServicePeerTimeoutTest, ARequestHeldByTheTimeoutFaultIsNeverAnswered) {
  const std::string path(MakerServicePeer::kAdConfig);
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "the peer stops" : "the hold's limit passes");
    // Held by pointer so that the peer can be destroyed in the middle of the round, while the
    // request is still waiting.
    auto peer = std::make_unique<MakerServicePeer>();
    ASSERT_TRUE(peer->isRunning());
    // The limit is shortened only for the round that waits for it. In the stopping round it keeps
    // its default, and destroying the peer is what should end the hold.
    if (!stopping) peer->setTimeoutDelay(0.2);
    peer->setFaultEverywhere(PeerFault::Timeout);
    HeldRequest request(std::stoi(peer->baseUrl().substr(peer->baseUrl().rfind(':') + 1)), path);
    ASSERT_TRUE(request.sent());
    // The request must have reached the peer before the next step. Otherwise the peer might stop
    // before reading it, and no held request would be tested.
    ASSERT_TRUE(waitUntil([&] { return peer->requestsFor(path).size() == 1; }));
    if (stopping) peer.reset();
    EXPECT_EQ(request.answer(), "");
  }

  MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  // Only this path is held. The final request goes to another one, so it can fail only if the peer
  // has no thread left to answer it.
  peer.setFault(path, PeerFault::Timeout);
  const int port = std::stoi(peer.baseUrl().substr(peer.baseUrl().rfind(':') + 1));
  // The standard lets hardware_concurrency() return 0 when the number is unknown, so 8 is the
  // least assumed. A machine reporting 4 gives 16 requests, one reporting 16 gives 32.
  const size_t givenUp = 2 * std::max(8u, std::thread::hardware_concurrency());
  for (size_t i = 1; i <= givenUp; ++i) {
    // Lives for one round only: its destructor closes the connection, and that is how the client
    // gives up.
    HeldRequest request(port, path);
    ASSERT_TRUE(request.sent());
    // Waits for this round's record before giving up, so each of the requests was really taken by
    // the peer and none is dropped unread.
    ASSERT_TRUE(waitUntil([&] { return peer.requestsFor(path).size() == i; })) << i;
  }
  EXPECT_EQ(get(peer.url(MakerServicePeer::kRemoteSwitches)).statusCode, 200);
}

TEST_F(MakerServicePeerTest, AFaultEverywhereReachesEveryPathWithoutOneOfItsOwn) {
  peer_.setFaultEverywhere(PeerFault::ServerErrorJson);
  // The path's own fault wins over the general one, which is why this path answers 404 and the
  // others 500.
  peer_.setFault(MakerServicePeer::kAdConfig, PeerFault::NotFoundPage);
  struct Case {
    std::string_view path;
    int status;
  };
  for (const Case& c :
       {Case{MakerServicePeer::kRemoteSwitches, 500}, Case{MakerServicePeer::kActivation, 500},
        Case{MakerServicePeer::kBlacklistPackage, 500}, Case{MakerServicePeer::kAdConfig, 404}}) {
    EXPECT_EQ(get(peer_.url(c.path)).statusCode, c.status) << c.path;
  }
  // Removes the faults of single paths only. The ad path now falls back to the general fault and
  // answers 500, until that one is lifted separately with None.
  peer_.clearFaults();
  EXPECT_EQ(get(peer_.url(MakerServicePeer::kAdConfig)).statusCode, 500);
  peer_.setFaultEverywhere(PeerFault::None);
  EXPECT_EQ(get(peer_.url(MakerServicePeer::kRemoteSwitches)).statusCode, 200);
}

TEST_F(MakerServicePeerTest, HostTablePointsEveryRoleAtThePeer) {
  const auto file = temp_.path() / "hosts.plist";
  ASSERT_TRUE(peer_.writeHostsPlist(file));
  // The first table does not exist, so a role that resolves to the peer must have come from the
  // file just written.
  HostRoles roles(temp_.path() / "missing.plist", file);
  for (const std::string& role : MakerServicePeer::hostRoles()) {
    EXPECT_EQ(roles.baseUrl(role), peer_.baseUrl()) << role;
  }
  // A missing parent folder is not created: the write reports false.
  EXPECT_FALSE(peer_.writeHostsPlist(temp_.path() / "no-such-folder" / "hosts.plist"));
}

TEST_F(MakerServicePeerTest, RecordsRequestsWithTheirArguments) {
  get(peer_.url(std::string(MakerServicePeer::kActivation) + "?k=abc&d=1%7C2"));
  HttpClient::sendSync(HttpRequest::postForm(peer_.url(MakerServicePeer::kCleanReport),
                                             {{"type", "memory"}, {"size", "1048576"}}));
  const FakeRequest ping = peer_.lastRequest(MakerServicePeer::kActivation);
  // Arguments are recorded decoded: "1%7C2" in the query is read back as "1|2".
  EXPECT_EQ(ping.queryValue("d"), "1|2");
  const auto reports = peer_.requestsFor(MakerServicePeer::kCleanReport);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].formValue("type"), "memory");

  peer_.setActivationStatus(500);
  EXPECT_EQ(get(peer_.url(MakerServicePeer::kActivation)).statusCode, 500);
  EXPECT_EQ(get(peer_.url("/datapellam/unknown.json")).statusCode, 404);
  // The key is the file name under /datapellam/, without the folder. Such a path answers 404 until
  // a record with its name is set.
  peer_.setAppRecord("known.json", Value::Dictionary{{"id", "1"}});
  EXPECT_EQ(get(peer_.url("/datapellam/known.json")).statusCode, 200);
}

TEST_F(MakerServicePeerTest, TheObserverSeesEachRequestBeforeItIsAnswered) {
  // The observer runs on the peer's threads while the list is read on the test's, so both sides
  // take this lock.
  std::mutex mutex;
  std::vector<std::string> seen;
  peer_.setRequestObserver([&](const FakeRequest& request) {
    std::lock_guard lock(mutex);
    // A request without a "devicetoken" field adds an empty text here, so the GET's expected line
    // ends in a space.
    seen.push_back(request.method + " " + request.path + " " + request.formValue("devicetoken"));
  });
  HttpClient::sendSync(HttpRequest::postForm(peer_.url(MakerServicePeer::kPushDevice),
                                             {{"appflag", "zudovaz"}, {"devicetoken", "ab01"}}));
  get(peer_.url(MakerServicePeer::kAdConfig));
  {
    std::lock_guard lock(mutex);
    // No waiting is needed: the client returns only with the answer, and the observer has run
    // before that.
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /rpc/report/device ab01",
                                              "GET /zudovaz/displayad.json "}));
  }
  // `mutex` and `seen` are locals of this test, while peer_ belongs to the fixture and outlives
  // them. The request after this shows that the removed observer is no longer called, as the count
  // stays at 2.
  peer_.setRequestObserver(nullptr);
  get(peer_.url(MakerServicePeer::kAdConfig));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ZipBuilderTest, RefusesAnEntryWithoutAName) {
  // One entry without a name refuses the whole archive, even though the other entry is fine. An
  // empty list, by contrast, is a valid archive.
  EXPECT_FALSE(makeZip({{"a.txt", "x"}, {"", "y"}}));
  EXPECT_TRUE(makeZip({}));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(MakerServicePeerOwnAd, ServesTheChosenPageWithOneLink) {
  struct Case {
    OwnAdPage page;
    bool marker;
    bool pageScript;
    bool oversized;
  };
  // The broken and the script pages still carry the marker, so it alone does not tell a usable ad.
  // Only the page without meta lacks it, and only the oversized one passes the size limit.
  const Case cases[] = {
      {OwnAdPage::WithMeta, true, false, false},
      {OwnAdPage::WithoutMeta, false, false, false},
      {OwnAdPage::BrokenMetaJson, true, true, false},
      {OwnAdPage::ScriptError, true, true, false},
      {OwnAdPage::ScriptNeverAnswers, true, true, false},
      {OwnAdPage::Oversized, true, false, true},
  };
  // One peer serves all the cases, so each round also proves that a new choice replaces the page
  // served before.
  MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    peer.setOwnAdPage(c.page);
    const HttpResponse response = get(peer.url(MakerServicePeer::kOwnAd) + "?id=0&lang=en");
    ASSERT_EQ(response.statusCode, 200);
    const std::string html = response.bodyString();
    // Searched as one exact text, so the order of the attributes and the spaces between them count
    // as well as their values.
    EXPECT_EQ(html.find("name=\"pellam-app-ad\" adid=\"17\" adurlscheme=\"peerad://\"") !=
                  std::string::npos,
              c.marker);
    EXPECT_EQ(html.find("<script>") != std::string::npos, c.pageScript);
    // The limit is 65536 bytes. The other pages must stay at or under it, so that their size is no
    // second reason to turn them down.
    EXPECT_EQ(html.size() > 64 * 1024, c.oversized);
    EXPECT_NE(html.find("href=\"/zudovaz/adclick.php?id=17\""), std::string::npos);
  }
}

}  // namespace
}  // namespace platform
