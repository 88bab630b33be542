// The peer's core script run as the ads library runs it: in a hidden page whose base URL is the
// ad server's, with the library's own web-view delegate, which turns each answer the script
// sends into a notification on the library's centre. What the script answers for each kind of
// request, that answers of one turn all arrive, that values which would break a script or a URL
// arrive whole, and how the failing texts of --script behave in the page.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAWebViewDelegate.h"
#include "tools/peers/AdServerPeer.h"

namespace platform {
namespace {

using tidora::VZANotificationCenter;

// A fair wait for the web engine on a loaded machine; nothing here is timed against it.
constexpr double kCoreScriptWaitSeconds = 30;

// One notification the script's page caused, as the library's centre carried it.
struct CoreScriptPosting {
  std::string name;
  const void* object = nullptr;
  Value::Dictionary parameters;

  std::string get(const std::string& key) const {
    const auto it = parameters.find(key);
    return it == parameters.end() ? "<absent>" : it->second.asString().value_or("<not text>");
  }
};

class AdServerCoreScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
    ASSERT_TRUE(peer_.isRunning());
    for (const char* name : {"fetchAdLink", "invalidRequest", "setKitConstants",
                             "webViewDidFinishLoad", "webViewDidFailLoad", "coreScriptTestMark"}) {
      tokens_.push_back(VZANotificationCenter::defaultCenter().addObserver(
          name, nullptr, [this](const Notification& notification) {
            CoreScriptPosting posting{notification.name, notification.object, {}};
            if (const Value::Dictionary* parameters = notification.userInfo.dictionaryPtr()) {
              posting.parameters = *parameters;
            }
            postings_.push_back(std::move(posting));
          }));
    }
  }
  void TearDown() override {
    tokens_.clear();
    webView_.reset();
  }

  // The hidden page as the core script's controller makes it: never shown, the script inline,
  // the ad server's address as base URL. Waits for its first finished load.
  void loadPage(AdCoreScriptMode mode,
                std::string_view scriptPath = AdServerPeer::kCoreScriptPath) {
    peer_.setCoreScriptMode(mode);
    const HttpResponse script =
        HttpClient::sendSync(HttpRequest::get(peer_.baseUrl() + std::string(scriptPath)));
    ASSERT_EQ(script.statusCode, 200);
    webView_ = ui::WebView::create();
    delegate_ = tidora::VZAWebViewDelegate::create();
    webView_->setDelegate(delegate_);
    webView_->loadHTMLString(
        "<html><head><script>" + script.bodyString() + "</script></head><body></body></html>",
        peer_.baseUrl());
    ASSERT_TRUE(RunLoop::main().runUntil([this] { return count("webViewDidFinishLoad") == 1; },
                                         kCoreScriptWaitSeconds));
    postings_.clear();
  }

  std::string eval(const std::string& script) {
    return webView_->stringByEvaluatingJavaScriptFromString(script);
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const CoreScriptPosting& posting : postings_) n += posting.name == name ? 1 : 0;
    return n;
  }
  // Runs `script` in the page, then sends a mark the same way the script answers, and waits for
  // the mark: whatever the script sent in that turn has then been posted before it.
  std::vector<CoreScriptPosting> answersTo(const std::string& script) {
    postings_.clear();
    eval(script +
         ";(function(){var f=document.createElement('iframe');"
         "f.src='vmsg://zoza/coreScriptTestMark';document.body.appendChild(f);})();'ok'");
    EXPECT_TRUE(RunLoop::main().runUntil([this] { return count("coreScriptTestMark") == 1; },
                                         kCoreScriptWaitSeconds));
    std::vector<CoreScriptPosting> answers;
    for (const CoreScriptPosting& posting : postings_) {
      if (posting.name == "coreScriptTestMark") break;
      answers.push_back(posting);
    }
    return answers;
  }
  static std::string makeAdLink(const Value::Dictionary& parameters) {
    return "ZOZA_makeAdLink(" + tidora::VZAMacros::jsonifyDictionary(parameters) + ");";
  }
  // The query of an address the script built, decoded.
  static std::map<std::string, std::string> queryOf(const std::string& address) {
    const std::optional<Url> url = Url::parse(address);
    EXPECT_TRUE(url) << address;
    if (!url) return {};
    return tidora::VZANetworkUtilities::dictionaryFromQueryString(url->query(), false);
  }

  testing::ScopedSandbox sandbox_;
  AdServerPeer peer_;
  std::vector<ObserverToken> tokens_;
  std::vector<CoreScriptPosting> postings_;
  std::shared_ptr<ui::WebView> webView_;
  std::shared_ptr<tidora::VZAWebViewDelegate> delegate_;
};

TEST_F(AdServerCoreScriptTest, AnswersEachRequestByItsSlot) {
  ASSERT_NO_FATAL_FAILURE(loadPage(AdCoreScriptMode::Ok));
  const std::string base = peer_.baseUrl();
  // What the ad address carries on, and what it leaves behind.
  const Value::Dictionary full = {
      {"request_id", "1"},
      {"slotname", std::string(AdServerPeer::kAppAdUnit)},
      {"format", "interstitial_mb"},
      {"ms", "AbC-_9"},
      {"session_id", "5A2F"},
      {"seq_num", "7"},
      {"js", "afma-sdk-i-v6.4.0"},
      {"u_w", "320"},
      {"ad_frame", Value::Dictionary{{"x", 0}, {"y", 0}, {"w", 320}, {"h", 50}}},
  };
  const std::string awkward = "a \"quoted\" \\ slot\u2028with\u2029breaks & = ? #";
  const struct {
    std::string what;
    std::string call;
    std::string name;                             // the answer's
    std::map<std::string, std::string> expected;  // "<absent>" for a key that must not be there
    std::map<std::string, std::string> adQuery;   // the ad address's query, when it has one
  } cases[] = {
      {"a slot with everything",
       makeAdLink(full),
       "fetchAdLink",
       {{"request_id", "1"},
        {"request_scenario", "online_request"},
        {"activation_overlay_url", "<absent>"},
        {"errors", "<absent>"}},
       {{"slotname", std::string(AdServerPeer::kAppAdUnit)},
        {"format", "interstitial_mb"},
        {"ms", "AbC-_9"},
        {"session_id", "5A2F"},
        {"seq_num", "7"}}},
      {"the swipeable slot",
       makeAdLink({{"request_id", "2"}, {"slotname", "swipe"}, {"seq_num", 3}}),
       "fetchAdLink",
       {{"request_id", "2"}, {"activation_overlay_url", base + "/overlay/swipe"}},
       {{"slotname", "swipe"}, {"seq_num", "3"}}},
      {"another swipeable slot: its own overlay",
       makeAdLink({{"request_id", "9"}, {"slotname", "swipe-suppressed"}}),
       "fetchAdLink",
       {{"request_id", "9"}, {"activation_overlay_url", base + "/overlay/swipe-suppressed"}},
       {{"slotname", "swipe-suppressed"}}},
      {"the swipeable slot whose overlay goes unnamed",
       makeAdLink({{"request_id", "10"}, {"slotname", "swipe-no-overlay"}}),
       "fetchAdLink",
       {{"request_id", "10"}, {"activation_overlay_url", "<absent>"}},
       {{"slotname", "swipe-no-overlay"}}},
      {"values that would break a script or an address",
       makeAdLink({{"request_id", "3"}, {"slotname", awkward}, {"session_id", "x'y\"z\\"}}),
       "fetchAdLink",
       {{"request_id", "3"}},
       {{"slotname", awkward}, {"session_id", "x'y\"z\\"}}},
      {"the publisher's colours from the extras, and no other extra",
       makeAdLink({{"request_id", "7"},
                   {"slotname", "banner"},
                   {"extras", Value::Dictionary{{"color_bg", "AAAAFF"},
                                                {"color_link", "000080"},
                                                {"color_odd", Value::Dictionary{}},
                                                {"_requestUrl", "http://127.0.0.1/x"},
                                                {"mood", "blue"}}}}),
       "fetchAdLink",
       {{"request_id", "7"}},
       {{"slotname", "banner"}, {"color_bg", "AAAAFF"}, {"color_link", "000080"}}},
      {"extras that are no object",
       makeAdLink({{"request_id", "8"}, {"slotname", "banner"}, {"extras", "color_bg"}}),
       "fetchAdLink",
       {{"request_id", "8"}},
       {{"slotname", "banner"}}},
      {"the refused slot",
       makeAdLink({{"request_id", "4"}, {"slotname", "refused"}}),
       "fetchAdLink",
       {{"request_id", "4"}, {"url", "<absent>"}, {"request_scenario", "<absent>"}},
       {}},
      {"no slot name",
       makeAdLink({{"request_id", "5"}, {"format", "interstitial_mb"}}),
       "invalidRequest",
       {{"request_id", "5"}, {"url", "<absent>"}},
       {}},
      {"an empty slot name",
       makeAdLink({{"request_id", "6"}, {"slotname", ""}}),
       "invalidRequest",
       {{"request_id", "6"}},
       {}},
      {"no parameters at all",
       "ZOZA_makeAdLink();",
       "invalidRequest",
       {{"request_id", "<absent>"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CoreScriptPosting> answers = answersTo(c.call);
    ASSERT_EQ(answers.size(), 1u);
    const CoreScriptPosting& answer = answers[0];
    EXPECT_EQ(answer.name, c.name);
    // The library's centre names the page that sent the answer.
    EXPECT_EQ(answer.object, webView_.get());
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(answer.get(key), value) << key;
    }
    if (answer.get("errors") != "<absent>") {
      EXPECT_FALSE(answer.get("errors").empty());
    }
    if (c.adQuery.empty()) continue;
    const std::string url = answer.get("url");
    EXPECT_TRUE(url.starts_with(base + "/ad?slotname=")) << url;
    EXPECT_EQ(queryOf(url), c.adQuery);
  }

  // The address the script built is one the peer serves as that slot's ad.
  const std::vector<CoreScriptPosting> answers = answersTo(makeAdLink(full));
  ASSERT_EQ(answers.size(), 1u);
  const HttpResponse ad = HttpClient::sendSync(HttpRequest::get(answers[0].get("url")));
  EXPECT_EQ(ad.statusCode, 200);
  EXPECT_EQ(ad.headers.get("X-Zoza-Ad-Size").value_or(""), "320x50");
}

TEST_F(AdServerCoreScriptTest, TheSearchScriptAsksForTextAdsForTheQueryInItsStyle) {
  ASSERT_NO_FATAL_FAILURE(loadPage(AdCoreScriptMode::Ok, AdServerPeer::kSearchCoreScriptPath));
  // A search request's extras as the library sends them: the query and its style; the plain
  // banners' colours and anything else stay behind.
  const std::vector<CoreScriptPosting> answers = answersTo(makeAdLink(
      {{"request_id", "1"},
       {"slotname", "search-unit"},
       {"extras", Value::Dictionary{{"q", "red & blue shoes"},
                                    {"bgcolor", "#ffeedd"},
                                    {"hcolor", "#aa0000"},
                                    {"dcolor", "#333333"},
                                    {"acolor", "#006600"},
                                    {"font", "Georgia"},
                                    {"headersize", "18"},
                                    {"bcolor", "#0000ff"},
                                    {"btype", "dashed"},
                                    {"bthick", "2"},
                                    {"color_bg", "AAAAFF"},
                                    {"mood", "blue"}}}}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].name, "fetchAdLink");
  const std::string url = answers[0].get("url");
  EXPECT_TRUE(url.starts_with(peer_.baseUrl() + "/srch/ad?slotname=search-unit")) << url;
  EXPECT_EQ(queryOf(url), (std::map<std::string, std::string>{{"slotname", "search-unit"},
                                                              {"q", "red & blue shoes"},
                                                              {"bgcolor", "#ffeedd"},
                                                              {"hcolor", "#aa0000"},
                                                              {"dcolor", "#333333"},
                                                              {"acolor", "#006600"},
                                                              {"font", "Georgia"},
                                                              {"headersize", "18"},
                                                              {"bcolor", "#0000ff"},
                                                              {"btype", "dashed"},
                                                              {"bthick", "2"}}));
  // The peer's search ad at that address names the query in those colours.
  const std::string page = HttpClient::sendSync(HttpRequest::get(url)).bodyString();
  for (const std::string text :
       {"Ads for \u201cred &amp; blue shoes\u201d", "background:#ffeedd", "color:#aa0000",
        "color:#333333", "color:#006600", "font-family:'Georgia'", "font-size:18px",
        "border:2px dashed #0000ff"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  }
}

TEST_F(AdServerCoreScriptTest, AnswersOfOneTurnAllArrive) {
  ASSERT_NO_FATAL_FAILURE(loadPage(AdCoreScriptMode::Ok));
  const std::vector<CoreScriptPosting> answers =
      answersTo(makeAdLink({{"request_id", "1"}, {"slotname", "banner"}}) +
                makeAdLink({{"request_id", "2"}, {"slotname", "refused"}}) +
                makeAdLink({{"request_id", "3"}}) + "ZOZA_readKitConstants();");
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].name, "fetchAdLink");
  EXPECT_EQ(answers[0].get("request_id"), "1");
  EXPECT_EQ(answers[1].name, "fetchAdLink");
  EXPECT_EQ(answers[1].get("request_id"), "2");
  EXPECT_EQ(answers[2].name, "invalidRequest");
  EXPECT_EQ(answers[2].get("request_id"), "3");
  EXPECT_EQ(answers[3].name, "setKitConstants");
}

TEST_F(AdServerCoreScriptTest, KitConstantsNameThePeersAddresses) {
  const std::string base = peer_.baseUrl();
  for (const AdCoreScriptMode mode : {AdCoreScriptMode::Ok, AdCoreScriptMode::NoRedirect}) {
    SCOPED_TRACE(mode == AdCoreScriptMode::Ok ? "ok" : "no-redirect");
    ASSERT_NO_FATAL_FAILURE(loadPage(mode));
    const std::vector<CoreScriptPosting> answers = answersTo("ZOZA_readKitConstants();");
    ASSERT_EQ(answers.size(), 1u);
    const CoreScriptPosting& constants = answers[0];
    EXPECT_EQ(constants.name, "setKitConstants");
    const auto& scripts = AdServerPeer::richMediaScripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(constants.get("mraid_banner_path"), base + std::string(scripts[0].path));
    EXPECT_EQ(constants.get("mraid_interstitial_path"), base + std::string(scripts[1].path));
    EXPECT_EQ(constants.get("mraid_expanded_banner_path"), base + std::string(scripts[2].path));
    EXPECT_EQ(constants.get("mraid_disable_redirect"), mode == AdCoreScriptMode::Ok ? "0" : "1");
    EXPECT_EQ(constants.get("bad_ad_report_path"), base + std::string(AdServerPeer::kReportPath));
    EXPECT_EQ(constants.get("as_domains"), "127.0.0.1");
    // Each address is one the peer answers.
    for (const char* key :
         {"mraid_banner_path", "mraid_interstitial_path", "mraid_expanded_banner_path"}) {
      EXPECT_EQ(HttpClient::sendSync(HttpRequest::get(constants.get(key))).statusCode, 200) << key;
    }
  }
}

TEST_F(AdServerCoreScriptTest, FailingTextsDefineNothingOrNeverAnswer) {
  // Cut short, the script does not parse: the page loads, with neither function in it.
  ASSERT_NO_FATAL_FAILURE(loadPage(AdCoreScriptMode::SyntaxError));
  EXPECT_EQ(eval("typeof ZOZA_makeAdLink"), "undefined");
  EXPECT_EQ(eval("typeof ZOZA_readKitConstants"), "undefined");

  // Silent, it has both and answers neither.
  ASSERT_NO_FATAL_FAILURE(loadPage(AdCoreScriptMode::Silent));
  EXPECT_EQ(eval("typeof ZOZA_makeAdLink"), "function");
  EXPECT_EQ(eval("typeof ZOZA_readKitConstants"), "function");
  EXPECT_TRUE(answersTo(makeAdLink({{"request_id", "1"}, {"slotname", "banner"}}) +
                        "ZOZA_readKitConstants();")
                  .empty());
}

}  // namespace
}  // namespace platform
