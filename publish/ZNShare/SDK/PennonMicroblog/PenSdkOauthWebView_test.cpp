// The login page of the Pennon Microblog session in a real web view (the web engine starts in
// this program only).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"

namespace tidora {
namespace {

// Counts the page loads that ended, however they ended.
class PenLoginPageWatcher : public platform::ui::WebViewDelegate {
 public:
  // A load that ends well and one that fails both add one, so the test's wait stops at once on a
  // failure instead of running to its limit; the checks after the wait tell the two apart.
  void webViewDidFinishLoad(platform::ui::WebView&) override { ++ended; }
  void didFailLoadWithError(platform::ui::WebView&, const platform::ui::WebError&) override {
    ++ended;
  }
  int ended = 0;
};

TEST(PenSdkOauthWebViewTest, TheLoginPageLoadsFromThePlatformWithTheFiveParameters) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  platform::testing::ScopedSandbox sandbox;
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  // The markup is served as HTML so that the engine parses it: the text read back at the end is
  // "Pennon login" without the p tags.
  server.route("GET", "/api-gw/oauth2/authorize", [](const platform::FakeRequest&) {
    platform::FakeResponse page = platform::FakeResponse::text("<p>Pennon login</p>");
    page.contentType = "text/html";
    return page;
  });
  std::string authorizeURL;
  std::string site;
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 320, 480});
  window->makeKeyAndVisible();
  auto webView = platform::ui::WebView::create(platform::ui::Rect{0, 0, 320, 480});
  window->addSubview(webView);
  auto watcher = std::make_shared<PenLoginPageWatcher>();
  webView->setDelegate(watcher);
  bool ended = false;
  {
    // The roles point at the server only while this object lives, so the load has to end inside
    // the block. What the later checks need is copied out to `site`, `authorizeURL` and `ended`.
    testing::PenRolesAtServer roles(server.baseUrl());
    // As the account-connect screen makes its session: the built-in key, the bare site.
    auto session = PenSdkOauth::initAppKey(PenSdkBase::getAppKey(), PenSdkBase::getAppSecret());
    site = PenRegistration::makerSiteAddress();
    session->setRedirectURI(site);
    authorizeURL = session->authorizeURL();
    session->doWebViewAuthorize(webView);
    EXPECT_TRUE(webView->isLoading());
    // doWebViewAuthorize only starts the load; the main run loop has to turn here until the
    // watcher has counted an end, or the limit of 20 is reached.
    ended = platform::RunLoop::main().runUntil([&] { return watcher->ended > 0; }, 20);
  }
  ASSERT_TRUE(ended);

  // This check must stop the test when it fails, because the next line reads the first request.
  ASSERT_EQ(server.requestCount(), 1u);
  const platform::FakeRequest asked = server.requests()[0];
  EXPECT_EQ(asked.method, "GET");
  // The server hands over unescaped values, so redirect_uri is compared with the plain address
  // although the URL carries it escaped.
  EXPECT_EQ(asked.query, (platform::FakeRequest::Params{{"client_id", "801362945"},
                                                        {"response_type", "token"},
                                                        {"wap", "2"},
                                                        {"redirect_uri", server.baseUrl()},
                                                        {"appfrom", "ios"}}));
  EXPECT_EQ(site, server.baseUrl());
  EXPECT_EQ(webView->url(), authorizeURL);
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.body.textContent"),
            "Pennon login");
}

}  // namespace
}  // namespace tidora
