/*
 * Turns a hit's parameters into the form-encoded POST that carries it. The pairs that do not
 * depend on the moment of sending are encoded first; the hit time, the time spent waiting and the
 * cache buster are appended after them, so one encoded prefix can serve several sends. The shorter
 * overloads lead to the ones that take ready-made fields. Those need the same params the fields
 * were made from, because the cache buster is left out of the fields and read from the map.
 */
#include "sdk/analytics/MAIRequestBuilder.h"

#include <fmt/printf.h>

#include "platform/foundation/Clock.h"
#include "sdk/analytics/MAIDataStore.h"
#include "sdk/analytics/MAIHitFormat.h"
#include "sdk/analytics/MAIHitUtil.h"
#include "sdk/analytics/MAIStringUtil.h"

namespace tidora {
namespace {

// The name a field has on the wire; a field the format does not know keeps its own name.
std::string parameterOf(std::string_view field) {
  MAIMetaInfoPtr info = MAIHitFormat::metaInfoForKey(field);
  return info ? info->urlParameter() : std::string(field);
}

}  // namespace

MAIRequestBuilder::MAIRequestBuilder() : userAgent_(MAIHitUtil::userAgentString()) {}

std::string MAIRequestBuilder::encodeParameter(std::string_view name, std::string_view value) {
  const std::string encodedName = MAIStringUtil::percentEncode(name);
  if (value.empty()) return encodedName;
  return encodedName + "=" + MAIStringUtil::percentEncode(value);
}

std::vector<std::string> MAIRequestBuilder::encodeParameters(const MAIParameters& params) {
  // The map is keyed by wire names, so the buster is compared under its translated name.
  const std::string cacheBuster = parameterOf("cacheBuster");
  std::vector<std::string> pairs;
  for (const auto& [name, value] : params) {
    if (name != cacheBuster) pairs.push_back(encodeParameter(name, value));
  }
  return pairs;
}

std::string MAIRequestBuilder::encodedFields(const MAIParameters& params) {
  std::string fields;
  for (const std::string& pair : encodeParameters(params)) {
    fields += pair;
    // bodyForHit appends the hit time straight after this "&". Without parameters the result is
    // empty and the body begins with the hit time.
    fields += '&';
  }
  return fields;
}

std::string MAIRequestBuilder::bodyForHit(const MAIParameters& params, platform::Date timestamp,
                                          platform::Date now) {
  return bodyForHit(encodedFields(params), params, timestamp, now);
}

std::string MAIRequestBuilder::bodyForHit(std::string_view fields, const MAIParameters& params,
                                          platform::Date timestamp, platform::Date now) {
  std::string body(fields);
  const double hitTime = timestamp.secondsSince1970 * 1000;
  // Whole milliseconds, cut off, not rounded: 1.0009 s gives 1000. Negative, NaN and huge times
  // become 0, since converting a double outside the range of uint64_t is undefined.
  const uint64_t ms =
      hitTime > 0 && hitTime < 1.8e19 ? static_cast<uint64_t>(hitTime) : uint64_t{0};
  body += encodeParameter(parameterOf("hitTime"), fmt::sprintf("%llu", ms));
  const int64_t queueTime = MAIHitUtil::millisecondsElapsed(timestamp, now);
  // A hit stamped later than `now` gets no queue time: stored at 10 and sent at 9, it ends with
  // ht=10000.
  if (queueTime > 0) {
    body += '&';
    body += encodeParameter(parameterOf("queueTime"), fmt::sprintf("%lld", queueTime));
  }
  if (auto z = params.find(parameterOf("cacheBuster")); z != params.end()) {
    body += '&';
    body += encodeParameter(z->first, z->second);
  }
  return body;
}

platform::HttpRequest MAIRequestBuilder::requestForHit(const MAIParameters& params,
                                                       platform::Date timestamp,
                                                       const std::string& dispatchUrl) const {
  return requestForHit(encodedFields(params), params, timestamp, dispatchUrl);
}

platform::HttpRequest MAIRequestBuilder::requestForHit(std::string_view fields,
                                                       const MAIParameters& params,
                                                       platform::Date timestamp,
                                                       const std::string& dispatchUrl) const {
  // The clock is read here, so the queue time runs up to the building of the request; one kept for
  // later would carry an outdated value.
  const std::string body = bodyForHit(fields, params, timestamp, platform::Clock::now());
  platform::HttpRequest request = platform::HttpRequest::post(dispatchUrl, body,
                                                              "application/x-www-form-urlencoded; "
                                                              "charset=UTF-8");
  request.headers.set("Content-Length", fmt::sprintf("%d", static_cast<int>(body.size())));
  request.headers.set("Content-Type",
                      fmt::sprintf("%s; charset=%s", "application/x-www-form-urlencoded", "UTF-8"));
  request.userAgent = userAgent_;
  request.redirectPolicy = platform::RedirectPolicy::Follow;
  return request;
}

std::optional<platform::HttpRequest> MAIRequestBuilder::requestForHit(const MAIHit& hit) const {
  std::optional<MAIParameters> params = hit.parameters();
  if (!params) return std::nullopt;
  return requestForHit(*params, hit.timestamp(), hit.dispatchUrl());
}

}  // namespace tidora
