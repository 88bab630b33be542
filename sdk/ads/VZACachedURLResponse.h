// One entry of the ads library's memory cache: a response the ad server allowed to be kept
// (mediation configurations), with its body, the moment it stops being fresh and the URL it came
// from after redirects, which the delegate gets as the base URL when the entry is served. A plain
// value: it is copied into and out of the cache.
#pragma once

#include <string>
#include <utility>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"

namespace tidora {

class VZACachedURLResponse {
 public:
  VZACachedURLResponse(platform::HttpResponse response, platform::Data data,
                       platform::Date expireDate, platform::Url destinationURL)
      : response_(std::move(response)),
        data_(std::move(data)),
        expireDate_(expireDate),
        destinationURL_(std::move(destinationURL)) {
    // The body is kept once, as data.
    response_.body.clear();
  }

  // The response's status, headers and URL; its body field is empty.
  const platform::HttpResponse& response() const { return response_; }
  const platform::Data& data() const { return data_; }
  platform::Date expireDate() const { return expireDate_; }
  const platform::Url& destinationURL() const { return destinationURL_; }

  // Whether the entry is still fresh at `now`: its expiry lies strictly later.
  bool isFreshAt(platform::Date now) const { return expireDate_ > now; }

 private:
  platform::HttpResponse response_;
  platform::Data data_;
  platform::Date expireDate_;
  platform::Url destinationURL_;
};

}  // namespace tidora
