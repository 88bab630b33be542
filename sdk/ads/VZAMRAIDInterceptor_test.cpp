/*
 * Checks the interceptor at two levels. The plain tests call its static operations with hand-made
 * requests; the page tests load HTML in a real web view against a loopback server and read from
 * the page's title which script ran. The interceptor's state is process-wide, so tests that change
 * it hold a restorer, and pages put in the stash are removed again. In the page tests the observer
 * records interceptions on the hook thread under a mutex, and the main thread compares copies of
 * that record.
 */
#include "sdk/ads/VZAMRAIDInterceptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/GzipTestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAWebView.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;
using platform::FakeServer;
using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebError;
using platform::ui::WebRequest;
using platform::ui::WebView;
using platform::ui::WebViewDelegate;
using platform::ui::Window;

// An empty referer leaves the header out altogether, so such a request stands for one whose page
// is not named.
WebRequest scriptRequest(std::string url, std::string referer) {
  WebRequest request;
  request.url = std::move(url);
  if (!referer.empty()) request.headers.emplace_back("Referer", std::move(referer));
  return request;
}

// Puts the interceptor back as a process starts it: allowed, default addresses on the
// configured "adsmedia" role, no observer.
struct MRAIDInterceptorRestorer {
  ~MRAIDInterceptorRestorer() {
    // The override has to go before the reset, because resetToDefaultPaths reads the role as it
    // stands at that moment; the other way round, the test's host would stay in the addresses.
    platform::HostRoles::shared().clearOverride("adsmedia");
    VZAMRAIDInterceptor::resetToDefaultPaths();
    VZAMRAIDInterceptor::allow();
    VZAMRAIDInterceptor::setInterceptionObserver({});
  }
};

TEST(VZAMRAIDInterceptorTest, AddressesDefaultToTheMediaRoleAndAreKeptAsGiven) {
  MRAIDInterceptorRestorer restorer;
  // The role ends in a slash and the script paths begin with one; the expected addresses below
  // show that they join with a single slash.
  platform::HostRoles::shared().setOverride("adsmedia", "http://127.0.0.1:7/media/");
  VZAMRAIDInterceptor::resetToDefaultPaths();
  EXPECT_EQ(VZAMRAIDInterceptor::bannerImplementationPath(),
            "http://127.0.0.1:7/media/mraid/v3/vz_rich_banner.js");
  EXPECT_EQ(VZAMRAIDInterceptor::interstitialImplementationPath(),
            "http://127.0.0.1:7/media/mraid/v3/vz_rich_interstitial.js");
  EXPECT_EQ(VZAMRAIDInterceptor::expandedBannerImplementationPath(),
            "http://127.0.0.1:7/media/mraid/v3/vz_rich_expanded_banner.js");

  VZAMRAIDInterceptor::setBannerImplementationPath("http://127.0.0.1:7/b.js");
  // nullopt and the empty string are different values and must both come back as given: one means
  // no address, the other is an address like any other.
  VZAMRAIDInterceptor::setInterstitialImplementationPath(std::nullopt);
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath("");
  EXPECT_EQ(VZAMRAIDInterceptor::bannerImplementationPath(), "http://127.0.0.1:7/b.js");
  EXPECT_EQ(VZAMRAIDInterceptor::interstitialImplementationPath(), std::nullopt);
  EXPECT_EQ(VZAMRAIDInterceptor::expandedBannerImplementationPath(), "");

  // The override is still set, so the defaults come back on the test's host and replace the
  // nullopt.
  VZAMRAIDInterceptor::resetToDefaultPaths();
  EXPECT_EQ(VZAMRAIDInterceptor::interstitialImplementationPath(),
            "http://127.0.0.1:7/media/mraid/v3/vz_rich_interstitial.js");
}

TEST(VZAMRAIDInterceptorTest, TheRefererNamesThePage) {
  const struct {
    const char* referer;
    std::optional<std::string> url;
  } cases[] = {
      {"http://ads.example/page", "http://ads.example/page"},
      {"", std::nullopt},
      {"not a url at all", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.referer);
    auto url =
        VZAMRAIDInterceptor::refererURLFromRequest(scriptRequest("http://a/mraid.js", c.referer));
    ASSERT_EQ(url.has_value(), c.url.has_value());
    if (url) {
      EXPECT_EQ(url->absoluteString(), *c.url);
    }
  }
  // Header names match whatever their case, so a lower-case "referer" names the page too.
  WebRequest lowerCase;
  lowerCase.headers.emplace_back("referer", "http://ads.example/p");
  EXPECT_TRUE(VZAMRAIDInterceptor::refererURLFromRequest(lowerCase));
}

TEST(VZAMRAIDInterceptorTest, OnlyMraidJsAwayFromTheScriptAddressesIsRedirected) {
  MRAIDInterceptorRestorer restorer;
  VZAMRAIDInterceptor::setBannerImplementationPath("http://127.0.0.1:7/banner/mraid.js");
  // A nullopt address must be skipped in the comparison rather than read, while the two others
  // still count.
  VZAMRAIDInterceptor::setInterstitialImplementationPath(std::nullopt);
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath("http://127.0.0.1:7/vz_rich.js");
  const struct {
    const char* url;
    bool redirected;
  } cases[] = {
      {"http://ads.example/mraid.js", true},
      {"http://ads.example/a/mraid.js?v=3", true},
      {"http://127.0.0.1:7/other/mraid.js", true},
      {"http://127.0.0.1:7/banner/mraid.js", false},  // one of the script addresses itself
      {"http://127.0.0.1:7/vz_rich.js", false},
      {"http://ads.example/mraid.jsx", false},
      {"http://ads.example/mraid.js/x.js", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(VZAMRAIDInterceptor::shouldRedirectForMRAID(scriptRequest(c.url, "")), c.redirected);
  }
}

TEST(VZAMRAIDInterceptorTest, OnlyAllowedRequestsOfKnownLivePagesAreTaken) {
  MRAIDInterceptorRestorer restorer;
  EXPECT_TRUE(VZAMRAIDInterceptor::isAllowed()) << "the first use allows";
  auto view = std::make_shared<platform::ui::View>();
  // Stashed with a trailing slash but asked for without one. The lookups below also differ by a
  // fragment and by the explicit default port 80, and all of them must find this entry.
  VZAAdURLStash::add("http://known.example/ad/", view);
  const WebRequest known =
      scriptRequest("http://known.example/mraid.js", "http://known.example/ad");
  EXPECT_TRUE(VZAMRAIDInterceptor::canInitWithRequest(known));
  EXPECT_TRUE(VZAMRAIDInterceptor::canInitWithRequest(
      scriptRequest("http://known.example/mraid.js", "http://known.example/ad#x")));
  EXPECT_TRUE(VZAMRAIDInterceptor::canInitWithRequest(
      scriptRequest("http://known.example/mraid.js", "http://known.example:80/ad")));
  EXPECT_FALSE(VZAMRAIDInterceptor::canInitWithRequest(
      scriptRequest("http://known.example/mraid.js", "http://unknown.example/ad")));
  EXPECT_FALSE(
      VZAMRAIDInterceptor::canInitWithRequest(scriptRequest("http://known.example/mraid.js", "")));

  VZAMRAIDInterceptor::disallow();
  EXPECT_FALSE(VZAMRAIDInterceptor::isAllowed());
  EXPECT_FALSE(VZAMRAIDInterceptor::canInitWithRequest(known));
  // Neither switch counts its calls: a second disallow needs no second allow, and a second allow
  // changes nothing.
  VZAMRAIDInterceptor::disallow();
  VZAMRAIDInterceptor::allow();
  VZAMRAIDInterceptor::allow();
  EXPECT_TRUE(VZAMRAIDInterceptor::canInitWithRequest(known));

  // The stash does not keep the view alive. Once the last owner lets go, the entry no longer makes
  // its page known, even before it is removed.
  view.reset();
  EXPECT_FALSE(VZAMRAIDInterceptor::canInitWithRequest(known)) << "the page's view went away";
  VZAAdURLStash::remove("http://known.example/ad");
}

// Notes the end of each load of the view.
class LoadEnds : public WebViewDelegate {
 public:
  // Success and failure raise the same count, since loadPage only needs to know that a load is
  // over; the title tells how it went.
  void webViewDidFinishLoad(WebView&) override { ++ended; }
  void didFailLoadWithError(WebView&, const WebError&) override { ++ended; }
  int ended = 0;
};

// A page of the loopback server that loads "mraid.js" relatively, in a real web view; the
// server is the media host too, whose scripts each tell in the page's title which one ran.
class VZAMRAIDInterceptorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an engine the test is skipped before the view and the observer are set up. TearDown
    // still runs after a skip, and it needs nothing but the server's address.
    std::string why;
    if (!WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
    window_ = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window_->makeKeyAndVisible();
    webView_ = WebView::create(Rect{0, 0, 320, 50});
    window_->addSubview(webView_);
    ends_ = std::make_shared<LoadEnds>();
    webView_->setDelegate(ends_);

    platform::HostRoles::shared().setOverride("adsmedia", server_.url("/media"));
    // Has to follow the override, or the three addresses would still point at the former media
    // host.
    VZAMRAIDInterceptor::resetToDefaultPaths();
    serveScript("/media/mraid/v3/vz_rich_banner.js", "banner");
    serveScript("/media/mraid/v3/vz_rich_interstitial.js", "interstitial");
    serveScript("/media/mraid/v3/vz_rich_expanded_banner.js", "expanded");
    // The script the page's own relative "mraid.js" resolves to. Its mark in the title shows that
    // the request was passed on and not answered by the hook.
    serveScript("/dir/mraid.js", "server");
    VZAMRAIDInterceptor::setInterceptionObserver([this](const VZAMRAIDInterception& seen) {
      std::lock_guard lock(mutex_);
      interceptions_.push_back(seen);
    });
  }
  void TearDown() override { VZAAdURLStash::remove(page()); }

  void serveScript(const std::string& path, const std::string& mark) {
    // The mark is captured by value because the handler outlives this call. Each script appends a
    // space and its mark, so a title of "ran" becomes "ran banner".
    server_.route("GET", path, [mark](const FakeRequest&) {
      FakeResponse response = FakeResponse::text("document.title += ' " + mark + "';");
      response.contentType = "application/javascript";
      // The engine keeps a passed script its server lets it keep, and a later page of the same
      // address gets it without the hook being asked: each case here must reach the hook.
      response.headers.add("Cache-Control", "no-store");
      return response;
    });
  }
  std::string page() const { return server_.url("/dir/page"); }

  // Loads the page and answers its title once the load has ended: "ran" and the mark of the
  // script that ran, or "ran failed".
  std::string loadPage() {
    // The page's address is given as the base URL: "mraid.js" resolves against it to
    // "/dir/mraid.js", and it is the referer the stash is asked for.
    webView_->loadHTMLString(
        "<script>document.title = 'ran';</script><script src='mraid.js' "
        "onerror=\"document.title += ' failed'\"></script>",
        page());
    const int ended = ends_->ended;
    // Waits for the count to rise above its present value, so loads that ended earlier in the same
    // test do not satisfy it. A load that does not end in time yields a text no expected title
    // equals.
    if (!RunLoop::main().runUntil([&] { return ends_->ended > ended; }, 20)) return "(no end)";
    return webView_->stringByEvaluatingJavaScriptFromString("document.title");
  }
  // Returns a copy taken under the lock, as the hook thread may append while the test looks at the
  // result.
  std::vector<VZAMRAIDInterception> interceptions() {
    std::lock_guard lock(mutex_);
    return interceptions_;
  }

  MRAIDInterceptorRestorer restorer_;
  FakeServer server_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<WebView> webView_;
  std::shared_ptr<LoadEnds> ends_;
  std::mutex mutex_;
  std::vector<VZAMRAIDInterception> interceptions_;
};

TEST_F(VZAMRAIDInterceptorPageTest, EachKnownPageIsServedTheScriptChosenForIt) {
  std::mutex mutex;
  std::vector<std::thread::id> chooserThreads;
  const auto choose = [&](VZAMRAIDScript script) -> VZAMRAIDScriptChooser {
    // The script is captured by value since it is a parameter of the enclosing lambda and gone
    // when the chooser runs. The mutex and the thread list are captured by reference and outlive
    // the page loads.
    return [&, script] {
      std::lock_guard lock(mutex);
      chooserThreads.push_back(std::this_thread::get_id());
      return script;
    };
  };
  const struct {
    const char* name;
    bool stashed;
    VZAMRAIDScriptChooser chooser;
    const char* title;
  } cases[] = {
      {"an expanded ad's or web app's page", true, nullptr, "ran expanded"},
      {"a slot's banner", true, choose(VZAMRAIDScript::Banner), "ran banner"},
      {"a slot's interstitial", true, choose(VZAMRAIDScript::Interstitial), "ran interstitial"},
      {"a page the SDK does not show", false, nullptr, "ran server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the entry of the case before, so its chooser cannot serve this one, and the last case
    // really is an unknown page.
    VZAAdURLStash::remove(page());
    if (c.stashed) VZAAdURLStash::add(page(), webView_, c.chooser);
    EXPECT_EQ(loadPage(), c.title);
  }
  const auto seen = interceptions();
  // Four pages were loaded but three intercepted: the page missing from the stash is passed on,
  // and a pass is not told to the observer.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].scriptAddress, server_.url("/media/mraid/v3/vz_rich_expanded_banner.js"));
  EXPECT_EQ(seen[1].scriptAddress, server_.url("/media/mraid/v3/vz_rich_banner.js"));
  EXPECT_EQ(seen[2].scriptAddress, server_.url("/media/mraid/v3/vz_rich_interstitial.js"));
  for (const auto& interception : seen) {
    EXPECT_EQ(interception.page, page());
    EXPECT_TRUE(interception.served);
    const std::string& address = interception.scriptAddress;
    // The expanded name has to be tested before falling back to "banner", since
    // "vz_rich_expanded_banner.js" ends in "banner.js" as well.
    const std::string mark = address.ends_with("expanded_banner.js") ? "expanded"
                             : address.ends_with("interstitial.js")  ? "interstitial"
                                                                     : "banner";
    // Rebuilds the text serveScript sent, to know its length: for "banner" it is document.title +=
    // ' banner'; with 28 characters, so the outcome reads "served 28 bytes".
    const std::string script = "document.title += ' " + mark + "';";
    EXPECT_EQ(interception.outcome, "served " + std::to_string(script.size()) + " bytes");
  }
  // The slot's chooser is asked on the hook thread, where it may only set atomics.
  ASSERT_EQ(chooserThreads.size(), 2u);
  for (const auto thread : chooserThreads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(VZAMRAIDInterceptorPageTest, ASlotsOwnPageIsServedItsTypesScriptAndMarksTheSlot) {
  auto banner = VZABannerView::create(Rect{0, 0, 320, 50});
  window_->addSubview(banner);
  // The test adds nothing to the stash itself: the page becomes known through the slot that loads
  // it, with the slot's own chooser.
  auto slot = banner->objectPrivate();
  ASSERT_TRUE(slot);
  const auto loadSlotPage = [&] {
    const size_t before = interceptions().size();
    slot->webView()->loadHTMLString(
        "<script>document.title = 'ran';</script><script src='mraid.js' "
        "onerror=\"document.title += ' failed'\"></script>",
        page());
    std::string title;
    RunLoop::main().runUntil(
        [&] {
          title = slot->webView()->stringByEvaluatingJavaScriptFromString("document.title");
          // The slot's web view does not report to the fixture's delegate, so the title is polled.
          // "ran" alone has no space, while "ran banner" and "ran failed" do. The interception
          // count keeps the title of an earlier load, which has a space too, from ending the wait
          // before the new request was answered.
          return interceptions().size() > before && title.find(' ') != std::string::npos;
        },
        20);
    return title;
  };
  EXPECT_FALSE(slot->isMRAID());
  EXPECT_EQ(loadSlotPage(), "ran banner");
  // Being asked for the script is what marks the slot; it was unmarked until its page requested
  // "mraid.js".
  EXPECT_TRUE(slot->isMRAID());

  // The same slot and page address now get the other script, so the type is looked at for each
  // request and not fixed when the slot is made.
  slot->setAdType(VZAAdType::forInterstitial(), false);
  EXPECT_EQ(loadSlotPage(), "ran interstitial");
  banner->removeFromSuperview();
}

TEST_F(VZAMRAIDInterceptorPageTest, AScriptAddressItselfAndADisallowedPageLoadAsUsual) {
  VZAAdURLStash::add(page(), webView_);
  // Makes the page's own script URL one of the three addresses. Although the page is known and
  // interception is on, the request is passed on, so the server's script runs and nothing is
  // recorded.
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath(server_.url("/dir/mraid.js"));
  EXPECT_EQ(loadPage(), "ran server");
  EXPECT_TRUE(interceptions().empty());
  // The page's own request reached the server, as the page sent it.
  EXPECT_EQ(server_.lastRequest("/dir/mraid.js").headers.get("Referer").value_or(""), page());

  // Restores the addresses first, so that the switch alone explains why the next load is not
  // intercepted.
  VZAMRAIDInterceptor::resetToDefaultPaths();
  VZAMRAIDInterceptor::disallow();
  EXPECT_EQ(loadPage(), "ran server");
  EXPECT_TRUE(interceptions().empty());

  VZAMRAIDInterceptor::allow();
  // The page is still in the stash, so allowing again is enough for the same page to be served.
  EXPECT_EQ(loadPage(), "ran expanded");
  EXPECT_EQ(interceptions().size(), 1u);
}

// A script that cannot be had fails the page's load of it, never a silently empty script (which
// would count as loaded: the page's onerror would not run), and nothing of the failure stays:
// the next request fetches anew.
TEST_F(VZAMRAIDInterceptorPageTest, AScriptThatCannotBeFetchedFailsThePagesLoadOfIt) {
  VZAAdURLStash::add(page(), webView_);
  int closedPort;
  {
    // Takes a port that was just in use and gives it back when the block ends, so a connection to
    // it finds no server.
    FakeServer gone;
    closedPort = gone.port();
  }
  const struct {
    const char* name;
    std::optional<std::string> address;
    const char* outcome;
  } cases[] = {
      {"missing", server_.url("/media/none.js"), "failed: status 404"},
      {"server error", server_.url("/media/broken.js"), "failed: status 500"},
      {"empty but 204", server_.url("/media/empty.js"), "failed: status 204"},
      {"no server", "http://127.0.0.1:" + std::to_string(closedPort) + "/x.js", "failed: "},
      {"no address", std::nullopt, "failed: no script address"},
  };
  // A body that would append " x" if it ran. The expected title "ran failed" therefore also shows
  // that the text of an error answer does not reach the page as a script.
  server_.route("GET", "/media/broken.js", [](const FakeRequest&) {
    return FakeResponse::text("document.title += ' x';", 500);
  });
  // 204 is a success status with no body, yet only 200 counts as a script; served as it is, it
  // would be a script that loaded empty.
  server_.route("GET", "/media/empty.js",
                [](const FakeRequest&) { return FakeResponse::text("", 204); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VZAMRAIDInterceptor::setExpandedBannerImplementationPath(c.address);
    const size_t before = interceptions().size();
    EXPECT_EQ(loadPage(), "ran failed");
    const auto seen = interceptions();
    // One record per load: a failed fetch is reported once and not tried again for the same
    // request.
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_FALSE(seen.back().served);
    EXPECT_TRUE(seen.back().outcome.starts_with(c.outcome)) << seen.back().outcome;
  }

  // The address that answered 404 in the first case now has a script. A failure kept from then
  // would leave the title at "ran failed".
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath(server_.url("/media/none.js"));
  serveScript("/media/none.js", "late");
  EXPECT_EQ(loadPage(), "ran late");
}

// A script answer is read whole on the engine's resource thread: one past the bound is not.
TEST_F(VZAMRAIDInterceptorPageTest, AScriptPastTheBoundIsNotServed) {
  VZAAdURLStash::add(page(), webView_);
  // A few kilobytes on the wire that unpack to one byte more than the library reads.
  const std::string packed =
      platform::testing::gzip(std::string(VZANetworkUtilities::kMaxAnswerBytes + 1, ' '));
  server_.route("GET", "/media/huge.js", [packed](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(packed);
    response.headers.set("Content-Encoding", "gzip");
    return response;
  });
  VZAMRAIDInterceptor::setExpandedBannerImplementationPath(server_.url("/media/huge.js"));
  const size_t before = interceptions().size();
  // The title is not looked at; the recorded outcome tells a body over the bound from other
  // failures.
  loadPage();
  const auto seen = interceptions();
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_FALSE(seen.back().served);
  EXPECT_EQ(seen.back().outcome, "failed: the answer's body is longer than 8388608 bytes");
}

// The ad server's peer plays the ad server and the media host: its rich-media page tells which
// script ran, or that none could load.
TEST_F(VZAMRAIDInterceptorPageTest, ThePeersRichMediaPageShowsTheScriptItWasServed) {
  platform::AdServerPeer peer;
  ASSERT_TRUE(peer.isRunning());
  // Moves the media role from the fixture's server to the peer, so the expanded banner's default
  // path is now answered there.
  platform::HostRoles::shared().setOverride("adsmedia", peer.baseUrl());
  VZAMRAIDInterceptor::resetToDefaultPaths();
  const std::string adPage = peer.adUrl("rich-media");
  // Fetches the page's HTML directly, so it can be loaded below with the ad's address as its base;
  // that address is then the referer, and it is the one put in the stash.
  const platform::HttpResponse ad = [&] {
    platform::HttpRequest request;
    request.url = adPage;
    return platform::HttpClient::sendSync(request);
  }();
  ASSERT_EQ(ad.statusCode, 200);
  VZAAdURLStash::add(adPage, webView_);
  const struct {
    bool missing;
    const char* shown;
    const char* mark;
  } cases[] = {
      {false, "rich-media script: expanded", "expanded"},
      {true, "rich-media script: mraid.js failed to load", "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Both cases use the same page and script address and differ only in what the peer answers, so
    // the second also shows that the script served first is not reused.
    peer.setRichMediaMissing(c.missing);
    webView_->loadHTMLString(ad.bodyString(), adPage);
    const int ended = ends_->ended;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends_->ended > ended; }, 20));
    EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString(
                  "document.getElementById('vza-rich-media-script').textContent"),
              c.shown);
    EXPECT_EQ(
        webView_->stringByEvaluatingJavaScriptFromString("typeof window.vzaRichMediaScript === "
                                                         "'string' ? window.vzaRichMediaScript "
                                                         ": 'undefined'"),
        c.mark);
  }
  // TearDown removes only the fixture's own page, so the peer's page has to be taken out of the
  // stash here.
  VZAAdURLStash::remove(adPage);
  const auto seen = interceptions();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].scriptAddress, peer.baseUrl() + "/mraid/v3/vz_rich_expanded_banner.js");
  EXPECT_EQ(seen[1].outcome, "failed: status 404");
}

}  // namespace
}  // namespace tidora
