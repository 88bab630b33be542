#include "app/PageTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

using platform::FakeResponse;
using platform::RunLoop;
using platform::ui::AffineTransform;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;
using platform::ui::WebView;
using platform::ui::Window;

// Counts the page loads that ended.
class LoadCounter : public platform::ui::WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { ++ended; }
  void didFailLoadWithError(WebView&, const platform::ui::WebError&) override { ++ended; }
  int ended = 0;
};

// Two buttons that write into the title which of them was clicked and whether the click came
// from the user's input (a script's click() is not trusted).
std::string formPage(const std::string& above) {
  return "<body style='margin:0'>" + above +
         "<button id='allow' style='width:120px;height:40px' onclick=\"document.title += "
         "'allow ' + event.isTrusted\">Allow</button>"
         "<button id='refuse' style='width:120px;height:40px' onclick=\"document.title += "
         "'refuse ' + event.isTrusted\">Refuse</button>";
}

class PageTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
    window_->makeKeyAndVisible();
    window_->addSubview(holder_);
    holder_->addSubview(webView_);
    webView_->setDelegate(counter_);
  }

  bool load(const std::string& page) {
    const int before = counter_->ended;
    webView_->loadHTMLString(page, "http://127.0.0.1:9/");
    return RunLoop::main().runUntil([&] { return counter_->ended > before; }, 20);
  }
  std::string title() { return webView_->stringByEvaluatingJavaScriptFromString("document.title"); }

  std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect{0, 0, 320, 480});
  std::shared_ptr<View> holder_ = std::make_shared<View>(Rect{0, 0, 320, 480});
  std::shared_ptr<WebView> webView_ = WebView::create(Rect{0, 20, 320, 460});
  std::shared_ptr<LoadCounter> counter_ = std::make_shared<LoadCounter>();
};

// The wait for a form follows the page: it ends with the form, or at once when what the page
// served ended first or the page answered an error, long before its limit (which a virtual clock
// reaches at once once the page is idle).
TEST_F(PageTapTest, TheWaitForAnElementEndsWithTheFormOrWithThePagesBusiness) {
  const platform::testing::ScopedVirtualClock clock(1700000000);
  constexpr double kLimit = 600;
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  struct Case {
    const char* name;
    std::string page;
    int status;        // served by the server with this status; 0 loads the page as a string
    bool endedFirst;   // `ended` says so
    bool viewRemoved;  // the web view is taken out of its window before the wait
    PageElementWait expected;
  };
  const Case cases[] = {
      {"the form shows", formPage(""), 0, false, false, PageElementWait::Shown},
      {"the form shows on a page served", formPage(""), 200, false, false, PageElementWait::Shown},
      {"the page has no form, the login ended", "<p>error</p>", 0, true, false,
       PageElementWait::Ended},
      {"the page's view was taken away", "<p>error</p>", 0, false, true, PageElementWait::Ended},
      {"the page answered 404", "<p>not found</p>", 404, false, false, PageElementWait::ErrorPage},
      {"the page answered 500", "<p>down</p>", 500, false, false, PageElementWait::ErrorPage},
      {"the page has no form", "<p>nothing</p>", 200, false, false, PageElementWait::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status == 0) {
      ASSERT_TRUE(load(c.page));
    } else {
      const std::string path = "/page" + std::to_string(&c - cases);
      server.route("GET", path, [page = c.page, status = c.status](const platform::FakeRequest&) {
        FakeResponse served = FakeResponse::text(page, status);
        served.contentType = "text/html";
        return served;
      });
      const int before = counter_->ended;
      webView_->loadRequest(platform::ui::WebRequest{server.url(path)});
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return counter_->ended > before; }, 20));
    }
    if (c.viewRemoved) webView_->removeFromSuperview();
    const bool endedFirst = c.endedFirst;
    EXPECT_EQ(waitForPageElement(*webView_, "#allow", kLimit, [endedFirst] { return endedFirst; }),
              c.expected);
    if (c.viewRemoved) holder_->addSubview(webView_);
  }
}

TEST_F(PageTapTest, TheElementHearsAFingersClickWhereverItsViewStands) {
  const struct {
    const char* name;
    double turn;        // of the web view's superview, in radians
    std::string above;  // what the page shows before the buttons
  } cases[] = {
      {"upright", 0, "<div style='height:200px'></div>"},
      {"upside down", -std::numbers::pi, "<div style='height:30px'></div>"},
      {"turned a quarter", std::numbers::pi / 2, "<div style='height:100px'></div>"},
      {"below what shows", 0, "<div style='height:1500px'></div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    holder_->setTransform(AffineTransform::rotation(c.turn));
    ASSERT_TRUE(load(formPage(c.above)));
    EXPECT_TRUE(tapPageElement(*window_, *webView_, "#allow"));
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !title().empty(); }, 10));
    EXPECT_EQ(title(), "allow true");
  }
}

// A link that wraps onto the next line is tapped on its first line: the middle of the box around
// both lines lies on the text before and after it.
TEST_F(PageTapTest, AWrappedLinkIsTappedOnItsFirstLine) {
  ASSERT_TRUE(
      load("<body style='margin:0'><div style='width:200px;font:16px monospace'>"
           "xxxxxxxxxxxxxxxxxx <a id='link' href='#' onclick=\"document.title = 'link ' "
           "+ event.isTrusted; return false\">aa bb</a> yyyyyyyyyyyyyyyyyy</div>"));
  const auto box = pageElementRect(*webView_, "#link");
  ASSERT_TRUE(box);
  EXPECT_LT(box->size.width, 100) << "one line's box";
  EXPECT_TRUE(tapPageElement(*window_, *webView_, "#link"));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !title().empty(); }, 10));
  EXPECT_EQ(title(), "link true");
}

// A finger waits for the page's view to stand still, as for the login dialog that bounces in
// while its page is typed into: a view on the move takes no touches, so a tap at once would land
// on what lies under it. A view that stands in front of the element takes no tap meant for it:
// nothing is tapped.
TEST_F(PageTapTest, ATapWaitsForThePageToStandStillAndNeverLandsOnWhatCoversIt) {
  ASSERT_TRUE(load(formPage("<div style='height:100px'></div>")));
  // Two steps, the second begun as the first ends, each longer than reading the element's box.
  const auto step = [this](double scale, std::function<void(bool)> then) {
    ViewAnimation::animateWithDuration(
        0.5, [&] { holder_->setTransform(AffineTransform::scale(scale, scale)); }, std::move(then));
  };
  step(1.05, [&](bool) { step(1, {}); });
  ASSERT_TRUE(ViewAnimation::blocksUserInteraction(*holder_));
  EXPECT_TRUE(tapPageElement(*window_, *webView_, "#allow"));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !title().empty(); }, 10));
  EXPECT_EQ(title(), "allow true");

  const auto cover = std::make_shared<View>(Rect{0, 100, 320, 100});
  window_->addSubview(cover);
  EXPECT_FALSE(tapPageElement(*window_, *webView_, "#refuse"));
  cover->removeFromSuperview();
  RunLoop::main().runFor(0);
  EXPECT_EQ(title(), "allow true");
}

TEST_F(PageTapTest, NothingIsTappedWithoutAnElementThatShows) {
  ASSERT_TRUE(load(formPage("<p id='gone' style='display:none'>x</p>")));
  for (const char* selector : {"#missing", "##not a selector", "#gone", "p:empty"}) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(pageElementRect(*webView_, selector), std::nullopt);
    EXPECT_FALSE(tapPageElement(*window_, *webView_, selector));
  }
  // The web view is hidden: the element has a box in the page, but no finger reaches it.
  ASSERT_TRUE(pageElementRect(*webView_, "#refuse"));
  webView_->setHidden(true);
  EXPECT_FALSE(tapPageElement(*window_, *webView_, "#refuse"));
  webView_->setHidden(false);
  RunLoop::main().runFor(0);
  EXPECT_EQ(title(), "");
}

TEST_F(PageTapTest, TheBoxIsInTheWebViewsPoints) {
  ASSERT_TRUE(load(formPage("<div style='height:50px'></div>")));
  const auto box = pageElementRect(*webView_, "#refuse");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size.width, 120);
  EXPECT_EQ(box->size.height, 40);
  EXPECT_EQ(box->origin.y, 50);
  EXPECT_EQ(box->origin.x, 120) << "beside the first button";
}

TEST_F(PageTapTest, TypingFillsTheFieldAndTellsTheEmptyTextFromNoField) {
  ASSERT_TRUE(
      load(formPage("<input id='account' oninput=\"document.title = '[' + "
                    "this.value + ']'\">")));
  const struct {
    const char* selector;
    const char* text;
    bool typed;
  } cases[] = {
      {"#account", "mira 图诺 'quoted' \\", true},
      {"#account", "", true},
      {"#missing", "", false},
      {"#missing", "mira", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " <- " + c.text);
    EXPECT_EQ(typeIntoPageField(*window_, *webView_, c.selector, c.text), c.typed);
    if (c.typed) {
      EXPECT_EQ(title(), std::string("[") + c.text + "]") << "the page heard the input";
    }
  }
}

}  // namespace
}  // namespace tidora::app
