#include "src/common/kAppCPA.h"

#include <fmt/printf.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

bool isActivated() {
  return platform::UserDefaults::standard()
             .object(kAppCPA::kActivatedKey)
             .asInteger()
             .value_or(0) != 0;
}

// The service splits the device identifier at "|" on its side, so only that one character is
// escaped; every other value goes as it is.
std::string escapeBars(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') {
      escaped += "%7C";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The stored format's object placeholders ("%@") as printf placeholders for strings.
std::string printfFormat(std::string format) {
  for (size_t at = format.find("%@"); at != std::string::npos; at = format.find("%@", at + 2)) {
    format[at + 1] = 's';
  }
  return format;
}

}  // namespace

void kAppCPA::start() {
  create(ZNApp::sharedInstance(), CommomURL::sharedMyURL())->startPing();
}

std::shared_ptr<kAppCPA> kAppCPA::create(ZNApp& app, CommomURL& urls) {
  return std::shared_ptr<kAppCPA>(new kAppCPA(app, urls));
}

kAppCPA::kAppCPA(ZNApp& app, CommomURL& urls) : app_(app), urls_(urls) {}

std::string kAppCPA::pingUrl() const {
  // The machine's names hold spaces, slashes and brackets ("Debian GNU/Linux 12 (bookworm)"),
  // which would break the query, so they go escaped.
  const std::string systemVersion = urlEncode(ZNApp::machineSystemVersion());
  return fmt::sprintf(printfFormat(urls_.get_Start_Url()), kActivationKey,
                      static_cast<unsigned long>(app_.appId()), escapeBars(app_.deviceID()),
                      app_.pureWifiMacAddress(), app_.appInternalVersion(), systemVersion,
                      urlEncode(ZNApp::machineModel()), systemVersion,
                      ZNApp::advertisingIdentifier());
}

void kAppCPA::startPing() {
  if (isActivated()) return;
  // The completion holds the ping until the service has answered or the request has failed.
  platform::HttpClient::shared().start(
      platform::HttpRequest::get(pingUrl()),
      [self = shared_from_this()](const platform::HttpResponse& response) {
        // Only a plain 200 counts: a redirect, an error page or no answer at all leaves the
        // installation unannounced, and the next launch pings again.
        if (!response.ok() || response.statusCode != 200) return;
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        defaults.setInteger(kActivatedKey, 1);
        defaults.synchronize();
      });
}

}  // namespace tidora
