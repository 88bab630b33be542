/*
 * Runs whole ad fetches and compares, as ordered lines of text, what the fetcher told its slot. A
 * fetch starts from an ad URL, perhaps an overlay URL, and a request; the recording slot notes the
 * calls that follow until an ad or a failure ends it. In the played tests the test itself hands
 * over status, headers and body, so the slot hears them without the main loop; overlays and the
 * peer's answers travel over loopback and need the loop to run. The connection cache and the log
 * checker outlive a fetcher, so the fixture clears them around its tests.
 */
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAAdFetcher.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/GzipTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

using platform::HttpError;
using platform::HttpHeaders;
using platform::Url;
using Events = std::vector<std::string>;

// The text must parse as a URL, because the result is dereferenced without a check.
Url fetcherUrl(std::string_view text) {
  return *Url::parse(text);
}

std::string fetcherUrlsText(const std::vector<Url>& urls) {
  std::string text;
  for (const Url& url : urls) text += " " + url.absoluteString();
  return text;
}

// The slot as the fetcher steers it: each call written down as one line.
class FetcherSlotRecorder final : public VZAAdFetcherDelegate {
 public:
  // Grows across fetches until a test clears it. A test that waits for a second end must clear it
  // first, or the first fetch's end satisfies the wait at once.
  Events events;
  // Held apart from the events so that isMediating() can answer the fetcher; clearing the events
  // does not reset it.
  bool mediating = false;

  void addTrackingURLs(const std::vector<Url>& urls) override {
    events.push_back("tracking" + fetcherUrlsText(urls));
  }
  void addManualTrackingURLs(const std::vector<Url>& urls) override {
    events.push_back("manual" + fetcherUrlsText(urls));
  }
  void addClickTrackingURLs(const std::vector<Url>& urls) override {
    events.push_back("click" + fetcherUrlsText(urls));
  }
  void setRequestedOrientation(int orientation) override {
    events.push_back(fmt::format("orientation {}", orientation));
  }
  void setRefreshRate(double seconds) override {
    // The g format drops trailing zeros, so 30 is written "30" and 12.5 is written "12.5".
    events.push_back(fmt::format("refresh {:g}", seconds));
  }
  void setIsMediating(bool value) override {
    mediating = value;
    events.push_back(fmt::format("mediating {}", value));
  }
  bool isMediating() const override { return mediating; }
  void setAdDebugDialog(const std::optional<std::string>& note) override {
    // A missing note is written as "none", so the expectations can tell a call without a note from
    // no call at all.
    events.push_back("note " + note.value_or("none"));
  }
  void setNewAdSize(platform::ui::Size size) override {
    events.push_back(fmt::format("size {:g}x{:g}", size.width, size.height));
  }
  void handleAdResponse(const std::string& body, const Url& baseURL) override {
    // The brackets make an empty body visible: it is written "ad [] " and then the base URL.
    events.push_back("ad [" + body + "] " + baseURL.absoluteString());
  }
  void handleActivationOverlayResponse(const std::string& html, const Url& baseURL) override {
    events.push_back("overlay [" + html + "] " + baseURL.absoluteString());
  }
  void didFailToReceiveAdWithError(const VZARequestError& error) override {
    // The code comes first, so tests that care only for the kind of failure can match a start such
    // as "fail 2 ".
    events.push_back(fmt::format("fail {} {}", error.code, error.localizedDescription()));
  }
  void didDisableScrollingAndActivationOverlay(bool disabled) override {
    events.push_back(fmt::format("suppress {}", disabled));
  }

  // The last event that ends a fetch (an ad or a failure), or "" while none came.
  std::string end() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->starts_with("ad ") || it->starts_with("fail ")) return *it;
    }
    return "";
  }
};

// A door a server answer waits behind until the test opens it; opened at the latest when the
// test ends, so the server's threads can stop.
class FetcherAnswerGate {
 public:
  // The flag is set under the mutex that wait() holds while checking it, so an opening cannot slip
  // between check and sleep. The gate stays open: later waits return at once, and opening it
  // again, as the fixture's destructor may, changes nothing.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A sandboxed home, a virtual clock, an empty memory cache and a slot; the log checker and the
// memory cache are put back at the end.
class VZAAdFetcherTest : public ::testing::Test {
 protected:
  // Clearing the cache keeps a mediation answer from an earlier test from ending a fetch before
  // the transport is asked. The members are already built when this body runs, so log_ can be
  // handed over.
  VZAAdFetcherTest() {
    VZAURLConnection::clearCache();
    VZAMacros::setLogChecker(log_);
  }
  ~VZAAdFetcherTest() override {
    VZAMacros::setLogChecker({});
    VZAURLConnection::clearCache();
  }

  // Runs the main loop until the slot has heard the fetch's end.
  bool runUntilEnd() {
    // Returns false when the bound of 90 passes without an end. Callers assert the result, so a
    // fetch that never ends fails the test instead of hanging it.
    return platform::RunLoop::main().runUntil([this] { return !slot_->end().empty(); }, 90);
  }

  // Members are built from top to bottom and destroyed in reverse, so the sandbox and the virtual
  // clock are in place before the fetcher exists and stay until it is gone.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1'800'000'000};
  std::shared_ptr<FetcherSlotRecorder> slot_ = std::make_shared<FetcherSlotRecorder>();
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
  // Must stay below slot_, which its initializer uses.
  std::shared_ptr<VZAAdFetcher> fetcher_ = VZAAdFetcher::create(slot_);
  std::shared_ptr<VZARequestPrivate> request_ = std::make_shared<VZARequestPrivate>();
};

// The same, with the transport played by the test.
class VZAAdFetcherPlayedTest : public VZAAdFetcherTest {
 protected:
  // The ad URL is the same each time, so the expected base URL in an "ad" event is known. Nothing
  // has to listen on port 9, because the factory plays that transfer. Without an argument the
  // fetch has no overlay to wait for.
  void fetch(std::optional<std::string> overlay = std::nullopt) {
    fetcher_->fetchFrom(fetcherUrl("http://127.0.0.1:9/ad?slotname=u"),
                        overlay ? std::optional<Url>(fetcherUrl(*overlay)) : std::nullopt,
                        request_);
  }

  // Put in place after the base fixture has made the fetcher and removed before the fetcher goes,
  // so it serves the connections that are opened at fetch time.
  testing::ScopedFakeConnectionFactory factory_;
};

// The header set with every entry lists them in the reverse of the order expected from the slot,
// so a fetcher that merely walked the headers as given would fail here.
TEST_F(VZAAdFetcherPlayedTest, AppliesTheSteeringHeadersInTheirOrder) {
  // What the slot hears when no header says anything: the three URL lists come empty, mediation
  // and suppression are told as false and the note as missing. Orientation, refresh rate and ad
  // size are told only when their header holds a usable value.
  const Events none = {"tracking",        "manual",    "click",
                       "mediating false", "note none", "suppress false"};
  struct Case {
    const char* name;
    HttpHeaders headers;
    Events applied;
  };
  // Some values traced: the two spaces between the tracking URLs yield no empty piece; the piece
  // with the control character is dropped while its neighbours a and b stay; "12.5 seconds" is
  // told as 12.5; "1e999" overflows a double and is not told. The interstitial time-out appears in
  // no event, as it goes to the user defaults instead.
  const Case cases[] = {
      {"every header",
       {{"X-Zoza-Suppress-Overlay-And-Swipe", "0"},
        {"X-Zoza-Ad-Size", "320x50"},
        {"X-Zoza-Creative-Note", "a note"},
        {"X-Zoza-Mediation", "false"},
        {"X-Zoza-Refresh-Rate", "30"},
        {"X-Zoza-Interstitial-Timeout", "5"},
        {"X-Zoza-Orientation", "landscape"},
        {"X-Zoza-Click-Tracking-Urls", "http://t.test/c"},
        {"X-Zoza-Manual-Tracking-Urls", "http://t.test/m"},
        {"X-Zoza-Tracking-Urls", "http://t.test/i  http://t.test/v"}},
       {"tracking http://t.test/i http://t.test/v", "manual http://t.test/m",
        "click http://t.test/c", "orientation 3", "refresh 30", "mediating false", "note a note",
        "size 320x50", "suppress false"}},
      {"none at all", {}, none},
      {"URL lists keep only the pieces that are URLs",
       {{"X-Zoza-Tracking-Urls", "http://t.test/a not\x01url http://t.test/b"},
        {"X-Zoza-Click-Tracking-Urls", "\x01"}},
       {"tracking http://t.test/a http://t.test/b", "manual", "click", "mediating false",
        "note none", "suppress false"}},
      {"an orientation of no known word is no wish", {{"X-Zoza-Orientation", "sideways"}}, none},
      {"a negative refresh rate leaves the rate as it was", {{"X-Zoza-Refresh-Rate", "-5"}}, none},
      {"a refresh rate of 0 is told",
       {{"X-Zoza-Refresh-Rate", "0"}},
       {"tracking", "manual", "click", "refresh 0", "mediating false", "note none",
        "suppress false"}},
      {"a refresh rate reads as its leading number",
       {{"X-Zoza-Refresh-Rate", "12.5 seconds"}},
       {"tracking", "manual", "click", "refresh 12.5", "mediating false", "note none",
        "suppress false"}},
      {"a refresh rate beyond any number is ignored", {{"X-Zoza-Refresh-Rate", "1e999"}}, none},
      {"a size that does not read is no size", {{"X-Zoza-Ad-Size", "wide"}}, none},
      {"mediation with a JSON type",
       {{"X-Zoza-Mediation", "true"}, {"Content-Type", "application/json; charset=utf-8"}},
       {"tracking", "manual", "click", "mediating true", "note none", "suppress false"}},
      {"mediation is only the word true", {{"X-Zoza-Mediation", "TRUE"}}, none},
      {"suppressing the overlay",
       {{"X-Zoza-Suppress-Overlay-And-Swipe", "1"}},
       {"tracking", "manual", "click", "mediating false", "note none", "suppress true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slot_->events.clear();
    fetch();
    // Only status and headers are delivered, with no body and no end. The steering calls must
    // therefore come when the response arrives, not when the transfer finishes.
    factory_->respond(200, c.headers);
    EXPECT_EQ(slot_->events, c.applied);
    // The transfer is still open at this point; the reset drops it so that the next case can start
    // a new fetch with the same fetcher.
    fetcher_->reset();
  }
}

TEST_F(VZAAdFetcherPlayedTest, TheInterstitialTimeOutIsKeptForTheSplash) {
  struct Case {
    const char* header;
    std::optional<double> kept;
  };
  // Text after the number is ignored ("12s" keeps 12) and text without a number reads as 0, which
  // is stored. An empty header and an overflowing one store nothing.
  const Case cases[] = {
      {"7.5", 7.5}, {"12s", 12}, {"none", 0}, {"", std::nullopt}, {"1e999", std::nullopt},
  };
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Without this the value of the previous case could pass for the one under test, and the cases
    // that expect null would fail.
    defaults.remove("applicationTimeout");
    fetch();
    factory_->respond(200, {{"X-Zoza-Interstitial-Timeout", c.header}});
    fetcher_->reset();
    // Read after the reset: the time-out lives in the user defaults and outlasts the fetch that
    // brought it.
    const platform::Value kept = defaults.object("applicationTimeout");
    if (c.kept) {
      EXPECT_EQ(kept.asReal(), *c.kept);
    } else {
      EXPECT_TRUE(kept.isNull());
    }
  }
}

// A mediation answer has to carry a JSON content type. The check falls at the mediation step, so
// the headers applied before it have already reached the slot, while mediation itself and the
// later note are not told.
TEST_F(VZAAdFetcherPlayedTest, AMediationAnswerThatIsNoJsonFailsWithoutItsBody) {
  fetch();
  factory_->respond(200, {{"X-Zoza-Tracking-Urls", "http://t.test/i"},
                          {"X-Zoza-Mediation", "true"},
                          {"Content-Type", "text/html"},
                          {"X-Zoza-Creative-Note", "never told"}});
  // The fake returns false when the transfer no longer takes data, which shows that the page's
  // body does not reach the fetcher.
  EXPECT_FALSE(factory_->data("<p>page</p>")) << "the transfer was stopped";
  EXPECT_EQ(slot_->events, (Events{"tracking http://t.test/i", "manual", "click",
                                   "fail 3 Request Error: Server error processing the request."}));
  EXPECT_EQ(fetcher_->request(), request_) << "the request stays after the reset";
  EXPECT_FALSE(fetcher_->connection()->isInProgress());
}

// Each hop's headers are applied in full before those of the next. The redirect names no mediation
// and so tells false; the final answer then tells true.
TEST_F(VZAAdFetcherPlayedTest, RedirectFinalAndCachedHeadersApplyInTurn) {
  fetch();
  factory_->redirect(302,
                     {{"X-Zoza-Tracking-Urls", "http://t.test/r"}, {"X-Zoza-Refresh-Rate", "10"}},
                     "http://127.0.0.1:9/mediate?slotname=u");
  // The max-age lets this answer serve the second fetch below. The ad's base URL is the address
  // the redirect led to, not the one first asked for.
  factory_->answer(200,
                   {{"X-Zoza-Tracking-Urls", "http://t.test/f"},
                    {"X-Zoza-Refresh-Rate", "20"},
                    {"X-Zoza-Mediation", "true"},
                    {"Content-Type", "application/json"},
                    {"Cache-Control", "max-age=300"}},
                   "{\"ad_networks\":[]}");
  EXPECT_EQ(slot_->events,
            (Events{"tracking http://t.test/r", "manual", "click", "refresh 10", "mediating false",
                    "note none", "suppress false", "tracking http://t.test/f", "manual", "click",
                    "refresh 20", "mediating true", "note none", "suppress false",
                    "ad [{\"ad_networks\":[]}] http://127.0.0.1:9/mediate?slotname=u"}));

  // The same ad unit again: the kept mediation answer comes during the call, its headers
  // applied, and no overlay is waited for or fetched.
  slot_->events.clear();
  // The URL differs from the first by its seq parameter, yet the kept answer is found, so the
  // match does not rest on the whole URL.
  fetcher_->fetchFrom(fetcherUrl("http://127.0.0.1:9/ad?slotname=u&seq=2"),
                      fetcherUrl("http://127.0.0.1:9/overlay/never"), request_);
  EXPECT_EQ(factory_->count(), 1u);
  // The headers replayed are those of the final answer alone: the tracking URL ending in /f and
  // rate 20, with nothing of the redirect's /r and 10.
  EXPECT_EQ(slot_->events,
            (Events{"tracking http://t.test/f", "manual", "click", "refresh 20", "mediating true",
                    "note none", "suppress false",
                    "ad [{\"ad_networks\":[]}] http://127.0.0.1:9/mediate?slotname=u"}));
  // An overlay URL was passed, but the kept answer ended the fetch and left no overlay wanted.
  EXPECT_FALSE(fetcher_->shouldLoadActivationOverlay());
  EXPECT_EQ(fetcher_->activationOverlayBaseURL(), std::nullopt);
}

// When a transfer breaks off, the status seen before the break picks the error: 400 gives code 0
// and a log line for the publisher, 404 gives code 3, and 200 or no status at all gives code 2. A
// transfer that completes is an ad whatever its status, so the whole 404 page reaches the slot.
TEST_F(VZAAdFetcherPlayedTest, TheLoadEndsInAnAdOrAnErrorByItsStatus) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeConnectionFactory&)> play;
    std::string end;
    bool logged;
  };
  const Case cases[] = {
      {"cut after 400",
       [](auto& f) {
         // The status arrives first and the connection drops afterwards, so the fetcher knows the
         // 400 but has no complete body.
         f.respond(400, {});
         f.fail(HttpError::ConnectionLost, 400);
       },
       "fail 0 Request Error: Invalid ad request parameter(s).  Check the Xcode console for "
       "details.",
       true},
      {"cut after 404",
       [](auto& f) {
         f.respond(404, {});
         f.fail(HttpError::ConnectionLost, 404);
       },
       "fail 3 Request Error: Server error processing the request.", false},
      {"cut after 200",
       [](auto& f) {
         f.respond(200, {});
         f.fail(HttpError::ConnectionLost, 200);
       },
       "fail 2 Request Error: A network error occurred.", false},
      {"no answer", [](auto& f) { f.fail(HttpError::Timeout, 0); },
       "fail 2 Request Error: A network error occurred.", false},
      {"a whole 404 page", [](auto& f) { f.answer(404, {}, "<p>none</p>"); },
       "ad [<p>none</p>] http://127.0.0.1:9/ad?slotname=u", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slot_->events.clear();
    log_->lines.clear();
    fetch();
    c.play(*factory_);
    EXPECT_EQ(slot_->end(), c.end);
    // The whole list is compared, so the cases that should stay quiet also prove that nothing was
    // logged.
    EXPECT_EQ(log_->lines,
              c.logged
                  ? std::vector<std::string>{std::string(VZAAdFetcher::kRejectedParametersMessage)}
                  : std::vector<std::string>{});
    EXPECT_FALSE(fetcher_->didAdLoadComplete()) << "the fetcher was reset";
    EXPECT_EQ(fetcher_->adResponse(), std::nullopt);
  }

  slot_->events.clear();
  // The factory now gives no connection. The full event list is checked, as no response means no
  // steering calls before the failure.
  factory_->setRefuse(true);
  fetch();
  EXPECT_EQ(slot_->events, (Events{"fail 2 Request Error: A network error occurred."}))
      << "no connection: the error comes during the call";
}

TEST(VZAAdFetcherSizeTest, AdSizesReadAsWidthXHeight) {
  struct Case {
    const char* text;
    double width;
    double height;
  };
  // Both halves must read completely, or the result is 0 by 0 even if one half is good: "320x5o"
  // ends in a letter and loses its 320 too. Spaces around the numbers are allowed, but the
  // separator must be a small x, and only one of them.
  const Case cases[] = {
      {"320x50", 320, 50},     {"300x250", 300, 250},
      {" 728 x 90 ", 728, 90}, {"320.5x50", 320.5, 50},
      {"320X50", 0, 0},        {"320x", 0, 0},
      {"x50", 0, 0},           {"320x50x2", 0, 0},
      {"wide", 0, 0},          {"", 0, 0},
      {"1e999x50", 0, 0},      {"320x5o", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const platform::ui::Size size = VZAAdFetcher::adSizeFromHeader(c.text);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// Overlays come from a loopback server of the test, the ad from the played transport.
class VZAAdFetcherOverlayTest : public VZAAdFetcherPlayedTest {
 protected:
  VZAAdFetcherOverlayTest() {
    server_.route("GET", "/overlay/ok", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("<div>swipe</div>");
    });
    server_.route("GET", "/overlay/empty",
                  [](const platform::FakeRequest&) { return platform::FakeResponse::text(""); });
    server_.route("GET", "/overlay/not-utf8", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("<div>\xff\xfe</div>");
    });
    for (const std::string name : {"first", "second"}) {
      // Gate 0 belongs to held-first and gate 1 to held-second. The handler runs later, on the
      // server's side, so it holds its own copies of the gate pointer and the name rather than
      // references to the loop's variables.
      server_.route("GET", "/overlay/held-" + name,
                    [gate = gates_[name == "first" ? 0 : 1], name](const platform::FakeRequest&) {
                      gate->wait();
                      return platform::FakeResponse::text("<div>" + name + "</div>");
                    });
    }
  }
  ~VZAAdFetcherOverlayTest() override {
    // This body runs before server_ is destroyed, so a handler still blocked in wait() can return
    // before the server shuts down.
    for (const auto& gate : gates_) gate->open();
  }

  // Runs the loop until no overlay fetch is under way and what it posted has run.
  void settleOverlays() {
    platform::RunLoop& loop = platform::RunLoop::main();
    // An ended background thread may still have its result queued on the main loop, so this wait
    // alone is not enough. A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(loop.runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, 90));
    bool ran = false;
    // Queued behind the results already posted, so once it has run they have run too.
    platform::runOnMain([&ran] { ran = true; });
    ASSERT_TRUE(loop.runUntil([&ran] { return ran; }, 1));
  }

  // Declared before server_, so the gates are destroyed after it.
  std::shared_ptr<FetcherAnswerGate> gates_[2] = {std::make_shared<FetcherAnswerGate>(),
                                                  std::make_shared<FetcherAnswerGate>()};
  platform::FakeServer server_;
};

TEST_F(VZAAdFetcherOverlayTest, TheOverlayReachesTheSlotBeforeTheAd) {
  // The ad first, then the overlay; and the overlay first, then the ad: the slot hears the
  // overlay first both times.
  for (const bool adFirst : {true, false}) {
    SCOPED_TRACE(adFirst);
    slot_->events.clear();
    fetch(server_.url("/overlay/ok"));
    EXPECT_TRUE(fetcher_->shouldLoadActivationOverlay());
    if (adFirst) factory_->answer(200, {}, "ad");
    // With the ad already in, the slot has still heard no end: the fetcher holds the ad back until
    // the overlay is there.
    EXPECT_EQ(slot_->end(), "");
    settleOverlays();
    // When the ad came first, the overlay's arrival ended the fetch and the reset cleared this
    // flag. When the overlay came first, the fetch is still waiting for its ad and the flag
    // stands.
    EXPECT_EQ(fetcher_->didActivationOverlayComplete(), !adFirst);
    if (!adFirst) factory_->answer(200, {}, "ad");
    ASSERT_TRUE(runUntilEnd());
    // Only the last two events are compared, because the steering calls come before them.
    EXPECT_EQ(Events(slot_->events.end() - 2, slot_->events.end()),
              (Events{"overlay [<div>swipe</div>] " + server_.url("/overlay/ok"),
                      "ad [ad] http://127.0.0.1:9/ad?slotname=u"}));
  }
  EXPECT_EQ(server_.lastRequest("/overlay/ok").headers.get("User-Agent"), std::nullopt);
}

TEST_F(VZAAdFetcherOverlayTest, AnOverlayThatFailsFailsTheFetch) {
  struct Case {
    std::string overlay;
    std::string end;
  };
  // An overlay that is empty, is not UTF-8 or comes with an error status counts as a server error,
  // code 3. The size 13 is in bytes: 5 for the opening tag, 2 for the stray bytes and 6 for the
  // closing tag. No route exists for the missing path, hence its 404.
  const Case cases[] = {
      {server_.url("/overlay/empty"),
       "fail 3 Unable to convert server response (size 0) to Activation Overlay HTML from server"},
      {server_.url("/overlay/not-utf8"),
       "fail 3 Unable to convert server response (size 13) to Activation Overlay HTML from "
       "server"},
      {server_.url("/overlay/missing"),
       "fail 3 Unable to retrieve Activation Overlay from server. Status code: 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay);
    slot_->events.clear();
    fetch(c.overlay);
    ASSERT_TRUE(runUntilEnd());
    EXPECT_EQ(slot_->end(), c.end);
    EXPECT_TRUE(factory_->last().cancelled) << "the ad's transfer stops with the failure";
    // A late ad finds its transfer closed, so the failed fetch cannot end a second time.
    EXPECT_FALSE(factory_->answer(200, {}, "ad"));
  }
}

TEST_F(VZAAdFetcherOverlayTest, AnOverlayWithoutAnAnswerIsANetworkError) {
  // Port 1 is privileged: nothing of a test listens there, so the connection is refused.
  const std::string nowhere = "http://127.0.0.1:1/overlay/gone";
  fetch(nowhere);
  ASSERT_TRUE(runUntilEnd());
  // Only the start is compared; the rest of the description is left open. A refused connection
  // gives code 2, unlike an overlay that was answered but unusable.
  EXPECT_TRUE(slot_->end().starts_with(
      "fail 2 Unable to retrieve Activation Overlay: Error Domain=NSURLErrorDomain Code=-1004"))
      << slot_->end();
}

TEST_F(VZAAdFetcherOverlayTest, AnOverlayPastTheBoundIsNotReadAndFailsTheFetch) {
  // A few kilobytes on the wire that unpack to one byte more than the library reads.
  const std::string packed =
      platform::testing::gzip(std::string(VZANetworkUtilities::kMaxAnswerBytes + 1, ' '));
  server_.route("GET", "/overlay/huge", [packed](const platform::FakeRequest&) {
    platform::FakeResponse response = platform::FakeResponse::text(packed);
    // This header makes the client unpack the body. Without it the packed bytes would be all there
    // is, far below the bound.
    response.headers.set("Content-Encoding", "gzip");
    return response;
  });
  fetch(server_.url("/overlay/huge"));
  ASSERT_TRUE(runUntilEnd());
  EXPECT_TRUE(slot_->end().starts_with(
      "fail 2 Unable to retrieve Activation Overlay: Error Domain=NSURLErrorDomain Code=-1103"))
      << slot_->end();
}

TEST_F(VZAAdFetcherOverlayTest, AnAdThatSaysSoIsDeliveredWithoutItsOverlay) {
  fetch(server_.url("/overlay/held-first"));
  // The overlay is still held behind its gate here. The suppress header releases the fetch from
  // waiting, so the ad is handed over during this very call, without a turn of the loop.
  factory_->answer(200, {{"X-Zoza-Suppress-Overlay-And-Swipe", "1"}}, "ad");
  EXPECT_EQ(slot_->end(), "ad [ad] http://127.0.0.1:9/ad?slotname=u");
  // Six steering calls (tracking, manual, click, mediating, note, suppress) and the ad make seven.
  EXPECT_EQ(slot_->events.size(), 7u) << "no overlay was handed over";

  gates_[0]->open();
  settleOverlays();
  EXPECT_EQ(slot_->events.size(), 7u) << "the overlay that comes later is dropped";
}

TEST_F(VZAAdFetcherOverlayTest, AnOverlayBelongsToItsOwnFetch) {
  // The first fetch fails while its overlay is still on its way.
  fetch(server_.url("/overlay/held-first"));
  // A failed ad ends the fetch at once, without waiting for the overlay that is still held.
  factory_->fail(HttpError::ConnectionLost, 0);
  EXPECT_EQ(slot_->end(), "fail 2 Request Error: A network error occurred.");

  // The second fetch's ad is in; it waits for its own overlay.
  slot_->events.clear();
  fetch(server_.url("/overlay/held-second"));
  factory_->answer(200, {}, "second ad");
  platform::RunLoop& loop = platform::RunLoop::main();
  gates_[0]->open();
  // The first overlay's thread (cut short by the first fetch's end, or answered now) ends once
  // its result is posted; a turn of the loop later that result has run, while the second fetch
  // still waits behind its closed gate.
  ASSERT_TRUE(loop.runUntil([&loop] { return loop.backgroundWorkInFlight() == 1; }, 90));
  bool ran = false;
  platform::runOnMain([&ran] { ran = true; });
  ASSERT_TRUE(loop.runUntil([&ran] { return ran; }, 1));
  // Had the first overlay been taken for the second's, the waiting ad would have been delivered by
  // now.
  EXPECT_EQ(slot_->end(), "") << "the first fetch's overlay is not the second's";

  gates_[1]->open();
  ASSERT_TRUE(runUntilEnd());
  EXPECT_EQ(Events(slot_->events.end() - 2, slot_->events.end()),
            (Events{"overlay [<div>second</div>] " + server_.url("/overlay/held-second"),
                    "ad [second ad] http://127.0.0.1:9/ad?slotname=u"}));
}

// The ad server's peer on 127.0.0.1 through the library's own transport.
class VZAAdFetcherPeerTest : public VZAAdFetcherTest {
 protected:
  // The peer dates its cache headers by the real clock.
  VZAAdFetcherPeerTest() { clock_->set(static_cast<double>(std::time(nullptr))); }

  platform::AdServerPeer peer_;
};

TEST_F(VZAAdFetcherPeerTest, EachOfThePeersAnswersEndsAsItShould) {
  // Stops here if the peer did not start, as each case below would otherwise wait on a server that
  // is not there.
  ASSERT_TRUE(peer_.isRunning());
  const std::string base = peer_.baseUrl();
  struct Case {
    std::string slot;
    std::string end;  // the start of the end event
    std::vector<std::string> log;
  };
  const std::string rejected(VZAAdFetcher::kRejectedParametersMessage);
  // The ends are matched by their start, as the pages are long. A body that is not UTF-8 still
  // arrives as an ad, with empty text, whereas the same fault in an overlay fails the fetch. Only
  // the cut 400 writes a log line.
  const Case cases[] = {
      {std::string(platform::AdServerPeer::kAppAdUnit), "ad [<!DOCTYPE html>", {}},
      {"cut-400", "fail 0 ", {rejected}},
      {"cut-500", "fail 3 ", {}},
      {"hangup", "fail 2 ", {}},
      {"page-404", "ad [<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not found", {}},
      {"not-utf8", "ad [] " + peer_.adUrl("not-utf8"), {}},
      {"mediation-html", "fail 3 ", {}},
      {"redirect", "ad [<!DOCTYPE html>", {}},
      {"redirect-scheme", "fail 2 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    slot_->events.clear();
    log_->lines.clear();
    // A null request: an invalid-request error would build a whole parameter dictionary.
    fetcher_->fetchFrom(fetcherUrl(peer_.adUrl(c.slot)), std::nullopt, nullptr);
    ASSERT_TRUE(runUntilEnd());
    EXPECT_TRUE(slot_->end().starts_with(c.end)) << slot_->end();
    EXPECT_EQ(log_->lines, c.log);
  }
}

TEST_F(VZAAdFetcherPeerTest, ARedirectsHeadersComeBeforeTheBanners) {
  fetcher_->fetchFrom(fetcherUrl(peer_.adUrl("redirect")), std::nullopt, request_);
  ASSERT_TRUE(runUntilEnd());
  const std::string base = peer_.baseUrl();
  ASSERT_GE(slot_->events.size(), 2u);
  // The first event comes from the redirect's own headers, so the banner's tracking URLs found
  // below must stand later in the list.
  EXPECT_EQ(slot_->events.front(), "tracking " + base + "/t/redirected?slot=redirect");
  EXPECT_TRUE(std::find(slot_->events.begin(), slot_->events.end(),
                        "tracking " + base + "/t/impression?slot=banner " + base +
                            "/t/view?slot=banner") != slot_->events.end());
  // The base URL is that of the banner the redirect led to.
  EXPECT_TRUE(slot_->end().ends_with("] " + peer_.adUrl("banner"))) << slot_->end();
}

TEST_F(VZAAdFetcherPeerTest, AMediationAnswerIsKeptForTheAdUnit) {
  fetcher_->fetchFrom(fetcherUrl(peer_.adUrl("mediation") + "&seq=1"), std::nullopt, request_);
  ASSERT_TRUE(runUntilEnd());
  EXPECT_TRUE(slot_->end().starts_with("ad [{\"ad_type\":\"banner\"")) << slot_->end();
  EXPECT_TRUE(slot_->mediating);
  // Counted after the first fetch has ended, so any further request must come from the second.
  const size_t asked = peer_.requests().size();

  slot_->events.clear();
  fetcher_->fetchFrom(fetcherUrl(peer_.adUrl("mediation") + "&seq=2"), std::nullopt, request_);
  // The loop is not run between the call and this check, so the kept answer must have been
  // delivered inside fetchFrom.
  EXPECT_TRUE(slot_->end().starts_with("ad [{\"ad_type\":\"banner\"")) << "during the call";
  EXPECT_EQ(peer_.requests().size(), asked) << "nothing was sent";
}

TEST_F(VZAAdFetcherPeerTest, TheSwipeBannerComesWithItsOverlay) {
  const std::string overlay = peer_.baseUrl() + "/overlay/swipe";
  fetcher_->fetchFrom(fetcherUrl(peer_.adUrl("swipe")), fetcherUrl(overlay), request_);
  ASSERT_TRUE(runUntilEnd());
  ASSERT_GE(slot_->events.size(), 2u);
  // Relies on the overlay being handed over directly before the ad, which is the last event.
  const std::string& overlayEvent = slot_->events[slot_->events.size() - 2];
  EXPECT_TRUE(overlayEvent.starts_with("overlay [<!DOCTYPE html>")) << overlayEvent;
  EXPECT_NE(overlayEvent.find("Swipe to open"), std::string::npos) << overlayEvent;
  EXPECT_TRUE(slot_->events.back().ends_with("] " + peer_.adUrl("swipe")));
}

}  // namespace
}  // namespace tidora
