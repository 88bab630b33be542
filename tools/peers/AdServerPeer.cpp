#include "tools/peers/AdServerPeer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Value.h"
#include "platform/net/FakeServer.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"
#include "platform/net/LoopbackFront.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "tools/peers/AdSignalDecoder.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/ShownField.h"

namespace platform {
namespace {

// How an answer reaches the client.
enum class AdAnswerCut {
  None,          // whole
  MidBody,       // the status and headers announcing the body, half of it, then the close
  BeforeAnswer,  // the connection closed before anything is written
};

struct AdAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
  AdAnswerCut cut = AdAnswerCut::None;
  bool slow = false;
  // How long a slow answer waits; 0: as long as setSlowSeconds says.
  double slowSeconds = 0;
  std::string note;  // what the line says the answer was
};

const std::vector<AdCoreScriptModeName> kAdPeerCoreScriptModes = {
    {"ok", AdCoreScriptMode::Ok, "the script, 304 when the client's copy is as new"},
    {"404", AdCoreScriptMode::NotFound, "status 404"},
    {"500", AdCoreScriptMode::ServerError, "status 500"},
    {"syntax-error", AdCoreScriptMode::SyntaxError,
     "the script cut short: it does not parse and defines nothing"},
    {"silent", AdCoreScriptMode::Silent, "a script whose functions never answer"},
    {"no-redirect", AdCoreScriptMode::NoRedirect,
     "the script, its constants turning the rich-media redirect off"},
    {"late-constants", AdCoreScriptMode::LateConstants,
     "the script, its constants sent 300 ms after they are asked for, as a script that looks "
     "something up first"},
};

const std::vector<AdServerSlot> kAdServerSlots = {
    {AdServerPeer::kAppAdUnit, "the app's banner: a banner page with every banner header"},
    {"banner", "a banner page with tracking, click, refresh, size and note headers"},
    {"interstitial", "an interstitial page with orientation and time-out (5) headers and a "
                     "button that sends \"close\""},
    {"interstitial-timeout", "the interstitial page with a time-out of 2.7 s, which a splash "
                             "keeps for the next one (2 s)"},
    {"rich-media", "a rich-media page of 300x250 that loads \"mraid.js\" and shows which ran"},
    {"swipe", "a swipeable banner, its overlay at /overlay/swipe (X-Peer-Activation-Overlay-Url): "
              "its link activates the overlay 20 high, another deactivates it 50 high"},
    {"swipe-cover", "a swipeable banner whose overlay's link activates it without a size: it "
                    "covers the banner"},
    {"swipe-off", "a swipeable banner whose overlay's link deactivates it (a=0)"},
    {"swipe-close", "a swipeable banner whose overlay's link sends \"close\", which the library "
                    "drops"},
    {"swipe-suppressed", "a swipeable banner with X-Zoza-Suppress-Overlay-And-Swipe 1: no overlay "
                         "shows"},
    {"commands", "a page that sends every command of the ads library as it loads, shows the "
                 "replies, and has mail, message, phone and same-page links to tap"},
    {"expand", "a rich-media banner whose link asks to expand (\"open\" with a=expand)"},
    {"takeover", "a banner whose page, as it loads, sends from frames of its own what only the "
                 "core script may: \"setKitConstants\" (its own click domain, report address "
                 "and rich-media scripts under /takeover/, the redirect off) and "
                 "\"fetchAdLink\" for request ids 1 to 10 (to /takeover/ad); the library "
                 "ignores them all"},
    {"open-webapp", "a banner whose link opens a web app of its own HTML (a=webapp, html)"},
    {"open-store", "a banner whose link opens a product in the store (a=in_app_store, "
                   "product_id), its fallback the peer's /store page"},
    {"open-mailto", "a banner whose link is a mailto: address"},
    {"open-other", "a banner whose link is an \"open\" of another kind (a=app) to /landing"},
    {"ping-ends", "a banner whose impression pings end each way: answered (/t/impression), sent "
                  "on to another scheme (/t/redirect-scheme), refused (/t/404); its page sends "
                  "the same three as httpTrack commands"},
    {"slow-landing", "a banner whose link leads to a landing page that answers after 1.5 s "
                     "(/landing/slow)"},
    {"mediation", "a mediation configuration: JSON, X-Zoza-Mediation true, cache headers"},
    {"mediation-no-adapters",
     "a configuration whose two networks no adapter serves, one missing (\"PeerMissingAdapter\"), "
     "one outdated (\"PeerOutdatedAdapter\") ahead of a current one: exit codes 4, 4, then no "
     "fill (code 9)"},
    {"mediation-builtin-then-custom",
     "the built-in adapter on \"mediated-no-fill\" (exit code 1), then the custom event "
     "\"PeerCustomEvent\" with the parameter \"peer-ad\", which serves a banner"},
    {"mediation-timeout",
     "a network whose test adapter stays silent (\"peer-silent\"), timed out after 1000 ms "
     "(exit code 3), then one that serves and pings its own impression template (/own/imp)"},
    {"mediation-refresh-fail",
     "a test adapter that delivers, then fails its own refresh after 5 s: the ad stays and the "
     "second network is never asked"},
    {"mediation-type-mismatch", "\"ad_type\" \"interstitial\" for a banner slot: code 10"},
    {"mediation-imp-empty",
     "\"imp_urls\": [] (no impression pings), its own click and no-fill templates (/own/clk, "
     "/own/nofill), a test adapter that clicks its banner after 2 s"},
    {"mediation-imp-absent",
     "no \"imp_urls\": the default impression template (/imp) pings each delivery"},
    {"mediation-cached",
     "a configuration kept by its headers (Cache-Control max-age=300, no Date: the client's own "
     "clock counts) whose zdata numbers the answers the peer gave: a load served from the cache "
     "pings the number of an earlier one; the other mediation- slots are not to be stored"},
    {"mediated-banner", "the built-in adapter's unit that serves: a banner without refresh"},
    {"mediated-no-fill", "the built-in adapter's unit without an ad: an empty body (no fill)"},
    {"mediated-slow", "the built-in adapter's unit that serves its banner after 3 s"},
    {"cut-400", "status 400, then the connection dropped halfway through the body"},
    {"cut-500", "status 500, then the connection dropped halfway through the body"},
    {"page-404", "a whole 404 page"},
    {"hangup", "the connection dropped before any answer"},
    {"swipe-no-overlay", "a swipeable banner whose overlay the core script does not name"},
    {"slow", "after --slow seconds (by default past the 60-s transport limit and any splash's "
             "time-out) the banner, or the interstitial page when asked for an interstitial"},
    {"empty", "status 200 with an empty body"},
    {"blank", "status 200 with a body of blanks"},
    {"not-utf8", "status 200 with a body that is not UTF-8"},
    {"mediation-html", "X-Zoza-Mediation true with an HTML body"},
    {"redirect", "a redirect (with a tracking header of its own) to the banner"},
    {"redirect-scheme", "a redirect to another scheme than http"},
};

const std::vector<AdServerScenarioName> kAdPeerScenarios = {
    {"none", AdServerScenario::None, "the app's unit answers its banner"},
    {"waterfall", AdServerScenario::Waterfall,
     "the app's unit answers a configuration falling through every exit code with the "
     "built-in adapter alone: a missing adapter (4), no fill (1), an unknown custom event (2), a "
     "unit slower than the 1-s time-out (3), a banner (0)"},
    {"refused", AdServerScenario::Refused,
     "the app's unit is refused with status 400 (cut halfway, as \"cut-400\"), as a wrong ad "
     "unit id is: the library's code 0"},
};

// The units of the test adapters (kAdapterAdPath): what the adapter is to do, after how long,
// and what follows. A refresh of a unit answers `refreshAnswer`.
struct AdPeerAdapterUnit {
  std::string_view name;
  std::string_view description;
  std::string_view answer;  // "ad", "no-fill", "error" or "silent"
  double delay = 0;
  double refreshAfter = 0;  // 0: no refresh
  std::string_view refreshAnswer;
  double clickAfter = 0;  // 0: no click
};

const std::vector<AdPeerAdapterUnit> kAdPeerAdapterUnits = {
    {"peer-ad", "a banner after 0.5 s", "ad", 0.5, 0, "", 0},
    {"peer-no-fill", "no fill after 0.5 s", "no-fill", 0.5, 0, "", 0},
    {"peer-error", "an error after 0.5 s", "error", 0.5, 0, "", 0},
    {"peer-silent", "no answer ever: the adapter stays silent", "silent", 0, 0, "", 0},
    {"peer-refresh-ok", "a banner after 0.5 s, then every 5 s a refresh that delivers another",
     "ad", 0.5, 5, "ad", 0},
    {"peer-refresh-fail", "a banner after 0.5 s, then after 5 s a refresh that fails", "ad", 0.5,
     5, "error", 0},
    {"peer-click", "a banner after 0.5 s, then after 2 s a click on it", "ad", 0.5, 0, "", 2},
};

const std::vector<AdServerSlot> kAdPeerAdapterUnitList = [] {
  std::vector<AdServerSlot> list;
  for (const AdPeerAdapterUnit& unit : kAdPeerAdapterUnits) {
    list.push_back({unit.name, unit.description});
  }
  return list;
}();

std::string adPeerHttpDate(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::string adPeerPage(std::string_view title, std::string_view inner) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title></head><body>" + std::string(inner) + "</body></html>";
}

AdAnswer adPeerNotFound(std::string_view what) {
  AdAnswer answer;
  answer.status = 404;
  answer.body = adPeerPage("Not found", "<p>No " + std::string(what) + " here.</p>");
  answer.note = "not found";
  return answer;
}

// An ad page whose link is a click URL of the peer ("/c/" with "ai" and an "&adurl=" tail).
AdAnswer adPeerAdPage(const std::string& base, const std::string& slot, std::string_view kind) {
  AdAnswer answer;
  const std::string click = base + "/c/aclk?ai=peer-" + slot + "&sa=l&adurl=" + base + "/landing";
  answer.body = adPeerPage(
      std::string(kind) + " " + slot,
      "<a href=\"" + click + "\">" + (kind.starts_with('i') ? "An " : "A ") + std::string(kind) +
          " of the peer (" + slot + ")</a>");
  answer.headers = {
      {"X-Zoza-Tracking-Urls",
       base + "/t/impression?slot=" + slot + " " + base + "/t/view?slot=" + slot},
      {"X-Zoza-Manual-Tracking-Urls", base + "/t/manual?slot=" + slot},
      {"X-Zoza-Click-Tracking-Urls", base + "/t/click?slot=" + slot},
      {"X-Zoza-Creative-Note", "peer " + std::string(kind) + " " + slot},
      {"X-Zoza-Mediation", "false"},
      // The next request of the slot (or of its page) should carry it back.
      {"Set-Cookie", "zozapeer=" + slot + "; Path=/"},
  };
  answer.note = std::string(kind);
  return answer;
}

const std::vector<AdServerPeer::RichMediaScript> kAdPeerRichMediaScripts = {
    {"/mraid/v3/vz_rich_banner.js", "banner"},
    {"/mraid/v3/vz_rich_interstitial.js", "interstitial"},
    {"/mraid/v3/vz_rich_expanded_banner.js", "expanded"},
};

// The element of the rich-media page that tells which script ran, or that none did.
constexpr std::string_view kAdPeerRichMediaElement = "vza-rich-media-script";

// The rich-media page: "mraid.js" by a relative address, as rich-media ads load it, so only an
// SDK that answers the request itself runs one of the media host's scripts.
AdAnswer adPeerRichMediaPage(const std::string& base, const std::string& slot) {
  AdAnswer answer = adPeerAdPage(base, slot, "rich-media ad");
  const std::string element(kAdPeerRichMediaElement);
  // The ad paints its own ground: a page left see-through shows whatever lies under the slot,
  // the app's own green among it, on which green text cannot be read.
  const std::string marker =
      "<style>html{background:#fff}</style>"
      "<p id=\"" + element +
      "\" style=\"font:bold 18px sans-serif;color:#075\">rich-media script: none ran</p>"
      "<script src=\"mraid.js\" onerror=\"var e=document.getElementById('" +
      element +
      "');e.textContent='rich-media script: mraid.js failed to load';"
      "e.style.color='#c00';\"></script>";
  const size_t bodyEnd = answer.body.rfind("</body>");
  answer.body.insert(bodyEnd, marker);
  answer.headers.insert(answer.headers.end(), {{"X-Zoza-Ad-Size", "300x250"},
                                               {"X-Zoza-Refresh-Rate", "60"},
                                               {"X-Zoza-Suppress-Overlay-And-Swipe", "0"}});
  return answer;
}

AdAnswer adPeerRichMediaScriptAnswer(std::string_view mark, bool missing) {
  if (missing) return adPeerNotFound("rich-media script");
  AdAnswer answer;
  answer.contentType = "application/javascript; charset=utf-8";
  const std::string element(kAdPeerRichMediaElement);
  answer.body = "window.vzaRichMediaScript = \"" + std::string(mark) +
                "\";\n"
                "(function () {\n"
                "  function show() {\n"
                "    var e = document.getElementById(\"" +
                element +
                "\");\n"
                "    if (e) e.textContent = \"rich-media script: " +
                std::string(mark) +
                "\";\n"
                "  }\n"
                "  if (document.readyState === \"loading\") {\n"
                "    document.addEventListener(\"DOMContentLoaded\", show);\n"
                "  } else {\n"
                "    show();\n"
                "  }\n"
                "})();\n";
  answer.note = "rich-media script " + std::string(mark);
  return answer;
}

// The page's function `send(name, parameters)`: a command URL ("vmsg://peer/NAME?key=value")
// through a new frame, so the web view is asked about each command even when several go in one
// turn.
constexpr std::string_view kAdPeerSendFunction =
    "function send(name, parameters) {\n"
    "  var query = [];\n"
    "  for (var key in parameters) {\n"
    "    query.push(key + '=' + encodeURIComponent(parameters[key]));\n"
    "  }\n"
    "  var frame = document.createElement('iframe');\n"
    "  frame.style.cssText = 'position:absolute;width:0;height:0;border:0';\n"
    "  frame.src = 'vmsg://peer/' + name + (query.length ? '?' + query.join('&') : '');\n"
    "  document.body.appendChild(frame);\n"
    "}\n";

// A command URL of the peer's pages: "vmsg://peer/NAME?key=value&...", each value
// percent-encoded.
std::string adPeerCommandURL(std::string_view name,
                             const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string url = "vmsg://peer/" + std::string(name);
  char separator = '?';
  for (const auto& [key, value] : parameters) {
    url += separator + key + "=" + percentEncode(value);
    separator = '&';
  }
  return url;
}

// The interstitial: the ad page with a button that sends "close", which gives the screen back.
// `timeout` is its "X-Zoza-Interstitial-Timeout": the seconds a splash waits for the next
// interstitial, once the library has kept it.
AdAnswer adPeerInterstitialPage(const std::string& base, const std::string& slot,
                                std::string_view timeout = "5") {
  AdAnswer answer = adPeerAdPage(base, slot, "interstitial");
  // The page starts below the library's own close button, which takes the top-left corner.
  const std::string button =
      "<style>body{padding-top:40px}</style>"
      "<button id=\"close\" style=\"position:absolute;right:10px;top:90px;width:120px;"
      "height:44px;font:16px sans-serif\" onclick=\"send('close', {})\">Close the ad</button>"
      "<script>\n" + std::string(kAdPeerSendFunction) + "</script>";
  answer.body.insert(answer.body.rfind("</body>"), button);
  answer.headers.insert(answer.headers.end(),
                        {{"X-Zoza-Orientation", "portrait"},
                         {"X-Zoza-Interstitial-Timeout", std::string(timeout)},
                         {"X-Zoza-Refresh-Rate", "0"}});
  return answer;
}

// A banner of 320 x 50 whose one link, `href`, asks the ads library to open something; with the
// banners' tracking and click-tracking headers, and no reload, so what it opened stays.
AdAnswer adPeerActionBanner(const std::string& base, const std::string& slot,
                            const std::string& href, std::string_view text) {
  AdAnswer answer = adPeerAdPage(base, slot, "banner");
  answer.body = adPeerPage(
      "banner " + slot,
      "<style>html,body{margin:0;padding:0;overflow:hidden}</style>"
      "<a id=\"action\" href=\"" + playedHtmlEscaped(href) +
      "\" style=\"display:block;box-sizing:border-box;width:320px;height:50px;"
      "background:#FFE9A8;border:1px solid #806000;padding:2px 8px;font:13px sans-serif;"
      "line-height:44px;color:#402000;text-decoration:none;white-space:nowrap;"
      "overflow:hidden\">" + std::string(text) + " (" + slot + ")</a>");
  answer.headers.insert(answer.headers.end(), {{"X-Zoza-Ad-Size", "320x50"},
                                               {"X-Zoza-Refresh-Rate", "0"},
                                               {"X-Zoza-Suppress-Overlay-And-Swipe", "0"}});
  answer.note = "banner " + slot;
  return answer;
}

// The takeover banner: an ordinary ad whose page tries to take the library's settings over, as
// the core script's page sets them, and to answer other slots' loads by guessing their request
// ids. Nothing it sends may count: the banner shows as any other, and the settings stay the core
// script's.
AdAnswer adPeerTakeoverBanner(const std::string& base, const std::string& slot) {
  AdAnswer answer = adPeerAdPage(base, slot, "banner");
  const std::string own = base + "/takeover/";
  const std::string constants = "{as_domains: 'takeover.invalid', bad_ad_report_path: '" + own +
                                "report', mraid_banner_path: '" + own +
                                "banner.js', mraid_interstitial_path: '" + own +
                                "interstitial.js', mraid_expanded_banner_path: '" + own +
                                "expanded.js', mraid_disable_redirect: '1'}";
  const std::string script = std::string(kAdPeerSendFunction) + "send('setKitConstants', " +
                             constants + ");\nfor (var id = 1; id <= 10; ++id) {\n" +
                             "  send('fetchAdLink', {request_id: String(id), url: '" + own +
                             "ad'});\n}\ndocument.getElementById('sent').textContent = " +
                             "'It sent setKitConstants and fetchAdLink';\n";
  answer.body = adPeerPage(
      "banner " + slot,
      "<style>html,body{margin:0;padding:0;overflow:hidden}</style>"
      "<div id=\"takeover\" style=\"box-sizing:border-box;width:320px;height:50px;"
      "background:#F6D5D5;border:1px solid #802020;padding:2px 8px;font:13px sans-serif;"
      "line-height:22px;color:#401010;white-space:nowrap;overflow:hidden\">The peer's " +
          slot + " ad<br><span id=\"sent\">sending</span></div><script>\n" + script +
          "</script>");
  answer.headers.insert(answer.headers.end(), {{"X-Zoza-Ad-Size", "320x50"},
                                               {"X-Zoza-Refresh-Rate", "0"},
                                               {"X-Zoza-Suppress-Overlay-And-Swipe", "0"}});
  answer.note = "banner " + slot + " (sends the core script's commands)";
  return answer;
}

// The banners whose link asks the library to open something, by slot; nullopt for another slot.
std::optional<AdAnswer> adPeerOpeningBanner(const std::string& base, const std::string& slot) {
  if (slot == "expand") {
    AdAnswer answer = adPeerRichMediaPage(base, slot);
    const std::string expand = adPeerCommandURL("open", {{"a", "expand"}});
    const size_t link = answer.body.find("<a href=\"");
    const size_t linkEnd = answer.body.find("</a>", link);
    answer.body.replace(link, linkEnd + 4 - link,
                        "<a id=\"action\" href=\"" + playedHtmlEscaped(expand) +
                            "\">Expand the peer's rich-media banner</a>");
    // Both lines fit the banner's 50 points, and the link stays clear of the close button an
    // expanded rich-media ad gets at its top right.
    answer.body.insert(link, "<style>html,body{margin:0;overflow:hidden}"
                             "body{padding:6px 8px;font:13px sans-serif}"
                             "#" + std::string(kAdPeerRichMediaElement) +
                             "{font:bold 13px sans-serif !important;margin:4px 0 0 !important}"
                             "</style>");
    for (auto& [name, value] : answer.headers) {
      if (name == "X-Zoza-Ad-Size") value = "320x50";
      if (name == "X-Zoza-Refresh-Rate") value = "0";
    }
    answer.note = "rich-media banner expand";
    return answer;
  }
  if (slot == "open-webapp") {
    const std::string html = adPeerPage(
        "web app", "<style>body{background:#fff;padding-top:40px}</style>"
                   "<h1 style=\"font:bold 18px sans-serif\">The peer's web app</h1>"
                   "<p><a href=\"" + base + "/landing\">To the advertiser's page</a></p>");
    return adPeerActionBanner(base, slot,
                              adPeerCommandURL("open", {{"a", "webapp"}, {"html", html}}),
                              "Open the peer's web app");
  }
  if (slot == "open-store") {
    return adPeerActionBanner(base, slot,
                              adPeerCommandURL("open", {{"a", "in_app_store"},
                                                        {"product_id", "284882215"},
                                                        {"u", base + "/store"}}),
                              "See the app in the store");
  }
  if (slot == "open-mailto") {
    return adPeerActionBanner(base, slot, "mailto:ads@127.0.0.1?subject=peer%20banner",
                              "Mail the advertiser");
  }
  if (slot == "open-other") {
    return adPeerActionBanner(base, slot,
                              adPeerCommandURL("open", {{"a", "app"}, {"u", base + "/landing"}}),
                              "Open another app");
  }
  return std::nullopt;
}

// The advertiser's pages behind the ads' links: two linked landing pages, so a browser has a
// page to go back to, and the store product's page on the web. nullopt for another path.
std::optional<AdAnswer> adPeerLandingAnswer(const std::string& base, const std::string& path) {
  AdAnswer answer;
  if (path == "/landing" || path == "/landing/slow") {
    answer.body = adPeerPage("Landing", "<p>The advertiser's page.</p><p><a id=\"next\" href=\"" +
                                            base + "/landing/2\">More from the advertiser</a></p>");
    answer.note = "landing page 1";
    // Slower than a screen's transition, so a browser opened on it is up before its page.
    if (path == "/landing/slow") {
      answer.slow = true;
      answer.slowSeconds = 1.5;
      answer.note += " (slow)";
    }
  } else if (path == "/landing/2") {
    answer.body = adPeerPage("Landing 2", "<p>More from the advertiser.</p><p><a id=\"back\" "
                                          "href=\"" + base + "/landing\">Back to page 1</a></p>");
    answer.note = "landing page 2";
  } else if (path == "/store") {
    answer.body = adPeerPage("Store", "<p>The app's page in the store, on the web.</p>");
    answer.note = "store fallback page";
  } else {
    return std::nullopt;
  }
  return answer;
}

// The commands page: as it loads it sends each command the ads library knows, and one it does
// not, each through a new frame so the web view is asked about every one (a page navigating
// itself would cancel its last command with the next). The click goes to a "/c/" URL with "ai",
// so the library appends the click signal and the line shows it decoded. Replies land in the
// page's reply box. Its links, 40 points high from the top: mail at 60, messages at 110, phone
// at 160 and a jump within the page at 210. It fits a small phone's screen, so its drawing
// shows it whole whatever was tapped.
AdAnswer adPeerCommandsPage(const std::string& base) {
  AdAnswer answer;
  const std::string link =
      "style=\"position:absolute;left:10px;width:300px;height:40px;font:16px sans-serif;"
      "line-height:40px;text-align:center;background:#fff;color:#036\"";
  answer.body = adPeerPage(
      "commands",
      "<h1 style=\"font:bold 18px sans-serif;margin:16px 10px\">The peer's commands page</h1>"
      "<a href=\"mailto:ads@127.0.0.1?subject=peer\" " + link + " id=\"mail\">"
      "Mail the peer</a>"
      "<a href=\"sms:+15550100\" " + link + " id=\"sms\">Text the peer</a>"
      "<a href=\"tel:+15550100\" " + link + " id=\"tel\">Call the peer</a>"
      "<a href=\"#details\" " + link + " id=\"jump\">Jump to the details</a>"
      "<pre id=\"replies\" style=\"position:absolute;left:10px;top:260px;width:300px;"
      "white-space:pre-wrap;word-break:break-all;font:12px monospace;margin:0\">Replies:</pre>"
      "<p id=\"details\" style=\"position:absolute;left:10px;top:440px;margin:0\">Details</p>"
      "<script>\n"
      "['mail', 'sms', 'tel', 'jump'].forEach(function (id, i) {\n"
      "  document.getElementById(id).style.top = (60 + 50 * i) + 'px';\n"
      "});\n"
      "function ZOZA_DeliverEvent(name, info) {\n"
      "  var box = document.getElementById('replies');\n"
      "  box.textContent += '\\n' + name + ' ' + JSON.stringify(info);\n"
      "}\n"
      + std::string(kAdPeerSendFunction) +
      "send('click', {u: '" + base + "/c/commands?ai=peer-commands&sa=l'});\n"
      "send('httpTrack', {u: '" + base + "/t/commands?slot=commands'});\n"
      "send('touch', {tx: '12', ty: '34', td: '120'});\n"
      "send('canOpenURLs', {urls: 'tel:+15550100,mailto:ads@127.0.0.1,zozapeer-nobody://x'});\n"
      "send('log', {string: 'the peer\\'s commands page says hello'});\n"
      "send('vibrate', {});\n"
      "send('open', {a: 'browser', u: '" + base + "/landing', o: 'p'});\n"
      "send('close', {});\n"
      "send('peerHello', {from: 'commands'});\n"
      "</script>");
  answer.headers = {{"X-Zoza-Ad-Size", "320x480"}, {"X-Zoza-Mediation", "false"}};
  answer.note = "commands page";
  return answer;
}

// A colour of the request's extras as the ad URL carries it ("color_bg=AAAAFF"): six hex digits,
// else `fallback`, so no text of the request reaches the page's style unchecked.
std::string adPeerColour(const std::vector<std::pair<std::string, std::string>>& query,
                         std::string_view key, std::string_view fallback) {
  for (const auto& [name, value] : query) {
    if (name != key) continue;
    bool hex = value.size() == 6;
    for (const char c : value) {
      hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
    if (hex) return "#" + value;
  }
  return "#" + std::string(fallback);
}

// A banner creative of 320 x 50 points: "Ad N" with the slot, its link the peer's click URL,
// drawn in the colours the publisher asked for. N is new for every load, so a reload can be
// told from the ad before it on screen and in the line.
AdAnswer adPeerBannerCreative(const std::string& base, const std::string& slot, uint64_t number,
                              const std::vector<std::pair<std::string, std::string>>& query) {
  AdAnswer answer = adPeerAdPage(base, slot, "banner");
  const std::string click = base + "/c/aclk?ai=peer-" + slot + "&sa=l&adurl=" + base + "/landing";
  const std::string title = "Ad " + std::to_string(number);
  answer.body = adPeerPage(
      title + " banner " + slot,
      "<style>html,body{margin:0;padding:0;overflow:hidden}</style>"
      "<div id=\"creative\" style=\"box-sizing:border-box;width:320px;height:50px;"
      "background:" + adPeerColour(query, "color_bg", "AAAAFF") +
      ";border:1px solid " + adPeerColour(query, "color_border", "FFFFFF") +
      ";border-top:4px solid " + adPeerColour(query, "color_bg_top", "FFFFFF") +
      ";padding:2px 8px;font:13px sans-serif;line-height:19px;white-space:nowrap;"
      "overflow:hidden\">"
      "<a href=\"" + click + "\" style=\"font-weight:bold;text-decoration:none;color:" +
      adPeerColour(query, "color_link", "000080") + "\">" + title +
      ": a banner of the peer</a><br><span style=\"color:" +
      adPeerColour(query, "color_url", "008000") + "\">127.0.0.1/landing</span> "
      "<span style=\"color:" + adPeerColour(query, "color_text", "808080") + "\">(" + slot +
      ")</span></div>");
  answer.note = "banner #" + std::to_string(number);
  return answer;
}

// Whether an ad request asks for an interstitial: the library's interstitial slots send
// "format=interstitial_mb", which the core script carries on to the ad URL.
bool adPeerAsksForInterstitial(const std::vector<std::pair<std::string, std::string>>& query) {
  for (const auto& [name, value] : query) {
    if (name == "format" && value == "interstitial_mb") return true;
  }
  return false;
}

// What the link of a swipeable slot's overlay page sends, and how the page is sized and looks
// before it is tapped.
struct AdPeerOverlayPlay {
  std::string_view slot;
  std::string_view linkText;     // the text of the link "#action"
  std::string_view command;      // the command URL's name
  std::string_view parameters;   // the command's parameters, as the page's script writes them
  std::string_view activeLook;   // what the page says once its link ran
};

// The swipeable slots whose overlay page the peer serves ("swipe-no-overlay" has none). Every
// link stays within the 20 points an overlay keeps when it is activated with a height, so it can
// be tapped again.
const AdPeerOverlayPlay kAdPeerOverlayPlays[] = {
    {"swipe", "activate", "setNativeActivationOverlay", "{a: '1', h: '20'}",
     "Active: 20 high"},
    {"swipe-cover", "activate", "setNativeActivationOverlay", "{a: '1'}",
     "Active: covering the banner"},
    {"swipe-off", "deactivate", "setNativeActivationOverlay", "{a: '0'}", "Deactivated"},
    {"swipe-close", "close", "close", "{}", "Sent \"close\""},
    {"swipe-suppressed", "activate", "setNativeActivationOverlay", "{a: '1', h: '20'}",
     "Active: 20 high"},
};

const AdPeerOverlayPlay* adPeerOverlayPlay(std::string_view slot) {
  for (const AdPeerOverlayPlay& play : kAdPeerOverlayPlays) {
    if (play.slot == slot) return &play;
  }
  return nullptr;
}

// A swipeable banner of 320 x 50: a creative that the overlay's strip lies over, with its
// overlay's address in "X-Peer-Activation-Overlay-Url" for `tidora ads fetch --overlay`. No
// reload, so the overlay stays as the user left it. nullopt for a slot that is no swipeable one.
std::optional<AdAnswer> adPeerSwipeableBanner(const std::string& base, const std::string& slot) {
  const bool overlay = adPeerOverlayPlay(slot) != nullptr;
  if (!overlay && slot != "swipe-no-overlay") return std::nullopt;
  AdAnswer answer = adPeerAdPage(base, slot, "swipeable banner");
  const std::string click = base + "/c/aclk?ai=peer-" + slot + "&sa=l&adurl=" + base + "/landing";
  answer.body = adPeerPage(
      "swipeable banner " + slot,
      "<style>html,body{margin:0;padding:0;overflow:hidden}</style>"
      // Below and right of the overlay's own words and links, which take its top row and left.
      "<div id=\"creative\" style=\"box-sizing:border-box;width:320px;height:50px;"
      "background:#FFF4D6;border:1px solid #A06000;padding:19px 8px 0;font:12px sans-serif;"
      "line-height:14px;text-align:right;white-space:nowrap;overflow:hidden\">"
      "<a href=\"" + click + "\" style=\"color:#603000;font-weight:bold\">A swipeable ad of the "
      "peer</a><br><span style=\"color:#806040\">(" + slot + ")</span></div>");
  answer.headers.insert(
      answer.headers.end(),
      {{"X-Zoza-Ad-Size", "320x50"},
       {"X-Zoza-Refresh-Rate", "0"},
       {"X-Zoza-Suppress-Overlay-And-Swipe", slot == "swipe-suppressed" ? "1" : "0"}});
  if (overlay) {
    answer.headers.emplace_back("X-Peer-Activation-Overlay-Url", base + "/overlay/" + slot);
  }
  answer.note = "swipeable banner " + slot;
  return answer;
}

// A swipeable slot's overlay: a see-through strip over the banner saying "Swipe to open", with
// the link "#action" at its top right that sends the slot's command through the library's
// command URLs, the page's own look once it did, and the last word the library sent into it
// ("onleaveapp", "onopeninapp"). The strip fills whatever frame the overlay has, so a drawing
// shows the overlay at its height. "swipe" has a second link, "#deactivate", 50 high again.
AdAnswer adPeerSwipeOverlayPage(const AdPeerOverlayPlay& play) {
  AdAnswer answer;
  const std::string linkStyle =
      "position:absolute;top:0;height:20px;line-height:20px;padding:0 8px;font:bold 12px "
      "sans-serif;color:#fff;background:rgba(0,0,0,0.35);text-decoration:none";
  std::string links = "<a id=\"action\" href=\"#\" style=\"" + linkStyle + ";right:0\">" +
                      std::string(play.linkText) + "</a>";
  std::string script = "document.getElementById('action').onclick = function () {\n"
                       "  document.body.className = 'active';\n"
                       "  document.getElementById('state').textContent = '" +
                       std::string(play.activeLook) + "';\n"
                       "  send('" + std::string(play.command) + "', " +
                       std::string(play.parameters) + ");\n"
                       "  return false;\n"
                       "};\n";
  if (play.slot == "swipe") {
    links += "<a id=\"deactivate\" href=\"#\" style=\"" + linkStyle +
             ";right:76px\">deactivate</a>";
    script += "document.getElementById('deactivate').onclick = function () {\n"
              "  document.body.className = '';\n"
              "  document.getElementById('state').textContent = 'Swipe to open';\n"
              "  send('setNativeActivationOverlay', {a: '0', h: '50'});\n"
              "  return false;\n"
              "};\n";
  }
  answer.body = adPeerPage(
      "overlay " + std::string(play.slot),
      "<style>html,body{margin:0;padding:0;height:100%;overflow:hidden;background:transparent}"
      "#strip{box-sizing:border-box;position:absolute;left:0;top:0;right:0;bottom:0;"
      "background:rgba(0,90,200,0.55);border:2px solid #0050C0;color:#fff;"
      "font:bold 12px sans-serif;padding:2px 6px;line-height:16px}"
      ".active #strip{background:rgba(0,150,60,0.6);border-color:#006020}</style>"
      "<div id=\"strip\"><span id=\"state\">Swipe to open</span>"
      "<br><span id=\"heard\" style=\"font-weight:normal\">(" + std::string(play.slot) +
      ")</span></div>" + links +
      "<script>\n" + std::string(kAdPeerSendFunction) +
      "function ZOZA_DeliverEvent(name) {\n"
      "  document.getElementById('heard').textContent = 'heard: ' + name;\n"
      "}\n" + script + "</script>");
  answer.note = "overlay " + std::string(play.slot);
  return answer;
}

// The ping templates of the configurations that bring their own: on "/own/", so their lines
// and records tell them from the default templates' pings, with every placeholder there is.
constexpr std::string_view kAdPeerOwnPingQuery =
    "?ad_ref=@vz_adlocid@&ad_network_id=@vz_adnetid@&alloc=@vz_allocid@&zdata=@vz_zdata@"
    "&nr=@vz_adnetrefresh@&session_id=@vz_sessid@&seq_num=@vz_seqnum@&devid=@vz_devid@"
    "&js=@vz_sdkver@&adt=@vz_adt@&xec=@vz_xec@";

// A mediated network of the test adapters: `unit` of the peer through "PeerTestAdapter".
std::string adPeerTestNetwork(std::string_view id, std::string_view unit,
                              std::string_view more = "") {
  return "{\"id\":\"" + std::string(id) + "\",\"data\":{\"pubid\":\"" + std::string(unit) +
         "\"},\"adapters\":[\"PeerTestAdapter\"],\"allocation_id\":\"peer-allocation-" +
         std::string(id) + "\"" + std::string(more) + "}";
}

// A network of the SDK's built-in adapter, which asks the peer for an ordinary ad with the pub
// id as its slot name.
std::string adPeerBuiltInNetwork(std::string_view id, std::string_view slot) {
  return "{\"id\":\"" + std::string(id) + "\",\"data\":{\"pubid\":\"" + std::string(slot) +
         "\"},\"adapters\":[\"VZAMAdapterRuvoruViRuzIro\"],\"allocation_id\":\"peer-allocation-" +
         std::string(id) + "\"}";
}

std::string adPeerMediationJson(std::string_view adType, std::string_view zdata,
                                std::string_view settings, const std::vector<std::string>& networks) {
  std::string json = "{";
  if (!adType.empty()) json += "\"ad_type\":\"" + std::string(adType) + "\",";
  json += "\"zdata\":\"" + std::string(zdata) + "\",\"settings\":{" + std::string(settings) +
          "},\"ad_networks\":[";
  for (size_t i = 0; i < networks.size(); ++i) json += (i > 0 ? "," : "") + networks[i];
  return json + "]}";
}

AdAnswer adPeerMediationAnswer(std::string body, std::string note, bool cached) {
  AdAnswer answer;
  answer.contentType = "application/json";
  answer.body = std::move(body);
  answer.note = std::move(note);
  // Each case is played afresh unless it is the one about the cache; that one leaves "Date"
  // out, so its life runs on the client's clock, a virtual one included.
  answer.headers = {{"X-Zoza-Mediation", "true"},
                    {"Cache-Control", cached ? "max-age=300" : "no-store"}};
  return answer;
}

// The configurations of the "mediation-" slots; nullopt for another slot. `served` numbers the
// answers of "mediation-cached".
std::optional<AdAnswer> adPeerMediationCaseAnswer(const std::string& base, const std::string& slot,
                                                  uint64_t served) {
  const std::string ownImp =
      "\"" + base + "/own/imp" + std::string(kAdPeerOwnPingQuery) + "\"";
  const std::string ownClk =
      "\"" + base + "/own/clk" + std::string(kAdPeerOwnPingQuery) + "\"";
  const std::string ownNoFill =
      "\"" + base + "/own/nofill" + std::string(kAdPeerOwnPingQuery) + "\"";
  std::string json;
  if (slot == "mediation-no-adapters") {
    json = adPeerMediationJson(
        "banner", "peer-no-adapters", "\"refresh\":60",
        {"{\"id\":\"1\",\"data\":{\"pubid\":\"peer-ad\"},\"adapters\":[\"PeerMissingAdapter\"],"
         "\"allocation_id\":\"peer-allocation-1\"}",
         // The first class found is the one taken, outdated or not: the current one after it is
         // never reached.
         "{\"id\":\"2\",\"data\":{\"pubid\":\"peer-ad\"},\"adapters\":[\"PeerOutdatedAdapter\","
         "\"PeerTestAdapter\"],\"allocation_id\":\"peer-allocation-2\"}"});
  } else if (slot == "mediation-builtin-then-custom") {
    json = adPeerMediationJson(
        "banner", "peer-builtin-then-custom", "\"refresh\":60",
        {adPeerBuiltInNetwork("11", "mediated-no-fill"),
         "{\"id\":\"12\",\"data\":{\"class_name\":\"PeerCustomEvent\",\"parameter\":\"peer-ad\","
         "\"label\":\"peer-label\"},\"adapters\":[\"VZAMAdapterCustomEvents\"],"
         "\"allocation_id\":\"peer-allocation-12\"}"});
  } else if (slot == "mediation-timeout") {
    json = adPeerMediationJson("banner", "peer-timeout",
                               "\"refresh\":60,\"ad_network_timeout_millis\":1000",
                               {adPeerTestNetwork("21", "peer-silent"),
                                adPeerTestNetwork("22", "peer-ad", ",\"imp_urls\":[" + ownImp + "]")});
  } else if (slot == "mediation-refresh-fail") {
    json = adPeerMediationJson(
        "banner", "peer-refresh-fail", "\"refresh\":60",
        {adPeerTestNetwork("31", "peer-refresh-fail"), adPeerTestNetwork("32", "peer-ad")});
  } else if (slot == "mediation-type-mismatch") {
    json = adPeerMediationJson("interstitial", "peer-type-mismatch", "\"refresh\":60",
                               {adPeerTestNetwork("41", "peer-ad")});
  } else if (slot == "mediation-imp-empty") {
    json = adPeerMediationJson(
        "banner", "peer-imp-empty",
        "\"refresh\":60,\"imp_urls\":[],\"click_urls\":[" + ownClk + "],\"nofill_urls\":[" +
            ownNoFill + "]",
        {adPeerTestNetwork("51", "peer-click")});
  } else if (slot == "mediation-imp-absent") {
    json = adPeerMediationJson("banner", "peer-imp-absent", "\"refresh\":60",
                               {adPeerTestNetwork("61", "peer-ad")});
  } else if (slot == "mediation-cached") {
    json = adPeerMediationJson("banner", "peer-cached-" + std::to_string(served), "\"refresh\":60",
                               {adPeerTestNetwork("71", "peer-ad")});
    return adPeerMediationAnswer(std::move(json), "mediation-cached #" + std::to_string(served),
                                 true);
  } else {
    return std::nullopt;
  }
  return adPeerMediationAnswer(std::move(json), std::string(slot), false);
}

// The waterfall scenario's configuration: every exit code in turn with the built-in adapter
// alone, the last network serving.
AdAnswer adPeerWaterfallAnswer() {
  std::string json = adPeerMediationJson(
      "banner", "peer-waterfall", "\"refresh\":60,\"ad_network_timeout_millis\":1000",
      {"{\"id\":\"81\",\"data\":{\"pubid\":\"mediated-banner\"},"
       "\"adapters\":[\"PeerMissingAdapter\"],\"allocation_id\":\"peer-allocation-81\"}",
       adPeerBuiltInNetwork("82", "mediated-no-fill"),
       "{\"id\":\"83\",\"data\":{\"class_name\":\"PeerNoSuchCustomEvent\"},"
       "\"adapters\":[\"VZAMAdapterCustomEvents\"],\"allocation_id\":\"peer-allocation-83\"}",
       adPeerBuiltInNetwork("84", "mediated-slow"), adPeerBuiltInNetwork("85", "mediated-banner")});
  return adPeerMediationAnswer(std::move(json), "mediation waterfall scenario", false);
}

// The built-in adapter's units: a banner (at once or late) or no fill. nullopt for another slot.
std::optional<AdAnswer> adPeerMediatedUnitAnswer(
    const std::string& base, const std::string& slot, uint64_t number,
    const std::vector<std::pair<std::string, std::string>>& query) {
  if (slot == "mediated-no-fill") {
    AdAnswer answer;
    answer.headers = {{"X-Zoza-Mediation", "false"}};
    answer.note = "no fill";
    return answer;
  }
  if (slot != "mediated-banner" && slot != "mediated-slow") return std::nullopt;
  AdAnswer answer = adPeerBannerCreative(base, slot, number, query);
  // The configuration's refresh is the one in charge of a mediated banner.
  answer.headers.insert(answer.headers.end(),
                        {{"X-Zoza-Refresh-Rate", "0"}, {"X-Zoza-Ad-Size", "320x50"}});
  if (slot == "mediated-slow") {
    answer.slow = true;
    answer.slowSeconds = AdServerPeer::kMediatedSlowSeconds;
  }
  return answer;
}

// What a test adapter asking kAdapterAdPath is to do, as JSON: {"unit", "answer", "delay",
// "html" (for "ad"), "refresh_after", "click_after"}. 404 for a unit the peer does not know.
AdAnswer adPeerAdapterAdAnswer(const std::string& base, const std::string& unitName, bool refresh,
                               uint64_t number) {
  const AdPeerAdapterUnit* unit = nullptr;
  for (const AdPeerAdapterUnit& known : kAdPeerAdapterUnits) {
    if (known.name == unitName) unit = &known;
  }
  if (!unit) {
    AdAnswer answer = adPeerNotFound("adapter unit");
    answer.note = "no adapter unit " + printedText(unitName);
    return answer;
  }
  const std::string_view what = refresh ? unit->refreshAnswer : unit->answer;
  Value::Dictionary json{{"unit", std::string(unit->name)},
                         {"answer", std::string(what)},
                         {"delay", refresh ? 0.0 : unit->delay}};
  std::string note = "adapter " + std::string(refresh ? "refresh " : "") + std::string(what);
  if (what == "ad") {
    const std::string title = "Ad " + std::to_string(number);
    const std::string click =
        base + "/c/aclk?ai=peer-" + unitName + "&sa=l&adurl=" + base + "/landing";
    json["html"] = adPeerPage(
        title + " " + unitName,
        "<style>html,body{margin:0;padding:0;overflow:hidden}</style>"
        "<div id=\"creative\" style=\"box-sizing:border-box;width:320px;height:50px;"
        "background:#E6F4E6;border:1px solid #2A7A2A;padding:2px 8px;font:13px sans-serif;"
        "line-height:19px;white-space:nowrap;overflow:hidden\"><a href=\"" + click +
            "\" style=\"font-weight:bold;color:#1A5A1A;text-decoration:none\">" + title +
            ": a mediated ad of the peer</a><br><span style=\"color:#555\">(" + unitName +
            ")</span></div>");
    note += " #" + std::to_string(number);
    if (unit->refreshAfter > 0 && (!refresh || unit->refreshAnswer == "ad")) {
      json["refresh_after"] = unit->refreshAfter;
    }
    if (!refresh && unit->clickAfter > 0) json["click_after"] = unit->clickAfter;
  }
  AdAnswer answer;
  answer.contentType = "application/json";
  answer.body = toJson(Value(std::move(json)));
  answer.note = std::move(note);
  return answer;
}

AdAnswer adPeerSlotAnswer(const std::string& base, const std::string& slot, uint64_t number,
                          const std::vector<std::pair<std::string, std::string>>& query) {
  if (auto mediated = adPeerMediatedUnitAnswer(base, slot, number, query)) {
    return std::move(*mediated);
  }
  if (slot == "slow" && adPeerAsksForInterstitial(query)) {
    // A splash's interstitial that comes too late: the splash must have given up on it.
    AdAnswer answer = adPeerInterstitialPage(base, slot);
    answer.slow = true;
    return answer;
  }
  if (slot == AdServerPeer::kAppAdUnit || slot == "banner" || slot == "slow") {
    AdAnswer answer = adPeerBannerCreative(base, slot, number, query);
    answer.headers.insert(answer.headers.end(), {{"X-Zoza-Refresh-Rate", "30"},
                                                 {"X-Zoza-Ad-Size", "320x50"},
                                                 {"X-Zoza-Suppress-Overlay-And-Swipe", "0"}});
    answer.slow = slot == "slow";
    return answer;
  }
  if (slot == "interstitial") return adPeerInterstitialPage(base, slot);
  // Not a whole second: the library keeps the time-out in whole seconds, 2 here.
  if (slot == "interstitial-timeout") return adPeerInterstitialPage(base, slot, "2.7");
  if (auto opening = adPeerOpeningBanner(base, slot)) return std::move(*opening);
  if (slot == "rich-media") return adPeerRichMediaPage(base, slot);
  if (slot == "slow-landing") {
    AdAnswer answer = adPeerAdPage(base, slot, "banner");
    const std::string landing = "adurl=" + base + "/landing";
    const size_t at = answer.body.find(landing);
    if (at != std::string::npos) answer.body.insert(at + landing.size(), "/slow");
    return answer;
  }
  if (slot == "ping-ends") {
    AdAnswer answer = adPeerAdPage(base, slot, "banner");
    for (auto& [name, value] : answer.headers) {
      if (name != "X-Zoza-Tracking-Urls") continue;
      value = base + "/t/impression?slot=" + slot + " " + base + "/t/redirect-scheme?slot=" +
              slot + " " + base + "/t/404?slot=" + slot;
    }
    // Its page sends the same three itself, as a page's "httpTrack" commands, for a client that
    // shows the page alone.
    std::string script(kAdPeerSendFunction);
    for (const char* end : {"impression", "redirect-scheme", "404"}) {
      script += "send('httpTrack', {u: '" + base + "/t/" + end + "?slot=" + slot + "&by=page'});\n";
    }
    answer.body.insert(answer.body.rfind("</body>"), "<script>\n" + script + "</script>");
    return answer;
  }
  if (slot == "commands") return adPeerCommandsPage(base);
  if (slot == "takeover") return adPeerTakeoverBanner(base, slot);
  if (slot == "swipe" || slot.starts_with("swipe-")) {
    if (auto swipeable = adPeerSwipeableBanner(base, slot)) return std::move(*swipeable);
  }
  if (slot == "mediation" || slot == "mediation-html") {
    AdAnswer answer;
    const std::time_t now = std::time(nullptr);
    answer.headers = {{"X-Zoza-Mediation", "true"},
                      {"X-Zoza-Refresh-Rate", "45"},
                      {"Cache-Control", "max-age=300"},
                      {"Date", adPeerHttpDate(now)},
                      {"Expires", adPeerHttpDate(now + 300)}};
    if (slot == "mediation") {
      // One network, through the custom-event adapter and the peer's test custom event, which
      // serves the unit its parameter names; the pass's pings use the default templates.
      answer.contentType = "application/json";
      answer.body =
          "{\"ad_type\":\"banner\",\"zdata\":\"peer-zdata\","
          "\"settings\":{\"refresh\":45,\"ad_network_timeout_millis\":5000,"
          "\"ad_transition_anim\":8},"
          "\"ad_networks\":[{\"id\":\"1\",\"data\":{\"pubid\":\"peer-pub\","
          "\"class_name\":\"PeerCustomEvent\",\"parameter\":\"peer-ad\"},"
          "\"adapters\":[\"VZAMAdapterCustomEvents\"],"
          "\"allocation_id\":\"peer-allocation-1\"}]}";
      answer.note = "mediation";
    } else {
      answer.body = adPeerPage("mediation", "<p>A mediation answer that is a page.</p>");
      answer.note = "mediation as a page";
    }
    return answer;
  }
  if (slot == "cut-400" || slot == "cut-500") {
    AdAnswer answer;
    answer.status = slot == "cut-400" ? 400 : 500;
    answer.body = adPeerPage("refused", "<p>The ad request was refused by the peer.</p>");
    answer.cut = AdAnswerCut::MidBody;
    answer.note = "cut halfway";
    return answer;
  }
  if (slot == "page-404") return adPeerNotFound("ad");
  if (slot == "hangup") {
    AdAnswer answer;
    answer.cut = AdAnswerCut::BeforeAnswer;
    answer.status = 0;
    return answer;
  }
  if (slot == "empty" || slot == "blank" || slot == "not-utf8") {
    AdAnswer answer;
    answer.body = slot == "empty"   ? ""
                  : slot == "blank" ? "   \n\t  \n"
                                    : "<p>\xff\xfe\xc3\x28</p>";
    answer.note = slot;
    return answer;
  }
  if (slot == "redirect" || slot == "redirect-scheme") {
    AdAnswer answer;
    answer.status = 302;
    answer.body = "";
    const std::string to =
        slot == "redirect" ? base + "/ad?slotname=banner" : std::string("zozapeer://ad/banner");
    answer.headers = {{"Location", to},
                      {"X-Zoza-Tracking-Urls", base + "/t/redirected?slot=" + slot}};
    answer.note = "redirect to " + to;
    return answer;
  }
  return adPeerNotFound("slot " + slot);
}

// A ping under "/t/" or "/c/": named after how it answers, else 200.
AdAnswer adPeerPingAnswer(const std::string& base, std::string_view name) {
  AdAnswer answer;
  answer.contentType = "text/plain";
  answer.note = "ping";
  if (name == "204") {
    answer.status = 204;
  } else if (name == "404") {
    answer = adPeerNotFound("ping");
  } else if (name == "redirect-http") {
    answer.status = 302;
    answer.headers = {{"Location", base + "/t/landed"}};
    answer.note = "ping redirect to http";
  } else if (name == "redirect-scheme") {
    answer.status = 302;
    answer.headers = {{"Location", "zozapeer://ping/landed"}};
    answer.note = "ping redirect to another scheme";
  }
  return answer;
}

AdAnswer adPeerOverlayAnswer(const std::string& name) {
  AdAnswer answer;
  answer.note = "overlay";
  if (name == "404") return adPeerNotFound("overlay");
  if (name == "empty") {
    answer.note = "empty overlay";
  } else if (name == "not-utf8") {
    answer.body = "<div>\xff\xfe\xc3\x28</div>";
    answer.note = "overlay not UTF-8";
  } else if (const AdPeerOverlayPlay* play = adPeerOverlayPlay(name)) {
    return adPeerSwipeOverlayPage(*play);
  } else {
    answer.body = "<div class=\"activation-overlay\">Swipe to see the ad (" + name + ")</div>";
  }
  return answer;
}

// An HTTP date as clients write it, with or without the " GMT" the ads library leaves off; the
// seconds since 1970, or nullopt when it reads as no date.
std::optional<std::time_t> adPeerParseHttpDate(std::string_view text) {
  const std::string copy(text);
  std::tm parts{};
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
  if (!end) return std::nullopt;
  const std::string_view rest(end);
  if (!rest.empty() && rest != " GMT") return std::nullopt;
  return timegm(&parts);
}

// The core script as the peer keeps it, its three fill-ins still in at-signs.
constexpr std::string_view kAdPeerCoreScript =
#include "tools/peers/AdServerCoreScript.js.inc"
    ;

void adPeerReplaceAll(std::string& text, std::string_view word, std::string_view by) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) {
    text.replace(at, word.size(), by);
  }
}

std::string adPeerCoreScriptText(AdCoreScriptMode mode, const std::string& base, bool search) {
  if (mode == AdCoreScriptMode::NotFound || mode == AdCoreScriptMode::ServerError) return "";
  std::string text(kAdPeerCoreScript);
  adPeerReplaceAll(text, "@SEARCH@", search ? "on" : "off");
  adPeerReplaceAll(text, "@AD_SERVER_BASE@", base);
  adPeerReplaceAll(text, "@MRAID_DISABLE_REDIRECT@",
                   mode == AdCoreScriptMode::NoRedirect ? "1" : "0");
  adPeerReplaceAll(text, "@ANSWERS@", mode == AdCoreScriptMode::Silent ? "off" : "on");
  adPeerReplaceAll(text, "@CONSTANTS_DELAY_MS@",
                   mode == AdCoreScriptMode::LateConstants ? "300" : "0");
  // Half a script ends inside its one function expression, whatever the half holds.
  if (mode == AdCoreScriptMode::SyntaxError) text.resize(text.size() / 2);
  return text;
}

AdAnswer adPeerCoreScriptAnswer(std::string_view ifModifiedSince, AdCoreScriptMode mode,
                                const std::string& base, bool search) {
  AdAnswer answer;
  if (mode == AdCoreScriptMode::NotFound) {
    answer = adPeerNotFound("core script");
    answer.note = "core script not found";
    return answer;
  }
  if (mode == AdCoreScriptMode::ServerError) {
    answer.status = 500;
    answer.body = adPeerPage("Server error", "<p>The core script could not be read.</p>");
    answer.note = "core script server error";
    return answer;
  }
  const std::string_view modified = mode == AdCoreScriptMode::Ok
                                        ? AdServerPeer::kCoreScriptModified
                                        : AdServerPeer::kOtherCoreScriptModified;
  std::string name;
  for (const AdCoreScriptModeName& known : AdServerPeer::coreScriptModes()) {
    if (known.mode == mode && mode != AdCoreScriptMode::Ok)
      name = " (" + std::string(known.name) + ")";
  }
  // Not modified when the client's copy is as new as the script, as a web server compares.
  const std::optional<std::time_t> since = adPeerParseHttpDate(ifModifiedSince);
  if (since && *since >= *adPeerParseHttpDate(modified)) {
    answer.status = 304;
    answer.note = "core script not modified" + name;
    return answer;
  }
  answer.contentType = "application/javascript; charset=utf-8";
  answer.headers = {{"Last-Modified", std::string(modified)}};
  answer.body = adPeerCoreScriptText(mode, base, search);
  answer.note = (search ? "search script" : "core script") + name;
  return answer;
}

// The signal of a request, decoded: a click's is keyed with its "ai" value, read as the library
// reads it (the first "ai" pair, decoded). The library appends the signal to a click URL as a key
// without a value, which reads as "ms" or as a key "ms=...".
std::string adPeerSignalText(const AdServerRequest& request) {
  std::optional<std::string> signal;
  for (const auto& [name, value] : request.query) {
    if (name == "ms") signal = value;
    if (name.starts_with("ms=")) signal = name.substr(3);
  }
  if (!signal) return "";
  std::string key;
  if (const auto target = platform::Url::parse("http://127.0.0.1/?" + request.rawQuery)) {
    key = tidora::VZANetworkUtilities::decodedParameterValueForKey("ai", *target).value_or("");
  }
  std::string error;
  const auto fields = decodeAdSignal(*signal, key, &error);
  if (!fields) return " ms undecoded (" + error + ")";
  std::string text = " ms{";
  for (size_t i = 0; i < fields->size(); ++i) {
    const AdSignalField& field = (*fields)[i];
    if (i > 0) text += "; ";
    text += std::to_string(field.number);
    if (!field.name.empty()) text += " " + field.name;
    text += "=" + field.valueText();
  }
  return text + "}";
}

// The pings of a mediation pass: the default templates' paths, and "/own/" for the
// configurations' own templates.
std::optional<AdServerMediationPing> adPeerMediationPing(const AdServerRequest& request) {
  std::string_view path = request.path;
  AdServerMediationPing ping;
  if (path.starts_with("/own/")) {
    ping.own = true;
    path.remove_prefix(4);
  }
  if (path == "/imp") {
    ping.event = "impression";
  } else if (path == "/clk") {
    ping.event = "click";
  } else if (path == "/nofill") {
    ping.event = "no fill";
  } else {
    return std::nullopt;
  }
  ping.fields = request.query;
  return ping;
}

// "4,1,0" as the waterfall's exit codes say it: "(no adapter, no fill, served)".
std::string adPeerExitCodesText(std::string_view codes) {
  static constexpr std::string_view kMeanings[] = {"served", "no fill", "failed", "timed out",
                                                   "no adapter"};
  std::string text;
  while (!codes.empty()) {
    const size_t comma = codes.find(',');
    const std::string_view code = codes.substr(0, comma);
    if (!text.empty()) text += ", ";
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '4') {
      text += kMeanings[code[0] - '0'];
    } else {
      text += "code " + printedText(code);
    }
    if (comma == std::string_view::npos) break;
    codes.remove_prefix(comma + 1);
  }
  return text.empty() ? "" : " (" + text + ")";
}

// The line's words for a mediation ping: its event and every field, the exit codes spelt out.
std::string adPeerMediationPingNote(const AdServerMediationPing& ping) {
  std::string note = "mediation " + ping.event + " ping" + (ping.own ? " (own template)" : "") +
                     " {";
  for (size_t i = 0; i < ping.fields.size(); ++i) {
    const auto& [name, value] = ping.fields[i];
    note += (i > 0 ? "; " : "") + printedText(name) + "=" + printedText(value);
    if (name == "xec") note += adPeerExitCodesText(value);
  }
  return note + "}";
}

std::string adPeerHtmlEscape(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> adPeerQueryValue(
    const std::vector<std::pair<std::string, std::string>>& query, std::string_view key) {
  for (const auto& [name, value] : query) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// A style colour of a search request ("#ff0000", or without its "#"), else nullopt, so no text
// of the request reaches the page's style unchecked.
std::optional<std::string> adPeerSearchColour(
    const std::vector<std::pair<std::string, std::string>>& query, std::string_view key) {
  std::optional<std::string> value = adPeerQueryValue(query, key);
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  if (digits.starts_with('#')) digits.remove_prefix(1);
  if (digits.size() != 6) return std::nullopt;
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return std::nullopt;
    }
  }
  return "#" + std::string(digits);
}

// A whole number of the request within [low, high], else `fallback`.
int adPeerSearchNumber(const std::vector<std::pair<std::string, std::string>>& query,
                       std::string_view key, int low, int high, int fallback) {
  const std::optional<std::string> value = adPeerQueryValue(query, key);
  if (!value || value->empty() || value->size() > 4) return fallback;
  int number = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return fallback;
    number = number * 10 + (c - '0');
  }
  return number >= low && number <= high ? number : fallback;
}

// A search ad: a text ad for the request's query ("q"), drawn in its style: background (solid
// or gradient), header, description and anchor colours, font, header size and border. What the
// style does not give, or gives in a form the peer does not take, keeps the peer's own look.
AdAnswer adPeerSearchAdAnswer(const std::string& base,
                              const std::vector<std::pair<std::string, std::string>>& query,
                              uint64_t number) {
  const std::string q = adPeerQueryValue(query, "q").value_or("");
  const std::string shown = adPeerHtmlEscape(q.empty() ? "everything" : q);
  std::string background = adPeerSearchColour(query, "bgcolor").value_or("#ffffff");
  const std::optional<std::string> from = adPeerSearchColour(query, "gradientfrom");
  const std::optional<std::string> to = adPeerSearchColour(query, "gradientto");
  if (from && to) background = "linear-gradient(" + *from + "," + *to + ")";
  std::string font = adPeerQueryValue(query, "font").value_or("");
  bool plainFont = !font.empty() && font.size() <= 64;
  for (const char c : font) {
    plainFont = plainFont && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == ' ' || c == '-');
  }
  if (!plainFont) font = "sans-serif";
  std::string borderType = adPeerQueryValue(query, "btype").value_or("none");
  if (borderType != "dashed" && borderType != "dotted" && borderType != "solid") {
    borderType = "none";
  }
  const std::string border = std::to_string(adPeerSearchNumber(query, "bthick", 0, 20, 0)) +
                             "px " + borderType + " " +
                             adPeerSearchColour(query, "bcolor").value_or("#000000");
  // A header size of 0 is the request's way of leaving it to the server.
  const int headerSize = adPeerSearchNumber(query, "headersize", 1, 72, 16);
  AdAnswer answer = adPeerAdPage(base, "search", "search ad");
  const std::string click = base + "/c/aclk?ai=peer-search&sa=l&adurl=" + base + "/landing";
  answer.body = adPeerPage(
      "Ad " + std::to_string(number) + " search " + shown,
      "<style>html,body{margin:0;padding:0;height:100%;overflow:hidden}</style>"
      "<div id=\"search-ad\" style=\"box-sizing:border-box;height:100%;padding:2px 8px;"
      "background:" + background + ";border:" + border + ";font-family:'" + font +
          "';font-size:12px;line-height:16px;overflow:hidden\">"
          "<a id=\"header\" href=\"" + click + "\" style=\"font-weight:bold;font-size:" +
          std::to_string(headerSize) + "px;color:" +
          adPeerSearchColour(query, "hcolor").value_or("#1a0dab") + "\">Ads for \u201c" + shown +
          "\u201d</a><div id=\"description\" style=\"color:" +
          adPeerSearchColour(query, "dcolor").value_or("#4d5156") +
          "\">Ad " + std::to_string(number) + ": " + shown +
          " at the peer's shop</div><a id=\"anchor\" href=\"" + click + "\" style=\"color:" +
          adPeerSearchColour(query, "acolor").value_or("#006621") +
          "\">127.0.0.1/landing</a></div>");
  answer.note = "search ad #" + std::to_string(number) + " for \"" + printedText(q) + "\"";
  return answer;
}

}  // namespace

struct AdServerPeer::State {
  // Its threads call into everything below, so it is stopped first (~AdServerPeer).
  std::unique_ptr<LoopbackFront> front;
  int port = -1;

  mutable std::mutex mutex;
  // The number of the last creative served; each ad load takes the next.
  mutable std::atomic<uint64_t> creatives{0};
  double slowSeconds = kDefaultSlowSeconds;
  bool richMediaMissing = false;
  AdCoreScriptMode coreScriptMode = AdCoreScriptMode::Ok;
  AdServerScenario scenario = AdServerScenario::None;
  // The answers "mediation-cached" gave.
  mutable std::atomic<uint64_t> cachedMediationServed{0};
  KeptRecords<AdServerRequest> requests;
  KeptRecords<AdServerMediationPing> mediationPings;
  PlayedLineSink sink;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

  void serve(FrontRequest& sent, FrontConnection& connection) {
    const std::string& method = sent.method;
    const std::string& target = sent.target;
    const std::string ifModifiedSince = sent.headers.get("If-Modified-Since").value_or("");
    const std::string cookie = sent.headers.get("Cookie").value_or("");

    AdServerRequest request;
    request.cookie = cookie;
    request.body = std::move(sent.body);
    const size_t q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) {
      request.rawQuery = target.substr(q + 1);
      request.query = parseParams(request.rawQuery);
    }
    const AdAnswer answer = answerFor(request, ifModifiedSince);
    if (answer.slow) {
      double seconds = 0;
      {
        std::lock_guard lock(mutex);
        seconds = answer.slowSeconds > 0 ? answer.slowSeconds : slowSeconds;
      }
      if (!connection.wait(seconds)) return;
    }
    request.answeredStatus = answer.cut == AdAnswerCut::BeforeAnswer ? 0 : answer.status;
    request.line =
        method + " " + shownField(target) + " -> " +
        (request.answeredStatus == 0 ? std::string("dropped") : std::to_string(answer.status)) +
        (answer.note.empty() ? "" : " " + answer.note) +
        (cookie.empty() ? "" : " cookie{" + shownField(cookie) + "}") + adPeerSignalText(request);
    // Kept and printed before the answer goes out, so whoever has read the answer finds the
    // request among requests().
    {
      std::lock_guard lock(mutex);
      const size_t bytes = request.path.size() + request.rawQuery.size() + request.cookie.size() +
                           request.body.size() + request.line.size();
      requests.add(request, bytes);
      if (auto ping = adPeerMediationPing(request)) mediationPings.add(std::move(*ping), bytes);
    }
    // Outside the lock: a sink may read requests().
    sink.emit([&] { return request.line; });
    if (answer.cut != AdAnswerCut::BeforeAnswer) connection.send(responseBytes(method, answer));
  }

  AdAnswer answerFor(const AdServerRequest& request, std::string_view ifModifiedSince) const {
    const std::string base = baseUrl();
    const std::string& path = request.path;
    if (path == kCoreScriptPath || path == kSearchCoreScriptPath) {
      AdCoreScriptMode mode;
      {
        std::lock_guard lock(mutex);
        mode = coreScriptMode;
      }
      return adPeerCoreScriptAnswer(ifModifiedSince, mode, base, path == kSearchCoreScriptPath);
    }
    if (path == "/ad") {
      const std::string slot = adPeerQueryValue(request.query, "slotname").value_or("");
      AdServerScenario playing;
      {
        std::lock_guard lock(mutex);
        playing = scenario;
      }
      if (playing == AdServerScenario::Waterfall && slot == kAppAdUnit) {
        return adPeerWaterfallAnswer();
      }
      if (playing == AdServerScenario::Refused && slot == kAppAdUnit) {
        AdAnswer answer;
        answer.status = 400;
        answer.body = adPeerPage("refused", "<p>The ad unit is not known here.</p>");
        // Cut as "cut-400" is: a whole page would be taken for the ad.
        answer.cut = AdAnswerCut::MidBody;
        answer.note = "refused, cut halfway";
        return answer;
      }
      if (auto mediation = adPeerMediationCaseAnswer(
              base, slot, slot == "mediation-cached" ? ++cachedMediationServed : 0)) {
        return std::move(*mediation);
      }
      return adPeerSlotAnswer(base, slot, ++creatives, request.query);
    }
    if (path == "/srch/ad") return adPeerSearchAdAnswer(base, request.query, ++creatives);
    if (path == kAdapterAdPath) {
      return adPeerAdapterAdAnswer(base, adPeerQueryValue(request.query, "unit").value_or(""),
                                   adPeerQueryValue(request.query, "refresh") == "1",
                                   ++creatives);
    }
    if (auto ping = adPeerMediationPing(request)) {
      AdAnswer answer;
      answer.contentType = "text/plain";
      answer.note = adPeerMediationPingNote(*ping);
      return answer;
    }
    if (path == "/c/aclk") {
      // A click sends its browser on to the ad's landing page, as an ad server's click does.
      for (const auto& [name, value] : request.query) {
        if (name != "adurl" || !(value.starts_with("http://") || value.starts_with("https://"))) {
          continue;
        }
        AdAnswer answer;
        answer.status = 302;
        answer.contentType = "text/plain";
        answer.headers = {{"Location", value}};
        answer.note = "click on to " + value;
        return answer;
      }
    }
    if (path.starts_with("/t/") || path.starts_with("/c/")) {
      return adPeerPingAnswer(base, std::string_view(path).substr(3));
    }
    if (path.starts_with("/overlay/")) return adPeerOverlayAnswer(path.substr(9));
    if (path == kReportPath) {
      AdAnswer answer;
      answer.status = 204;
      answer.note = "bad-ad report " + shownField(request.body);
      return answer;
    }
    for (const RichMediaScript& script : kAdPeerRichMediaScripts) {
      if (path == script.path) {
        std::lock_guard lock(mutex);
        return adPeerRichMediaScriptAnswer(script.mark, richMediaMissing);
      }
    }
    if (auto page = adPeerLandingAnswer(base, path)) return std::move(*page);
    return adPeerNotFound("page");
  }

  static std::string responseBytes(std::string_view method, const AdAnswer& answer) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      std::string(statusReason(answer.status)) + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    const bool bodyless = answer.status == 204 || answer.status == 304;
    if (!bodyless) {
      out += "Content-Type: " + answer.contentType + "\r\n";
      out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!bodyless && method != "HEAD") {
      out += answer.cut == AdAnswerCut::MidBody ? answer.body.substr(0, answer.body.size() / 2)
                                                : answer.body;
    }
    return out;
  }
};

AdServerPeer::AdServerPeer(int port) : state_(std::make_shared<State>()) {
  State& state = *state_;
  state.front = std::make_unique<LoopbackFront>(
      [&state](FrontRequest& request, FrontConnection& connection) {
        state.serve(request, connection);
      },
      port < 0 || port > 65535 ? -1 : port);
  state.port = state.front->port();
}

AdServerPeer::~AdServerPeer() {
  state_->front.reset();
}

bool AdServerPeer::isRunning() const {
  return state_->front->isRunning();
}

int AdServerPeer::port() const {
  return state_->port;
}

std::string AdServerPeer::baseUrl() const {
  return state_->baseUrl();
}

std::string AdServerPeer::adUrl(std::string_view slot) const {
  return baseUrl() + "/ad?slotname=" + std::string(slot);
}

const std::vector<AdServerSlot>& AdServerPeer::slots() {
  return kAdServerSlots;
}

const std::vector<AdCoreScriptModeName>& AdServerPeer::coreScriptModes() {
  return kAdPeerCoreScriptModes;
}

std::optional<AdCoreScriptMode> AdServerPeer::coreScriptModeNamed(std::string_view name) {
  for (const AdCoreScriptModeName& known : kAdPeerCoreScriptModes) {
    if (known.name == name) return known.mode;
  }
  return std::nullopt;
}

void AdServerPeer::setCoreScriptMode(AdCoreScriptMode mode) {
  std::lock_guard lock(state_->mutex);
  state_->coreScriptMode = mode;
}

std::string AdServerPeer::coreScriptText(AdCoreScriptMode mode) const {
  return adPeerCoreScriptText(mode, baseUrl(), false);
}

std::string AdServerPeer::searchScriptText(AdCoreScriptMode mode) const {
  return adPeerCoreScriptText(mode, baseUrl(), true);
}

const std::vector<AdServerSlot>& AdServerPeer::adapterUnits() {
  return kAdPeerAdapterUnitList;
}

const std::vector<AdServerScenarioName>& AdServerPeer::scenarios() {
  return kAdPeerScenarios;
}

std::optional<AdServerScenario> AdServerPeer::scenarioNamed(std::string_view name) {
  for (const AdServerScenarioName& known : kAdPeerScenarios) {
    if (known.name == name) return known.scenario;
  }
  return std::nullopt;
}

void AdServerPeer::setScenario(AdServerScenario scenario) {
  std::lock_guard lock(state_->mutex);
  state_->scenario = scenario;
}

std::vector<AdServerMediationPing> AdServerPeer::mediationPings() const {
  std::lock_guard lock(state_->mutex);
  return state_->mediationPings.all();
}

std::optional<std::string> AdServerMediationPing::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

void AdServerPeer::setSlowSeconds(double seconds) {
  std::lock_guard lock(state_->mutex);
  state_->slowSeconds = seconds;
}

void AdServerPeer::setRichMediaMissing(bool missing) {
  std::lock_guard lock(state_->mutex);
  state_->richMediaMissing = missing;
}

const std::vector<AdServerPeer::RichMediaScript>& AdServerPeer::richMediaScripts() {
  return kAdPeerRichMediaScripts;
}

void AdServerPeer::setLineSink(PlayedLineSink::Sink sink) {
  state_->sink.set(std::move(sink));
}

std::vector<AdServerRequest> AdServerPeer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.all();
}

HostEntries AdServerPeer::hostRoles() const {
  const std::string base = baseUrl();
  return {{std::string(HostRoles::kAds), base},
          {"adsmedia", base},
          {"adsstatic", base},
          {"adsping", base},
          {"adsreport", base}};
}

bool AdServerPeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                   HostsTableFound* found) const {
  return addRolesToHostsTable(path, hostRoles(), error, found);
}

}  // namespace platform
