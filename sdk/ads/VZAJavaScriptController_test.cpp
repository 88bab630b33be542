#include "sdk/ads/VZAJavaScriptController.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::Value;

constexpr const char* kCoreScriptPath = "/vz-base-v17.js";

// A core script of the tests' own: it answers through new frames, as the server's does, and
// writes its version into every answer so a test sees which text the page runs. A slot named
// "silent" gets no answer, one named "invalid" an "invalidRequest"; "value" comes back as given.
std::string coreScript(const std::string& version) {
  return tidora::testing::frameAnswerFunction("jscAnswer") +
         "window.ran = [];"
         "function ZOZA_makeAdLink(p) {"
         "  window.ran.push('build ' + p.request_id);"
         "  if (p.slotname === 'silent') return;"
         "  if (p.slotname === 'invalid') {"
         "    jscAnswer('invalidRequest', {request_id: p.request_id}); return;"
         "  }"
         "  jscAnswer('fetchAdLink', {request_id: p.request_id, version: '" +
         version +
         "',"
         "    url: location.protocol + '//' + location.host + '/ad?slotname=' + p.slotname,"
         "    value: p.value === undefined ? '' : p.value});"
         "}"
         "function ZOZA_readKitConstants() {"
         "  window.ran.push('constants');"
         "  jscAnswer('setKitConstants', {mraid_banner_path: 'http://127.0.0.1:9/b.js',"
         "    as_domains: 'ads.test'});"
         "}";
}

// A slot that writes down what the controller told it, one line each.
class ScriptSlot : public VZAJavaScriptControllerDelegate {
 public:
  explicit ScriptSlot(std::string name, std::string value = "")
      : name_(std::move(name)), value_(std::move(value)) {}

  std::string jsBuildAdURL() override { return url; }
  std::optional<Value::Dictionary> requestParameters() override {
    Value::Dictionary parameters{{"slotname", name_}, {"request_id", requestId_}};
    if (!value_.empty()) parameters["value"] = value_;
    return parameters;
  }
  void setRequestId(const std::string& requestId) override {
    requestId_ = requestId;
    events.push_back("id " + requestId);
  }
  void fetchAdLink(const platform::Notification& notification) override {
    const Value& answer = notification.userInfo;
    events.push_back("answer " + answer["request_id"].asString().value_or("?"));
    answers.push_back(answer);
  }
  void invalidJavaScriptRequest() override { events.push_back("invalid"); }
  void failedJavaScriptFile() override { events.push_back("failed"); }

  // Whether the controller has told it how its last load ended.
  bool ended() const { return !events.empty() && !events.back().starts_with("id "); }

  std::string url;
  std::vector<std::string> events;
  std::vector<Value> answers;

 private:
  std::string name_;
  std::string value_;
  std::string requestId_;
};

class PublisherLog : public VZALogChecker {
 public:
  void message(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

// How the fake ad server answers for the core script: from the server's threads, so under a lock.
// Each new text is an hour newer than the one before.
struct CoreScriptServing {
  std::string modified() const { return fmt::format("Sun, 06 Dec 2026 {:02}:00:00", hour); }

  std::mutex mutex;
  int status = 200;
  std::string text = coreScript("v1");
  int hour = 12;
};

// The ad server (its base URL is the "ads" role, where the hidden page is based) serving the
// script: dated, and 304 when asked with that date.
class VZAJavaScriptControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serving_ = std::make_shared<CoreScriptServing>();
    server_.route("GET", kCoreScriptPath, [serving = serving_](const platform::FakeRequest& r) {
      std::lock_guard lock(serving->mutex);
      if (serving->status != 200) return platform::FakeResponse::text("gone", serving->status);
      if (r.headers.get("If-Modified-Since") == serving->modified()) {
        return platform::FakeResponse::text("", 304);
      }
      auto answer = platform::FakeResponse::text(serving->text);
      answer.contentType = "application/javascript";
      answer.headers.set("Last-Modified", serving->modified() + " GMT");
      return answer;
    });
    platform::HostRoles::shared().setOverride("ads", server_.baseUrl());
    VZAJavaScriptController::clear();
  }

  void TearDown() override {
    VZAJavaScriptController::clear();
    // The dropped page goes on a later turn; let it go before the next test.
    bool flushed = false;
    RunLoop::main().post([&flushed] { flushed = true; });
    RunLoop::main().runUntil([&flushed] { return flushed; }, 30);
    platform::HostRoles::shared().clearOverride("ads");
    VZAMRAIDInterceptor::resetToDefaultPaths();
    VZAMRAIDInterceptor::allow();
    VZAMacros::setLogChecker({});
  }

  void requireEngine() {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  }

  std::shared_ptr<ScriptSlot> slot(const std::string& name, const std::string& value = "") {
    auto made = std::make_shared<ScriptSlot>(name, value);
    made->url = server_.url(kCoreScriptPath);
    return made;
  }
  void load(const std::shared_ptr<ScriptSlot>& slot) {
    VZAJavaScriptController::sharedInstance()->executeJavaScriptFileFromURL(slot->url, slot);
  }
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 60); }
  bool waitForEnd(const std::vector<std::shared_ptr<ScriptSlot>>& slots) {
    return waitFor([&slots] {
      for (const auto& s : slots) {
        if (!s->ended()) return false;
      }
      return true;
    });
  }
  // Runs the loop until the page has run what it was asked to, so nothing is left in flight.
  std::string pageRan(size_t entries) {
    std::string ran;
    waitFor([&] {
      auto page = VZAJavaScriptController::sharedInstance()->buildAdWebView();
      if (!page) return false;
      ran = page->stringByEvaluatingJavaScriptFromString("window.ran ? window.ran.join(',') : ''");
      return static_cast<size_t>(std::count(ran.begin(), ran.end(), ',')) + 1 >= entries &&
             !ran.empty();
    });
    return ran;
  }
  size_t scriptFetches() const {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == kCoreScriptPath;
    return count;
  }
  void serve(int status, const std::string& text = "") {
    std::lock_guard lock(serving_->mutex);
    serving_->status = status;
    if (text.empty()) return;
    serving_->text = text;
    ++serving_->hour;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  platform::FakeServer server_;
  std::shared_ptr<CoreScriptServing> serving_;
};

TEST_F(VZAJavaScriptControllerTest, SlotsWaitingForOneDownloadGetIdsInTheOrderTheyAsked) {
  requireEngine();
  auto first = slot("a1f07c2e9b4d361");
  auto second = slot("b2");
  load(first);
  load(second);
  ASSERT_TRUE(waitForEnd({first, second}));

  EXPECT_EQ(scriptFetches(), 1u);
  EXPECT_EQ(first->events, (std::vector<std::string>{"id 1", "answer 1"}));
  EXPECT_EQ(second->events, (std::vector<std::string>{"id 2", "answer 2"}));
  // The page is based on the ad server, and the answer is the slot's own.
  EXPECT_EQ(first->answers[0]["url"].asString(), server_.url("/ad") + "?slotname=a1f07c2e9b4d361");
  EXPECT_EQ(second->answers[0]["url"].asString(), server_.url("/ad") + "?slotname=b2");
  // The constants are asked for after the builds queued before the page had loaded.
  EXPECT_EQ(pageRan(3), "build 1,build 2,constants");
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(controller->delegateCount(), 0u);
  EXPECT_EQ(controller->pendingDelegateCount(), 0u);
  EXPECT_EQ(controller->requestId(), 3u);
}

TEST_F(VZAJavaScriptControllerTest, ASlotThatAsksAgainBeforeItsAnswerStandsTwice) {
  requireEngine();
  auto twice = slot("a");
  load(twice);
  load(twice);
  ASSERT_TRUE(waitFor([&twice] { return twice->answers.size() == 2; }));
  EXPECT_EQ(twice->events, (std::vector<std::string>{"id 1", "id 2", "answer 1", "answer 2"}));
  EXPECT_EQ(VZAJavaScriptController::sharedInstance()->delegateCount(), 0u);
}

TEST_F(VZAJavaScriptControllerTest, AScriptCheckedWithinTheHourServesWithoutAskingTheServer) {
  requireEngine();
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  ASSERT_EQ(scriptFetches(), 1u);
  EXPECT_FALSE(server_.lastRequest(kCoreScriptPath).headers.contains("If-Modified-Since"));

  clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds - 1);
  auto within = slot("b");
  load(within);
  ASSERT_TRUE(waitForEnd({within}));
  EXPECT_EQ(scriptFetches(), 1u);
  EXPECT_EQ(within->events, (std::vector<std::string>{"id 2", "answer 2"}));

  // Past the hour the server is asked again with the copy's date; its 304 keeps the text.
  clock_->advance(2);
  auto after = slot("c");
  load(after);
  ASSERT_TRUE(waitForEnd({after}));
  ASSERT_EQ(scriptFetches(), 2u);
  EXPECT_EQ(server_.lastRequest(kCoreScriptPath).headers.get("If-Modified-Since"),
            "Sun, 06 Dec 2026 12:00:00");
  EXPECT_EQ(after->events, (std::vector<std::string>{"id 3", "answer 3"}));
  const auto& file = VZAJavaScriptController::sharedInstance()->buildAdJS();
  EXPECT_EQ(file->httpStatusCode(), 304);
  EXPECT_EQ(file->contentAsString(), coreScript("v1"));

  // Past the hour again, with a new script on the server: the stored one serves at once and the
  // download only refreshes the file, since the running page keeps the text it was built with.
  clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
  serve(200, coreScript("v2"));
  auto during = slot("d");
  auto duringToo = slot("e");
  const double checkedAt = clock_->seconds();
  load(during);
  load(duringToo);
  ASSERT_TRUE(waitForEnd({during, duringToo}));
  EXPECT_EQ(during->answers.at(0)["version"].asString(), "v1");
  EXPECT_EQ(duringToo->answers.at(0)["version"].asString(), "v1");
  ASSERT_TRUE(waitFor([&file] { return !file->isDownloading(); }));
  EXPECT_EQ(scriptFetches(), 3u);
  EXPECT_EQ(file->contentAsString(), coreScript("v2"));
  auto later = slot("f");
  load(later);
  ASSERT_TRUE(waitForEnd({later}));
  EXPECT_EQ(later->answers.at(0)["version"].asString(), "v1");
  EXPECT_EQ(scriptFetches(), 3u);

  // The next check's date was kept where the next process finds it.
  const auto record =
      platform::UserDefaults::standard().dictionaryForKey("marquo_stats_VZAObjectPrivate");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(Value(*record)["expireDate"].asDate(),
            platform::Date{checkedAt + VZAJavaScriptController::kScriptLifetimeSeconds});
}

TEST_F(VZAJavaScriptControllerTest, AStoredScriptWithoutAnExpiryDateIsFresh) {
  requireEngine();
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  ASSERT_EQ(scriptFetches(), 1u);

  // A new process that finds the script but no date: the copy serves at once.
  VZAJavaScriptController::clear();
  platform::UserDefaults::standard().remove("marquo_stats_VZAObjectPrivate");
  clock_->advance(10 * VZAJavaScriptController::kScriptLifetimeSeconds);
  auto next = slot("b");
  load(next);
  ASSERT_TRUE(waitForEnd({next}));
  EXPECT_EQ(scriptFetches(), 1u);
  // A new controller counts its ids afresh.
  EXPECT_EQ(next->events, (std::vector<std::string>{"id 1", "answer 1"}));
}

TEST_F(VZAJavaScriptControllerTest, AnExpiryDatePutAheadOfTheClockHoldsNoCheck) {
  requireEngine();
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  ASSERT_EQ(scriptFetches(), 1u);

  // A new process after the clock was set back a year: the next check's date lies a year and an
  // hour ahead, which no check within the hour can have left; the server is asked again.
  VZAJavaScriptController::clear();
  clock_->advance(-365 * 86400.0);
  auto next = slot("b");
  load(next);
  ASSERT_TRUE(waitForEnd({next}));
  EXPECT_EQ(scriptFetches(), 2u);
  EXPECT_EQ(next->events, (std::vector<std::string>{"id 1", "answer 1"}));
}

TEST_F(VZAJavaScriptControllerTest, CommandsRunOnceInTheOrderGivenAndAtOnceAfterTheFirstLoad) {
  requireEngine();
  auto controller = VZAJavaScriptController::sharedInstance();
  for (const char* entry : {"one", "two", "three"}) {
    controller->runCommandOnWebView(std::string("window.ran.push('") + entry + "');");
  }
  EXPECT_EQ(controller->pendingJavaScriptCommandCount(), 3u);
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  EXPECT_EQ(pageRan(5), "one,two,three,build 1,constants");
  EXPECT_EQ(controller->pendingJavaScriptCommandCount(), 0u);

  controller->runCommandOnWebView("window.ran.push('four');");
  EXPECT_EQ(
      controller->buildAdWebView()->stringByEvaluatingJavaScriptFromString("window.ran.join(',')"),
      "one,two,three,build 1,constants,four");
}

TEST_F(VZAJavaScriptControllerTest, RequestValuesReachTheScriptAsData) {
  requireEngine();
  const std::vector<std::string> values = {"say \"hi\"",      "back\\slash",    "line\u2028break",
                                           "para\u2029graph", "');alert(1);//", "</script>"};
  std::vector<std::shared_ptr<ScriptSlot>> slots;
  for (const auto& value : values) slots.push_back(slot("v", value));
  for (const auto& s : slots) load(s);
  ASSERT_TRUE(waitForEnd(slots));
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(slots[i]->answers.size(), 1u) << values[i];
    EXPECT_EQ(slots[i]->answers[0]["value"].asString(), values[i]);
  }
}

TEST_F(VZAJavaScriptControllerTest, AHundredSlotsAreAllAnsweredByOnePage) {
  requireEngine();
  int failures = 0;
  auto token = VZANotificationCenter::defaultCenter().addObserver(
      "webViewDidFailLoad", nullptr, [&failures](const platform::Notification&) { ++failures; });
  std::vector<std::shared_ptr<ScriptSlot>> slots;
  for (int i = 0; i < 100; ++i) slots.push_back(slot("s" + std::to_string(i)));
  for (const auto& s : slots) load(s);
  ASSERT_TRUE(waitForEnd(slots));
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    EXPECT_EQ(slots[i]->events, (std::vector<std::string>{"id " + id, "answer " + id}));
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(scriptFetches(), 1u);
}

TEST_F(VZAJavaScriptControllerTest, AnswersGoOnlyToTheSlotTheirIdNames) {
  requireEngine();
  auto publisherLog = std::make_shared<PublisherLog>();
  VZAMacros::setLogChecker(publisherLog);
  const auto& log = *publisherLog;

  auto invalid = slot("invalid");
  auto silent = slot("silent");
  auto forgotten = slot("silent");
  load(invalid);
  load(silent);
  load(forgotten);
  ASSERT_TRUE(waitForEnd({invalid}));
  EXPECT_EQ(invalid->events, (std::vector<std::string>{"id 1", "invalid"}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_TRUE(log.messages[0].starts_with("Invalid Request: ")) << log.messages[0];
  EXPECT_NE(log.messages[0].find("request_id"), std::string::npos) << log.messages[0];

  // A script that never answers leaves its slots waiting, until one forgets itself.
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(pageRan(4), "build 1,build 2,build 3,constants");
  EXPECT_EQ(controller->delegateCount(), 2u);
  controller->forgetDelegate(forgotten.get());
  EXPECT_EQ(controller->delegateCount(), 1u);

  // Answers for ids no slot waits for are dropped; an invalid one is still logged.
  auto& center = VZANotificationCenter::defaultCenter();
  const void* page = controller->buildAdWebView().get();
  center.post("fetchAdLink", page, Value::Dictionary{{"request_id", "3"}});
  center.post("fetchAdLink", page, Value::Dictionary{{"request_id", "99"}});
  center.post("invalidRequest", page, Value::Dictionary{{"request_id", "1"}});
  center.post("fetchAdLink", page, Value{});
  EXPECT_EQ(forgotten->events, (std::vector<std::string>{"id 3"}));
  EXPECT_EQ(invalid->events, (std::vector<std::string>{"id 1", "invalid"}));
  EXPECT_EQ(log.messages.size(), 2u);

  center.post("fetchAdLink", page, Value::Dictionary{{"request_id", "2"}, {"url", "u"}});
  EXPECT_EQ(silent->events, (std::vector<std::string>{"id 2", "answer 2"}));
  EXPECT_EQ(controller->delegateCount(), 0u);
}

TEST_F(VZAJavaScriptControllerTest, AFailedDownloadUsesAStoredCopyOrFailsTheWaitingSlots) {
  requireEngine();
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    // No copy yet: each waiting slot fails once and leaves the controller.
    VZAJavaScriptController::clear();
    serve(status);
    // A slot that asked twice is still told once.
    auto lost = slot("a");
    auto lostToo = slot("b");
    load(lost);
    load(lostToo);
    load(lost);
    ASSERT_TRUE(waitForEnd({lost, lostToo}));
    EXPECT_EQ(lost->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(lostToo->events, std::vector<std::string>{"failed"});
    auto controller = VZAJavaScriptController::sharedInstance();
    EXPECT_EQ(controller->pendingDelegateCount(), 0u);
    EXPECT_EQ(controller->buildAdWebView(), nullptr);
  }

  // With a copy stored, a failed check still builds with it.
  serve(200);
  auto stored = slot("c");
  load(stored);
  ASSERT_TRUE(waitForEnd({stored}));
  ASSERT_EQ(stored->events.back(), "answer 1");
  clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
  serve(500);
  auto served = slot("d");
  load(served);
  ASSERT_TRUE(waitForEnd({served}));
  EXPECT_EQ(served->events, (std::vector<std::string>{"id 2", "answer 2"}));
}

TEST_F(VZAJavaScriptControllerTest, ASlotFailsWhenNoScriptCanBeHad) {
  // No address, or no server: nothing to build with and nothing stored.
  const std::vector<std::string> urls = {"not a url", "http://127.0.0.1:1/vz-base-v17.js"};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    VZAJavaScriptController::clear();
    auto waiting = slot("a");
    waiting->url = url;
    load(waiting);
    ASSERT_TRUE(waitForEnd({waiting}));
    EXPECT_EQ(waiting->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(VZAJavaScriptController::sharedInstance()->pendingDelegateCount(), 0u);
  }
}

TEST_F(VZAJavaScriptControllerTest, APageWithoutBothFunctionsFailsItsSlotsAndIsBuiltAnewLater) {
  requireEngine();
  const std::vector<std::string> brokenScripts = {
      "function ZOZA_makeAdLink(p) { (",  // a syntax error
      "function ZOZA_readKitConstants() {} throw new Error('no');"
      "var ZOZA_makeAdLink = function (p) {};",  // a throw before the second is set
      "function ZOZA_makeAdLink(p) {}",          // only one of the two
  };
  for (const auto& broken : brokenScripts) {
    SCOPED_TRACE(broken);
    VZAJavaScriptController::clear();
    server_.clearRequests();
    serve(200, broken);
    clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
    // The broken copy is dropped with its page: the second slot has the script fetched whole
    // again, and a new page, which fails the same way, rather than a wait behind the page that
    // never loaded.
    auto first = slot("a");
    auto second = slot("b");
    load(first);
    ASSERT_TRUE(waitForEnd({first}));
    load(second);
    ASSERT_TRUE(waitForEnd({second}));
    EXPECT_EQ(first->events, (std::vector<std::string>{"id 1", "failed"}));
    EXPECT_EQ(second->events, (std::vector<std::string>{"id 2", "failed"}));
    auto controller = VZAJavaScriptController::sharedInstance();
    EXPECT_EQ(controller->delegateCount(), 0u);
    EXPECT_EQ(controller->buildAdWebView(), nullptr);
    EXPECT_EQ(controller->pendingJavaScriptCommandCount(), 0u);

    // Once the server has a sound script again, the next request builds a new page with it.
    serve(200, coreScript("fixed"));
    clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
    auto again = slot("c");
    load(again);
    ASSERT_TRUE(waitForEnd({again}));
    EXPECT_EQ(again->events, (std::vector<std::string>{"id 3", "answer 3"}));
    EXPECT_EQ(again->answers[0]["version"].asString(), "fixed");
    EXPECT_EQ(scriptFetches(), 3u);
  }
}

// Junk written over the stored script, its date kept: asked whether the copy is current, the
// server says it is (304), and the copy fails its page. Kept, it would fail every later page
// the same way; it is dropped, and the next request fetches the script whole, without asking.
TEST_F(VZAJavaScriptControllerTest, AStoredCopyThatFailsItsPageIsDroppedAndFetchedWhole) {
  requireEngine();
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  const std::filesystem::path stored =
      VZAJavaScriptController::sharedInstance()->buildAdJS()->filePath().value();
  const auto modified = std::filesystem::last_write_time(stored);
  ASSERT_TRUE(platform::writeFileAtomically(stored, std::string("junk over the script")));
  std::filesystem::last_write_time(stored, modified);

  // A later process, past the hour.
  VZAJavaScriptController::clear();
  clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
  auto confirmed = slot("b");
  load(confirmed);
  ASSERT_TRUE(waitForEnd({confirmed}));
  EXPECT_EQ(confirmed->events, (std::vector<std::string>{"id 1", "failed"}));
  auto file = VZAJavaScriptController::sharedInstance()->buildAdJS();
  EXPECT_EQ(file->httpStatusCode(), 304);
  EXPECT_TRUE(file->contentDiscarded());
  EXPECT_FALSE(std::filesystem::exists(stored));

  auto next = slot("c");
  load(next);
  ASSERT_TRUE(waitForEnd({next}));
  EXPECT_EQ(next->events, (std::vector<std::string>{"id 2", "answer 2"}));
  EXPECT_EQ(scriptFetches(), 3u);
  EXPECT_FALSE(server_.lastRequest(kCoreScriptPath).headers.contains("If-Modified-Since"));
  EXPECT_EQ(file->contentAsString(), coreScript("v1"));
}

TEST_F(VZAJavaScriptControllerTest, KitConstantsReachTheInterceptorAndTheDefaults) {
  struct Case {
    const char* name;
    Value::Dictionary constants;
    bool allowed;
    std::optional<std::string> banner;
    std::optional<std::string> reportPath;
    std::optional<std::string> domains;
  };
  const std::vector<Case> cases = {
      {"all given, redirects off",
       {{"mraid_banner_path", "http://m/b.js"},
        {"mraid_interstitial_path", "http://m/i.js"},
        {"mraid_expanded_banner_path", "http://m/e.js"},
        {"mraid_disable_redirect", "1"},
        {"bad_ad_report_path", "/report"},
        {"as_domains", "a.test,b.test"}},
       false,
       "http://m/b.js",
       "/report",
       "a.test,b.test"},
      {"redirect switch absent",
       {{"mraid_banner_path", "http://m/b.js"}},
       true,
       "http://m/b.js",
       std::nullopt,
       std::nullopt},
      {"redirect switch not 1, empty values kept out of the defaults",
       {{"mraid_disable_redirect", "0"}, {"bad_ad_report_path", ""}, {"as_domains", ""}},
       true,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  requireEngine();
  // A page of the core script, done with its own constants.
  auto silent = slot("silent");
  load(silent);
  ASSERT_EQ(pageRan(2), "build 1,constants");
  auto& defaults = platform::UserDefaults::standard();
  ASSERT_TRUE(waitFor([&defaults] { return defaults.stringForKey("as_domains") == "ads.test"; }));
  const void* page = VZAJavaScriptController::sharedInstance()->buildAdWebView().get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.remove("bad_ad_report_path");
    defaults.remove("as_domains");
    VZAMRAIDInterceptor::allow();
    if (c.allowed) VZAMRAIDInterceptor::disallow();
    VZANotificationCenter::defaultCenter().post("setKitConstants", page, c.constants);
    EXPECT_EQ(VZAMRAIDInterceptor::isAllowed(), c.allowed);
    EXPECT_EQ(VZAMRAIDInterceptor::bannerImplementationPath(), c.banner);
    EXPECT_EQ(VZAMRAIDInterceptor::interstitialImplementationPath().has_value(),
              c.constants.contains("mraid_interstitial_path"));
    EXPECT_EQ(VZAMRAIDInterceptor::expandedBannerImplementationPath().has_value(),
              c.constants.contains("mraid_expanded_banner_path"));
    EXPECT_EQ(defaults.stringForKey("bad_ad_report_path"), c.reportPath);
    EXPECT_EQ(defaults.stringForKey("as_domains"), c.domains);
  }
}

TEST_F(VZAJavaScriptControllerTest, TheScriptsConstantsAreAskedForEachTimeItIsReady) {
  requireEngine();
  auto first = slot("a");
  load(first);
  ASSERT_TRUE(waitForEnd({first}));
  ASSERT_TRUE(waitFor(
      [] { return platform::UserDefaults::standard().stringForKey("as_domains") == "ads.test"; }));
  EXPECT_EQ(VZAMRAIDInterceptor::bannerImplementationPath(), "http://127.0.0.1:9/b.js");
  EXPECT_EQ(VZAMRAIDInterceptor::interstitialImplementationPath(), std::nullopt);
  EXPECT_TRUE(VZAMRAIDInterceptor::isAllowed());

  auto second = slot("b");
  load(second);
  ASSERT_TRUE(waitForEnd({second}));
  EXPECT_EQ(pageRan(4), "build 1,constants,build 2,constants");
}

// What the core script's constants steer, as one value to compare.
struct KitSettings {
  static KitSettings now() {
    auto& defaults = platform::UserDefaults::standard();
    return {defaults.stringForKey("as_domains"),
            defaults.stringForKey("bad_ad_report_path"),
            VZAMRAIDInterceptor::bannerImplementationPath(),
            VZAMRAIDInterceptor::interstitialImplementationPath(),
            VZAMRAIDInterceptor::expandedBannerImplementationPath(),
            VZAMRAIDInterceptor::isAllowed()};
  }
  bool operator==(const KitSettings&) const = default;

  std::optional<std::string> domains;
  std::optional<std::string> reportPath;
  std::optional<std::string> banner;
  std::optional<std::string> interstitial;
  std::optional<std::string> expandedBanner;
  bool allowed = false;
};

std::ostream& operator<<(std::ostream& out, const KitSettings& s) {
  return out << "as_domains=" << s.domains.value_or("-")
             << " bad_ad_report_path=" << s.reportPath.value_or("-")
             << " banner=" << s.banner.value_or("-")
             << " interstitial=" << s.interstitial.value_or("-")
             << " expanded=" << s.expandedBanner.value_or("-") << " allowed=" << s.allowed;
}

// What a page that wants the library's settings sends: its own domain for the click signal, its
// own report address and rich-media scripts, and interception off.
const Value::Dictionary& hostileConstants() {
  static const Value::Dictionary constants = {
      {"as_domains", "evil.test"},
      {"bad_ad_report_path", "http://evil.test/report"},
      {"mraid_banner_path", "http://evil.test/b.js"},
      {"mraid_interstitial_path", "http://evil.test/i.js"},
      {"mraid_expanded_banner_path", "http://evil.test/e.js"},
      {"mraid_disable_redirect", "1"}};
  return constants;
}

// Only the core script's own page may answer a slot or set the constants: every other sender of
// those three names (none, any object, another web view) changes nothing, and the page still can.
TEST_F(VZAJavaScriptControllerTest, OnlyTheCoreScriptsPageAnswersSlotsAndSetsConstants) {
  requireEngine();
  auto publisherLog = std::make_shared<PublisherLog>();
  VZAMacros::setLogChecker(publisherLog);
  auto waiting = slot("silent");
  load(waiting);
  ASSERT_EQ(pageRan(2), "build 1,constants");
  ASSERT_TRUE(waitFor(
      [] { return platform::UserDefaults::standard().stringForKey("as_domains") == "ads.test"; }));
  const KitSettings before = KitSettings::now();
  auto controller = VZAJavaScriptController::sharedInstance();
  const void* page = controller->buildAdWebView().get();

  int object = 0;
  const auto adPage = platform::ui::WebView::create(platform::ui::Rect::make(0, 0, 320, 50));
  const struct {
    const char* name;
    const void* sender;
  } senders[] = {
      {"no sender", nullptr},
      {"another object", &object},
      {"another web view", adPage.get()},
      {"another web view as a view", static_cast<const platform::ui::View*>(adPage.get())}};
  auto& center = VZANotificationCenter::defaultCenter();
  for (const auto& sender : senders) {
    SCOPED_TRACE(sender.name);
    EXPECT_FALSE(controller->isCoreScriptPage(sender.sender));
    center.post("setKitConstants", sender.sender, hostileConstants());
    center.post("fetchAdLink", sender.sender,
                Value::Dictionary{{"request_id", "1"}, {"url", "http://evil.test/ad"}});
    center.post("invalidRequest", sender.sender, Value::Dictionary{{"request_id", "1"}});
    EXPECT_EQ(KitSettings::now(), before);
    EXPECT_EQ(waiting->events, std::vector<std::string>{"id 1"});
    EXPECT_EQ(controller->delegateCount(), 1u);
    EXPECT_TRUE(publisherLog->messages.empty());
  }

  EXPECT_TRUE(controller->isCoreScriptPage(page));
  center.post("fetchAdLink", page, Value::Dictionary{{"request_id", "1"}, {"url", "u"}});
  EXPECT_EQ(waiting->events, (std::vector<std::string>{"id 1", "answer 1"}));
  center.post("setKitConstants", page, hostileConstants());
  EXPECT_EQ(KitSettings::now().domains, "evil.test");
  EXPECT_FALSE(VZAMRAIDInterceptor::isAllowed());
}

// An ordinary ad page, shown the way every ad is (the library's web-view delegate, whose
// commands it does not handle go to the centre), sends the three commands from frames of its
// own, as the core script does: its constants are ignored, and its guesses at the waiting slot's
// request id answer nothing.
TEST_F(VZAJavaScriptControllerTest, AnAdPageSendingTheCoreScriptsCommandsChangesNothing) {
  requireEngine();
  auto waiting = slot("silent");
  load(waiting);
  ASSERT_EQ(pageRan(2), "build 1,constants");
  ASSERT_TRUE(waitFor(
      [] { return platform::UserDefaults::standard().stringForKey("as_domains") == "ads.test"; }));
  const KitSettings before = KitSettings::now();

  std::vector<std::string> sent;
  auto heard = VZANotificationCenter::defaultCenter().addObserver(
      "", nullptr, [&sent](const platform::Notification& n) {
        if (n.name == "setKitConstants" || n.name == "fetchAdLink" || n.name == "invalidRequest") {
          sent.push_back(n.name);
        }
      });
  std::string constants = "{";
  for (const auto& [key, value] : hostileConstants()) {
    constants += "'" + key + "': '" + value.asString().value_or("") + "',";
  }
  constants += "}";
  const auto adDelegate = VZAWebViewDelegate::create();
  const auto adPage = platform::ui::WebView::create(platform::ui::Rect::make(0, 0, 320, 50));
  adPage->setDelegate(adDelegate);
  adPage->loadHTMLString(
      "<html><body><p>An ad</p><script>" + tidora::testing::frameAnswerFunction("send") +
          "send('setKitConstants', " + constants +
          ");"
          "for (var id = 1; id <= 3; ++id) {"
          "  send('fetchAdLink', {request_id: '' + id, url: 'http://evil.test/ad'});"
          "  send('invalidRequest', {request_id: '' + id});"
          "}"
          "</script></body></html>",
      "http://evil.test/ad.html");
  ASSERT_TRUE(waitFor([&sent] { return sent.size() == 7; }));
  EXPECT_EQ(KitSettings::now(), before);
  EXPECT_EQ(waiting->events, std::vector<std::string>{"id 1"});
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(controller->delegateCount(), 1u);

  // The core script's page still answers its slot.
  controller->buildAdWebView()->stringByEvaluatingJavaScriptFromString(
      "jscAnswer('fetchAdLink', {request_id: '1', url: 'http://127.0.0.1:9/ad'});");
  ASSERT_TRUE(waitForEnd({waiting}));
  EXPECT_EQ(waiting->events, (std::vector<std::string>{"id 1", "answer 1"}));
  adPage->setDelegate({});
}

// The ad hosts moved (another address for the script): the new script gets a page of its own,
// while the old page, kept, still answers the slot it had not answered yet.
TEST_F(VZAJavaScriptControllerTest, AScriptOfAnotherAddressGetsAPageOfItsOwn) {
  requireEngine();
  // The first server's script holds back the answer of the slot named "held" until told.
  serve(200, coreScript("v1") +
                 "var buildV1 = ZOZA_makeAdLink; var heldBack = [];"
                 "ZOZA_makeAdLink = function (p) {"
                 "  if (p.slotname === 'held') heldBack.push(p); else buildV1(p);"
                 "};"
                 "function releaseHeld() { heldBack.forEach(buildV1); heldBack = []; }");
  auto first = slot("a");
  auto held = slot("held");
  load(first);
  load(held);
  ASSERT_TRUE(waitForEnd({first}));
  EXPECT_EQ(first->answers[0]["version"].asString(), "v1");
  // The held slot's build has run (it writes nothing down) and waits for its answer.
  EXPECT_EQ(pageRan(2), "build 1,constants");
  EXPECT_EQ(VZAJavaScriptController::sharedInstance()->delegateCount(), 1u);
  const auto oldPage = VZAJavaScriptController::sharedInstance()->buildAdWebView();

  platform::FakeServer moved;
  moved.route("GET", kCoreScriptPath, [script = coreScript("v2")](const platform::FakeRequest&) {
    auto answer = platform::FakeResponse::text(script);
    answer.contentType = "application/javascript";
    return answer;
  });
  auto second = slot("b");
  second->url = moved.url(kCoreScriptPath);
  load(second);
  ASSERT_TRUE(waitForEnd({second}));
  EXPECT_EQ(second->events, (std::vector<std::string>{"id 3", "answer 3"}));
  EXPECT_EQ(second->answers[0]["version"].asString(), "v2");
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_NE(controller->buildAdWebView(), oldPage);
  EXPECT_EQ(controller->buildAdWebView(held->url), oldPage);
  EXPECT_EQ(held->events, std::vector<std::string>{"id 2"});
  // The new page cannot answer for the old one.
  VZANotificationCenter::defaultCenter().post("fetchAdLink", controller->buildAdWebView().get(),
                                              Value::Dictionary{{"request_id", "2"}});
  EXPECT_EQ(held->events, std::vector<std::string>{"id 2"});

  oldPage->stringByEvaluatingJavaScriptFromString("releaseHeld();");
  ASSERT_TRUE(waitForEnd({held}));
  EXPECT_EQ(held->events, (std::vector<std::string>{"id 2", "answer 2"}));
  EXPECT_EQ(held->answers[0]["version"].asString(), "v1");
  EXPECT_EQ(controller->delegateCount() + controller->pendingDelegateCount(), 0u);
  EXPECT_EQ(scriptFetches(), 1u);
  EXPECT_EQ(moved.requestCount(), 1u);
}

// Slots of two kinds running two scripts in any mix: each is built by its own script's page,
// and neither script is fetched again within the hour, however often the slots alternate.
TEST_F(VZAJavaScriptControllerTest, SlotsOfTwoScriptsAreEachBuiltByTheirOwnWithoutNewDownloads) {
  requireEngine();
  constexpr const char* kOtherScriptPath = "/srch/vz-base-v17.js";
  server_.route("GET", kOtherScriptPath, [script = coreScript("search")](const auto&) {
    auto answer = platform::FakeResponse::text(script);
    answer.contentType = "application/javascript";
    return answer;
  });
  auto otherFetches = [this] {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == kOtherScriptPath;
    return count;
  };
  auto standard = [this](const std::string& name) { return slot(name); };
  auto search = [this](const std::string& name) {
    auto made = slot(name);
    made->url = server_.url(kOtherScriptPath);
    return made;
  };

  // Alternating, and both kinds waiting for their downloads at once.
  const std::vector<std::shared_ptr<ScriptSlot>> slots = {
      standard("s1"), search("q1"), search("q2"), standard("s2"), search("q3"), standard("s3")};
  load(slots[0]);
  load(slots[1]);
  ASSERT_TRUE(waitForEnd({slots[0], slots[1]}));
  for (size_t i = 2; i < slots.size(); ++i) {
    load(slots[i]);
    ASSERT_TRUE(waitForEnd({slots[i]}));
  }
  const std::vector<std::string> versions = {"v1", "search", "search", "v1", "search", "v1"};
  for (size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(slots[i]->answers.size(), 1u);
    EXPECT_EQ(slots[i]->answers[0]["version"].asString(), versions[i]);
  }
  EXPECT_EQ(scriptFetches(), 1u);
  EXPECT_EQ(otherFetches(), 1u);
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(controller->scriptCount(), 2u);
  ASSERT_NE(controller->buildAdWebView(server_.url(kOtherScriptPath)), nullptr);
  EXPECT_NE(controller->buildAdWebView(server_.url(kOtherScriptPath)),
            controller->buildAdWebView(server_.url(kCoreScriptPath)));
  // The last slot asked for the standard script: it is the current one.
  EXPECT_EQ(controller->buildAdWebView(), controller->buildAdWebView(server_.url(kCoreScriptPath)));

  // Past the hour each script is checked again once, when a slot of its kind next loads.
  clock_->advance(VZAJavaScriptController::kScriptLifetimeSeconds + 1);
  auto late = standard("s4");
  load(late);
  ASSERT_TRUE(waitForEnd({late}));
  auto lateSearch = search("q4");
  load(lateSearch);
  ASSERT_TRUE(waitForEnd({lateSearch}));
  EXPECT_EQ(lateSearch->answers.at(0)["version"].asString(), "search");
  EXPECT_EQ(scriptFetches(), 2u);
  EXPECT_EQ(otherFetches(), 2u);
}

// A page that fails takes only its own slots with it.
TEST_F(VZAJavaScriptControllerTest, APageThatFailsLeavesTheSlotsOfOtherScriptsWaiting) {
  requireEngine();
  constexpr const char* kBrokenScriptPath = "/broken/vz-base-v17.js";
  server_.route("GET", kBrokenScriptPath, [](const auto&) {
    auto answer = platform::FakeResponse::text("function ZOZA_makeAdLink(p) { (");
    answer.contentType = "application/javascript";
    return answer;
  });
  auto silent = slot("silent");
  load(silent);
  ASSERT_EQ(pageRan(2), "build 1,constants");
  auto broken = slot("a");
  broken->url = server_.url(kBrokenScriptPath);
  load(broken);
  ASSERT_TRUE(waitForEnd({broken}));
  EXPECT_EQ(broken->events, (std::vector<std::string>{"id 2", "failed"}));

  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(controller->buildAdWebView(), nullptr);
  ASSERT_NE(controller->buildAdWebView(silent->url), nullptr);
  EXPECT_EQ(controller->delegateCount(), 1u);
  VZANotificationCenter::defaultCenter().post("fetchAdLink",
                                              controller->buildAdWebView(silent->url).get(),
                                              Value::Dictionary{{"request_id", "1"}});
  EXPECT_EQ(silent->events, (std::vector<std::string>{"id 1", "answer 1"}));
}

TEST_F(VZAJavaScriptControllerTest, ClearingLetsGoOfTheSlotsWithoutAWord) {
  auto waiting = slot("a");
  std::weak_ptr<ScriptSlot> held = waiting;
  load(waiting);
  EXPECT_EQ(VZAJavaScriptController::sharedInstance()->pendingDelegateCount(), 1u);
  VZAJavaScriptController::clear();
  waiting.reset();
  EXPECT_TRUE(held.expired());
  // The download that was cut off tells nobody; a new controller starts from nothing.
  auto controller = VZAJavaScriptController::sharedInstance();
  EXPECT_EQ(controller->buildAdJS(), nullptr);
  EXPECT_EQ(controller->requestId(), 1u);
}

}  // namespace
}  // namespace tidora
