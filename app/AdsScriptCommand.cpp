// `tidora ads script --slot ID...`: the ad server's core script asked for each slot's ad URL
// through the library's core-script controller, as slots ask: stand-in slots carry a default
// request's parameters and their slot names. It prints each slot's answer (its request id and
// the answer's parameters), then the kit constants the script published and where they went
// (the rich-media interceptor's addresses and switch, the user defaults).

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdsCommandSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/VZACachedFile.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASharedStatistics.h"

namespace tidora::app {

namespace ads {
namespace {

// The command the page sends once it has run everything asked of it before.
constexpr std::string_view kScriptMark = "tidoraAdsScriptMark";

// A slot as the core script's controller meets it, standing in for a banner of the given slot
// name: a default request's parameters with "slotname" and the request id, and whatever the
// controller told it.
class AdsScriptSlot : public VZAJavaScriptControllerDelegate {
 public:
  AdsScriptSlot(std::string name, std::string scriptURL)
      : name_(std::move(name)), scriptURL_(std::move(scriptURL)) {}

  std::string jsBuildAdURL() override { return scriptURL_; }
  std::optional<platform::Value::Dictionary> requestParameters() override {
    // Asked for when the script is ready, as a slot's are: the sequence number is that moment's.
    platform::Value::Dictionary parameters = VZARequest::request()->parameters();
    // A slot without an ad unit id sends none, as a slot does.
    if (!name_.empty()) parameters["slotname"] = name_;
    parameters["request_id"] = requestId;
    return parameters;
  }
  void setRequestId(const std::string& id) override { requestId = id; }
  void fetchAdLink(const platform::Notification& notification) override {
    outcome = "fetchAdLink";
    if (const auto* parameters = notification.userInfo.dictionaryPtr()) answer = *parameters;
  }
  void invalidJavaScriptRequest() override { outcome = "invalidRequest"; }
  void failedJavaScriptFile() override { failed = true; }

  std::string name() const { return name_.empty() ? "(no name)" : name_; }
  bool ended() const { return failed || !outcome.empty(); }

  std::string requestId;
  std::string outcome;  // the answer's name; empty while none came
  platform::Value::Dictionary answer;
  bool failed = false;

 private:
  std::string name_;
  std::string scriptURL_;
};

// What the script posted that the slots do not keep: the parameters of each "invalidRequest"
// by request id, the last "setKitConstants", and whether the mark came.
struct AdsScriptWatch {
  std::map<std::string, platform::Value::Dictionary> invalidRequests;
  std::optional<platform::Value::Dictionary> kitConstants;
  bool marked = false;
  std::vector<platform::ObserverToken> tokens;

  AdsScriptWatch() {
    VZANotificationCenter& center = VZANotificationCenter::defaultCenter();
    // The controller takes answers and constants from its own pages alone; so does the listing.
    tokens.push_back(center.addObserver("invalidRequest", nullptr, [this](const auto& n) {
      if (!VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
      const platform::Value::Dictionary parameters = parametersOf(n);
      const auto id = parameters.find("request_id");
      invalidRequests[id == parameters.end() ? "" : id->second.asString().value_or("")] =
          parameters;
    }));
    tokens.push_back(center.addObserver("setKitConstants", nullptr, [this](const auto& n) {
      if (!VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
      kitConstants = parametersOf(n);
    }));
    tokens.push_back(center.addObserver(std::string(kScriptMark), nullptr,
                                        [this](const auto&) { marked = true; }));
  }
  static platform::Value::Dictionary parametersOf(const platform::Notification& notification) {
    const auto* parameters = notification.userInfo.dictionaryPtr();
    return parameters ? *parameters : platform::Value::Dictionary{};
  }
};

// Waits until the page has run everything asked of it so far, and its answers have been
// posted: a command of its own, run after the others, answers through a new frame as the
// script does. False when the page has gone or the mark did not come in time.
bool waitForThePage(VZAJavaScriptController& controller, const AdsScriptWatch& watch,
                    double seconds) {
  if (!controller.buildAdWebView()) return false;
  controller.runCommandOnWebView(
      fmt::format("(function(){{var f=document.createElement('iframe');f.style.display='none';"
                  "f.src='vmsg://tidora/{}';(document.body||document.documentElement)"
                  ".appendChild(f);}})();",
                  kScriptMark));
  return runUntil([&watch] { return watch.marked; }, seconds);
}

// Why the core script at `url` answered no slot: its download failed with no stored copy to
// fall back on, or the script ran but its page never defined the functions the slots call.
std::string coreScriptFailure(const VZAJavaScriptController& controller, const std::string& url) {
  const std::shared_ptr<VZACachedFile> file = controller.buildAdJS();
  if (!file) return "no core script could be had";
  // A copy the server only confirmed (304), or that was not asked about, is the home's own
  // trouble, not the server's: it was dropped, and the next run fetches the script whole.
  const bool fresh = file->httpStatusCode() == 200;
  if (file->contentDiscarded() && !fresh) {
    return fmt::format(
        "the stored copy of the core script from {} ran but did not define its functions; it is "
        "dropped, and the next run fetches the script whole",
        platform::maskSecrets(url));
  }
  // Any bytes kept count, text or not: a stored script that is no UTF-8 is still no empty one.
  if (const std::optional<platform::Data> kept = file->contentAsData();
      file->contentDiscarded() || (kept && !kept->empty())) {
    return fmt::format(
        "the core script from {} ran but did not define its functions (an error in the script "
        "stopped it)",
        url);
  }
  const int status = file->httpStatusCode();
  if (!file->downloadError() && (status == 200 || status == 304)) {
    return fmt::format("the core script from {} is empty", platform::maskSecrets(url));
  }
  return fmt::format("no core script could be had: {}, and no copy is stored",
                     transferFailureInWords(url, file->downloadError(), status));
}

// Why the slots have no answer yet when the script they wait for is still being downloaded: its
// host has not answered, or not to the end. nullopt when no download runs.
std::optional<std::string> coreScriptStillComing(const VZAJavaScriptController& controller,
                                                 const std::string& url) {
  const std::shared_ptr<VZACachedFile> file = controller.buildAdJS();
  if (!file || !file->isDownloading()) return std::nullopt;
  if (file->httpStatusCode() == 0) {
    return fmt::format("the ad server at {} has not answered the core script's download",
                       platform::maskSecrets(url));
  }
  return fmt::format("the ad server at {} has not sent the whole core script",
                     platform::maskSecrets(url));
}

}  // namespace
}  // namespace ads

int runAdsScript(const std::vector<std::string>& slotNames, double waitSeconds) {
  using namespace ads;
  const std::optional<std::string> scriptURL =
      platform::HostRoles::shared().url("adsmedia", "vz-base-v17.js");
  if (!scriptURL) {
    platform::print(stderr, "tidora: the \"adsmedia\" host role has no address\n");
    return kExitFailed;
  }
  // The network watch's first report, so that "net" shows as a running app sends it.
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  runUntil([&checker] { return checker.changeCount() > 0; }, 1.0);

  AdsScriptWatch watch;
  std::vector<std::shared_ptr<AdsScriptSlot>> slots;
  std::shared_ptr<VZAJavaScriptController> controller = VZAJavaScriptController::sharedInstance();
  platform::print("Core script: {}\n", platform::maskSecrets(*scriptURL));
  for (const std::string& name : slotNames) {
    slots.push_back(std::make_shared<AdsScriptSlot>(name, *scriptURL));
    controller->executeJavaScriptFileFromURL(*scriptURL, slots.back());
  }
  const auto allEnded = [&slots] {
    return std::all_of(slots.begin(), slots.end(), [](const auto& slot) { return slot->ended(); });
  };
  runUntil(allEnded, waitSeconds);

  std::optional<std::string> reason;
  // Every slot runs the same script: its failure is read from the stored copy once, and so is
  // a download that still holds them all.
  std::optional<std::string> scriptFailure;
  const std::optional<std::string> stillComing = coreScriptStillComing(*controller, *scriptURL);
  for (const std::shared_ptr<AdsScriptSlot>& slot : slots) {
    const std::string id = slot->requestId.empty() ? "none" : slot->requestId;
    if (slot->failed) {
      if (!scriptFailure) scriptFailure = coreScriptFailure(*controller, *scriptURL);
      const std::string& why = *scriptFailure;
      platform::print("Slot {}: id {}, failed: {}\n", slot->name(), id, why);
      if (!reason) reason = fmt::format("slot {} failed: {}", slot->name(), why);
    } else if (slot->outcome.empty()) {
      const std::string why = stillComing ? ": " + *stillComing : "";
      platform::print("Slot {}: id {}, no answer{}\n", slot->name(), id, why);
      if (!reason) {
        reason =
            fmt::format("slot {} had no answer within {:g} s{}", slot->name(), waitSeconds, why);
      }
    } else {
      platform::print("Slot {}: id {}, {}\n", slot->name(), id, slot->outcome);
      const auto invalid = watch.invalidRequests.find(slot->requestId);
      printParameters(slot->outcome == "fetchAdLink"           ? slot->answer
                      : invalid != watch.invalidRequests.end() ? invalid->second
                                                               : platform::Value::Dictionary{});
    }
  }

  if (!reason) {
    // The controller asks for the constants after the build commands whenever the script is
    // ready: a stored copy within its hour (no request made), or a download that ended (fresh,
    // or not modified). The script answers when it has them, which may be after its answers to
    // the slots, so the run waits for them. A stored copy run after a failed download is not
    // asked: then the page's having run everything asked of it is the end.
    const std::shared_ptr<VZACachedFile> file = controller->buildAdJS();
    const int status = file ? file->httpStatusCode() : 0;
    const bool requested = file && file->httpDestinationURL().has_value();
    const bool asked = file && (!requested || status == 200 || status == 304);
    const bool pageDone =
        asked ? runUntil([&watch] { return watch.kitConstants.has_value(); }, waitSeconds)
              : waitForThePage(*controller, watch, waitSeconds);
    if (watch.kitConstants) {
      platform::print("Kit constants:\n");
      printParameters(*watch.kitConstants);
    } else if (asked) {
      platform::print("Kit constants: none came within {:g} s of being asked for\n", waitSeconds);
    } else if (!pageDone) {
      platform::print("Kit constants: none came; the page did not finish within {:g} s\n",
                      waitSeconds);
    } else {
      platform::print(
          "Kit constants: none came (a stored script run after a failed download is not asked "
          "for them)\n");
    }
    printKitSettings();
  }

  for (const std::shared_ptr<AdsScriptSlot>& slot : slots) controller->forgetDelegate(slot.get());
  controller.reset();
  VZAJavaScriptController::clear();
  VZASharedStatistics::sharedInstance().synchronize();
  if (reason) {
    platform::print(stderr, "tidora: {}\n", *reason);
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
