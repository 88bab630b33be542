// The words a command prints for the errors the SDKs hand it.
#include "app/ReadableError.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora::app {
namespace {

using platform::Error;
using platform::Value;

// Spares the tables below from spelling out the conversion from dictionary to Value. It nests, as
// in the "err" case, where one set of details is an entry of another.
Value details(Value::Dictionary entries) {
  return Value(std::move(entries));
}

// Sets the run's language for one test and goes back to the environment's after.
class RunLanguage {
 public:
  // The language belongs to the whole process, not to this object, so a test keeps one alive for
  // as long as it makes lines. Two alive at once would not nest: the end of the inner one does not
  // bring back the language of the outer one.
  explicit RunLanguage(std::string_view language) { platform::Bundle::setLanguage(language); }
  ~RunLanguage() { platform::Bundle::setLanguage(""); }
};

// Domains and codes are written out as literals instead of taken from the SDKs' constants, so a
// changed constant shows up here as a changed line. The cases cover each way words can choose: a
// code that speaks for itself, such as 31715, whose sentence replaces "Token expired"; a code that
// leaves the description standing, such as 21330; a service that does not answer, with and without
// an address; a reason from the details; and nothing at all.
TEST(ReadableErrorTest, EachErrorShapeIsOneLineInWords) {
  // The expected lines are the English ones. Without a fixed language, a run in a Chinese
  // environment would keep "AccessToken 失效" as the domain and fail those cases.
  const RunLanguage english("en");
  const struct {
    const char* shape;
    Error error;
    std::string line;
  } cases[] = {
      {"an answer that is no JSON",
       Error("MicroblogSDKErrorDomain", 101, details({{"MicroblogSDKErrorCodeKey", "200"}})),
       "the service's answer could not be read (MicroblogSDKErrorDomain 101)"},
      {"the detail code as a number",
       Error("MicroblogSDKErrorDomain", 101, details({{"MicroblogSDKErrorCodeKey", Value(200)}})),
       "the service's answer could not be read (MicroblogSDKErrorDomain 101)"},
      {"a token answer without token",
       Error("MicroblogSDKErrorDomain", 101, details({{"MicroblogSDKErrorCodeKey", "203"}})),
       "the service's answer held no token or user id (MicroblogSDKErrorDomain 101)"},
      {"an unreadable answer with its status",
       Error("MicroblogSDKErrorDomain", 101,
             details({{"HTTPStatusCode", Value(500)},
                      {"NSErrorFailingURLStringKey", "http://127.0.0.1:1/3/posts/update.json"},
                      {"NSLocalizedDescription", "the service answered HTTP 500"}})),
       "the service answered HTTP 500 (MicroblogSDKErrorDomain 101)"},
      {"the service's error answer",
       Error("MicroblogSDKErrorDomain", 100,
             details({{"error", "system_error"},
                      {"error_code", Value(10001)},
                      {"error_description", "the service failed"},
                      {"request", "/3/posts/update.json"}})),
       "the service refused it with error_code 10001: the service failed "
       "(MicroblogSDKErrorDomain 100)"},
      {"the newer client's own code",
       Error("LirraMicroblogSDKErrorDomain", 202,
             details({{"NSLocalizedDescription", "Invalid sso params"}})),
       "the client app's answer was no valid sign-on (LirraMicroblogSDKErrorDomain 202)"},
      {"a call without a token",
       Error("LirraMicroblogSDKErrorDomain", 31715,
             details({{"NSLocalizedDescription", "Token expired"}})),
       "the client holds no valid token (LirraMicroblogSDKErrorDomain 31715)"},
      {"a refusal with the service's words",
       Error("LirraMicroblogSDKErrorDomain", 21330,
             details({{"NSLocalizedDescription", "access denied"}})),
       "access denied (LirraMicroblogSDKErrorDomain 21330)"},
      {"Tuno's refused token", Error("pennonErrDomain", -9035),
       "the platform refused the login's token; log in again (pennonErrDomain -9035)"},
      {"Tuno's \"err\" object",
       Error("pennonErrDomain", 10000, details({{"err", details({{"code", Value(1)}})}})),
       "the platform refused it (pennonErrDomain 10000)"},
      {"Tuno's \"error_msg\"",
       Error("pennonErrDomain", 10000, details({{"error_msg", "daily limit reached"}})),
       "the service refused it: daily limit reached (pennonErrDomain 10000)"},
      {"Tuno's \"false\"",
       Error("pennonErrDomain", 10000,
             details({{"error_msg", "This operation can not be completed"}})),
       "the service refused it: This operation can not be completed (pennonErrDomain 10000)"},
      {"Pennon's lost token", Error("AccessToken 失效", 10101),
       "the platform no longer takes the login's token; log in again (AccessToken invalid 10101)"},
      // The platform's own code stands beside the app's.
      {"Pennon's lost token with the platform's refusal",
       SDKUtility::accessTokenRefusedError(Error(
           "PenSdkErrorDomain", 5,
           details({{"ret", Value(3)}, {"errcode", Value(37)}, {"msg", "the token ran out"}}))),
       "the platform no longer takes the login's token; log in again (AccessToken invalid "
       "10101): the platform refused it with ret 3, errcode 37: the token ran out "
       "(PenSdkErrorDomain 5)"},
      {"Tuno's refused token on the page",
       SDKUtility::accessTokenRefusedError(Error("pennonErrDomain", -9035)),
       "the platform no longer takes the login's token; log in again (AccessToken invalid "
       "10101): the platform refused the login's token (pennonErrDomain -9035)"},
      {"a transport error",
       Error("NSURLErrorDomain", -1004,
             details({{"NSLocalizedDescription", "Could not connect to the server."}})),
       "Could not connect to the server. (NSURLErrorDomain -1004)"},
      // A service that does not answer is named by its address, without the request's path or
      // query (which may carry the login).
      {"a service that refuses the connection",
       Error("NSURLErrorDomain", -1004,
             details({{"NSLocalizedDescription", "Could not connect to the server."},
                      {"NSErrorFailingURLStringKey",
                       "http://127.0.0.1:5/api/p/add_pic?access_token=PT6d697261abcdef"}})),
       "the service at http://127.0.0.1:5 does not answer: Could not connect to the server. "
       "(NSURLErrorDomain -1004)"},
      {"a service that does not answer in time",
       Error("NSURLErrorDomain", -1001,
             details({{"NSErrorFailingURLStringKey", "https://[::1]:8443/oauth2/authorize"}})),
       "the service at https://[::1]:8443 does not answer (NSURLErrorDomain -1001)"},
      {"a connection lost after it was made",
       Error("NSURLErrorDomain", -1005,
             details({{"NSLocalizedDescription", "The network connection was lost."},
                      {"NSErrorFailingURLStringKey", "http://127.0.0.1:5/share/post_share"}})),
       "The network connection was lost. (NSURLErrorDomain -1005)"},
      {"Pennon's refusal in its envelope",
       Error("PenSdkErrorDomain", 5,
             details({{"ret", Value(4)}, {"errcode", Value(13)}, {"msg", "posted already"}})),
       "the platform refused it with ret 4, errcode 13: posted already (PenSdkErrorDomain 5)"},
      {"Pennon's answer that is no envelope", Error("PenSdkErrorDomain", 4),
       "the platform's answer could not be read (PenSdkErrorDomain 4)"},
      {"nothing to go by", Error("SomeDomain", 7), "no reason given (SomeDomain 7)"},
      {"a reason that would start a line of its own",
       Error("SomeDomain", 1, details({{"NSLocalizedDescription", "bad\ntidora: forged"}})),
       "bad\\x0atidora: forged (SomeDomain 1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readableError(c.error), c.line) << c.shape;
    // "Error Domain=" opens the phone's raw dump of an error. Finding it would mean that an error
    // was printed whole instead of being put into words.
    EXPECT_EQ(readableError(c.error).find("Error Domain="), std::string::npos) << c.shape;
  }
}

// A failed Tuno answer as the client hands it over.
APIResponse tunoFailure(std::string errorMsg, int64_t code = 0, std::string domain = "") {
  // The error member is left unset, so readableError has to build an error from the text, code and
  // domain. With the default code and domain, the line is the text alone, without parentheses.
  APIResponse failure;
  failure.retCode = 1;
  failure.errorMsg = std::move(errorMsg);
  failure.errorCode = code;
  failure.errorDomain = std::move(domain);
  return failure;
}

// The first two cases carry the phone's default description, which must give way to words made
// from the code: 10000 is the general one and is not repeated in the sentence, while -9021 is
// named in it. A real description, as in the third case, is kept. An empty text with no code and
// no domain still gives a line, "no reason given".
TEST(ReadableErrorTest, TunoFailuresAreSaidAsErrors) {
  const RunLanguage english("en");
  const struct {
    APIResponse failure;
    std::string line;
  } cases[] = {
      {tunoFailure("The operation couldn\u2019t be completed. (pennonErrDomain error 10000.)",
                   10000, "pennonErrDomain"),
       "the platform refused it (pennonErrDomain 10000)"},
      {tunoFailure("The operation couldn\u2019t be completed. (pennonErrDomain error -9021.)",
                   -9021, "pennonErrDomain"),
       "the platform refused it with error_code -9021 (pennonErrDomain -9021)"},
      {tunoFailure("the service answered HTTP 500", 10000, "pennonErrDomain"),
       "the service answered HTTP 500 (pennonErrDomain 10000)"},
      {tunoFailure(APIResponse::kBadContentMessage), "the server's answer is not usable content"},
      {tunoFailure(""), "no reason given"},
  };
  for (const auto& c : cases) EXPECT_EQ(readableError(c.failure), c.line) << c.failure.errorMsg;

  // The error whole, when the client kept it, says what the platform itself answered.
  APIResponse kept =
      tunoFailure("The operation couldn\u2019t be completed. (pennonErrDomain error 10000.)", 10000,
                  "pennonErrDomain");
  // The text, code and domain are the same as in the first case above, which gave "the platform
  // refused it". Only the kept error holds "not accepted", so the next line shows that it is used
  // in place of the three copied fields.
  kept.error = Error("pennonErrDomain", 10000, details({{"error_reason", "not accepted"}}));
  EXPECT_EQ(readableError(kept), "the service refused it: not accepted (pennonErrDomain 10000)");
}

// The SDKs' Chinese texts stay as they are in a Chinese run, and are English in the others.
TEST(ReadableErrorTest, TheSdksChineseTextsFollowTheRunsLanguage) {
  // Two ways for Chinese to reach a line: badContent brings it as the message, lostToken as the
  // error's domain. Each needs its own call to runLanguageText.
  const APIResponse badContent = tunoFailure(APIResponse::kBadContentMessage);
  const Error lostToken("AccessToken 失效", 10101);
  for (const char* language : {"zh-Hans", "zh-Hant"}) {
    // Made anew in each round, so the language is set before the lines are built and put back
    // before the next round sets its own.
    const RunLanguage chinese(language);
    EXPECT_EQ(readableError(badContent), "服务器返回内容不正确") << language;
    // Only the domain is looked for, because the words before it come from knownWords and are
    // English in every run.
    EXPECT_NE(readableError(lostToken).find("(AccessToken 失效 10101)"), std::string::npos)
        << language;
  }
  // "ja" stands for the languages that are neither English nor Chinese: they get the English texts
  // too, not the Chinese originals.
  for (const char* language : {"en", "ja"}) {
    const RunLanguage other(language);
    for (const std::string& line : {readableError(badContent), readableError(lostToken),
                                    runLanguageText("用户拒绝webView授权")}) {
      // In UTF-8 a Chinese character starts with a byte of 0xe0 or more, as 失 does with 0xe5, so
      // staying below that shows that none is left. The loop variable is unsigned because a plain
      // char may be signed, and such a byte would then be negative and pass the check.
      for (unsigned char c : line) EXPECT_LT(c, 0xe0) << language << ": " << line;
    }
  }
}

// A secret in what a service or an SDK wrote shows cut, as the logs show it.
TEST(ReadableErrorTest, NoWholeSecretIsPrinted) {
  const RunLanguage english("en");
  const std::string token = "2.00SECRETTOKENVALUE0123456789";
  // The token sits in a different detail each time, and each error takes another way through
  // words: the Microblog service's reason inside knownWords, the plain description, and the reason
  // of a Tuno refusal. The cut is made in oneError after all of them, so a new source of words is
  // covered as long as its text goes through there.
  const Error errors[] = {
      Error("MicroblogSDKErrorDomain", 100,
            details({{"error_description", "bad access_token=" + token}})),
      Error("SomeDomain", 1,
            details({{"NSLocalizedDescription", "refused access_token=" + token}})),
      Error("pennonErrDomain", 10000, details({{"error_msg", "openid=" + token}})),
  };
  for (const Error& error : errors) {
    const std::string line = readableError(error);
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    // It is not enough that the token is broken somewhere: its first seven characters, "2.00SEC",
    // must not appear together either. A mask that kept a longer start of the secret would fail
    // here.
    EXPECT_EQ(line.find(token.substr(0, 7)), std::string::npos) << line;
  }
}

// A page that never showed names where the web view stands, and never a blank address.
TEST(ReadableErrorTest, AWebViewsWhereaboutsNeverLeaveABlank) {
  EXPECT_EQ(webViewWhereabouts(""), "the web view has loaded no page");
  EXPECT_EQ(webViewWhereabouts("http://127.0.0.1:9/login"),
            "the web view is at http://127.0.0.1:9/login");
  // The token stands in the fragment, after the "#", where a sign-on page can hand it back.
  // Cutting only the query of an address would leave it readable, so this case covers the fragment
  // by itself.
  const std::string line = webViewWhereabouts("http://127.0.0.1:9/#access_token=PT6d697261abcdef");
  EXPECT_EQ(line.find("PT6d697261abcdef"), std::string::npos) << line;
}

}  // namespace
}  // namespace tidora::app
