/*
 * Decides whether a main screen gets an ad strip and of which kind, and remembers the ads a user
 * closed. The fetched text passes from the request callback to the main loop, where it is parsed
 * and, if valid, stored in two fields that strip creation reads; until then no strip is made. The
 * close list is read from its file at construction and changed in memory on the main thread, while
 * a serial writer saves a copy after each addition. The last functions are static and share none
 * of this state.
 */
#include "src/common/KAdMgrHelper.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cstdio>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "src/common/CommomURL.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/kADView.h"

namespace tidora {
namespace {

using platform::Value;

// The file is found by this exact spelling; under another one, an existing file would no longer be
// read and the days would come back as 0.
constexpr const char* kAdConfigFileName = "smartAdCongig.plist";
constexpr const char* kDaysKey = "smart_advertisement_key_days";

// Holding a pointer instead of the helper itself lets resetInstance destroy it and the next
// Instance() build a new one.
std::unique_ptr<KAdMgrHelper>& instanceSlot() {
  static std::unique_ptr<KAdMgrHelper> instance;
  return instance;
}

}  // namespace

// Types are checked before the defaults apply, so "e": "yes" is refused and does not pass as
// false. A missing key does take its default: {"t": 3} gives false and 3. The kind's range is not
// checked here; CreateADView turns unknown kinds away.
std::optional<AdConfig> parseAdConfig(std::string_view text) {
  const std::optional<Value> parsed = platform::parseJson(text);
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  const Value& display = (*parsed)["e"];
  const Value& kind = (*parsed)["t"];
  if (!display.isNull() && !display.isBool()) return std::nullopt;
  if (!kind.isNull() && !kind.isInteger()) return std::nullopt;
  return AdConfig{display.asBool().value_or(false), kind.asInteger().value_or(0)};
}

// Checks only that the root is a dictionary. Its values may have any type, which
// smadIsAdidInCloseList allows for.
std::optional<Value::Dictionary> parseAdCloseList(std::span<const uint8_t> bytes) {
  std::optional<Value> parsed = platform::parsePropertyList(bytes);
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  return std::move(*parsed->dictionaryPtr());
}

// The check and the creation take no lock, hence the main-thread rule.
KAdMgrHelper& KAdMgrHelper::Instance() {
  std::unique_ptr<KAdMgrHelper>& slot = instanceSlot();
  if (!slot) slot = std::make_unique<KAdMgrHelper>();
  return *slot;
}

// References obtained from Instance() earlier dangle after this call.
void KAdMgrHelper::resetInstance() {
  // The helper's destructor drains its writer first.
  instanceSlot().reset();
}

KAdMgrHelper::KAdMgrHelper() {
  smadInitCloseList();
}

KAdMgrHelper::~KAdMgrHelper() = default;

void KAdMgrHelper::HttpRequestSrvADConfig(FetchDone done) {
  // Shared because both the success and the failure callback need it. It may hold an empty
  // function, and calling that would throw, so each use tests it first.
  auto finish = std::make_shared<FetchDone>(std::move(done));
  // Why no configuration came, in the words a person reads for any request of the app.
  const auto notHad = [finish](const QuestRequest& request) {
    if (*finish) {
      (*finish)(false, fmt::format("the maker's service at {} {}", request.request.url,
                                   platform::httpFailureDescription(request.response)));
    }
  };
  HttpQuestHepler::Instance().Get_HttpRequest(
      CommomURL::sharedMyURL().get_AdConfigUrl(),
      [finish, notHad](const QuestRequest& request) {
        // An error page is no configuration: the ads stay off for the run.
        const int status = request.responseStatusCode();
        // The status is judged before the body, so a 500 whose body is a valid configuration is
        // still refused.
        if (status < 200 || status > 299) {
          notHad(request);
          return;
        }
        // A 2xx answer without a body becomes empty text, which the parser refuses, so `done`
        // still hears a reason.
        std::string text = request.responseString().value_or("");
        // The text is moved into the closure because `request` is only a reference. Instance() is
        // looked up on the main loop and `this` is not captured, since the helper may have been
        // reset meanwhile.
        platform::runOnMain([finish, text = std::move(text)] {
          const bool applied = Instance().GetSrvADConfig(text);
          if (*finish) (*finish)(applied, applied ? "" : "the answer is no ad configuration");
        });
      },
      // No answer at all: the ads stay off for the run as well. (The queue drops the result of
      // a request that lacks either callback.)
      notHad);
}

// Parsing comes first, so refused text leaves the fields, the records and the observers untouched.
bool KAdMgrHelper::GetSrvADConfig(std::string_view text) {
  const std::optional<AdConfig> config = parseAdConfig(text);
  if (!config) return false;
  bDisplayADView_ = config->display;
  iTagKAD_ = config->kind;

  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setBool(kLastIsDisplayKey, bDisplayADView_);
  defaults.setInteger(kLastDisplayModelKey, iTagKAD_);
  defaults.setString(kLastConfigTimeKey,
                     fmt::sprintf("%f", platform::Clock::now().secondsSince1970));
  defaults.synchronize();

  // Deferred, so observers run after the caller has returned and find both fields set. The closure
  // captures nothing and does not depend on this helper's lifetime.
  platform::runOnMain(
      [] { platform::NotificationCenter::defaultCenter().post(kConfigNotification); });
  return true;
}

std::shared_ptr<kADView> KAdMgrHelper::CreateADView(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  if (!controller || !bDisplayADView_) return nullptr;
  // A configuration can be valid and still name no known kind: "e": true with "t": 3 shows
  // nothing.
  if (iTagKAD_ != kAdKindOwnPage && iTagKAD_ != kAdKindBanner) return nullptr;
  const std::shared_ptr<platform::ui::View> view = controller->view();
  // Starts at the frame's bottom, where adViewWillShow slides it in from.
  const platform::ui::Rect frame = view->frame();
  // The cast drops a fraction, so 567.5 becomes 567. With a bottom of 568, an own-page strip
  // starts at 528 and a banner at 568, just out of sight.
  const double bottom = static_cast<int>(frame.origin.y + frame.size.height);
  const double top = iTagKAD_ == kAdKindOwnPage ? bottom - 40 : bottom;
  auto strip = kADView::create(platform::ui::Rect::make(0, top, 320, 20));
  strip->InitViewWithStyle(iTagKAD_, controller);
  // The cast gives null for a controller that is no kADViewDelegate, and the strip then has no
  // delegate.
  strip->setDelegate(std::dynamic_pointer_cast<kADViewDelegate>(controller));
  view->addSubview(strip);
  return strip;
}

void KAdMgrHelper::smadInitCloseList() {
  // Cleared first, so a failed read leaves an empty list and not the former entries. To reload
  // while additions are queued, call waitForCloseListWrites first, or the file may lack them.
  closeList_.clear();
  if (auto list =
          platform::readStoredFile(smadCloseListFilePath(), kCloseListFileRules, parseAdCloseList)) {
    closeList_ = std::move(*list);
  }
}

std::filesystem::path KAdMgrHelper::smadCloseListFilePath() {
  return platform::Sandbox::documents() / kCloseListFileName;
}

void KAdMgrHelper::smadAddAdidToCloseList(const std::string& adId) {
  if (adId.empty()) return;
  closeList_[adId] = true;
  // The writer gets its own copy: the list goes on changing here while the file is written.
  closeListWriter_.async([snapshot = Value(closeList_), path = smadCloseListFilePath()] {
    std::string error;
    const auto bytes =
        platform::serializePropertyList(snapshot, platform::PlistFormat::Xml, &error);
    // Nothing is written when serializing fails. A failure is only logged: the id stays closed for
    // this run, and the next addition writes the whole list again.
    if (!bytes || !platform::writeFileAtomically(path, std::span<const uint8_t>(*bytes), &error)) {
      std::fprintf(stderr, "tidora: the ad close list could not be saved: %s\n", error.c_str());
    }
  });
}

bool KAdMgrHelper::smadIsAdidInCloseList(const std::string& adId) const {
  const auto found = closeList_.find(adId);
  // An entry counts only when it is the boolean true; a value of another type in the file reads as
  // not closed.
  return found != closeList_.end() && found->second.asBool().value_or(false);
}

void KAdMgrHelper::waitForCloseListWrites() {
  // The writer runs its jobs in order, so this empty one ends only after all those queued before
  // it.
  closeListWriter_.sync([] {});
}

bool KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr(const std::string& url) {
  if (url.empty()) return true;
  return !platform::ui::Application::shared().canOpenURL(url);
}

std::string KAdMgrHelper::ConverDisplayFromIntegerValue(int64_t kind) {
  // The numbers are those of kAdKindBanner and kAdKindOwnPage and must change with them.
  if (kind == 2) return "marquo_ad";
  if (kind == 1) return "orvanta_kad";
  return "no_ad";
}

std::filesystem::path KAdMgrHelper::samdPathStrForAdConfigFile() {
  return platform::Sandbox::documents() / kAdConfigFileName;
}

bool KAdMgrHelper::smadWriteConfigToFile(int64_t days) {
  const auto bytes = platform::serializePropertyList(Value(Value::Dictionary{{kDaysKey, days}}),
                                                     platform::PlistFormat::Xml);
  return bytes && platform::writeFileAtomically(samdPathStrForAdConfigFile(),
                                                std::span<const uint8_t>(*bytes));
}

int64_t KAdMgrHelper::smadReadDaysFromFile() {
  auto config = platform::readStoredDictionary(samdPathStrForAdConfigFile(),
                                                     kAdConfigFileRules);
  if (!config) return 0;
  const Value stored(std::move(*config));
  const Value& days = stored[kDaysKey];
  // A stored 0, a missing file and a value that is no integer look the same to the caller.
  return days.isInteger() ? *days.asInteger() : 0;
}

bool KAdMgrHelper::smadCheckWeekend() {
  const int day = platform::weekday(platform::Clock::now());
  // Days count from Sunday as 1 to Saturday as 7, so Friday, 6, is no weekend.
  return day == 1 || day == 7;
}

}  // namespace tidora
