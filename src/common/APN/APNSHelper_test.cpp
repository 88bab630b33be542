// The push registration queue against the maker's peer: the forms as the push host receives
// them, one request at a time with one callback each, the failure path, cancelling, and the
// client identity's import.
#include "src/common/APN/APNSHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Pkcs12TestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;

// An upper limit in seconds: a wait ends as soon as its condition holds, so the full time passes
// only when something is wrong.
constexpr double kWait = 5.0;
const std::string kPushPath(MakerServicePeer::kPushDevice);

// The helper is the process's single instance and outlives each test, so a test must leave it with
// no requests. The peer plays the push host and records what it receives.
class APNSHelperTest : public ::testing::Test {
 protected:
  platform::testing::ScopedSandbox sandbox_;

  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    // The helper reads its URL at each post, so the roles must point to the peer before a test
    // queues anything.
    peer_.pointRoles(platform::HostRoles::shared());
  }
  void TearDown() override {
    // The callbacks hold pointers into the fixture, so none may be left when it goes. Cancelling
    // only begins this: the loop must run until each end has arrived and emptied the table.
    helper_.cancelAllOperations();
    platform::RunLoop::main().runUntil([this] { return helper_.pendingCount() == 0; }, kWait);
    platform::HostRoles::shared().clearOverrides();
  }

  // Runs the main loop instead of sleeping, because the callbacks are delivered there and a
  // blocked thread would never see them.
  bool waitFor(const std::function<bool()>& done) {
    return platform::RunLoop::main().runUntil(done, kWait);
  }

  // Callbacks that write "<name> ok" or "<name> failed <status>" into calls_.
  APNSHelper::Action ok(const std::string& name) {
    return [this, name](const QuestRequest&) { calls_.push_back(name + " ok"); };
  }
  APNSHelper::Action failed(const std::string& name) {
    return [this, name](const QuestRequest& r) {
      calls_.push_back(name + " failed " + std::to_string(r.responseStatusCode()));
    };
  }

  APNSHelper& helper_ = APNSHelper::Instance();
  MakerServicePeer peer_;
  // Outcomes in the order they were heard, so a missing, doubled or misplaced callback shows up in
  // one comparison.
  std::vector<std::string> calls_;
};

TEST_F(APNSHelperTest, TheRegistrationPostsEveryEntryToThePushEndpoint) {
  QuestRequest request;
  request.userInfo = Value::Dictionary{{"caller", "kept"}};
  // The 7 is a number, to check its conversion to text, and the empty "msgid" shows that an empty
  // field is still sent.
  const Value form =
      Value::Dictionary{{"appflag", "zudovaz"}, {"channel", 7}, {"msgid", ""}, {"lan", "zh-Hans"}};
  // The callback gets only a reference, so the test copies the finished request to look at it
  // later.
  std::optional<QuestRequest> finished;
  ASSERT_NE(helper_.requestActiveAPNS(
                request, [&](const QuestRequest& r) { finished = r; }, failed("register"), form),
            nullptr);
  ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
  EXPECT_TRUE(calls_.empty());

  const FakeRequest received = peer_.lastRequest(kPushPath);
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.form,
            (FakeRequest::Params{
                {"appflag", "zudovaz"}, {"channel", "7"}, {"lan", "zh-Hans"}, {"msgid", ""}}));
  const std::string url = peer_.url(kPushPath);
  EXPECT_EQ(finished->request.url, url);
  EXPECT_EQ(finished->request.timeoutSeconds, 50);
  EXPECT_EQ(finished->responseEncoding, "UTF-8");
  // "reqDate" holds the dictionary as it was given, with 7 still a number, unlike the text in the
  // form.
  EXPECT_EQ(finished->userInfo,
            Value(Value::Dictionary{{"caller", "kept"}, {"reqDate", form}, {"url", url}}));
  EXPECT_EQ(finished->responseStatusCode(), 200);
}

TEST_F(APNSHelperTest, RegistrationsRunOneAfterTheOtherEachCallingBackOnce) {
  platform::FakeResponse slow = platform::FakeResponse::text("{}");
  // Keeps the first request open while the second waits; had the second been sent too early, the
  // peer would already count two when the first ends.
  slow.delaySeconds = 0.2;
  peer_.setAnswer("POST", kPushPath, slow);
  size_t sentWhenFirstEnded = 0;
  helper_.requestActiveAPNS(
      {},
      [&](const QuestRequest&) {
        calls_.push_back("first ok");
        sentWhenFirstEnded = peer_.requestsFor(kPushPath).size();
        // The callback runs with the queue's lock left, so it may queue the next one itself.
        helper_.requestActiveAPNS({}, ok("third"), failed("third"), Value::Dictionary{{"n", "3"}});
      },
      failed("first"), Value::Dictionary{{"n", "1"}});
  // Queued before the loop runs and so before the first callback adds the third, which therefore
  // ends last.
  helper_.requestActiveAPNS({}, ok("second"), failed("second"), Value::Dictionary{{"n", "2"}});
  ASSERT_TRUE(waitFor([&] { return calls_.size() == 3 && helper_.pendingCount() == 0; }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"first ok", "second ok", "third ok"}));
  EXPECT_EQ(sentWhenFirstEnded, 1u) << "the second was sent before the first ended";
  std::vector<std::string> order;
  for (const FakeRequest& r : peer_.requestsFor(kPushPath)) order.push_back(r.formValue("n"));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(APNSHelperTest, AnythingButA2xxAnswerTakesTheFailurePath) {
  struct Case {
    const char* name;
    PeerFault fault;
    bool unreachable;
    std::string heard;
  };
  // The status is 0 when no HTTP answer came at all, hence "failed 0". The good case comes last
  // and shows that the queue still works after the failures.
  const Case cases[] = {
      {"404 page", PeerFault::NotFoundPage, false, "failed 404"},
      {"500 json", PeerFault::ServerErrorJson, false, "failed 500"},
      {"no server", PeerFault::None, true, "failed 0"},
      {"200", PeerFault::None, false, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    // Fault and host are set in each round, as they would otherwise carry over from the case
    // before.
    peer_.setFault(kPushPath, c.fault);
    // Port 1 on loopback: nothing listens there.
    platform::HostRoles::shared().setOverride(
        "push", c.unreachable ? "http://127.0.0.1:1" : peer_.baseUrl());
    helper_.requestActiveAPNS({}, ok("r"), failed("r"), Value::Dictionary{{"k", "v"}});
    ASSERT_TRUE(waitFor([&] { return !calls_.empty(); }));
    EXPECT_EQ(calls_, std::vector<std::string>{"r " + c.heard});
    // The entry leaves the table before its callback runs, so the count is already 0 once the
    // outcome is heard.
    EXPECT_EQ(helper_.pendingCount(), 0u);
  }
}

TEST_F(APNSHelperTest, ACancelledRequestCallsNobody) {
  // The held-back answer keeps the first request running long enough to be cancelled.
  peer_.setTimeoutDelay(2.0);
  peer_.setFault(kPushPath, PeerFault::Timeout);
  auto running = helper_.requestActiveAPNS({}, ok("running"), failed("running"),
                                           Value::Dictionary{{"n", "1"}});
  auto waiting = helper_.requestActiveAPNS({}, ok("waiting"), failed("waiting"),
                                           Value::Dictionary{{"n", "2"}});
  ASSERT_TRUE(running && waiting);
  // Once the peer has the first request, one cancel meets a request under way and the other one
  // still in the queue.
  ASSERT_TRUE(waitFor([&] { return peer_.requestsFor(kPushPath).size() == 1; }));
  // This request is cancelled twice, by its handle and by the helper; neither may lead to a
  // callback.
  running->cancel();
  helper_.cancelAllOperations();
  // Cancelled requests still pass through finished, which removes their callbacks without running
  // them.
  ASSERT_TRUE(waitFor([&] { return helper_.pendingCount() == 0; }));
  // Long enough for a stray answer to arrive, were one still coming.
  platform::RunLoop::main().runUntil([] { return false; }, 0.3);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(peer_.requestsFor(kPushPath).size(), 1u) << "the waiting one was sent";
}

TEST_F(APNSHelperTest, TheDeregistrationSendsItsNineFieldsOnly) {
  QuestRequest unused;
  // The deregistration builds its own request, so this entry must be absent from the finished user
  // info.
  unused.userInfo = Value::Dictionary{{"caller", "dropped"}};
  // Holds eight of the nine fields, plus "deviceuid" and "extra", which are not on the list.
  const Value form = Value::Dictionary{{"appflag", "zudovaz"},
                                       {"version", "1.2"},
                                       {"deviceuid", "not sent"},
                                       {"devicetoken", "ab"},
                                       {"badge", "1"},
                                       {"alert", "1"},
                                       {"sound", "1"},
                                       {"timerangestart", "00:00:00"},
                                       {"enable", "0"},
                                       {"extra", "not sent"}};  // "timerangeend" missing: not sent
  std::optional<QuestRequest> finished;
  helper_.requestDeactiveAPNS(
      unused, [&](const QuestRequest& r) { finished = r; }, failed("off"), form);
  ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
  EXPECT_EQ(peer_.lastRequest(kPushPath).form, (FakeRequest::Params{{"appflag", "zudovaz"},
                                                                    {"version", "1.2"},
                                                                    {"devicetoken", "ab"},
                                                                    {"badge", "1"},
                                                                    {"alert", "1"},
                                                                    {"sound", "1"},
                                                                    {"timerangestart", "00:00:00"},
                                                                    {"enable", "0"}}));
  // The user info keeps the whole form, including the two entries that were not sent.
  EXPECT_EQ(finished->userInfo,
            Value(Value::Dictionary{{"reqDate", form}, {"url", peer_.url(kPushPath)}}));
}

TEST_F(APNSHelperTest, NothingIsQueuedWithoutBothCallbacksOrAForm) {
  const Value form = Value::Dictionary{{"k", "v"}};
  // A null pointer makes an empty std::function, which addNetworkOperation refuses.
  EXPECT_EQ(helper_.requestActiveAPNS({}, nullptr, failed("r"), form), nullptr);
  EXPECT_EQ(helper_.requestActiveAPNS({}, ok("r"), nullptr, form), nullptr);
  // A string, and the default value below, are not dictionaries, so both are refused before a
  // request is built.
  EXPECT_EQ(helper_.requestActiveAPNS({}, ok("r"), failed("r"), Value("k=v")), nullptr);
  EXPECT_EQ(helper_.requestDeactiveAPNS({}, ok("r"), failed("r"), Value()), nullptr);
  EXPECT_EQ(helper_.pendingCount(), 0u);
  // A request queued by mistake would need the loop and some time to reach the peer, so an
  // immediate check would prove little.
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(peer_.requestsFor(kPushPath).empty());
}

TEST(APNSHelperIdentityTest, TheClientIdentityOpensOnlyWithItsPassPhrase) {
  using platform::testing::makePkcs12;
  using platform::testing::TestIdentity;
  const TestIdentity authority = TestIdentity::make("push authority");
  // Signed by the authority, so a blob that holds both certificates yields a trust with the
  // client's first and the authority's second.
  const TestIdentity client = TestIdentity::make("push client", &authority);
  const platform::Data good = makePkcs12(APNSHelper::kPkcs12Passphrase, client.key.get(),
                                         client.certificate.get(), {authority.certificate.get()});
  // Cut off after 40 bytes, so the blob cannot be decoded.
  platform::Data damaged(good.begin(), good.begin() + 40);
  struct Case {
    const char* name;
    platform::Data blob;
    bool opens;
    const char* logged;
  };
  // The first two codes come from the import itself. The last, -25300, is the one extractIdentity
  // sets when an import succeeds but yields no items.
  const Case cases[] = {
      {"right pass phrase", good, true, nullptr},
      {"another pass phrase", makePkcs12("brenmoltaq", client.key.get(), client.certificate.get()),
       false, "Failed with error code -25293"},
      {"damaged", damaged, false, "Failed with error code -26275"},
      {"no identity",
       makePkcs12(APNSHelper::kPkcs12Passphrase, nullptr, nullptr, {authority.certificate.get()}),
       false, "Failed with error code -25300"},
  };
  std::vector<std::string> logged;
  // The sink writes into a local vector, so the previous sink has to be put back before the test
  // ends.
  auto previous =
      platform::SystemLog::setSink([&](std::string_view line) { logged.emplace_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    // New in each round, so has_value shows what this call stored; after a failure it must still
    // be empty.
    std::optional<platform::Pkcs12Identity> identity;
    std::optional<platform::Pkcs12Trust> trust;
    EXPECT_EQ(APNSHelper::extractIdentity(&identity, &trust, c.blob), c.opens);
    EXPECT_EQ(identity.has_value(), c.opens);
    if (c.opens) {
      EXPECT_EQ(identity->certificate, client.der());
      EXPECT_EQ(trust->certificates, (std::vector<platform::Data>{client.der(), authority.der()}));
      EXPECT_TRUE(logged.empty());
    } else {
      // Exactly one line is expected for a failure, and none for a success.
      EXPECT_EQ(logged, std::vector<std::string>{c.logged});
    }
  }
  platform::SystemLog::setSink(previous);
}

}  // namespace
}  // namespace tidora
