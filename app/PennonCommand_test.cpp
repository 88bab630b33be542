// `tidora pennon` as a new user meets it, on a home of its own: a post before any login, the
// login through the account-connect screen on the platform's page (drawn) and a post of
// a small picture with it; a refused login and its message box; a post under each fault of a
// failing platform; the stored logins the compose page does and does not restore; a picture that
// cannot be read. (The screen's reading of each navigation is tested with the screen.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDKUtility.h"
#include "tools/peers/PennonPeer.h"

namespace tidora::app {
namespace {

// A PNG of 2 x 2 pixels.
constexpr char kPennonTestPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00"
    "\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\xb8\x91"
    "\xa2\x05\x44\x0c\x10\x0a\x00\x29\xee\x05\x99\x2c\xcd\xe2\xe5\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82";
// The keys come from the session's own constants, so the tests look in the settings where the
// login is kept. The key names spelled out in the expected lines, such as token_pennon_microblog,
// pin the printed form separately.
constexpr std::string_view kTokenKey = PenSdkOauth::kTokenKey;
constexpr std::string_view kOpenIdKey = PenSdkOauth::kOpenIdKey;
constexpr std::string_view kExpireKey = PenSdkOauth::kExpireDateKey;

// Each test gets a fresh fixture, but the commands run inside the test's own process, so the
// settings, message boxes and application one command leaves are what the next command in that
// test meets.
class PennonCommandTest : public ::testing::Test {
 protected:
  PennonCommandTest() {
    // The lines are checked in an English run, whatever the environment says.
    platform::Bundle::setLanguage("en");
    std::string error;
    picture_ = files_ / "share.png";
    // The length is given because the PNG holds zero bytes: a view made from the pointer alone
    // would end at the first one, after 8 bytes. The 1 taken off is the literal's closing NUL,
    // which leaves the 73 bytes the post tests expect to see received.
    EXPECT_TRUE(platform::writeFileAtomically(
        picture_, std::string_view(kPennonTestPng, sizeof(kPennonTestPng) - 1), &error))
        << error;
  }
  // Message boxes and the application belong to the process, not to the fixture. A test that stops
  // early could otherwise leave a box up, and the next test would find it among its own.
  ~PennonCommandTest() override {
    for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
  }

  struct PennonRun {
    int status;
    std::string out;
    std::string err;
    // Searches standard output alone. The reason for a failure goes to the error output, so the
    // tests look for that in `err` directly.
    bool has(std::string_view piece) const { return out.find(piece) != std::string::npos; }
  };
  // Runs one command with both outputs captured. Googletest allows one capture of a stream at a
  // time, so calls to this may follow each other but not nest.
  static PennonRun run(const std::function<int()>& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The status is taken before the captured text is fetched, because fetching ends the capture:
    // the command must have finished printing by then.
    const int status = command();
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }
  // An empty `fault` has the platform answer normally, and an empty `image` stands for the
  // fixture's picture, so a plain post("text") is the case that should succeed once a login is
  // stored.
  PennonRun post(std::string text, std::string fault = "", std::string image = "") {
    PennonArguments arguments;
    arguments.text = std::move(text);
    arguments.imagePath = image.empty() ? picture_.string() : image;
    arguments.fault = std::move(fault);
    return run([&] { return runPennonPost(arguments); });
  }
  // A login kept as the session keeps one; a null value leaves its key out.
  static void storeLogin(std::optional<std::string> token, std::optional<std::string> openId,
                         std::optional<std::string> expireIn = "8035200") {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // All three keys go first, so that a value left out is really absent. In a loop of cases, the
    // token of the previous case would otherwise still be there.
    for (std::string_view key : {kTokenKey, kOpenIdKey, kExpireKey}) defaults.remove(key);
    if (token) defaults.setString(kTokenKey, *token);
    if (openId) defaults.setString(kOpenIdKey, *openId);
    if (expireIn) defaults.setString(kExpireKey, *expireIn);
    defaults.synchronize();
  }
  // Gives nullopt for a key that is not there, which differs from an empty string. A comparison
  // with an expected token therefore fails when nothing was stored.
  static std::optional<std::string> stored(std::string_view key) {
    return platform::UserDefaults::standard().stringForKey(key);
  }

  // Declared first, so it is in place before the other members and the constructor's body, and
  // goes last, after the destructor has put the boxes and the application away.
  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
  std::filesystem::path picture_;
  // The platform's tokens depend only on the account: this one tells what a run's platform gives.
  const platform::PennonPeer peer_;
};

TEST_F(PennonCommandTest, ANewUserLogsInThroughThePageAndPostsAPicture) {
  std::string why;
  // The login needs a web engine to show its page, and the command fails at its first check
  // without one. Such a machine skips the test and says why.
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;

  const PennonRun early = post("too early");
  EXPECT_EQ(early.status, kExitFailed);
  EXPECT_NE(early.err.find("no Pennon Microblog login is stored: run tidora pennon login first"),
            std::string::npos)
      << early.err;
  // "platform:" is the label before each request the played platform answers. The platform is
  // already set up when the missing login is found, so the label's absence shows that the command
  // stopped before sending.
  EXPECT_FALSE(early.has("platform:")) << early.out;

  PennonArguments login;
  login.account = "mira";
  // The test does not make this folder: the drawing is expected there although nothing created it
  // beforehand.
  login.screenshotDir = (files_ / "shots").string();
  const PennonRun logged = run([&] { return runPennonLogin(login); });
  // Fatal, since everything below reads the login this run stores.
  ASSERT_EQ(logged.status, kExitDone) << logged.out << logged.err;
  for (const char* line :
       {"platform: GET /api-gw/oauth2/authorize 200 client_id=801362945 response_type=token "
        "wap=2 redirect_uri=http://127.0.0.1:",
        "appfrom=ios", "Login page: \"Pennon login\"", "Tapped \"Allow\"",
        "platform: POST /api-gw/oauth2/authorize 302 action=allow account=mira",
        "page: going to http://127.0.0.1:", "page: the screen read the address and did not load it",
        "report: login succeeded", "Login page closed",
        "The platform took \"allow\" for mira and sent the browser to the maker's site with a "
        "token",
        "expire_date_pennon_microblog \"8035200\""}) {
    EXPECT_TRUE(logged.has(line)) << line << "\n" << logged.out;
  }
  // One report, no message box; neither the token nor the open id shows whole.
  EXPECT_EQ(logged.out.find("report:"), logged.out.rfind("report:")) << logged.out;
  EXPECT_FALSE(logged.has("Shown:")) << logged.out;
  EXPECT_FALSE(logged.has(peer_.tokenFor("mira"))) << logged.out;
  EXPECT_FALSE(logged.has(peer_.openIdFor("mira"))) << logged.out;
  // `peer_` took no part in the login. It can name the expected token because tokens follow from
  // the account, which is also why the next run's new platform accepts it.
  EXPECT_EQ(stored(kTokenKey), peer_.tokenFor("mira"));
  EXPECT_EQ(stored(kOpenIdKey), peer_.openIdFor("mira"));
  EXPECT_EQ(stored(kExpireKey), "8035200");
  // The page is drawn before anything is typed, so this picture shows the form without the
  // account. Loading it shows that the file is a whole picture and not merely present.
  EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "shots" / "pennon-login.png"));

  // A later run's platform takes the stored login; the picture arrives as the file is.
  const PennonRun posted = post("hello & 你好");
  EXPECT_EQ(posted.status, kExitDone) << posted.out << posted.err;
  // The text carries an ampersand and Chinese characters, which would arrive cut or changed if the
  // client encoded the form wrongly. The id after "taken as" is left open.
  for (const char* piece :
       {"report: post succeeded", "The platform received POST /api/p/add_pic: account mira; ",
        "content=\"hello & 你好\"", "format=\"json\"", "latt=\"\"", "lngt=\"\"", "syncflag=\"0\"",
        "clientip=\"CLIENTIP\"", "picture \"pic\" named \"share.png\": 73 bytes, the file's bytes",
        "  taken as "}) {
    EXPECT_TRUE(posted.has(piece)) << piece << "\n" << posted.out;
  }
  EXPECT_FALSE(posted.has("Shown:")) << posted.out;
  EXPECT_EQ(stored(kTokenKey), peer_.tokenFor("mira"));
}

TEST_F(PennonCommandTest, ARefusedLoginShowsTheRefusalAndKeepsNothing) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  PennonArguments login;
  login.refuse = true;
  login.screenshotDir = (files_ / "shots").string();
  const PennonRun refused = run([&] { return runPennonLogin(login); });
  EXPECT_EQ(refused.status, kExitFailed) << refused.out;
  // The code 101 appears as "1..." in the printed addresses because they are masked, while the
  // sentence about the maker's site writes it out in full.
  for (const char* line :
       {"Tapped \"Refuse\"", "page: going to http://127.0.0.1:", "/?code=1...&checkType=error",
        "platform: GET / 200 code=1... checkType=error",
        "The platform took \"refuse\" and sent the browser to the maker's site with code 101",
        "Shown: alert \"提示\": \"用户拒绝webView授权\" [确定]", "Tapped \"确定\"",
        "token_pennon_microblog (none)"}) {
    EXPECT_TRUE(refused.has(line)) << line << "\n" << refused.out;
  }
  // A refusal is not reported, and the browser stays on the maker's site.
  EXPECT_FALSE(refused.has("report:")) << refused.out;
  // On a refusal the screen lets the address load, which is why the platform also answers "GET /"
  // above. On a grant it reads the address and stops the load.
  EXPECT_FALSE(refused.has("page: the screen read the address and did not load it")) << refused.out;
  EXPECT_NE(refused.err.find("no login came of it: the user refused"), std::string::npos)
      << refused.err;
  EXPECT_EQ(stored(kTokenKey), std::nullopt);
  // Boxes are numbered from 1 within a run, and each is drawn before it is tapped away.
  EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "shots" / "pennon-message-1.png"));
  // Checked before the fixture's destructor runs, so it is the command itself that must have
  // dismissed the box.
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
}

TEST_F(PennonCommandTest, AnEmptyTokenShowsTheMissingTicketAndReportsAFailedLogin) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  // An earlier login is stored so that the test can tell "left alone" from "never written". It
  // also means a token is in the settings at the end, so the run must fail on its report and not
  // on a missing token.
  storeLogin(peer_.tokenFor("mira"), peer_.openIdFor("mira"));
  PennonArguments login;
  // The played platform answers this account's "allow" with an empty token.
  login.account = "locked";
  const PennonRun locked = run([&] { return runPennonLogin(login); });
  EXPECT_EQ(locked.status, kExitFailed) << locked.out;
  for (const char* line :
       {"Tapped \"Allow\"", "page: the screen read the address and did not load it", "report: login failed",
        "Login page closed", "sent the browser to the maker's site with an empty token",
        "Shown: alert \"提示\": \"未获取到票据，授权失败，请认真检查keyWord是否正确\" [确定]"}) {
    EXPECT_TRUE(locked.has(line)) << line << "\n" << locked.out;
  }
  // The screen closes on this answer as it does on a real grant, and a closed screen without a
  // successful report is what the command words as "gave no token".
  EXPECT_NE(locked.err.find("no login came of it: the platform gave no token"), std::string::npos)
      << locked.err;
  // A failed grant leaves the earlier login as it was.
  EXPECT_EQ(stored(kTokenKey), peer_.tokenFor("mira"));
  EXPECT_EQ(stored(kOpenIdKey), peer_.openIdFor("mira"));
}

TEST_F(PennonCommandTest, EachFaultOfAFailingPlatformIsOneFailedPost) {
  struct Case {
    std::string fault;
    // The report's line, and whether the token's loss clears the login and says so.
    std::string report;
    // Also decides whether the "Token 失效" box is expected, and whether the three stored keys
    // should be gone or untouched afterwards.
    bool tokenLost;
    // The one-line reason on the error output.
    std::string reason;
  };
  const std::string badToken = "the access token is not one Pennon gave";
  // The app's token error, then the platform's refusal with its own code.
  const auto lostToken = [](int errcode, const std::string& msg) {
    // For example, lostToken(36, badToken) ends in "ret 3, errcode 36: the access token is not one
    // Pennon gave (PenSdkErrorDomain 5)". The app's error comes first and the platform's own
    // refusal follows it.
    return "the platform no longer takes the login's token; log in again (AccessToken invalid "
           "10101): the platform refused it with ret 3, errcode " +
           std::to_string(errcode) + ": " + msg + " (PenSdkErrorDomain 5)";
  };
  const auto lost = [&](int errcode, const std::string& msg) {
    // The newline makes the match run to the end of the report's line, so extra words after the
    // reason would fail it.
    return "report: post failed, error: " + lostToken(errcode, msg) + "\n";
  };
  // The client's own reason, as its report carries it.
  const std::string status = "the service answered HTTP 500 (PenSdkErrorDomain 1)";
  const std::string refused =
      "the platform refused it with ret 4, errcode 13: the same text was posted a moment ago "
      "(PenSdkErrorDomain 5)";
  const std::string unreadable = "the platform's answer could not be read (PenSdkErrorDomain 4)";
  const std::vector<Case> cases{
      {"500", "report: post failed, error: " + status + "\n", false, "the post failed: " + status},
      {"ret", "report: post failed, error: " + refused + "\n", false,
       "the post failed: " + refused},
      {"token", lost(36, badToken), true, "the post failed: " + lostToken(36, badToken)},
      {"token-37", lost(37, "the access token has run out"), true,
       "the post failed: " + lostToken(37, "the access token has run out")},
      {"token-38", lost(38, "the user took the permission back"), true,
       "the post failed: " + lostToken(38, "the user took the permission back")},
      {"token-40", lost(40, "openid does not belong to the access token"), true,
       "the post failed: " + lostToken(40, "openid does not belong to the access token")},
      {"not-json", "report: post failed, error: " + unreadable + "\n", false,
       "the post failed: " + unreadable},
  };
  // A fault added to the platform without a case here stops the test. Only the numbers are
  // compared, so the names in the table must be kept right by hand.
  ASSERT_EQ(cases.size(), platform::pennonFaults().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Stored anew for each case, because the token faults clear the login and the next post would
    // then stop before reaching the platform.
    storeLogin(peer_.tokenFor("mira"), peer_.openIdFor("mira"));
    const PennonRun faulted = post("under a fault", c.fault);
    EXPECT_EQ(faulted.status, kExitFailed) << faulted.out;
    EXPECT_TRUE(faulted.has(c.report)) << faulted.out;
    // The first and last "report:" are at the same place, so there is one. Two failed searches
    // would be equal as well, so this relies on the check above having found the report.
    EXPECT_EQ(faulted.out.find("report:"), faulted.out.rfind("report:")) << faulted.out;
    // The platform took the post and says which fault it played.
    EXPECT_TRUE(faulted.has("picture \"pic\" named \"share.png\": 73 bytes, the file's bytes"))
        << faulted.out;
    // The " (HTTP " after the name keeps "token" from matching a line about "token-37". The status
    // itself differs between faults and is left open.
    EXPECT_TRUE(faulted.has("  answered with the fault " + c.fault + " (HTTP ")) << faulted.out;
    EXPECT_NE(faulted.err.find("tidora: " + c.reason + "\n"), std::string::npos) << faulted.err;
    // Compares both ways: the box must appear when the token is lost and must not appear for the
    // other faults.
    EXPECT_EQ(faulted.has("Shown: alert \"提示\": \"Token 失效\" [确定]"), c.tokenLost)
        << faulted.out;
    if (c.tokenLost) {
      EXPECT_EQ(stored(kTokenKey), std::nullopt);
      EXPECT_EQ(stored(kOpenIdKey), std::nullopt);
      EXPECT_EQ(stored(kExpireKey), std::nullopt);
    } else {
      EXPECT_EQ(stored(kTokenKey), peer_.tokenFor("mira"));
      EXPECT_EQ(stored(kExpireKey), "8035200");
    }
  }
}

TEST_F(PennonCommandTest, OnlyAStoredTokenWithAnOpenIdAndAReadablePictureAreSent) {
  struct Case {
    std::string what;
    std::optional<std::string> token;
    std::optional<std::string> openId;
    std::string image;  // "" for the test's picture
    std::string reason;
  };
  const std::string noLogin = "no Pennon Microblog login is stored";
  // The first four cases use a good picture and a faulty login, the last three a good login and a
  // faulty picture, so each has a single cause for its refusal.
  const std::vector<Case> cases{
      {"nothing", std::nullopt, std::nullopt, "", noLogin},
      {"a token without open id", peer_.tokenFor("mira"), std::nullopt, "", noLogin},
      {"an empty token", "", peer_.openIdFor("mira"), "", noLogin},
      {"an open id alone", std::nullopt, peer_.openIdFor("mira"), "", noLogin},
      {"a picture that is not there", peer_.tokenFor("mira"), peer_.openIdFor("mira"),
       (files_ / "gone.png").string(), "the picture cannot be read"},
      {"a folder for a picture", peer_.tokenFor("mira"), peer_.openIdFor("mira"),
       files_.path().string(), "the picture cannot be read"},
      {"a text for a picture", peer_.tokenFor("mira"), peer_.openIdFor("mira"),
       (files_ / "notpic.png").string(),
       (files_ / "notpic.png").string() + " cannot be posted: the data is neither PNG nor JPEG"},
  };
  std::string error;
  // Named .png but holding text: the picture is judged by its data, not by its name.
  ASSERT_TRUE(platform::writeFileAtomically(files_ / "notpic.png", "hello\n", &error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expiry is stored in every case, even "nothing", so an expiry date by itself must not
    // count as a login.
    storeLogin(c.token, c.openId);
    const PennonRun refused = post("not sent", "", c.image);
    EXPECT_EQ(refused.status, kExitFailed);
    EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
    // One line says why.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_FALSE(refused.has("platform:")) << refused.out;
    EXPECT_FALSE(refused.has("report:")) << refused.out;
  }
  // A login the platform does not know is sent, refused, and reported as a lost token.
  storeLogin(peer_.tokenFor("mira"), peer_.openIdFor("noor"));
  // Both values are present, so the restore accepts them and the post goes out. The platform finds
  // that the open id belongs to another account and answers errcode 40 without any fault being
  // set.
  const PennonRun wrongOpenId = post("whose?");
  EXPECT_EQ(wrongOpenId.status, kExitFailed);
  EXPECT_TRUE(wrongOpenId.has("refused (ret 3, errcode 40: ")) << wrongOpenId.out;
  EXPECT_TRUE(
      wrongOpenId.has("report: post failed, error: the platform no longer takes the "
                      "login's token; log in again (AccessToken invalid 10101): the platform "
                      "refused it with ret 3, errcode 40: "))
      << wrongOpenId.out;
}

}  // namespace
}  // namespace tidora::app
