#include "platform/ui/WebView.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebEngine.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Records what the delegate hears, one line per call.
class RecordingDelegate : public WebViewDelegate {
 public:
  bool shouldStartLoadWithRequest(WebView&, const WebRequest& request,
                                  WebViewNavigationType type) override {
    events.push_back("ask " + std::to_string(static_cast<int>(type)) + " " + request.url);
    requests.push_back(request);
    return !veto || !veto(request.url);
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override {
    events.push_back("finish");
    ++ended;
  }
  void didFailLoadWithError(WebView&, const WebError& error) override {
    events.push_back("fail " + error.domain + " " + std::to_string(error.code));
    ++ended;
  }

  bool failed() const {
    return std::any_of(events.begin(), events.end(),
                       [](const std::string& e) { return e.starts_with("fail"); });
  }
  bool asked(const std::string& url) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.ends_with(" " + url); });
  }

  // Every navigation asked about: the events hold its kind.
  std::vector<WebRequest> requests;
  std::vector<std::string> events;
  int ended = 0;
  std::function<bool(const std::string& url)> veto;
};

FakeResponse html(std::string body) {
  FakeResponse response = FakeResponse::text(std::move(body));
  response.contentType = "text/html";
  return response;
}

// A WAV file of `samples` bytes of silence (8 kHz, 8 bits, mono).
std::string wave(uint32_t samples) {
  std::string out;
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  out += "RIFF";
  put(36 + samples, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);     // plain samples
  put(1, 2);     // one channel
  put(8000, 4);  // samples a second
  put(8000, 4);  // bytes a second
  put(1, 2);     // bytes a frame
  put(8, 2);     // bits a sample
  out += "data";
  put(samples, 4);
  out.append(samples, static_cast<char>(0x80));
  return out;
}

// The engine's module is found and opens with every symbol it needs, display or not: without
// it every web view would only fail its loads, and the engine's tests would skip.
TEST(WebEngineModuleTest, TheModuleIsFoundAndOpens) {
  std::string why;
  EXPECT_NE(webengine::openModule(webengine::modulePath(), &why), nullptr) << why;
}

TEST(WebEngineModuleTest, AModuleThatCannotBeOpenedIsOneLineSayingWhy) {
  testing::ScopedTempDir dir;
  std::ofstream(dir / "text.so") << "not a library";
  const struct {
    std::string path;
    std::string said;
  } cases[] = {
      {(dir / "missing.so").string(), "missing.so"},
      {(dir / "text.so").string(), "text.so"},
      // A library, but not the engine's.
      {"libz.so.1", "libz.so.1 is not the web engine module: it has no tidora_web_engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(webengine::openModule(c.path, &why), nullptr);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

class WebViewTest : public ::testing::Test {
 protected:
  // Starts a load of a page the server holds back (until it stops) and waits until it started.
  void startHeldLoad(FakeServer& server) {
    server.route("GET", "/held", [](const FakeRequest&) {
      FakeResponse response = html("<p>late</p>");
      response.delaySeconds = 30;  // cut short when the server stops
      return response;
    });
    webView_->loadRequest(WebRequest{server.url("/held")});
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return !delegate_->events.empty() && delegate_->events.back() == "start"; }, 20));
  }
  void SetUp() override {
    std::string why;
    if (!WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
    window_ = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window_->makeKeyAndVisible();
    webView_ = WebView::create(Rect{0, 0, 320, 200});
    window_->addSubview(webView_);
    delegate_ = std::make_shared<RecordingDelegate>();
    webView_->setDelegate(delegate_);
  }

  // Waits until `count` loads in all have ended (finished or failed).
  bool waitForLoads(int count) {
    return RunLoop::main().runUntil([&] { return delegate_->ended >= count; }, 20);
  }
  bool load(const std::string& page) {
    webView_->loadHTMLString(page, "http://127.0.0.1:9/");
    return waitForLoads(delegate_->ended + 1);
  }
  std::string eval(const std::string& script) {
    return webView_->stringByEvaluatingJavaScriptFromString(script);
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<WebView> webView_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(WebViewTest, TheDelegateIsAskedThenHearsTheStartAndTheFinish) {
  webView_->loadHTMLString("<p>hello</p>", "http://127.0.0.1:9/");
  EXPECT_TRUE(webView_->isLoading());
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(delegate_->events,
            (std::vector<std::string>{"ask 5 http://127.0.0.1:9/", "start", "finish"}));
  EXPECT_FALSE(webView_->isLoading());
  EXPECT_EQ(webView_->url(), "http://127.0.0.1:9/");
  EXPECT_EQ(eval("document.body.textContent"), "hello");
}

TEST_F(WebViewTest, ScriptResultsComeBackAsThePhoneWroteThem) {
  ASSERT_TRUE(load("<title>T</title>"));
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"document.title", "T"},
      {"1 + 2", "3"},
      {"0.5", "0.5"},
      {"true", "true"},
      {"'a' + 'ü'", "aü"},
      {"null", ""},
      {"undefined", ""},
      {"({a: 1})", ""},
      {"[1, 2]", ""},
      {"throw new Error('x')", ""},
      {"this is not a script", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(WebViewTest, AScriptPastItsTimeLimitGivesAnEmptyAnswerAndThePageGoesOn) {
  ASSERT_TRUE(load("<p>busy</p>"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString(
                "var t = Date.now(); while (Date.now() - t < 1500) {} 'late'", 0.2),
            "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400))
      << "the caller waited for the script instead of its time limit";
  EXPECT_EQ(eval("1 + 1"), "2");
}

TEST_F(WebViewTest, AnHtmlStringLoadsItsResourcesFromTheBaseURL) {
  FakeServer server;
  ASSERT_TRUE(server.isRunning());
  webView_->loadHTMLString("<img src='dot.png'><a id=a href='next.html'>next</a>",
                           server.url("/dir/"));
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(server.lastRequest("/dir/dot.png").method, "GET");
  EXPECT_EQ(eval("document.getElementById('a').href"), server.url("/dir/next.html"));

  webView_->loadHTMLString("<p>no base</p>", "");
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_EQ(webView_->url(), "about:blank");
}

TEST_F(WebViewTest, ABundleFileLoadsByItsFileURL) {
  testing::ScopedTempDir dir;
  std::ofstream(dir / "page.html") << "<title>From the bundle</title><p>text</p>";
  const std::string url = "file://" + (dir / "page.html").string();
  webView_->loadRequest(WebRequest{url});
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"ask 5 " + url, "start", "finish"}));
  EXPECT_EQ(eval("document.title"), "From the bundle");
}

TEST_F(WebViewTest, LoadsThatCannotWorkFailWithThePhonesErrors) {
  testing::ScopedTempDir dir;
  int closedPort;
  {
    FakeServer gone;
    closedPort = gone.port();
  }
  const struct {
    std::string url;
    int code;
    bool asked;  // the engine saw the request
  } cases[] = {
      {"file://" + (dir / "missing.html").string(), -1100, true},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", -1004, true},
      {"ftp://127.0.0.1/file", -1002, false},
      {"peerad://open", -1002, false},
  };
  int loads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    delegate_->events.clear();
    webView_->loadRequest(WebRequest{c.url});
    ASSERT_TRUE(waitForLoads(++loads)) << c.url;
    ASSERT_FALSE(delegate_->events.empty());
    EXPECT_EQ(delegate_->events.back(), "fail NSURLErrorDomain " + std::to_string(c.code)) << c.url;
    EXPECT_EQ(delegate_->asked(c.url), c.asked) << c.url;
    // The view keeps why, for whoever waited for the page in vain.
    ASSERT_TRUE(webView_->lastLoadError().has_value());
    EXPECT_EQ(webView_->lastLoadError()->code, c.code);
    EXPECT_FALSE(webView_->lastLoadError()->failingURL.empty());
  }
  // A load that works forgets the failure before it.
  webView_->loadHTMLString("<p>fine</p>", "");
  EXPECT_FALSE(webView_->lastLoadError().has_value());
  ASSERT_TRUE(waitForLoads(++loads));
  EXPECT_EQ(delegate_->events.back(), "finish");
  EXPECT_FALSE(webView_->lastLoadError().has_value());
}

// The engine keeps the loads the app asks for away from some ports and addresses by putting an
// empty page in place of the one asked for: the load fails with the refusal, which names the port.
TEST_F(WebViewTest, AddressesTheEngineRefusesFailWithTheRefusal) {
  FakeServer server;
  const std::string unreachable = "http://0.0.0.0:" + std::to_string(server.port()) + "/";
  const struct {
    const char* name;
    std::string url;
    int code;  // WebKitErrorDomain's
    std::string words;
  } cases[] = {
      {"X11's port", "http://127.0.0.1:6000/login?client_id=1", 103,
       "the web engine refuses to connect to port 6000"},
      {"discard's port", "https://127.0.0.1:9/", 103,
       "the web engine refuses to connect to port 9"},
      {"an address it will not reach", unreachable, 101,
       "the web engine refuses to load this address"},
  };
  int loads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->events.clear();
    webView_->loadRequest(WebRequest{c.url});
    ASSERT_TRUE(waitForLoads(++loads));
    EXPECT_EQ(delegate_->events,
              (std::vector<std::string>{"ask 5 " + c.url, "start",
                                        "fail WebKitErrorDomain " + std::to_string(c.code)}));
    ASSERT_TRUE(webView_->lastLoadError().has_value());
    EXPECT_TRUE(webView_->lastLoadError()->description.starts_with(c.words))
        << webView_->lastLoadError()->description;
    EXPECT_EQ(webView_->lastLoadError()->failingURL, c.url);
    EXPECT_FALSE(webView_->isLoading());
  }
  // A page of the app's own at about:blank is what was asked for.
  webView_->loadHTMLString("<p>fine</p>", "");
  ASSERT_TRUE(waitForLoads(++loads));
  EXPECT_EQ(webView_->url(), "about:blank");
  EXPECT_EQ(delegate_->events.back(), "finish");
  EXPECT_FALSE(webView_->lastLoadError().has_value());
}

TEST_F(WebViewTest, ALoadPastItsRequestsTimeLimitFailsAsTimedOut) {
  FakeServer server;
  server.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse response = html("<p>late</p>");
    response.delaySeconds = 10;
    return response;
  });
  // The limit may pass while the navigation is still being decided (a busy machine): the load
  // that starts after it is late all the same.
  for (const bool decidedLate : {false, true}) {
    SCOPED_TRACE(decidedLate ? "decided after the limit" : "decided at once");
    delegate_->events.clear();
    delegate_->veto = [decidedLate](const std::string&) {
      if (decidedLate) RunLoop::main().runFor(0.6);
      return false;
    };
    WebRequest request{server.url("/slow")};
    request.timeoutSeconds = 0.3;
    webView_->loadRequest(request);
    ASSERT_TRUE(waitForLoads(decidedLate ? 2 : 1));
    EXPECT_EQ(delegate_->events.back(), "fail NSURLErrorDomain -1001")
        << ::testing::PrintToString(delegate_->events);
    EXPECT_FALSE(webView_->isLoading());
  }
  delegate_->veto = nullptr;
}

// A stopped load ends as the phone's did, cancelled, and a load not yet begun ends silently.
TEST_F(WebViewTest, StoppingALoadCancelsItAndNothingElseHappens) {
  FakeServer server;
  ASSERT_NO_FATAL_FAILURE(startHeldLoad(server));
  webView_->stopLoading();
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(delegate_->events.back(), "fail NSURLErrorDomain -999")
      << ::testing::PrintToString(delegate_->events);
  EXPECT_FALSE(webView_->isLoading());

  // Stopped before its navigation is decided: no start, no end, and nothing left under way.
  delegate_->events.clear();
  webView_->loadRequest(WebRequest{server.url("/held")});
  webView_->stopLoading();
  EXPECT_FALSE(webView_->isLoading());
  webView_->stopLoading();  // nothing under way: nothing happens
  EXPECT_TRUE(load("<p>after</p>"));
  EXPECT_EQ(eval("document.body.textContent"), "after");
  EXPECT_EQ(delegate_->ended, 2) << ::testing::PrintToString(delegate_->events);
}

// Pages share one web process, which a loaded machine's engine may end under two loads let go on
// in it at once: a page's load starts only once the load before it has started, even when its
// delegate takes its time to allow that one.
TEST_F(WebViewTest, APagesLoadStartsOnlyOnceTheLoadBeforeItHasStarted) {
  auto second = WebView::create(Rect{0, 0, 320, 50});
  second->setDelegate(delegate_);
  delegate_->veto = [](const std::string& url) {
    if (url.ends_with("/first")) RunLoop::main().runFor(0.3);
    return false;
  };
  webView_->loadHTMLString("<p>first</p>", "http://127.0.0.1:9/first");
  second->loadHTMLString("<p>second</p>", "http://127.0.0.1:9/second");
  ASSERT_TRUE(waitForLoads(2));
  delegate_->veto = nullptr;
  const auto& events = delegate_->events;
  const auto at = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  EXPECT_LT(at("start"), at("ask 5 http://127.0.0.1:9/second")) << ::testing::PrintToString(events);
  EXPECT_EQ(std::count(events.begin(), events.end(), "finish"), 2)
      << ::testing::PrintToString(events);
}

// Ends the web processes this test program's engine started, as a crash would; answers how
// many.
int endWebProcesses() {
  int ended = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("WebKitWebProces") && kill(pid, SIGKILL) == 0) ++ended;
    }
  }
  return ended;
}

// A web process that ends under a load (a crash) ends the load as failed rather than leaving
// it under way for ever, and the next load starts a new process.
TEST_F(WebViewTest, AWebProcessThatEndsFailsTheLoadUnderWayAndTheNextLoadWorks) {
  FakeServer server;
  ASSERT_NO_FATAL_FAILURE(startHeldLoad(server));
  ASSERT_GT(endWebProcesses(), 0);
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(delegate_->events.back(), "fail NSURLErrorDomain -1005")
      << ::testing::PrintToString(delegate_->events);
  EXPECT_FALSE(webView_->isLoading());
  EXPECT_FALSE(webView_->hasWorkUnderWay());

  EXPECT_TRUE(load("<p>after</p>"));
  EXPECT_EQ(eval("document.body.textContent"), "after");
  EXPECT_EQ(delegate_->ended, 2) << ::testing::PrintToString(delegate_->events);
}

// The engine works in real time: while it loads, a virtual clock must not jump to the caller's
// deadline as if nothing were under way.
TEST_F(WebViewTest, UnderAVirtualClockALoadHoldsTimeStill) {
  testing::ScopedVirtualClock clock(1700000000);
  webView_->loadHTMLString("<p>page</p>", "http://127.0.0.1:9/");
  EXPECT_TRUE(waitForLoads(1));
  EXPECT_LT(Clock::current().seconds(), 1700000000 + 5.0);
  EXPECT_EQ(eval("document.body.textContent"), "page");
}

// A loaded machine, played by a server slower than the loop waits for a stuck thread and by a
// tap whose click handler keeps the web process busy longer than the settling after a tap: the
// clock still stands still until the page is done, so neither end comes after the deadline.
TEST_F(WebViewTest, UnderAVirtualClockASlowEngineHoldsTimeStillUntilThePageIsDone) {
  testing::ScopedVirtualClock clock(1700000000);
  struct ShortGrace {
    ShortGrace() { RunLoop::main().setBackgroundGrace(0.005); }
    ~ShortGrace() { RunLoop::main().setBackgroundGrace(5); }
  } shortGrace;
  FakeServer server;
  server.route("GET", "/slow", [](const FakeRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return html(
        "<body style='margin:0'><a href='/next' style='display:block;height:200px' "
        "onclick='var t = Date.now(); while (Date.now() - t < 1000) {}'>go</a>");
  });
  server.route("GET", "/next", [](const FakeRequest&) { return html("<title>Next</title>"); });
  webView_->loadRequest(WebRequest{server.url("/slow")});
  ASSERT_TRUE(waitForLoads(1)) << ::testing::PrintToString(delegate_->events);
  EXPECT_TRUE(window_->tap(Point{100, 100}));
  ASSERT_TRUE(waitForLoads(2)) << ::testing::PrintToString(delegate_->events);
  EXPECT_EQ(delegate_->events.back(), "finish");
  EXPECT_EQ(eval("document.title"), "Next");
  EXPECT_LT(Clock::current().seconds(), 1700000000 + 5.0);
}

// A caller that waits for a page reads isLoading: the load is under way from the request on,
// also between the navigation's decision and the page's start, which a loaded machine's web
// process can make long; a caller that saw it idle there went on with the old page. The page's
// image is held until the delegate has heard the start, so the page cannot end before.
TEST_F(WebViewTest, ALoadIsUnderWayFromItsRequestOn) {
  std::atomic<bool> release{false};
  FakeServer server;
  server.route("GET", "/held.png", [&release](const FakeRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FakeResponse::text("", 404);
  });
  const std::string page = "<img src='" + server.url("/held.png") + "'>";
  server.route("GET", "/page", [page](const FakeRequest&) { return html(page); });
  const struct {
    const char* name;
    std::function<void()> load;
  } cases[] = {
      {"request", [&] { webView_->loadRequest(WebRequest{server.url("/page")}); }},
      {"text", [&] { webView_->loadHTMLString(page, "http://127.0.0.1:9/"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release = false;
    delegate_->events.clear();
    const int before = delegate_->ended;
    c.load();
    bool idleBeforeTheStart = false;
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
          const bool started = std::find(delegate_->events.begin(), delegate_->events.end(),
                                         "start") != delegate_->events.end();
          idleBeforeTheStart = idleBeforeTheStart || (!started && !webView_->isLoading());
          if (started) release = true;
          return delegate_->ended > before;
        },
        20));
    release = true;
    EXPECT_FALSE(idleBeforeTheStart) << ::testing::PrintToString(delegate_->events);
    EXPECT_EQ(delegate_->events.back(), "finish");
    EXPECT_FALSE(webView_->isLoading());
  }
}

TEST_F(WebViewTest, ARequestThatIgnoresTheCacheSaysSoToTheServer) {
  FakeServer server;
  server.route("GET", "/page", [](const FakeRequest&) { return html("<p>page</p>"); });
  WebRequest request{server.url("/page")};
  request.cachePolicy = WebRequestCachePolicy::ReloadIgnoringLocalCacheData;
  webView_->loadRequest(request);
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(server.lastRequest("/page").headers.get("Cache-Control").value_or(""), "no-cache");
  EXPECT_EQ(delegate_->events.back(), "finish");
}

// Every kind of navigation asks the delegate first, with the phone's navigation type. The
// delegate vetoes the navigation asked about, so that no case's load runs into the next case.
TEST_F(WebViewTest, EveryNavigationAsksTheDelegateWithItsKind) {
  FakeServer server;
  server.route("GET", "/next", [](const FakeRequest&) { return html("<p>next</p>"); });
  server.route("GET", "/frame", [](const FakeRequest&) { return html("<p>frame</p>"); });
  server.route("GET", "/redirect",
               [](const FakeRequest&) { return FakeResponse::redirect("/next"); });
  const std::string fill = "style='display:block;width:320px;height:200px;margin:0'";
  const struct {
    const char* name;
    std::string page;    // served at /page; empty: load /redirect instead
    std::string script;  // run once the page has finished; empty: tap the page instead
    std::string expectedURL;
    WebViewNavigationType expectedType;
  } cases[] = {
      {"link tap", "<body style='margin:0'><a href='/next' " + fill + ">go</a>", "",
       server.url("/next"), WebViewNavigationType::LinkClicked},
      {"form",
       "<body style='margin:0'><form action='/next'><input type=submit " + fill + "></form>", "",
       server.url("/next?"), WebViewNavigationType::FormSubmitted},
      {"script", "<p>script</p>", "location.href = '/next'", server.url("/next"),
       WebViewNavigationType::Other},
      {"frame", "<iframe src='/frame'></iframe>", "0", server.url("/frame"),
       WebViewNavigationType::Other},
      {"redirect", "", "0", server.url("/next"), WebViewNavigationType::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->veto = [&](const std::string& url) { return url == c.expectedURL; };
    server.route("GET", "/page", [page = c.page](const FakeRequest&) { return html(page); });
    delegate_->events.clear();
    delegate_->ended = 0;
    webView_->loadRequest(WebRequest{server.url(c.page.empty() ? "/redirect" : "/page")});
    ASSERT_TRUE(waitForLoads(1));
    if (c.script.empty()) {
      window_->tap(Point{100, 100});
    } else {
      eval(c.script);
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->asked(c.expectedURL); }, 10))
        << ::testing::PrintToString(delegate_->events);
    const std::string expected =
        "ask " + std::to_string(static_cast<int>(c.expectedType)) + " " + c.expectedURL;
    EXPECT_NE(std::find(delegate_->events.begin(), delegate_->events.end(), expected),
              delegate_->events.end())
        << ::testing::PrintToString(delegate_->events);
  }
}

TEST_F(WebViewTest, AVetoedNavigationLeavesThePageAsItWas) {
  FakeServer server;
  server.route("GET", "/page", [](const FakeRequest&) { return html("<title>A</title>"); });
  server.route("GET", "/next", [](const FakeRequest&) { return html("<title>B</title>"); });
  server.route("GET", "/redirect",
               [](const FakeRequest&) { return FakeResponse::redirect("/next"); });
  delegate_->veto = [&](const std::string& url) { return url == server.url("/next"); };
  webView_->loadRequest(WebRequest{server.url("/page")});
  ASSERT_TRUE(waitForLoads(1));

  const std::function<void()> tries[] = {
      [&] { eval("location.href = '/next'"); },
      [&] { webView_->loadRequest(WebRequest{server.url("/next")}); },
      [&] { webView_->loadRequest(WebRequest{server.url("/redirect")}); },
  };
  for (const auto& attempt : tries) {
    delegate_->events.clear();
    attempt();
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return delegate_->asked(server.url("/next")); }, 10));
    EXPECT_EQ(eval("document.title"), "A");
    EXPECT_EQ(webView_->url(), server.url("/page"));
  }
  EXPECT_EQ(server.lastRequest("/next").method, "") << "a vetoed page was fetched";
}

TEST_F(WebViewTest, BackForwardAndReloadWalkThePagesAndAskTheDelegateFirst) {
  FakeServer server;
  server.route("GET", "/one", [](const FakeRequest&) { return html("<title>One</title>"); });
  server.route("GET", "/two", [](const FakeRequest&) { return html("<title>Two</title>"); });
  EXPECT_FALSE(webView_->canGoBack());
  EXPECT_FALSE(webView_->canGoForward());
  // No page yet: nothing to go to, nothing to reload; the first load is all the delegate hears.
  webView_->goBack();
  webView_->goForward();
  webView_->reload();
  webView_->loadRequest(WebRequest{server.url("/one")});
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(delegate_->events,
            (std::vector<std::string>{"ask 5 " + server.url("/one"), "start", "finish"}));
  webView_->loadRequest(WebRequest{server.url("/two")});
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_TRUE(webView_->canGoBack());
  EXPECT_FALSE(webView_->canGoForward());

  const struct {
    const char* name;
    std::function<void()> step;
    std::string askedFor;  // "ask <type> <url>"
    const char* title;
    bool canGoBack;
    bool canGoForward;
  } steps[] = {
      {"back", [&] { webView_->goBack(); }, "ask 2 " + server.url("/one"), "One", false, true},
      {"forward", [&] { webView_->goForward(); }, "ask 2 " + server.url("/two"), "Two", true,
       false},
      {"reload", [&] { webView_->reload(); }, "ask 3 " + server.url("/two"), "Two", true, false},
  };
  int loads = 2;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    delegate_->events.clear();
    const size_t fetched = server.requestCount();
    s.step();
    ASSERT_TRUE(waitForLoads(++loads));
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{s.askedFor, "start", "finish"}));
    EXPECT_EQ(eval("document.title"), s.title);
    EXPECT_EQ(webView_->canGoBack(), s.canGoBack);
    EXPECT_EQ(webView_->canGoForward(), s.canGoForward);
    if (std::string(s.name) == "reload") {
      EXPECT_GT(server.requestCount(), fetched);
    }
  }

  // A vetoed step leaves the page where it was.
  delegate_->veto = [](const std::string&) { return true; };
  delegate_->events.clear();
  webView_->goBack();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate_->events.empty(); }, 10));
  EXPECT_EQ(eval("document.title"), "Two");
  EXPECT_TRUE(webView_->canGoBack());
  delegate_->veto = nullptr;
}

// A view that is not opaque lets what lies under it show where the page paints nothing.
TEST_F(WebViewTest, ANonOpaqueViewShowsWhatLiesUnderThePage) {
  auto under = std::make_shared<View>(Rect{0, 0, 320, 200});
  under->setBackgroundColor(Color(1, 0, 0, 1));
  under->addSubview(webView_);
  ASSERT_TRUE(
      load("<body style='margin:0'><div style='width:100px;height:50px;"
           "background:#00f'></div></body>"));
  const struct {
    bool opaque;
    Rgba8 besideTheDiv;
  } cases[] = {
      {true, Rgba8{255, 255, 255, 255}},
      {false, Rgba8{255, 0, 0, 255}},
      {true, Rgba8{255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opaque ? "opaque" : "not opaque");
    webView_->setOpaque(c.opaque);
    auto image = Renderer::snapshot(*under, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(20, 20), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(image->pixelAt(400, 300), c.besideTheDiv);
  }
}

TEST_F(WebViewTest, APageWiderThanTheViewIsZoomedOutToFitOnlyWhenAskedTo) {
  const struct {
    bool fit;
    int contentWidth;
    const char* layoutWidth;  // window.innerWidth, in the page's units
  } cases[] = {
      {false, 640, "320"},
      {true, 640, "640"},
      {true, 200, "320"},  // a narrow page is never zoomed in
      {false, 640, "320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fit " << c.fit << " width " << c.contentWidth);
    webView_->setScalesPageToFit(c.fit);
    EXPECT_EQ(webView_->scalesPageToFit(), c.fit);
    ASSERT_TRUE(load("<body style='margin:0'><div style='height:10px;width:" +
                     std::to_string(c.contentWidth) + "px'></div></body>"));
    EXPECT_EQ(eval("String(window.innerWidth)"), c.layoutWidth);
  }
}

// Where the engine plays no media (its media framework finds no decoders) the element never
// fetches its source and a play call neither starts nor fails: there is nothing to tell apart.
TEST_F(WebViewTest, MediaPlaysFromAScriptOnlyWhenNoUserActionIsRequired) {
  FakeServer server;
  server.route("GET", "/tone.wav", [](const FakeRequest&) {
    FakeResponse response;
    response.body = wave(8000);
    response.contentType = "audio/wav";
    return response;
  });
  EXPECT_TRUE(webView_->mediaPlaybackRequiresUserAction());
  for (const bool required : {true, false, true}) {
    SCOPED_TRACE(required ? "requires a user action" : "plays on its own");
    webView_->setMediaPlaybackRequiresUserAction(required);
    webView_->loadHTMLString("<p>media</p>", server.url("/"));
    ASSERT_TRUE(waitForLoads(delegate_->ended + 1));
    eval(
        "var a = new Audio('/tone.wav'); a.play().then(function() { document.title = "
        "'played'; }, function(e) { document.title = e.name; }); 0");
    const bool outcome =
        RunLoop::main().runUntil([&] { return !eval("document.title").empty(); }, 5);
    if (!outcome && server.lastRequest("/tone.wav").method.empty()) {
      GTEST_SKIP() << "the engine plays no media here";
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(eval("document.title") == "NotAllowedError", required) << eval("document.title");
  }
}

// Every request the delegate is asked about carries the User-Agent the server gets, whatever
// started it.
TEST_F(WebViewTest, TheDelegateSeesTheUserAgentTheServerGets) {
  FakeServer server;
  server.route("GET", "/page", [](const FakeRequest&) { return html("<p>page</p>"); });
  delegate_->veto = [](const std::string& url) { return url.starts_with("vmsg:"); };
  webView_->loadRequest(WebRequest{server.url("/page")});
  ASSERT_TRUE(waitForLoads(1));
  const std::string agent = server.lastRequest("/page").headers.get("User-Agent").value_or("");
  EXPECT_FALSE(agent.empty());
  eval("location.href = 'vmsg://script'; 0");
  eval(
      "var f = document.createElement('iframe'); f.src = 'vmsg://frame'; "
      "document.body.appendChild(f); 0");
  // The page's own navigation and the frame's are decided apart: either may be asked first.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return delegate_->asked("vmsg://frame") && delegate_->asked("vmsg://script"); }, 10));
  ASSERT_EQ(delegate_->requests.size(), 3u);
  for (const WebRequest& request : delegate_->requests) {
    EXPECT_EQ(request.header("User-Agent"), agent) << request.url;
  }
}

// The hidden page of the ads sends its commands as frames made one after another in one turn
// of its script: every one reaches the delegate, in the order made.
TEST_F(WebViewTest, FramesMadeInOneScriptTurnEachAskTheDelegateInOrder) {
  delegate_->veto = [](const std::string& url) { return url.starts_with("vmsg:"); };
  ASSERT_TRUE(load("<p>commands</p>"));
  delegate_->events.clear();
  eval(
      "['vmsg://one', 'vmsg://two', 'vmsg://three'].forEach(function(u) { "
      "var f = document.createElement('iframe'); f.src = u; document.body.appendChild(f); }); 0");
  // A frame of the next turn comes after them all.
  eval(
      "var f = document.createElement('iframe'); f.src = 'vmsg://next'; "
      "document.body.appendChild(f); 0");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->asked("vmsg://next"); }, 10));
  EXPECT_EQ(delegate_->events,
            (std::vector<std::string>{"ask 5 vmsg://one", "ask 5 vmsg://two", "ask 5 vmsg://three",
                                      "ask 5 vmsg://next"}));
}

// A page's script or frame asks for a navigation its delegate refuses (the ads' commands do
// so all the time): nothing happens, no failure is told, and a load under way goes on.
TEST_F(WebViewTest, ARefusedNavigationOfAPageIsDroppedSilently) {
  FakeServer server;
  server.route("GET", "/page", [](const FakeRequest&) { return html("<title>A</title>"); });
  server.route("GET", "/next", [](const FakeRequest&) { return html("<title>B</title>"); });
  server.route("GET", "/slow.png", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("", 404);
    response.delaySeconds = 1;
    return response;
  });
  delegate_->veto = [&](const std::string& url) {
    return url.starts_with("vmsg:") || url == server.url("/next");
  };
  webView_->loadRequest(WebRequest{server.url("/page")});
  ASSERT_TRUE(waitForLoads(1));
  const char* scripts[] = {
      "location.href = '/next'; 0",
      "location.href = 'vmsg://x'; 0",
      "var f = document.createElement('iframe'); f.src = 'vmsg://y'; document.body.appendChild(f); "
      "0",
      "var f = document.createElement('iframe'); f.src = '/next'; document.body.appendChild(f); 0",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    delegate_->events.clear();
    eval(script);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate_->events.empty(); }, 10));
    // Whatever the refusal would tell comes before the next navigation's question.
    eval(
        "var s = document.createElement('iframe'); s.src = 'vmsg://next'; "
        "document.body.appendChild(s); 0");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->asked("vmsg://next"); }, 10));
    EXPECT_EQ(delegate_->events.size(), 2u) << ::testing::PrintToString(delegate_->events);
    EXPECT_EQ(eval("document.title"), "A");
    EXPECT_EQ(webView_->url(), server.url("/page"));
    EXPECT_FALSE(webView_->isLoading());
  }

  // Refused while the page still loads: the load goes on to its finish.
  delegate_->events.clear();
  webView_->loadHTMLString(
      "<title>C</title><img src='/slow.png'><script>location.href = 'vmsg://during';"
      "var f = document.createElement('iframe'); f.src = 'vmsg://frame';"
      "document.body.appendChild(f);</script>",
      server.url("/"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->asked("vmsg://frame"); }, 10));
  EXPECT_TRUE(webView_->isLoading());
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_FALSE(delegate_->failed()) << ::testing::PrintToString(delegate_->events);
  EXPECT_EQ(delegate_->events.back(), "finish");
  EXPECT_EQ(eval("document.title"), "C");
}

// A resource hook that answers every request with what `answer` makes of it, and keeps what it
// was asked and on which thread.
class RecordingHook : public WebResourceHook {
 public:
  WebResourceAnswer answerResourceRequest(const WebRequest& request) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      asked_.push_back(request);
      threads_.push_back(std::this_thread::get_id());
    }
    return answer ? answer(request) : WebResourceAnswer::pass();
  }
  std::vector<WebRequest> asked() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }
  std::vector<std::thread::id> threads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

  std::function<WebResourceAnswer(const WebRequest&)> answer;

 private:
  mutable std::mutex mutex_;
  std::vector<WebRequest> asked_;
  std::vector<std::thread::id> threads_;
};

class WebResourceHookTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    if (IsSkipped()) return;
    hook_ = std::make_shared<RecordingHook>();
    WebView::registerResourceHook("hooked.js", hook_);
    // The script that loaded tells its source in the page's title.
    for (const char* path : {"/dir/hooked.js", "/dir/other.js", "/dir/hooked.jsx"}) {
      server_.route("GET", path, [](const FakeRequest& request) {
        FakeResponse response = FakeResponse::text("document.title += ' server';");
        response.contentType = "application/javascript";
        return response;
      });
    }
  }
  void TearDown() override { WebView::unregisterResourceHook("hooked.js"); }

  // Loads a page at /dir/page of the server that loads `script`, and answers its title once
  // the load has ended.
  std::string loadScript(const std::string& script) {
    webView_->loadHTMLString("<script>document.title = 'ran';</script><script src='" + script +
                                 "' onerror=\"document.title += ' failed'\"></script>",
                             server_.url("/dir/page"));
    if (!waitForLoads(delegate_->ended + 1)) return "(no end)";
    return eval("document.title");
  }

  FakeServer server_;
  std::shared_ptr<RecordingHook> hook_;
};

TEST_F(WebResourceHookTest, TheHookServesFailsOrPassesAHookedResource) {
  const struct {
    const char* name;
    WebResourceAnswer answer;
    const char* title;
    bool fetched;  // the server was asked
  } cases[] = {
      {"bytes", WebResourceAnswer::withData("document.title += ' hook';", "application/javascript"),
       "ran hook", false},
      {"failure", WebResourceAnswer::failure(WebError{"NSCocoaErrorDomain", -1000, "none", ""}),
       "ran failed", false},
      {"pass", WebResourceAnswer::pass(), "ran server", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    hook_->answer = [&](const WebRequest&) { return c.answer; };
    EXPECT_EQ(loadScript("hooked.js"), c.title);
    EXPECT_EQ(server_.lastRequest("/dir/hooked.js").method == "GET", c.fetched);
  }
  const auto asked = hook_->asked();
  ASSERT_EQ(asked.size(), 3u);
  for (const WebRequest& request : asked) {
    EXPECT_EQ(request.url, server_.url("/dir/hooked.js"));
    EXPECT_EQ(request.header("Referer"), server_.url("/dir/page"));
    EXPECT_FALSE(request.header("User-Agent").empty());
  }
  for (const std::thread::id thread : hook_->threads()) {
    EXPECT_NE(thread, std::this_thread::get_id()) << "a hook was asked on the main thread";
  }
  // A passed request reaches the server as the page would have sent it.
  EXPECT_EQ(server_.lastRequest("/dir/hooked.js").headers.get("Referer").value_or(""),
            server_.url("/dir/page"));
}

TEST_F(WebResourceHookTest, OnlyTheRegisteredLastPathComponentIsAsked) {
  hook_->answer = [](const WebRequest&) {
    return WebResourceAnswer::withData("document.title += ' hook';", "application/javascript");
  };
  const struct {
    std::string script;
    const char* title;
  } cases[] = {
      {"hooked.js", "ran hook"},
      {"hooked.js?v=2#top", "ran hook"},
      {"/dir/../dir/hooked.js", "ran hook"},
      {"other.js", "ran server"},
      {"hooked.jsx", "ran server"},
      {"hooked.js/other.js", "ran failed"},  // not served: 404
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(loadScript(c.script), c.title);
  }
  EXPECT_EQ(hook_->asked().size(), 3u);

  // Unregistered, the name loads as any other.
  WebView::unregisterResourceHook("hooked.js");
  EXPECT_EQ(loadScript("hooked.js"), "ran server");
  EXPECT_EQ(hook_->asked().size(), 3u);
}

// A hook may take its time (a fetch of its own): the main loop and the page's scripts go on.
TEST_F(WebResourceHookTest, TheMainLoopNeverWaitsForAHook) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  hook_->answer = [released](const WebRequest&) {
    released.wait();
    return WebResourceAnswer::withData("document.title += ' hook';", "application/javascript");
  };
  webView_->loadHTMLString(
      "<script>document.title = 'ran';</script><script src='hooked.js' async></script>",
      server_.url("/dir/page"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !hook_->asked().empty(); }, 10));
  bool posted = false;
  RunLoop::main().post([&] { posted = true; });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return posted; }, 10));
  EXPECT_EQ(eval("document.title"), "ran");
  EXPECT_TRUE(webView_->isLoading());
  release.set_value();
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(eval("document.title"), "ran hook");
}

// A page may go away while its hook still works: the late answer harms no other page.
TEST_F(WebResourceHookTest, AnAnswerForAPageThatWentAwayIsDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  hook_->answer = [released](const WebRequest& request) {
    if (!request.header("Referer").ends_with("/gone")) return WebResourceAnswer::pass();
    released.wait();
    return WebResourceAnswer::withData("document.title += ' hook';", "application/javascript");
  };
  auto gone = WebView::create(Rect{0, 0, 320, 50});
  gone->loadHTMLString("<script src='hooked.js'></script>", server_.url("/dir/gone"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !hook_->asked().empty(); }, 10));
  gone.reset();
  release.set_value();
  EXPECT_EQ(loadScript("hooked.js"), "ran server");
  EXPECT_EQ(hook_->asked().size(), 2u);
}

TEST_F(WebViewTest, ATapReachesThePageAsAClickWhereTheFingerWas) {
  webView_->setFrame(Rect{0, 100, 320, 200});
  ASSERT_TRUE(load(
      "<body style='margin:0' onclick=\"document.title = event.clientX + ',' + event.clientY\">"
      "<div style='height:200px'></div>"));
  EXPECT_TRUE(window_->tap(Point{50, 160}));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return eval("document.title") == "50,60"; }, 10))
      << eval("document.title");
}

TEST_F(WebViewTest, ADragScrollsThePageOnlyWhileScrollingIsOnAndNeverClicks) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "scrolling on" : "scrolling off");
    ASSERT_TRUE(
        load("<body style='margin:0' onclick=\"document.title = 'clicked'\">"
             "<div style='height:2000px'></div>"));
    webView_->scrollView().setScrollEnabled(enabled);
    window_->touchDown(Point{100, 150});
    window_->touchMove(Point{100, 120});
    window_->touchMove(Point{100, 60});
    window_->touchUp(Point{100, 60});
    const std::string expected = enabled ? "90" : "0";
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return eval("window.scrollY") == expected; }, 10))
        << eval("window.scrollY");
    EXPECT_EQ(eval("document.title"), "");
  }
}

// A page takes its view's new size a while after the view does, later still on a loaded machine:
// a script run at once measures the page at the new size, and a tap at once where only the new
// size reaches lands there.
TEST_F(WebViewTest, AScriptOrATapRightAfterANewSizeFindsThePageAtThatSize) {
  ASSERT_TRUE(
      load("<body style='margin:0' onmousedown=\"document.title = 'down at ' + event.clientY\">"
           "<div style='height:2000px'></div>"));
  webView_->setFrame(Rect{0, 0, 300, 400});
  EXPECT_EQ(eval("window.innerWidth + 'x' + window.innerHeight"), "300x400");
  webView_->setFrame(Rect{0, 0, 320, 460});
  EXPECT_TRUE(window_->tap(Point{100, 430}));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return eval("document.title") == "down at 430"; }, 10))
      << eval("document.title");
}

// When the keyboard comes up over a page's focused field, the page scrolls so that the field and
// its label show above the keyboard, as the phone's web view scrolled it: under a view the
// keyboard covers, and under one its owner shortens to end where the keyboard starts, which the
// page can scroll in only once the engine has taken the new size.
TEST_F(WebViewTest, TheKeyboardLeavesTheFocusedFieldAndItsLabelInSight) {
  const double keyboardTop =
      keyboardFrame(InterfaceOrientation::Portrait, Screen::main().bounds().size, true).minY();
  const struct {
    const char* name;
    bool shortened;
    // The page under the field: a short page can scroll only in a shortened view.
    int pageAfter;
  } cases[] = {
      {"covered", false, 600},
      {"shortened at the keyboard", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webView_->setFrame(Rect{0, 0, 320, 480});
    ASSERT_TRUE(
        load("<body style='margin:0;font:16px sans-serif'>"
             "<div style='height:380px'></div>"
             "<label for='account' style='display:block'>Account</label>"
             "<input id='account' style='display:block;height:30px'>"
             "<div style='height:" +
             std::to_string(c.pageAfter) + "px'></div>"));
    // The user taps into the field, which lies under where the keyboard comes.
    const Point field{
        100, std::stod(eval("document.getElementById('account').getBoundingClientRect().top "
                            "+ 15"))};
    ASSERT_GT(field.y, keyboardTop);
    EXPECT_TRUE(window_->tap(field));
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return eval("document.activeElement.id") == "account"; }, 10));
    ObserverToken owner;
    if (c.shortened) {
      owner = NotificationCenter::defaultCenter().addObserver(
          kKeyboardWillShowNotification, nullptr, [&](const Notification&) {
            webView_->setFrame(Rect{0, 0, 320, keyboardTop});
          });
    }
    setPageFieldEditing(true);
    const auto shownAbove = [&] {
      const std::string box = eval(
          "(function () { var field = document.getElementById('account');"
          "  var label = field.labels[0].getBoundingClientRect();"
          "  var own = field.getBoundingClientRect();"
          "  return label.top >= 0 && own.bottom <= " +
          std::to_string(keyboardTop) + " ? 'yes' : label.top + ',' + own.bottom; })()");
      return box == "yes";
    };
    EXPECT_TRUE(RunLoop::main().runUntil(shownAbove, 10));
    setPageFieldEditing(false);
    RunLoop::main().runFor(kKeyboardAnimationDuration + 0.1);
  }
}

// The names of this process's child processes.
std::vector<std::string> childProcessNames() {
  std::vector<std::string> names;
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  for (int pid; children >> pid;) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST_F(WebViewTest, PagesOfEveryOriginShareOneWebProcess) {
  FakeServer server;
  server.route("GET", "/page", [](const FakeRequest&) { return html("<p>page</p>"); });
  auto second = WebView::create(Rect{0, 0, 320, 50});
  auto third = WebView::create(Rect{0, 0, 320, 50});
  second->setDelegate(delegate_);
  third->setDelegate(delegate_);
  webView_->loadHTMLString("<p>text</p>", "http://127.0.0.1:9/");
  second->loadRequest(WebRequest{server.url("/page")});
  third->loadRequest(WebRequest{"http://localhost:" + std::to_string(server.port()) + "/page"});
  ASSERT_TRUE(waitForLoads(3));
  const auto names = childProcessNames();
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("WebKitWebProces"); }),
            1)
      << ::testing::PrintToString(names);
}

// Every helper process the program starts runs in a session of its own, out of the program's
// process group: a signal for the group or the terminal (Ctrl-C) reaches the program alone, which
// ends its helpers in their order, rather than ending them under a page it shows. The private
// display that ensureDisplay starts, and the web and network processes the engine starts.
TEST(HelperProcessTest, EveryHelperTheProgramStartsRunsInASessionOfItsOwn) {
  // A process of its own, afresh rather than forked from this one with its engine's threads,
  // without a display so that it starts the private one.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto startEachHelper = [] {
    unsetenv("DISPLAY");
    std::string why;
    if (!WebView::engineAvailable(&why)) {
      std::fprintf(stderr, "no web engine: %s\n", why.c_str());
      std::_Exit(2);
    }
    auto view = WebView::create(Rect{0, 0, 320, 200});
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    view->loadHTMLString("<p>page</p>", "http://127.0.0.1:9/");
    if (!RunLoop::main().runUntil([&] { return delegate->ended > 0; }, 20)) std::_Exit(3);
    struct Helper {
      const char* name;  // as the process names itself, cut to 15 bytes
      const char* startedBy;
    };
    const Helper helpers[] = {
        {"Xvfb", "ensureDisplay"},
        {"WebKitWebProces", "the engine's web process launch"},
        {"WebKitNetworkPr", "the engine's network process launch"},
    };
    int wrong = 0;
    for (const Helper& helper : helpers) {
      pid_t found = 0;
      std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
      for (pid_t pid; children >> pid;) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == helper.name) found = pid;
      }
      if (found == 0) {
        std::fprintf(stderr, "%s started no %s\n", helper.startedBy, helper.name);
        ++wrong;
      } else if (getsid(found) != found || getpgid(found) != found) {
        std::fprintf(stderr, "%s left %s in session %d, group %d (ours: %d, %d)\n",
                     helper.startedBy, helper.name, getsid(found), getpgid(found), getsid(0),
                     getpgrp());
        ++wrong;
      }
    }
    std::_Exit(wrong == 0 ? 0 : 1);
  };
  EXPECT_EXIT(startEachHelper(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// What GLib, GTK and the engine log is no news for a person running a command: it reaches the
// error output only when TIDORA_DEBUG=1 asks for it.
TEST_F(WebViewTest, TheEnginesNotesAreQuietUnlessDebugIsAskedFor) {
  const char* saved = std::getenv("TIDORA_DEBUG");
  const std::string kept = saved ? saved : "";
  for (const char* debug : {"", "0", "1"}) {
    SCOPED_TRACE(std::string("TIDORA_DEBUG=") + debug);
    setenv("TIDORA_DEBUG", debug, 1);
    ::testing::internal::CaptureStderr();
    g_log("Gtk", G_LOG_LEVEL_WARNING, "a theme is missing");
    g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "no bus");
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (std::string(debug) == "1") {
      EXPECT_NE(err.find("a theme is missing"), std::string::npos) << err;
      EXPECT_NE(err.find("no bus"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  if (saved) {
    setenv("TIDORA_DEBUG", kept.c_str(), 1);
  } else {
    unsetenv("TIDORA_DEBUG");
  }
}

TEST_F(WebViewTest, TheRendererDrawsThePage) {
  ASSERT_TRUE(
      load("<body style='margin:0;background:#f00'><div style='width:100px;height:50px;"
           "background:#00f'></div></body>"));
  auto image = Renderer::snapshot(*webView_, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelAt(20, 20), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(190, 90), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(210, 20), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(600, 380), (Rgba8{255, 0, 0, 255}));

  // A new size shows the page laid out anew, still at two pixels per point.
  webView_->setFrame(Rect{0, 0, 160, 100});
  image = Renderer::snapshot(*webView_, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 320);
  EXPECT_EQ(image->pixelAt(190, 90), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(210, 20), (Rgba8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace platform::ui
