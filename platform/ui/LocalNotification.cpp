/*
 * Converts a notification to a dictionary Value; the fire date goes in separately, since its key
 * must be absent when no date is set.
 */
#include "platform/ui/LocalNotification.h"

namespace platform::ui {

Value LocalNotification::toValue() const {
  Value::Dictionary fields{
      {"timeZone", timeZone},       {"alertBody", alertBody},
      {"alertAction", alertAction}, {"soundName", soundName},
      {"userInfo", userInfo},       {"applicationIconBadgeNumber", applicationIconBadgeNumber},
      {"hasAction", hasAction},
  };
  if (fireDate) fields.emplace("fireDate", *fireDate);
  return fields;
}

}  // namespace platform::ui
