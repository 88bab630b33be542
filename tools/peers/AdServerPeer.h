// A stand-in for the ad server on 127.0.0.1: the core script (AdServerCoreScript.js, served with
// the peer's address written in, or failing as a published script fails), the ad responses of named
// slots with their "X-Zoza-" steering headers, activation overlays, tracking and click pings, and
// the ways a broken server answers (a transfer cut after its status, a connection dropped before
// any answer, an answer that never comes in time, bodies that are empty or not UTF-8, redirects).
// It speaks HTTP over plain sockets rather than through a server library, because a connection
// dropped before any answer, or one cut halfway through its announced body, is what the ads library
// must meet and a library would not play it. One line per request goes to the line sink, with each
// signal ("ms") decoded.
//
// Mediation: a "mediation-" slot per case of a mediation pass answers its configuration, the
// built-in adapter's units ("mediated-") answer as ordinary slots, the peer's test adapters
// (PeerTestAdapters.h) ask kAdapterAdPath for their units, and the pass's pings ("/imp", "/clk",
// "/nofill" of the default templates, "/own/..." of the configurations' own) are printed with
// their fields and kept. The search script serves search ads from "/srch/ad".
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/peers/HostsTable.h"
#include "tools/peers/PlayedFault.h"

namespace platform {

// One slot the peer knows, for --help and for tests that walk them all.
struct AdServerSlot {
  std::string_view name;
  std::string_view description;
};

// What the core script's address answers.
enum class AdCoreScriptMode {
  Ok,           // the script, 304 when the client's copy is as new
  NotFound,     // 404
  ServerError,  // 500
  SyntaxError,  // a script cut short as it was published: it does not parse, so defines nothing
  Silent,       // a script whose two functions never answer
  NoRedirect,   // the script, its constants turning the rich-media redirect off
  // The script, its constants sent a moment after they are asked for, as a script that looks
  // something up first
  LateConstants,
};

struct AdCoreScriptModeName {
  std::string_view name;  // as --script takes it
  AdCoreScriptMode mode;
  std::string_view description;
};

// What the peer serves beside its fixed slots.
enum class AdServerScenario {
  None,       // the app's unit answers its banner
  Waterfall,  // the app's unit answers a mediation configuration that meets every exit code
  Refused,    // the app's unit is refused with status 400 (cut halfway), as a wrong unit id is
};

struct AdServerScenarioName {
  std::string_view name;  // as --scenario takes it
  AdServerScenario scenario;
  std::string_view description;
};

// A ping of a mediation pass as the peer took it: the event it reports, whether it came from a
// configuration's own template ("/own/...") rather than a default one, and its query decoded.
struct AdServerMediationPing {
  std::string event;  // "impression", "click" or "no fill"
  bool own = false;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of `name`, or nullopt when the ping did not carry it.
  std::optional<std::string> field(std::string_view name) const;
};

// A request the peer took, as it answered it.
struct AdServerRequest {
  std::string path;  // without the query
  std::string rawQuery;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::string cookie;                                      // the "Cookie" header it came with
  std::string body;                                        // as it came
  int answeredStatus = 0;                                  // 0: dropped before any answer
  std::string line;                                        // the line the sink got
};

class AdServerPeer {
 public:
  // The app's own banner slot.
  static constexpr std::string_view kAppAdUnit = "a1f07c2e9b4d361";
  static constexpr std::string_view kCoreScriptPath = "/vz-base-v17.js";
  static constexpr std::string_view kSearchCoreScriptPath = "/srch/vz-base-v17.js";
  // Where the ads library posts a bad-ad report; the line shows the report's JSON.
  static constexpr std::string_view kReportPath = "/s/reportAd";
  // The core script's fixed modification time, which "If-Modified-Since" is held against.
  static constexpr std::string_view kCoreScriptModified = "Sun, 06 Dec 2026 12:00:00 GMT";
  // The modification time of every other text of the script (silent, cut short, without
  // redirects): older than the good one, so a client that holds the good script keeps it (304)
  // whatever else is served, and one that holds another text takes the good one back.
  static constexpr std::string_view kOtherCoreScriptModified = "Sat, 05 Dec 2026 12:00:00 GMT";
  // How long the "slow" slot waits by default: past the transport's 60-second limit.
  static constexpr double kDefaultSlowSeconds = 75;
  // Where the peer's test adapters ask for their ads: "?unit=NAME" names one of adapterUnits(),
  // "&refresh=1" asks for a refresh of that unit.
  static constexpr std::string_view kAdapterAdPath = "/adapter-ad";
  // How long "mediated-slow" waits: past the one second the waterfall scenario gives a network.
  static constexpr double kMediatedSlowSeconds = 3;

  // Starts serving on `port` of 127.0.0.1, or on a free one for 0. A given port lets a peer that
  // is started again keep its address, and with it the clients' stored copies of what it served
  // (they are kept by address). When the port could not be bound, isRunning() is false.
  explicit AdServerPeer(int port = 0);
  // Stops accepting, cuts short a slow answer and waits for every connection's thread.
  ~AdServerPeer();
  AdServerPeer(const AdServerPeer&) = delete;
  AdServerPeer& operator=(const AdServerPeer&) = delete;

  bool isRunning() const;
  int port() const;
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const;
  // The ad response URL of a slot, as the core script names it.
  std::string adUrl(std::string_view slot) const;

  // The rich-media scripts' paths on the media host, with the name each one leaves in a page
  // that runs it: window.vzaRichMediaScript and the text of the element "vza-rich-media-script".
  struct RichMediaScript {
    std::string_view path;
    std::string_view mark;
  };
  static const std::vector<RichMediaScript>& richMediaScripts();

  // Every slot, the ad slots first, then the ones that fail.
  static const std::vector<AdServerSlot>& slots();

  // The units the test adapters ask kAdapterAdPath for.
  static const std::vector<AdServerSlot>& adapterUnits();

  // The scenarios by name, "none" first.
  static const std::vector<AdServerScenarioName>& scenarios();
  // The scenario called `name`; nullopt for none.
  static std::optional<AdServerScenario> scenarioNamed(std::string_view name);
  // What the peer plays from now on (at first: None). Any thread.
  void setScenario(AdServerScenario scenario);

  // The core script's modes by name, "ok" first.
  static const std::vector<AdCoreScriptModeName>& coreScriptModes();
  // The mode called `name`; nullopt for none.
  static std::optional<AdCoreScriptMode> coreScriptModeNamed(std::string_view name);
  // What the core script's address answers from now on (at first: Ok). Any thread.
  void setCoreScriptMode(AdCoreScriptMode mode);
  // The script's text as a 200 answer of `mode` carries it, this peer's address written in;
  // empty for the modes that answer with an error status. Any thread.
  std::string coreScriptText(AdCoreScriptMode mode) const;
  // The same for the search script (kSearchCoreScriptPath), whose ad addresses ask for text ads
  // for the request's query in its style.
  std::string searchScriptText(AdCoreScriptMode mode) const;

  // How long the "slow" slot waits before it answers. Any thread.
  void setSlowSeconds(double seconds);
  // Whether the rich-media scripts answer 404, as a media host that lost them would. Any thread.
  void setRichMediaMissing(bool missing);
  // Where the line for each request goes (empty: nowhere). Any thread.
  void setLineSink(PlayedLineSink::Sink sink);
  // Every request taken so far, each kept just before its answer went out. Any thread.
  std::vector<AdServerRequest> requests() const;
  // Every mediation ping taken so far ("/imp", "/clk", "/nofill" and "/own/..."), in order.
  // Any thread.
  std::vector<AdServerMediationPing> mediationPings() const;

  // The host roles the peer plays: "ads", "adsmedia", "adsstatic", "adsping" and "adsreport",
  // each at baseUrl().
  HostEntries hostRoles() const;
  // Adds hostRoles() to the host table at `path`, keeping its other roles.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       HostsTableFound* found = nullptr) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
