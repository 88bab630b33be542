// The wire form of a hit: one form-encoded POST to the hit's collection URL, its own parameters
// first (in no fixed order), then the hit time "ht", the queue time "qt" and the cache buster "z".
// Keeps no state between requests; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/net/HttpRequest.h"
#include "sdk/analytics/MAIModel.h"

namespace tidora {

class MAIHit;

class MAIRequestBuilder {
 public:
  // The user agent is the SDK's (MAIHitUtil::userAgentString).
  MAIRequestBuilder();

  // "name=value", both percent-encoded; the name alone for an empty value. Names are encoded as
  // values are: a caller's raw "&..." key may hold "&" or "=", which would otherwise forge
  // parameters of its own in the body.
  static std::string encodeParameter(std::string_view name, std::string_view value);
  // One pair per parameter except "z", in the map's order.
  static std::vector<std::string> encodeParameters(const MAIParameters& params);
  // The body of a hit with `params`, stored at `timestamp`, as sent at `now`.
  static std::string bodyForHit(const MAIParameters& params, platform::Date timestamp,
                                platform::Date now);
  // The part of a hit's body that stays the same from send to send: encodeParameters' pairs,
  // each followed by "&". A sender may make it ahead of the send.
  static std::string encodedFields(const MAIParameters& params);
  // bodyForHit, with `fields` made by encodedFields(params).
  static std::string bodyForHit(std::string_view fields, const MAIParameters& params,
                                platform::Date timestamp, platform::Date now);
  // The request of a hit: POST to `dispatchUrl` with bodyForHit at the clock's now, its
  // Content-Length in bytes, the form's Content-Type in UTF-8 and the user agent.
  platform::HttpRequest requestForHit(const MAIParameters& params, platform::Date timestamp,
                                      const std::string& dispatchUrl) const;
  // The same with `fields` made by encodedFields(params).
  platform::HttpRequest requestForHit(std::string_view fields, const MAIParameters& params,
                                      platform::Date timestamp,
                                      const std::string& dispatchUrl) const;

  // The same for a stored hit; nullopt when its parameters cannot be read (such a hit can never
  // be sent, and the dispatcher deletes it).
  std::optional<platform::HttpRequest> requestForHit(const MAIHit& hit) const;

  const std::string& userAgent() const { return userAgent_; }
  void setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }

 private:
  std::string userAgent_;
};

}  // namespace tidora
