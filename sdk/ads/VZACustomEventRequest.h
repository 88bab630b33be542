// What a custom event learns of the ad request it serves: the user's targeting, the publisher's
// extras for the event's label and whether test ads are wanted. A snapshot, taken from the
// connector when the custom-events adapter asks its event for an ad; it does not follow later
// changes of the publisher's request.
//
// Main thread (made there); a plain read-only value afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

class VZAMAdNetworkConnector;

class VZACustomEventRequest {
 public:
  // The connector's targeting; additionalParameters() are the extras that the connector's
  // custom-event extras (VZACustomEventExtras) keep under the credentials' "label" (null when
  // there are no such extras, no label or nothing under it).
  explicit VZACustomEventRequest(VZAMAdNetworkConnector& connector);

  // 1 male, 2 female, anything else unknown.
  int userGender() const { return userGender_; }
  const std::optional<platform::Date>& userBirthday() const { return userBirthday_; }
  // Whether the user shares a precise location; the three figures are 0 when not.
  bool userHasLocation() const { return userHasLocation_; }
  float userLongitude() const { return userLongitude_; }
  float userLatitude() const { return userLatitude_; }
  float userLocationAccuracyInMeters() const { return userLocationAccuracyInMeters_; }
  // The location in words when the user shares a location; nullopt when not.
  const std::optional<std::string>& userLocationDescription() const {
    return userLocationDescription_;
  }
  const std::vector<std::string>& userKeywords() const { return userKeywords_; }
  const platform::Value& additionalParameters() const { return additionalParameters_; }
  bool isTesting() const { return isTesting_; }

 private:
  int userGender_ = 0;
  std::optional<platform::Date> userBirthday_;
  bool userHasLocation_ = false;
  float userLongitude_ = 0;
  float userLatitude_ = 0;
  float userLocationAccuracyInMeters_ = 0;
  std::optional<std::string> userLocationDescription_;
  std::vector<std::string> userKeywords_;
  platform::Value additionalParameters_;
  bool isTesting_ = false;
};

}  // namespace tidora
