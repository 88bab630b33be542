// The Microblog service's login page in the real web engine, at the size the client's login
// view gives it: the page fits the view's width, its account field takes what is typed, and a
// click on "Allow" or "Refuse" sends the view to the redirect URI with a code the service then
// grants, or with the refusal's code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tools/peers/LirraPeer.h"

namespace platform {
namespace {

// Keeps every address the view is asked to go to.
class LirraPageDelegate : public ui::WebViewDelegate {
 public:
  bool shouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest& request,
                                  ui::WebViewNavigationType) override {
    asked.push_back(request.url);
    return true;
  }
  void webViewDidFinishLoad(ui::WebView&) override { ++ended; }
  void didFailLoadWithError(ui::WebView&, const ui::WebError&) override { ++ended; }

  std::vector<std::string> asked;
  int ended = 0;
};

class LirraPeerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    window_->makeKeyAndVisible();
    // Where the client's login view puts its web view.
    webView_ = ui::WebView::create(ui::Rect{0, 20, 320, 460});
    window_->addSubview(webView_);
    delegate_ = std::make_shared<LirraPageDelegate>();
    webView_->setDelegate(delegate_);
    webView_->loadRequest(ui::WebRequest{peer_.authorizeUrl("s-1")});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->ended == 1; }, 30));
  }

  std::string eval(const std::string& script) {
    return webView_->stringByEvaluatingJavaScriptFromString(script);
  }
  // Types `account` and clicks the button with the id `button`; the address the view is then
  // sent to.
  std::string answer(const std::string& account, const std::string& button) {
    eval("document.getElementById('account').value = '" + account +
         "'; "
         "document.getElementById('" +
         button + "').click(); 'ok'");
    const std::string redirect = peer_.redirectUrl() + "?";
    std::string landed;
    RunLoop::main().runUntil(
        [&] {
          for (const std::string& url : delegate_->asked) {
            if (url.starts_with(redirect)) landed = url;
          }
          return !landed.empty() && delegate_->ended >= 2;
        },
        30);
    return landed;
  }

  LirraPeer peer_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::WebView> webView_;
  std::shared_ptr<LirraPageDelegate> delegate_;
};

TEST_F(LirraPeerPageTest, ThePageFitsTheViewAndAllowingGivesACodeTheServiceGrants) {
  // Nothing sticks out sideways, and both buttons show within the view.
  EXPECT_EQ(eval("String(document.documentElement.scrollWidth)"), "320");
  for (const char* id : {"allow", "refuse", "account"}) {
    SCOPED_TRACE(id);
    const std::string box =
        eval(std::string("(function() { var r = document.getElementById('") + id +
             "').getBoundingClientRect(); return (r.right <= 320 && "
             "r.bottom <= 460 && r.width > 40) ? 'in' : 'out'; })()");
    EXPECT_EQ(box, "in");
  }
  testing::ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(ui::Renderer::renderToPng(*window_, dir / "page.png", 1, &error)) << error;
  EXPECT_TRUE(ui::Image::withContentsOfFile(dir / "page.png"));

  const std::string landed = answer("mira", "allow");
  ASSERT_FALSE(landed.empty());
  EXPECT_NE(landed.find("&state=s-1"), std::string::npos) << landed;
  EXPECT_EQ(peer_.allowed(), 1);
  EXPECT_NE(eval("document.body.textContent").find("Login finished"), std::string::npos);

  const size_t start = landed.find("code=") + 5;
  const std::string code = landed.substr(start, landed.find('&', start) - start);
  const HttpResponse granted = HttpClient::sendSync(HttpRequest::postForm(
      peer_.url(LirraPeer::kTokenPath), {{"client_id", peer_.options().appKey},
                                         {"client_secret", peer_.options().appSecret},
                                         {"grant_type", "authorization_code"},
                                         {"redirect_uri", peer_.redirectUrl()},
                                         {"code", code}}));
  EXPECT_EQ(granted.statusCode, 200) << granted.bodyString();
  ASSERT_EQ(peer_.grants().size(), 1u);
  EXPECT_EQ(peer_.grants()[0].account, "mira");
}

TEST_F(LirraPeerPageTest, RefusingSendsTheRefusalsCode) {
  const std::string landed = answer("mira", "refuse");
  EXPECT_TRUE(landed.ends_with("&error_code=31730")) << landed;
  EXPECT_EQ(peer_.refused(), 1);
  EXPECT_EQ(peer_.allowed(), 0);
}

}  // namespace
}  // namespace platform
