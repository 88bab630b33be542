// `tidora tuno` as a new user meets it, on a home of its own: a share before any login, the
// login through the client's dialog (drawn in its three layouts) and a share with it; a
// cancelled login; the stored logins the compose page does and does not restore; and a share
// under each answer shape of a failing platform, whose printed answer matches the client's
// reading and the platform's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/PageTaps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/TunoZone/APIResponse.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

// `text` with the port of each loopback address as "P": the platform in process takes a free one.
std::string withoutPort(std::string text) {
  const std::string loopback = "http://127.0.0.1:";
  for (size_t at = text.find(loopback); at != std::string::npos; at = text.find(loopback, at + 1)) {
    const size_t digits = at + loopback.size();
    const size_t end = text.find_first_not_of("0123456789", digits);
    text.replace(digits, (end == std::string::npos ? text.size() : end) - digits, "P");
  }
  return text;
}

class TunoCommandTest : public ::testing::Test {
 protected:
  ~TunoCommandTest() override { platform::ui::Application::shared().reset(); }

  struct TunoRun {
    int status;
    std::string out;
    std::string err;
    // The "client: ..." lines, in order.
    std::vector<std::string> client() const {
      std::vector<std::string> lines;
      size_t at = 0;
      while (at < out.size()) {
        const size_t end = std::min(out.find('\n', at), out.size());
        if (out.compare(at, 8, "client: ") == 0) lines.push_back(out.substr(at, end - at));
        at = end + 1;
      }
      return lines;
    }
  };
  static TunoRun run(const std::function<int()>& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command();
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }
  static TunoRun share(std::string text, std::string fault = "") {
    TunoArguments arguments;
    arguments.text = std::move(text);
    arguments.fault = std::move(fault);
    return run([&] { return runTunoPost(arguments); });
  }
  // A login kept as the share operation keeps one; a null value leaves its key out.
  static void storeLogin(std::optional<std::string> token, std::optional<std::string> openId) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (token) defaults.setString("token_pennon_zone", *token);
    if (openId) defaults.setString("open_id_pennon_zone", *openId);
    defaults.synchronize();
  }
  static std::optional<std::string> stored(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key);
  }

  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
};

TEST_F(TunoCommandTest, ANewUserLogsInThroughTheDialogAndShares) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;

  const TunoRun early = share("too early");
  EXPECT_EQ(early.status, kExitFailed);
  EXPECT_NE(early.err.find("no Tuno login is stored: run tidora tuno login first"),
            std::string::npos)
      << early.err;
  EXPECT_EQ(early.out.find("platform: POST"), std::string::npos) << early.out;

  TunoArguments login;
  login.account = "mira";
  login.screenshotDir = (files_ / "shots").string();
  const TunoRun logged = run([&] { return runTunoLogin(login); });
  ASSERT_EQ(logged.status, kExitDone) << logged.out << logged.err;
  EXPECT_EQ(logged.client(), std::vector<std::string>{"client: pennonDidLogin"}) << logged.out;
  for (const char* line :
       {"platform: GET /oauth20/m_grant 200 response_type=token client_id=100372915",
        "scope=read_basic_user_info,post_share", "Login dialog: \"Tuno login\"",
        "Tapped \"Authorize\"", "platform: POST /oauth20/m_grant 302",
        "platform: GET /oauth20/me 200", "Login dialog gone",
        "The platform took \"authorize\" for mira and sent the browser to the portal with a "
        "token",
        "expiry date none"}) {
    EXPECT_NE(logged.out.find(line), std::string::npos) << line << "\n" << logged.out;
  }
  // Neither the token nor the open id shows whole.
  const platform::TunoPeer peer;
  EXPECT_EQ(logged.out.find(peer.tokenFor("mira")), std::string::npos) << logged.out;
  EXPECT_EQ(logged.out.find(peer.openIdFor("mira")), std::string::npos) << logged.out;
  // Kept where the share operation keeps it; the dialog tells no expiry, so none is kept.
  EXPECT_EQ(stored("token_pennon_zone"), peer.tokenFor("mira"));
  EXPECT_EQ(stored("open_id_pennon_zone"), peer.openIdFor("mira"));
  EXPECT_TRUE(platform::UserDefaults::standard().object("expire_date_pennon_zone").isNull());
  for (const char* name : {"tuno-login-portrait.png", "tuno-login-landscape.png",
                           "tuno-login-landscape-keyboard.png"}) {
    EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "shots" / name)) << name;
  }

  // A later run's platform takes the stored login.
  const TunoRun shared = share("hello & 你好");
  EXPECT_EQ(shared.status, kExitDone) << shared.out << shared.err;
  ASSERT_EQ(shared.client().size(), 1u) << shared.out;
  EXPECT_TRUE(shared.client()[0].starts_with("client: addTopicResponse: retCode 0, seq "))
      << shared.client()[0];
  for (const char* piece :
       {"The platform received POST /share/post_share: account mira; title=\"Tidora\", url=",
        "comment=\"hello & 你好\", summary=\"Tidora ",
        "images=\"\", format=\"json\", type=\"4\", "
        "site=\"Tidora\", fromurl=",
        "nsmb=\"1\", oauth_consumer_key=\"100372915\"", "; taken as "}) {
    EXPECT_NE(shared.out.find(piece), std::string::npos) << piece << "\n" << shared.out;
  }
}

TEST_F(TunoCommandTest, ACancelledLoginKeepsNothing) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  TunoArguments login;
  login.cancel = true;
  const TunoRun cancelled = run([&] { return runTunoLogin(login); });
  EXPECT_EQ(cancelled.status, kExitFailed) << cancelled.out;
  EXPECT_EQ(cancelled.client(), std::vector<std::string>{"client: pennonDidNotLogin: NO"})
      << cancelled.out;
  EXPECT_NE(cancelled.out.find("Tapped \"Cancel\""), std::string::npos);
  EXPECT_NE(cancelled.out.find("with an empty token"), std::string::npos) << cancelled.out;
  EXPECT_EQ(cancelled.out.find("/oauth20/me"), std::string::npos) << cancelled.out;
  EXPECT_NE(cancelled.out.find("Login dialog gone"), std::string::npos) << cancelled.out;
  EXPECT_NE(cancelled.err.find("no login came of it"), std::string::npos) << cancelled.err;
  EXPECT_EQ(stored("token_pennon_zone"), std::nullopt);
  EXPECT_EQ(stored("open_id_pennon_zone"), std::nullopt);
}

TEST_F(TunoCommandTest, OnlyALoginWithATokenAndAnOpenIdIsRestored) {
  const platform::TunoPeer peer;
  struct Case {
    std::string what;
    std::optional<std::string> token;
    std::optional<std::string> openId;
  };
  const std::vector<Case> cases{
      {"nothing", std::nullopt, std::nullopt},
      {"a token without open id", peer.tokenFor("mira"), std::nullopt},
      {"an empty token", "", peer.openIdFor("mira")},
      {"an open id alone", std::nullopt, peer.openIdFor("mira")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::UserDefaults::standard().remove("token_pennon_zone");
    platform::UserDefaults::standard().remove("open_id_pennon_zone");
    storeLogin(c.token, c.openId);
    const TunoRun refused = share("not sent");
    EXPECT_EQ(refused.status, kExitFailed);
    EXPECT_NE(refused.err.find("no Tuno login is stored"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("platform:"), std::string::npos) << refused.out;
    EXPECT_TRUE(refused.client().empty()) << refused.out;
  }
  // A login the platform does not know is restored and sent, and the platform refuses it.
  storeLogin(peer.tokenFor("mira"), peer.openIdFor("noor"));
  const TunoRun wrongOpenId = share("whose?");
  EXPECT_EQ(wrongOpenId.status, kExitFailed);
  EXPECT_NE(wrongOpenId.out.find("refused (error_code -9032"), std::string::npos)
      << wrongOpenId.out;
  ASSERT_EQ(wrongOpenId.client().size(), 1u) << wrongOpenId.out;
  EXPECT_NE(wrongOpenId.client()[0].find("retCode 1, seq "), std::string::npos);
  EXPECT_NE(wrongOpenId.client()[0].find("code -9032"), std::string::npos)
      << wrongOpenId.client()[0];
}

TEST_F(TunoCommandTest, EachAnswerShapeOfAFailingPlatformIsOneAnswer) {
  const platform::TunoPeer peer;
  storeLogin(peer.tokenFor("mira"), peer.openIdFor("mira"));
  // An English run, whatever the environment says; the environment's language after.
  const struct LanguageReset {
    LanguageReset() { platform::Bundle::setLanguage("en"); }
    ~LanguageReset() { platform::Bundle::setLanguage(""); }
  } english;
  struct Case {
    std::string fault;
    int status;
    // What the client's one answer line holds after "retCode R, seq N, ".
    std::string retCode;
    std::string rest;
    // The error line's reason, on a failure.
    std::string why;
  };
  const std::string badContent = "code 0, errorMsg \"the server's answer is not usable content\"";
  // What the answer was instead, and where from: the platform in process, on a port of its own.
  const auto unusable = [](const std::string& answered) {
    return "the server's answer is not usable content: the service at http://127.0.0.1:P "
           "answered " +
           answered;
  };
  // The platform's own words in its answer, as the error the client kept carries them.
  const std::vector<Case> cases{
      {"err", kExitFailed, "1", "code 10000, errorMsg ",
       "the service refused it: the service is being mended (pennonErrDomain 10000)"},
      {"token", kExitFailed, "1", "code -9035, errorMsg ",
       "the platform refused the login's token; log in again (pennonErrDomain -9035)"},
      {"error-code", kExitFailed, "1", "code -9021, errorMsg ",
       "the service refused it with error_code -9021: too many shares today, try again tomorrow "
       "(pennonErrDomain -9021)"},
      {"error-msg", kExitFailed, "1", "code 10000, errorMsg ",
       "the service refused it: the service is busy, try again later (pennonErrDomain 10000)"},
      {"error-reason", kExitFailed, "1", "code 10000, errorMsg ",
       "the service refused it: the text was not accepted (pennonErrDomain 10000)"},
      {"true", kExitDone, "0", "code 0, message \"true\"", ""},
      {"false", kExitFailed, "1", "code 10000, errorMsg ",
       "the service refused it: This operation can not be completed (pennonErrDomain 10000)"},
      {"array", kExitFailed, "1", badContent + ", message \"[{", unusable("a JSON array")},
      {"empty-object", kExitFailed, "1", badContent + ", message \"{}\"",
       unusable("an empty JSON object")},
      {"gb18030", kExitDone, "0", "code 0, message \"{\\\"ret\\\":0,\\\"msg\\\":\\\"分享成功\\\"",
       ""},
      {"bad-bytes", kExitFailed, "1", badContent + ", no message",
       unusable("bytes that are text in neither UTF-8 nor GB 18030")},
      {"empty", kExitFailed, "1", badContent + ", message \"\"", unusable("an empty body")},
      {"500", kExitFailed, "1", "code 10000, errorMsg \"the service answered HTTP 500\"",
       "the service answered HTTP 500 (pennonErrDomain 10000)"},
  };
  ASSERT_EQ(cases.size(), platform::tunoFaults().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const TunoRun faulted = share("under a fault", c.fault);
    EXPECT_EQ(faulted.status, c.status) << faulted.out << faulted.err;
    const std::vector<std::string> client = faulted.client();
    ASSERT_EQ(client.size(), 1u) << faulted.out;
    const std::string head = "client: addTopicResponse: retCode " + c.retCode + ", seq ";
    EXPECT_TRUE(client[0].starts_with(head)) << client[0];
    const size_t rest = client[0].find(", ", head.size());
    ASSERT_NE(rest, std::string::npos) << client[0];
    EXPECT_TRUE(client[0].substr(rest + 2).starts_with(c.rest)) << client[0];
    // The platform took the share and says which fault it played.
    EXPECT_NE(faulted.out.find("account mira; title="), std::string::npos) << faulted.out;
    EXPECT_NE(faulted.out.find("  answered with the fault " + c.fault + " (HTTP "),
              std::string::npos)
        << faulted.out;
    if (c.status == kExitFailed) {
      EXPECT_EQ(withoutPort(faulted.err), "tidora: the share failed: " + c.why + "\n");
    }
    // The client's Chinese text shows nowhere in an English run.
    EXPECT_EQ(faulted.out.find(APIResponse::kBadContentMessage), std::string::npos) << faulted.out;
  }

  // A Chinese run keeps the client's own text.
  platform::Bundle::setLanguage("zh-Hans");
  const TunoRun chinese = share("under a fault", "array");
  EXPECT_EQ(withoutPort(chinese.err),
            "tidora: the share failed: 服务器返回内容不正确: the service at http://127.0.0.1:P "
            "answered a JSON array\n");
  ASSERT_EQ(chinese.client().size(), 1u) << chinese.out;
  EXPECT_NE(chinese.client()[0].find("errorMsg \"服务器返回内容不正确\""), std::string::npos)
      << chinese.client()[0];
}

// A screen that turns every way, so the dialog can be shown on its side.
class TurningScreen : public platform::ui::ViewController {
 public:
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override {
    return true;
  }
};

class QuietSession : public PennonSessionDelegate {};

// As `tidora tuno login --screenshot` draws it with the keyboard up: on a phone on its side, the
// platform's login page scrolls so that the account field tapped into and its label show whole
// between the dialog's title bar and the keyboard.
TEST_F(TunoCommandTest, TheAccountFieldTappedOnItsSideShowsAboveTheKeyboard) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  using platform::ui::Rect;
  const std::optional<TunoRegistration> registration = TunoRegistration::fromBundle();
  ASSERT_TRUE(registration);
  platform::TunoPeer::Options options;
  options.appId = registration->appId;
  platform::TunoPeer peer(options);
  peer.pointRoles(platform::HostRoles::shared());
  platform::ui::AppDriver driver(platform::ui::Application::shared());
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
  window->setRootViewController(std::make_shared<TurningScreen>());
  window->makeKeyAndVisible();
  ASSERT_TRUE(driver.rotate(platform::ui::DeviceOrientation::LandscapeLeft));

  const auto session = std::make_shared<QuietSession>();
  const auto client = PennonOAuth::initWithAppId(registration->appId, session);
  client->setRedirectURI(TunoRegistration::defaultRedirectURI());
  client->authorize(std::vector<std::string>{"read_basic_user_info"}, false);
  const std::shared_ptr<PennonLoginView> dialog = client->loginDialog();
  ASSERT_TRUE(dialog);
  platform::ui::WebView& web = dialog->webView();
  const std::string field = "#" + std::string(platform::TunoPeer::kAccountFieldId);
  ASSERT_EQ(waitForPageElement(web, field, 60), PageElementWait::Shown);
  // A user taps once the dialog has bounced in.
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return dialog->layer().animationKeys().empty(); }, 10));

  ASSERT_TRUE(tapPageElement(*window, web, field));
  platform::ui::setPageFieldEditing(true);
  const Rect keyboard = *platform::ui::shownKeyboardFrame();
  const Rect titleBar = dialog->titleLabel().convertRect(dialog->titleLabel().bounds(), nullptr);
  // The field's and its label's boxes in the page, in the window's points.
  const auto onScreen = [&](const std::string& box) {
    double left = 0, top = 0, width = 0, height = 0;
    const std::string answer = web.stringByEvaluatingJavaScriptFromString(
        "(function () { var field = document.querySelector('" + field + "'); var box = " + box +
        ".getBoundingClientRect(); return [box.left, box.top, box.width, box.height].join(','); "
        "})()");
    if (std::sscanf(answer.c_str(), "%lf,%lf,%lf,%lf", &left, &top, &width, &height) != 4) {
      return std::optional<Rect>();
    }
    return std::optional<Rect>(web.convertRect(Rect::make(left, top, width, height), nullptr));
  };
  const auto inSight = [&] {
    for (const char* box : {"field", "field.labels[0]"}) {
      const std::optional<Rect> shown = onScreen(box);
      if (!shown || shown->intersects(keyboard) || shown->intersects(titleBar)) return false;
    }
    return true;
  };
  EXPECT_TRUE(platform::RunLoop::main().runUntil(inSight, 10))
      << "the field or its label lies under the keyboard or the title bar";
  platform::ui::setPageFieldEditing(false);
  dialog->dismissWithSuccess(false, false);
  platform::TunoPeer::clearRoles(platform::HostRoles::shared());
}

}  // namespace
}  // namespace tidora::app
