/*
 * Drives SDKUtility's report functions and checks what reaches the default notification centre and
 * the system log. Some tests listen through SDKReportRecorder, others add a raw observer and read
 * the notification with errorOf, reporterOf or loginErrorOf. Expectations follow each call
 * directly with no run loop in between, so delivery has to be complete when the report function
 * returns. The observers write into locals by reference, which is why each token is declared after
 * what it fills.
 */
#include "publish/ZNShare/SDKUtility.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "publish/ZNShare/SDKReportTestSupport.h"

namespace tidora {
namespace {

using testing::loginReport;
using testing::postReport;
using testing::SDKReport;

TEST(SDKUtilityTest, EachReportPostsItsClassAndStatusAndOnlyAFailedPostCarriesTheError) {
  const platform::Error error("MicroblogSDKErrorDomain", 100,
                              platform::Value::Dictionary{{"error_code", 20019}});
  // The lambdas capture nothing, so they convert to plain function pointers; the rows that need
  // the error receive it as their argument.
  const struct {
    const char* name;
    void (*report)(const platform::Error&);
    SDKReport expected;
  } cases[] = {
      {"post success", [](const platform::Error&) { SDKUtility::sendMicroblogSuccessWithData(); },
       postReport(true)},
      {"post failure",
       [](const platform::Error& e) { SDKUtility::sendMicroblogFailedWithError(nullptr, e); },
       postReport(false, error)},
      {"post failure without error",
       [](const platform::Error&) {
         // A failed post may come without an error, and its report must then equal
         // postReport(false), with no error made up for it.
         SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
       },
       postReport(false)},
      {"login success", [](const platform::Error&) { SDKUtility::authMicroblogSuccessWithData(); },
       loginReport(true)},
      {"login failure keeps the error to itself",
       [](const platform::Error& e) { SDKUtility::authMicroblogFailedWithError(nullptr, e); },
       loginReport(false)},
  };
  // Held over the whole loop because failed posts write to the system log; the lines themselves
  // are checked in OnlyAFailedPostLogsTheErrorLine.
  platform::testing::CapturedSystemLog log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each row, so that comparing with a one-element vector also shows that the
    // row posted exactly once.
    testing::SDKReportRecorder recorder;
    c.report(error);
    EXPECT_EQ(recorder.reports(), std::vector<SDKReport>{c.expected});
  }
}

TEST(SDKUtilityTest, TheUserInfoHoldsExactlyTheClassAndTheStatus) {
  platform::Value seen;
  // The token is declared after `seen`, so it is destroyed first and the observer's reference to
  // `seen` stays valid while it is held.
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(SDKUtility::kNotification), nullptr,
      [&](const platform::Notification& n) { seen = n.userInfo; });
  SDKUtility::authMicroblogSuccessWithData();
  // Compares the whole dictionary, so an extra key in the userInfo would fail here as surely as a
  // missing one.
  EXPECT_EQ(seen, platform::Value(platform::Value::Dictionary{
                      {"kDailyAppSharePageUserInfoKeyForMicroblogClass", 1},
                      {"kDailyAppSharePageUserInfoKeyForStatusBool", true}}));
  // The kinds are checked apart from the values: the status has to be a real bool and the class an
  // integer.
  EXPECT_TRUE(seen["kDailyAppSharePageUserInfoKeyForStatusBool"].isBool());
  EXPECT_TRUE(seen["kDailyAppSharePageUserInfoKeyForMicroblogClass"].isInteger());
}

TEST(SDKUtilityTest, OnlyAFailedPostLogsTheErrorLine) {
  platform::testing::CapturedSystemLog log;
  SDKUtility::sendMicroblogSuccessWithData();
  SDKUtility::authMicroblogFailedWithError(nullptr, platform::Error("D", 1));
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
  SDKUtility::sendMicroblogFailedWithError(nullptr, platform::Error("AccessToken 失效", 10101));
  // Four reports leave two lines. The successful post and the failed login write nothing, while a
  // failed post without an error still logs, with "(null)" in the error's place.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "check error log error:(null)",
                             "check error log error:Error Domain=AccessToken 失效 Code=10101"}));
}

// Delivery does not stop at the first listener: both recorders are alive during the single report,
// and each must hold exactly that one.
TEST(SDKUtilityTest, TwoListenersBothHearOneReport) {
  testing::SDKReportRecorder composePage;
  testing::SDKReportRecorder settings;
  SDKUtility::authMicroblogSuccessWithData();
  EXPECT_EQ(composePage.reports(), std::vector<SDKReport>{loginReport(true)});
  EXPECT_EQ(settings.reports(), std::vector<SDKReport>{loginReport(true)});
}

TEST(SDKUtilityTest, ErrorOfReadsOnlyAFailedPost) {
  const platform::Error error("D", 3);
  // Built by hand so that one property can change at a time: it has the class and status of a
  // failed post and an error as its object, but a foreign name.
  platform::Notification other{
      "other", &error,
      platform::Value::Dictionary{{std::string(SDKUtility::kClassKey), 2},
                                  {std::string(SDKUtility::kStatusKey), false}}};
  EXPECT_EQ(SDKUtility::errorOf(other), nullptr);
  other.name = SDKUtility::kNotification;
  // Compares addresses: errorOf hands back the notification's own object, not a copy of it.
  EXPECT_EQ(SDKUtility::errorOf(other), &error);
  // Class 1 is what a login report carries. The status is still false and the object still the
  // error, so the class alone makes errorOf answer null.
  other.userInfo.set(std::string(SDKUtility::kClassKey), 1);
  EXPECT_EQ(SDKUtility::errorOf(other), nullptr);
}

// A login report names its reporter, so that two connect screens up at once can each tell their
// own login; nothing else is ever taken for a reporter, and a reporter is never read as an error.
// The token error keeps the platform's own error whole, which the listeners never look at; an
// error that carries none, or something else under its key, gives none back.
TEST(SDKUtilityTest, TheTokenErrorCarriesThePlatformsOwn) {
  const platform::Error platformError(
      "PenSdkErrorDomain", 5, platform::Value::Dictionary{{"errcode", 37}, {"msg", "run out"}});
  const platform::Error carrying = SDKUtility::accessTokenRefusedError(platformError);
  EXPECT_EQ(carrying.domain, SDKUtility::kAccessTokenRefusedDomain);
  EXPECT_EQ(carrying.code, SDKUtility::kAccessTokenRefusedCode);
  EXPECT_EQ(SDKUtility::platformErrorOf(carrying), platformError);
  // An error without a userInfo and with a negative code must come back unchanged too.
  EXPECT_EQ(SDKUtility::platformErrorOf(
                SDKUtility::accessTokenRefusedError(platform::Error("pennonErrDomain", -9035))),
            platform::Error("pennonErrDomain", -9035));

  // An underlying error counts only as a dictionary holding both its domain and its code. The rows
  // leave it out, put a text in its place, or give the domain without a code.
  const struct {
    const char* what;
    platform::Error error;
  } none[] = {
      {"no platform error", SDKUtility::accessTokenRefusedError(std::nullopt)},
      {"a text there",
       platform::Error("D", 1, platform::Value::Dictionary{{"NSUnderlyingError", "refused"}})},
      {"no code",
       platform::Error("D", 1,
                       platform::Value::Dictionary{
                           {"NSUnderlyingError", platform::Value::Dictionary{{"domain", "X"}}}})},
  };
  for (const auto& c : none) {
    EXPECT_EQ(SDKUtility::platformErrorOf(c.error), std::nullopt) << c.what;
  }
}

TEST(SDKUtilityTest, OnlyALoginNamesItsReporterAndItIsNeverAnError) {
  struct Reporter {
    virtual ~Reporter() = default;
  };
  struct Second {
    virtual ~Second() = default;
  };
  // With two polymorphic bases, the Second part lies at another address than the Screen itself, so
  // a plain pointer conversion would give two identities for one object.
  struct Screen : Reporter, Second {};
  const Screen screen;
  const void* who = SDKUtility::identity(&screen);
  // Any base of the reporter names the same whole object.
  EXPECT_EQ(SDKUtility::identity(static_cast<const Second*>(&screen)), who);
  // The template argument is spelled out because nullptr has no pointee type to deduce it from.
  EXPECT_EQ(SDKUtility::identity<Reporter>(nullptr), nullptr);

  const platform::Error error("D", 10101);
  // Uses std::function where the first test had function pointers, because these lambdas capture
  // `who` and `error`.
  struct Case {
    const char* what;
    std::function<void()> report;
    const void* reporter;
    bool error;
  };
  // The post rows pass `who` as well and still expect a null reporter, and the failed login passes
  // an error and still expects errorOf to give none.
  const Case cases[] = {
      {"login success", [&] { SDKUtility::authMicroblogSuccessWithData(who); }, who, false},
      {"login failure", [&] { SDKUtility::authMicroblogFailedWithError(who, error); }, who, false},
      {"a login naming nobody", [] { SDKUtility::authMicroblogSuccessWithData(); }, nullptr, false},
      {"post success", [&] { SDKUtility::sendMicroblogSuccessWithData(who); }, nullptr, false},
      {"post failure", [&] { SDKUtility::sendMicroblogFailedWithError(who, error); }, nullptr,
       true},
  };
  platform::testing::CapturedSystemLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so the size check below counts that case's notifications alone.
    std::vector<std::pair<const void*, const platform::Error*>> seen;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(SDKUtility::kNotification), nullptr, [&](const platform::Notification& n) {
          seen.emplace_back(SDKUtility::reporterOf(n), SDKUtility::errorOf(n));
        });
    c.report();
    // An ASSERT, since the lines below index seen[0] and must not run on an empty vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, c.reporter);
    // The error pointer is only tested against null, not read, because the delivery it came from
    // is over.
    EXPECT_EQ(seen[0].second != nullptr, c.error);
  }
}

// A failed login's notification carries no error, but whoever tells a person of it reads the
// error it was reported with while it is delivered, each delivery its own.
TEST(SDKUtilityTest, AFailedLoginsErrorIsReadOnlyWhileItIsDelivered) {
  const platform::Error outer("MicroblogSDKErrorDomain", 101);
  std::vector<std::pair<std::optional<platform::Error>, bool>> seen;  // loginErrorOf, errorOf
  // The listener hears the login it reports itself; without this flag it would report again from
  // within each delivery, without end.
  bool nested = false;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(SDKUtility::kNotification), nullptr, [&](const platform::Notification& n) {
        const platform::Error* error = SDKUtility::loginErrorOf(n);
        // Copies the error, because the pointer holds only during the delivery while `seen` is
        // compared after all of them.
        seen.emplace_back(error ? std::optional(*error) : std::nullopt,
                          SDKUtility::errorOf(n) != nullptr);
        // A listener that reports another login in turn, without an error.
        if (!nested) {
          nested = true;
          // Delivered to this same listener before the call returns, so the inner entry lands in
          // `seen` between the outer delivery's two entries.
          SDKUtility::authMicroblogFailedWithError();
          // Asks again about the outer notification: the nested report without an error must not
          // have wiped or replaced the outer error.
          const platform::Error* again = SDKUtility::loginErrorOf(n);
          // The false here only fills the pair; errorOf is not asked a second time.
          seen.emplace_back(again ? std::optional(*again) : std::nullopt, false);
        }
      });
  SDKUtility::authMicroblogFailedWithError(nullptr, outer);
  SDKUtility::authMicroblogSuccessWithData();
  SDKUtility::sendMicroblogFailedWithError(nullptr, outer);
  // Three reports give five entries: the first login accounts for three of them through its nested
  // report, the success and the failed post for one each.
  const std::vector<std::pair<std::optional<platform::Error>, bool>> expected = {
      {outer, false},         // the failed login
      {std::nullopt, false},  // the one its listener reported
      {outer, false},         // still the outer's, back in its delivery
      {std::nullopt, false},  // a success
      {std::nullopt, true},   // a failed post's error is errorOf's
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace tidora
