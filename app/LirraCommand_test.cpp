// `tidora lirra` as a new user meets it, on a home of its own: a post before any login, the
// login through the service's page, posts with and without a picture and under each fault of
// the service, logout and a post after it; a refused login; a stored login that has expired;
// a picture that cannot be read; the compose dialog drawn in each layout, sending, refusing an
// empty text and an over-long one; the newer client's sign-on through the client app with each of
// its answers, and a token the service then refuses.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/crypto/Keychain.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "src/common/ZNAppShareHost.h"
#include "tools/peers/LirraPeer.h"

namespace tidora::app {
namespace {

class LirraCommandTest : public ::testing::Test {
 protected:
  ~LirraCommandTest() override { platform::ui::Application::shared().reset(); }

  struct Run {
    int status;
    std::string out;
    std::string err;
    // The "report: ..." lines, in order.
    std::vector<std::string> reports() const {
      std::vector<std::string> lines;
      size_t at = 0;
      while ((at = out.find("report: ", at)) != std::string::npos) {
        if (at == 0 || out[at - 1] == '\n')
          lines.push_back(out.substr(at, out.find('\n', at) - at));
        at += 8;
      }
      return lines;
    }
  };
  static Run run(const std::function<int()>& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command();
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }
  static Run post(std::string text, std::string image = "", std::string fault = "") {
    LirraArguments arguments;
    arguments.text = std::move(text);
    arguments.imagePath = std::move(image);
    arguments.fault = std::move(fault);
    return run([&] { return runLirraPost(arguments); });
  }
  static std::string service() {
    return "LM_" + LMRegistration::fromBundle().value_or(LMRegistration{}).appKey +
           "_MicroblogServiceName";
  }
  // A login stored as the engine stores one, for `account`'s token of the played service.
  static void storeLogin(const std::string& account, double expireTime) {
    const platform::LirraPeer peer;
    const auto keychain = platform::Keychain::shared();
    auto text = [](const std::string& value) { return platform::Data(value.begin(), value.end()); };
    keychain->set(service(), "MicroblogUserID", text(peer.uidFor(account)));
    keychain->set(service(), "MicroblogAccessToken", text(peer.tokenFor(account)));
    keychain->set(service(), "MicroblogExpireTime", text(fmt::format("{:f}", expireTime)));
  }

  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
  // What the program's start installs: the login's redirect comes through it.
  const tidora::testing::ScopedShareHost shareHost_{appShareHost()};
};

// The lines of `out` that start with one of `prefixes`, in order.
std::vector<std::string> linesStartingWith(const std::string& out,
                                           const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    for (const std::string& prefix : prefixes) {
      if (line.starts_with(prefix)) {
        lines.push_back(line);
        break;
      }
    }
    at = end + 1;
  }
  return lines;
}

TEST_F(LirraCommandTest, ANewUserLogsInPostsAndLogsOut) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;

  Run before = post("too early");
  EXPECT_EQ(before.status, kExitFailed);
  EXPECT_NE(before.err.find("no Lirra Microblog login is stored"), std::string::npos) << before.err;
  EXPECT_EQ(before.out.find("service: POST"), std::string::npos) << before.out;

  LirraArguments login;
  login.account = "mira";
  login.screenshotDir = (files_ / "shots").string();
  Run logged = run([&] { return runLirraLogin(login); });
  ASSERT_EQ(logged.status, kExitDone) << logged.out << logged.err;
  EXPECT_EQ(logged.reports(), std::vector<std::string>{"report: class 1 status YES"}) << logged.out;
  EXPECT_NE(logged.out.find("took a grant of type authorization_code for mira: HTTP 200"),
            std::string::npos)
      << logged.out;
  EXPECT_NE(logged.out.find("Login page gone"), std::string::npos) << logged.out;
  EXPECT_NE(logged.out.find("Stored login: user " + platform::LirraPeer().uidFor("mira")),
            std::string::npos)
      << logged.out;
  for (const char* name : {"login-page.png", "login-page-upside-down.png"}) {
    const auto drawn = platform::ui::Image::withContentsOfFile(files_ / "shots" / name);
    ASSERT_TRUE(drawn) << name;
  }

  Run plain = post("hello 你好");
  EXPECT_EQ(plain.status, kExitDone) << plain.out << plain.err;
  EXPECT_EQ(plain.reports(), std::vector<std::string>{"report: class 2 status YES"});
  EXPECT_NE(plain.out.find("received /3/posts/update.json: account mira, status \"hello "
                           "你好\", no picture; taken"),
            std::string::npos)
      << plain.out;

  const platform::Data png =
      platform::ui::Image::withPixels(3, 2, std::vector<uint32_t>(6, 0xFF2060A0u))->pngData();
  const std::string picture =
      files_.write("picture.png", std::string(png.begin(), png.end())).string();
  Run withPicture = post("with a picture", picture);
  EXPECT_EQ(withPicture.status, kExitDone) << withPicture.out << withPicture.err;
  EXPECT_EQ(withPicture.reports(), std::vector<std::string>{"report: class 2 status YES"});
  EXPECT_NE(withPicture.out.find("received /3/posts/upload.json: account mira"), std::string::npos)
      << withPicture.out;
  EXPECT_NE(withPicture.out.find("a PNG of 3 x 2 pixels"), std::string::npos) << withPicture.out;

  // A broken service's answer is one failed post, whatever it is, said in words; the login stays.
  const std::string unreadable =
      "the service's answer could not be read (MicroblogSDKErrorDomain 101)";
  const struct {
    const char* fault;
    std::string why;
  } faults[] = {
      {"500", "the service answered HTTP 500 (MicroblogSDKErrorDomain 101)"},
      {"not-json", unreadable},
      {"array", unreadable},
      {"error-code",
       "the service refused it with error_code 10001: the service failed "
       "(MicroblogSDKErrorDomain 100)"},
      {"empty", unreadable},
      {"not-utf8", unreadable},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    Run faulted = post("under a fault", "", f.fault);
    EXPECT_EQ(faulted.status, kExitFailed) << faulted.out;
    const std::vector<std::string> reports = faulted.reports();
    ASSERT_EQ(reports.size(), 1u) << faulted.out;
    EXPECT_EQ(reports[0], "report: class 2 status NO error: " + f.why);
    EXPECT_EQ(faulted.err, "tidora: the post failed: " + f.why + "\n");
  }
  EXPECT_EQ(post("no uid in a post", "", "no-uid").status, kExitDone);

  Run out = run([] { return runLirraLogout(); });
  EXPECT_EQ(out.status, kExitDone);
  EXPECT_NE(out.out.find("Removed the stored login of user"), std::string::npos) << out.out;
  EXPECT_TRUE(platform::Keychain::shared()->accounts(service()).empty());
  Run after = post("after logging out");
  EXPECT_EQ(after.status, kExitFailed);
  EXPECT_NE(after.err.find("no Lirra Microblog login is stored"), std::string::npos);
  EXPECT_NE(run([] { return runLirraLogout(); }).out.find("No login was stored"),
            std::string::npos);
}

TEST_F(LirraCommandTest, ARefusedLoginReportsAndStoresNothing) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  LirraArguments login;
  login.account = "mira";
  login.refuse = true;
  Run refused = run([&] { return runLirraLogin(login); });
  // No login came of it, so the run fails as every login command's does.
  EXPECT_EQ(refused.status, kExitFailed) << refused.out << refused.err;
  EXPECT_EQ(refused.err, "tidora: no login came of it: the login was refused\n");
  EXPECT_TRUE(refused.reports().empty()) << refused.out;
  EXPECT_NE(refused.out.find("Tapped \"Refuse\""), std::string::npos);
  EXPECT_NE(refused.out.find("Login page gone"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("Stored login: none"), std::string::npos);
  EXPECT_EQ(refused.out.find("grant"), std::string::npos) << refused.out;
  EXPECT_TRUE(platform::Keychain::shared()->accounts(service()).empty());
}

// The client takes a login the keychain cannot keep and reports it done, as on the phone. Each
// command that logs in or out then says that the login was not kept, and where, and fails: not
// "the login failed: nothing failed", nor a second press of send that waits for a page that
// never answers.
TEST_F(LirraCommandTest, ALoginTheKeychainCannotKeepIsSaid) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  const std::filesystem::path file = platform::Keychain::defaultPath();
  const std::filesystem::path folder = file.parent_path();
  // A file where the keychain's folder should be: no write reaches it, even for root.
  const auto block = [&] { return platform::writeFileAtomically(folder, std::string_view("x")); };
  struct Case {
    const char* command;
    std::function<int()> run;
    std::string line;
    const char* done;  // a part of the output: what the client did
  };
  const Case cases[] = {
      {"lirra login", [] { return runLirraLogin({.account = "mira"}); },
       "tidora: the login could not be stored in the keychain: ", "report: class 1 status YES"},
      {"share compose",
       [] { return runShareCompose({.channel = "lirra", .text = "hi", .account = "mira"}); },
       "tidora: the login could not be stored in the keychain: ", "report: class 1 status YES"},
      {"lirra logout",
       [&] {
         // A login kept before the keychain's folder went.
         EXPECT_TRUE(platform::removeItem(folder));
         storeLogin("mira", platform::Clock::current().seconds() + 3600);
         EXPECT_TRUE(platform::removeItem(folder));
         EXPECT_TRUE(block());
         return runLirraLogout();
       },
       "tidora: the login could not be removed from the keychain: ", "Stored login: user "},
  };
  ASSERT_TRUE(platform::createDirectories(folder.parent_path()));
  ASSERT_TRUE(block());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Run ran = run(c.run);
    EXPECT_EQ(ran.status, kExitFailed) << ran.out << ran.err;
    EXPECT_TRUE(ran.err.starts_with(c.line)) << ran.err;
    EXPECT_NE(ran.err.find("the keychain's folder " + folder.string() + " is a file"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
    EXPECT_NE(ran.out.find(c.done), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("status 0"), std::string::npos) << ran.out;
  }
}

TEST_F(LirraCommandTest, AnExpiredLoginIsRemovedBeforeAnythingIsSent) {
  storeLogin("mira", platform::Clock::current().seconds() - 60);
  Run expired = post("too late");
  EXPECT_EQ(expired.status, kExitFailed);
  EXPECT_NE(expired.err.find("the stored login expired"), std::string::npos) << expired.err;
  EXPECT_EQ(expired.out.find("service: POST"), std::string::npos) << expired.out;
  EXPECT_TRUE(expired.reports().empty());
  EXPECT_TRUE(platform::Keychain::shared()->accounts(service()).empty());
}

TEST_F(LirraCommandTest, APictureThatCannotBeReadSendsNothing) {
  storeLogin("mira", platform::Clock::current().seconds() + 3600);
  const std::string notAPicture = files_.write("notes.txt", "not a picture").string();
  for (const std::string& path : {(files_ / "missing.png").string(), notAPicture}) {
    SCOPED_TRACE(path);
    Run refused = post("with a picture", path);
    EXPECT_EQ(refused.status, kExitFailed);
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
    EXPECT_EQ(refused.out.find("service:"), std::string::npos) << refused.out;
  }
  // The login is there and good: a post without the picture goes.
  EXPECT_EQ(post("without it").status, kExitDone);
}

TEST_F(LirraCommandTest, TheComposeDialogIsDrawnInEachLayoutAndSendsWithTheStoredLogin) {
  const platform::Data png =
      platform::ui::Image::withPixels(30, 20, std::vector<uint32_t>(600, 0xFF2060A0u))->pngData();
  const std::string picture =
      files_.write("picture.png", std::string(png.begin(), png.end())).string();
  auto compose = [&](LirraArguments arguments) {
    arguments.screenshotDir = (files_ / "shots").string();
    return run([&] { return runLirraCompose(arguments); });
  };
  auto drawn = [&](const std::string& name) {
    return platform::ui::Image::withContentsOfFile(files_ / "shots" / name) != nullptr;
  };

  // Without a login the dialog is shown and drawn, in every layout, and closed; nothing is sent.
  struct Layout {
    bool landscape;
    bool keyboard;
    const char* png;
    const char* shown;
  };
  for (const Layout& layout : {
           Layout{false, false, "compose-portrait.png", "Dialog: portrait, panel "},
           Layout{true, false, "compose-landscape.png", "Dialog: landscape, panel "},
           Layout{true, true, "compose-landscape-keyboard.png", "Dialog: landscape, panel "},
           Layout{false, true, "compose-portrait-keyboard.png", "Dialog: portrait, panel "},
       }) {
    SCOPED_TRACE(layout.png);
    platform::ui::Application::shared().reset();
    LirraArguments arguments;
    arguments.text = "hello 你好";
    arguments.imagePath = picture;
    arguments.landscape = layout.landscape;
    arguments.keyboard = layout.keyboard;
    const Run shown = compose(arguments);
    ASSERT_EQ(shown.status, kExitDone) << shown.out << shown.err;
    EXPECT_NE(shown.out.find(layout.shown), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(layout.keyboard ? "; keyboard up\n" : "; keyboard down\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("counting 5 of 140; the counter shows \"135\" (gray); send enabled"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("Picture: 30 x 20 pixels, shown ("), std::string::npos) << shown.out;
    EXPECT_TRUE(drawn(layout.png));
    // The dialog tells its owner in order as it comes and goes.
    EXPECT_EQ(linesStartingWith(shown.out, {"dialog:"}),
              (std::vector<std::string>{"dialog: sendViewWillAppear", "dialog: sendViewDidAppear",
                                        "dialog: sendViewWillDisappear",
                                        "dialog: sendViewDidDisappear"}));
    EXPECT_EQ(shown.out.find("service:"), std::string::npos) << shown.out;
  }

  LirraArguments sending;
  sending.text = "sent from the dialog";
  sending.send = true;
  const Run refused = compose(sending);
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_NE(refused.err.find("tidora lirra login logs in"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out.find("dialog:"), std::string::npos) << refused.out;

  storeLogin("mira", platform::Clock::current().seconds() + 3600);
  platform::ui::Application::shared().reset();
  sending.imagePath = picture;
  const Run sent = compose(sending);
  EXPECT_EQ(sent.status, kExitDone) << sent.out << sent.err;
  EXPECT_EQ(sent.reports(), std::vector<std::string>{"report: class 2 status YES"}) << sent.out;
  EXPECT_NE(sent.out.find("received /3/posts/upload.json: account mira, status \"sent from the "
                          "dialog\", a picture of "),
            std::string::npos)
      << sent.out;
  EXPECT_NE(sent.out.find("a PNG of 30 x 20 pixels"), std::string::npos) << sent.out;
  EXPECT_NE(sent.out.find("The dialog is still shown"), std::string::npos) << sent.out;

  // An empty text asks for one with an alert; an over-long one cannot be sent: nothing goes.
  struct Unsent {
    std::string text;
    const char* shown;
    bool alert;
  };
  for (const Unsent& unsent : {
           Unsent{"", "Shown: alert \"丽拉微博\": \"请输入微博内容\" [确定]", true},
           Unsent{[] {
                    std::string over;
                    for (int i = 0; i < 141; ++i) over += "好";
                    return over;
                  }(),
                  "the counter shows \"-1\" (red); send disabled", false},
       }) {
    SCOPED_TRACE(unsent.shown);
    platform::ui::Application::shared().reset();
    std::filesystem::remove(files_ / "shots" / "compose-portrait-alert.png");
    sending.text = unsent.text;
    sending.imagePath.clear();
    const Run nothing = compose(sending);
    EXPECT_EQ(nothing.status, kExitFailed);
    EXPECT_NE(nothing.out.find(unsent.shown), std::string::npos) << nothing.out;
    EXPECT_TRUE(nothing.reports().empty()) << nothing.out;
    EXPECT_NE(nothing.out.find("The service received no post"), std::string::npos) << nothing.out;
    EXPECT_EQ(drawn("compose-portrait-alert.png"), unsent.alert);
    EXPECT_NE(nothing.err.find("nothing was sent"), std::string::npos) << nothing.err;
  }
}

TEST_F(LirraCommandTest, EveryAnswerOfTheClientAppEndsTheSignOnInOneMessage) {
  const std::string domain = "LirraMicroblogSDKErrorDomain ";
  const std::string noToken =
      "client: lirramicroblog:accessTokenInvalidOrExpired: " + domain + "31715 \"Token expired\"";
  const std::string noCall = "request: request:didFailWithError: " + domain +
                             "31715 \"Token expired\" (no request was made)";
  struct Case {
    const char* answer;
    const char* fault;
    int status;
    // The "client:" and "request:" lines, each up to its end or to what the case leaves open.
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"token",
       "",
       kExitDone,
       {"client: lirramicroblogDidLogIn: user ",
        "request: request:didFinishLoadingWithResult: {\"id\":"}},
      // The lifetime is then "expires_in": the login holds.
      {"no-prompt",
       "",
       kExitDone,
       {"client: lirramicroblogDidLogIn: user ",
        "request: request:didFinishLoadingWithResult: {\"id\":"}},
      {"cancel", "", kExitFailed, {"client: lirramicroblogLogInDidCancel", noToken, noCall}},
      {"invalid",
       "",
       kExitFailed,
       {"client: lirramicroblog:logInDidFailWithError: " + domain + "202 \"Invalid sso params\"",
        noToken, noCall}},
      {"error",
       "",
       kExitFailed,
       {"client: lirramicroblog:logInDidFailWithError: " + domain + "21330 \"access denied\"",
        noToken, noCall}},
      {"none", "", kExitFailed, {"client: lirramicroblogLogInDidCancel", noToken, noCall}},
      // A token error reaches the client's delegate only, never the call's.
      {"token",
       "token",
       kExitFailed,
       {"client: lirramicroblogDidLogIn: user ",
        "client: lirramicroblog:accessTokenInvalidOrExpired: " + domain +
            "31727 \"expired_token\""}},
  };
  const std::map<std::string, std::string> nobodyLoggedIn = {
      {"cancel", "the user cancelled the sign-on in the client app"},
      {"none", "the user came back from the client app without an answer"},
      {"invalid",
       "the client app's answer was no valid sign-on (LirraMicroblogSDKErrorDomain 202)"},
      {"error", "access denied (LirraMicroblogSDKErrorDomain 21330)"},
  };
  const std::string token = platform::LirraPeer().tokenFor(LirraArguments().account);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " " + c.fault);
    platform::ui::Application::shared().reset();
    LirraArguments arguments;
    arguments.answer = c.answer;
    arguments.fault = c.fault;
    const Run signOn = run([&] { return runLirraSso(arguments); });
    EXPECT_EQ(signOn.status, c.status) << signOn.out << signOn.err;
    const std::vector<std::string> heard = linesStartingWith(signOn.out, {"client:", "request:"});
    ASSERT_EQ(heard.size(), c.heard.size()) << signOn.out;
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_TRUE(heard[i].starts_with(c.heard[i])) << heard[i] << "\nnot " << c.heard[i];
    }
    // Without an answer the user comes back on their own, and that ends the sign-on.
    const size_t back = signOn.out.find("The user comes back to the app without an answer\n");
    EXPECT_EQ(back != std::string::npos, std::string(c.answer) == "none") << signOn.out;
    if (back != std::string::npos) {
      EXPECT_LT(back, signOn.out.find("app: applicationDidBecomeActive\nclient: "
                                      "lirramicroblogLogInDidCancel"));
    }
    // What the app and the client print never shows the token.
    for (const std::string& line : linesStartingWith(signOn.out, {"app:", "client:", "request:"})) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    if (c.status == kExitFailed) {
      EXPECT_EQ(signOn.err.find('\n'), signOn.err.size() - 1) << signOn.err;
    }
    // A sign-on that logged nobody in says how it ended, not what the call then heard.
    if (const auto why = nobodyLoggedIn.find(arguments.answer); why != nobodyLoggedIn.end()) {
      EXPECT_EQ(signOn.err, "tidora: the sign-on logged nobody in: " + why->second + "\n");
      EXPECT_NE(signOn.out.find(noToken + " (no token was ever given"), std::string::npos)
          << signOn.out;
    }
  }
}

}  // namespace
}  // namespace tidora::app
