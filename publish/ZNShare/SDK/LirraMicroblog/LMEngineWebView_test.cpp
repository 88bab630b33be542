// The engine's authorize page in a real web view (the web engine starts in this program only).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

namespace tidora {
namespace {

// Counts the page loads that ended, however they ended.
class LMEnginePageWatcher : public platform::ui::WebViewDelegate {
 public:
  // Success and failure both count, so a page that fails to load ends the wait at once instead of
  // using up its 20 seconds; the checks after the wait tell the two apart.
  void webViewDidFinishLoad(platform::ui::WebView&) override { ++ended; }
  void didFailLoadWithError(platform::ui::WebView&, const platform::ui::WebError&) override {
    ++ended;
  }
  int ended = 0;
};

// One engine and one web view go through two calls that differ only in the exclusive flag, while
// the stored login stays valid throughout. The request count at the end covers both calls.
TEST(LMEngineWebViewTest, TheAuthorizePageLoadsFreshFromTheApiHostUnlessAnExclusiveLoginHolds) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  platform::testing::ScopedSandbox sandbox;
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("GET", "/oauth2/authorize", [](const platform::FakeRequest&) {
    platform::FakeResponse page = platform::FakeResponse::text("<p>Allow?</p>");
    page.contentType = "text/html";
    return page;
  });
  // Set before the engine is made, so that the page request goes to the fake server.
  platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole), server.baseUrl());

  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 320, 480});
  window->makeKeyAndVisible();
  auto webView = platform::ui::WebView::create(platform::ui::Rect{0, 0, 320, 480});
  window->addSubview(webView);
  auto watcher = std::make_shared<LMEnginePageWatcher>();
  webView->setDelegate(watcher);

  // A valid login on an exclusive engine keeps the page away.
  const std::string service = "LM_1234567890_MicroblogServiceName";
  // The three items make up a whole login. The expiry of 1 second after the epoch is long past but
  // not zero, which is enough for a session that counts as valid. Each text is stored by its
  // length, without the terminating zero.
  for (const auto& [account, text] :
       {std::pair{"MicroblogUserID", "42"}, std::pair{"MicroblogAccessToken", "t"},
        std::pair{"MicroblogExpireTime", "1.000000"}}) {
    platform::Keychain::shared()->set(
        service, account, platform::Data(text, text + std::char_traits<char>::length(text)));
  }
  // Made only after the items are stored, because an engine takes its login from the keychain when
  // it is created. The app key must be the one inside the service name above.
  auto engine = LMEngine::create("1234567890", "0123456789abcdef0123456789abcdef");
  engine->setRedirectURI("http://r.invalid/cb");
  engine->setIsUserExclusive(true);
  engine->doWebViewAuthorize(webView);
  EXPECT_FALSE(webView->isLoading());
  EXPECT_EQ(webView->url(), "");
  engine->setIsUserExclusive(false);
  engine->doWebViewAuthorize(webView);
  EXPECT_TRUE(webView->isLoading());
  // Taken while the override still stands, so that it names the fake server.
  const std::string authorizeURL = engine->authorizeURL();
  const bool ended = platform::RunLoop::main().runUntil([&] { return watcher->ended > 0; }, 20);
  // Cleared before the assertion that can leave the test early, or the override would leak into
  // later tests.
  platform::HostRoles::shared().clearOverride(LMEngine::kHostRole);
  ASSERT_TRUE(ended);

  // Exactly one request also proves that the call on the exclusive engine sent none.
  ASSERT_EQ(server.requestCount(), 1u);
  const platform::FakeRequest asked = server.requests()[0];
  EXPECT_EQ(asked.path, "/oauth2/authorize");
  EXPECT_EQ(asked.query, (platform::FakeRequest::Params{{"client_id", "1234567890"},
                                                        {"response_type", "code"},
                                                        {"redirect_uri", "http://r.invalid/cb"},
                                                        {"display", "mobile"}}));
  EXPECT_EQ(asked.headers.get("Cache-Control"), "no-cache");
  EXPECT_EQ(webView->url(), authorizeURL);
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.body.textContent"), "Allow?");
}

}  // namespace
}  // namespace tidora
