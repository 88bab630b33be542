/*
 * Posts a bad-ad report and keeps its connection alive until it ends. reportBadAd works out the
 * address, builds the body, makes a new connection the latest one and starts it with this object
 * as a weakly held delegate. A replaced connection still under way moves to letGo_, and the end of
 * any report schedules a pass that clears the ended ones from there.
 */
#include "sdk/ads/VZABadAdUtil.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"

namespace tidora {

VZABadAdUtil& VZABadAdUtil::sharedInstance() {
  // Never destroyed: a report may still be under way while the process exits, and tearing its
  // connection down from a static destructor would race the run loop's own teardown.
  static const auto* const instance = new std::shared_ptr<VZABadAdUtil>(create());
  return **instance;
}

std::shared_ptr<VZABadAdUtil> VZABadAdUtil::create() {
  // Not make_shared, which cannot reach the private constructor. Shared ownership is required,
  // since weak_from_this yields nothing without it.
  return std::shared_ptr<VZABadAdUtil>(new VZABadAdUtil());
}

VZABadAdUtil::~VZABadAdUtil() {
  if (connection_) connection_->stop();
  for (const auto& connection : letGo_) connection->stop();
}

void VZABadAdUtil::reportBadAd(const std::optional<std::string>& creativeInfo) {
  const std::optional<platform::Url> url = badAdURL();
  // Leaves before touching connection_, so a report without an address does not displace an
  // earlier one.
  if (!url) return;
  const platform::Data body = jsonData(creativeInfo);
  setConnection(urlConnection());
  connection_->startWithURL(*url, body, std::string("application/json"), weak_from_this());
}

std::optional<platform::Url> VZABadAdUtil::badAdURL() const {
  const platform::Value stored = platform::UserDefaults::standard().object(kReportPathKey);
  std::optional<std::string> address;
  // Only an unusable value, such as a number or an empty string, falls back to the role. A
  // non-empty string that is no URL gives no address at all.
  if (stored.isString() && !stored.asString()->empty()) {
    address = stored.asString();
  } else {
    address = platform::HostRoles::shared().url(kReportRole, kReportPath);
  }
  if (!address) return std::nullopt;
  return platform::Url::parse(*address);
}

platform::Data VZABadAdUtil::jsonData(const std::optional<std::string>& creativeInfo) {
  platform::Value::Dictionary object;
  // A missing note becomes JSON null, while an empty one stays an empty string.
  object["debugHeader"] = creativeInfo ? platform::Value(*creativeInfo) : platform::Value();
  const std::string text = platform::toJson(platform::Value(std::move(object)));
  return platform::Data(text.begin(), text.end());
}

std::shared_ptr<VZAURLConnection> VZABadAdUtil::urlConnection() {
  return VZAURLConnection::create();
}

void VZABadAdUtil::setConnection(std::shared_ptr<VZAURLConnection> connection) {
  dropEndedReports();
  // Without this, setting the current connection again while it runs would list it in letGo_ as
  // well.
  if (connection_ == connection) return;
  // The report it replaces keeps going; only its answer stops mattering.
  if (connection_ && connection_->isInProgress()) letGo_.push_back(std::move(connection_));
  connection_ = std::move(connection);
}

void VZABadAdUtil::dropEndedReports() {
  std::erase_if(letGo_, [](const auto& connection) { return !connection->isInProgress(); });
}

std::optional<platform::Error> VZABadAdUtil::shouldRedirectToURL(const platform::Url&) {
  return std::nullopt;
}

void VZABadAdUtil::loadDidReceiveRedirectResponse(const platform::HttpResponse&) {}

bool VZABadAdUtil::loadShouldUseCachedResponse(const platform::HttpResponse&) {
  return false;
}

void VZABadAdUtil::loadDidReceiveCachedResponse(const platform::HttpResponse&) {}

void VZABadAdUtil::loadDidFinish(const std::string&, const platform::Url&) {
  // A let-go report that ended is forgotten on a later pass, once its connection has finished
  // telling us about it.
  platform::runOnMain([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->dropEndedReports();
  });
}

void VZABadAdUtil::loadDidFail(const std::optional<platform::Error>&, int) {
  // Failed reports need the same pass, or they would stay in letGo_ until the next setConnection.
  platform::runOnMain([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->dropEndedReports();
  });
}

}  // namespace tidora
