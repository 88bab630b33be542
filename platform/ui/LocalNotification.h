// A local notification: a message the app asks the system to show at a date, with the sound,
// badge number and user info that come back to the app when it is delivered or opened. It is a
// plain value; the application object schedules copies of it (LocalNotificationScheduler.h).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace platform::ui {

// The sound name that asks for the system's default alert sound.
inline constexpr char kLocalNotificationDefaultSoundName[] = "UILocalNotificationDefaultSoundName";

struct LocalNotification {
  // When it is due. A notification without one is kept when scheduled but never delivered.
  std::optional<Date> fireDate;
  // The time zone the fire date was built in ("" for none). The device's zone never changes
  // during a run here, so the fire date is the absolute moment of delivery either way.
  std::string timeZone;
  std::string alertBody;
  // The title of the alert's action ("" for the system's default).
  std::string alertAction;
  // A bundle sound file name, kLocalNotificationDefaultSoundName, or "" for silence.
  std::string soundName;
  Value userInfo;
  // The number put on the app's icon when the notification is shown to the user; 0 leaves the
  // badge as it is.
  int applicationIconBadgeNumber = 0;
  bool hasAction = true;

  // Every field as a dictionary (the fire date as a date, absent when there is none); for the
  // launch options of DidFinishLaunching and for logs.
  Value toValue() const;

  // Field by field. Two notifications built alike are the same notification: that is how a
  // copy taken from the scheduled list finds the entry to cancel.
  friend bool operator==(const LocalNotification&, const LocalNotification&) = default;
};

}  // namespace platform::ui
