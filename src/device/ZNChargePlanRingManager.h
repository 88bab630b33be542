// The in-app alarm: when a reminder arrives while the app is in the foreground, the app rings
// it itself. A ring shows an alert with the reminder text and one button, plays the bundle's
// ring sound again and again until the end of the first play that ends 30 seconds or more
// after the start, and, when asked, vibrates every 2 seconds. The button, the end of the
// sound, a new ring or stopRing() end a ring.
//
// Each ring owns its alert: ending the ring takes its alert off the screen, so a button left
// over from an older reminder can never stop the ring of a newer one. A ring whose sound file
// cannot be played still ends 30 seconds after its start, so the vibration never runs on
// without end while nobody is looking at the phone.
//
// Main thread only: the alert, the timers and the player's end of play all arrive on the main
// run loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AudioPlayer.h"

namespace tidora {

class ZNChargePlanRingManager : public platform::ui::AudioPlayerDelegate,
                                public std::enable_shared_from_this<ZNChargePlanRingManager> {
  struct Passkey {};

 public:
  // Called when a ring ends. `tag` is the index of the alert button the user pressed, or 0 when
  // the ring ended any other way; `closeByUser` is true only for the button. A ring the user
  // ends with the button calls it twice: (0, false) as the ring stops, then (index, true).
  using Callback = std::function<void(int tag, bool closeByUser)>;

  // The ring sound of the app bundle, and the sound name of the reminder notifications.
  static constexpr const char* kDefaultRingName = "audio0.caf";
  // A ring sounds until the end of the first play that ends this long after its start; a ring
  // without a playable sound ends after exactly this long.
  static constexpr double kRingSeconds = 30.0;
  // The vibration's period; the first one comes one period after the start.
  static constexpr double kShakeInterval = 2.0;

  // A manager that rings `defaultRingName` from the main bundle, or kDefaultRingName when the
  // name is empty. The manager must be owned by the shared_ptr, since its player and alerts
  // hold it weakly.
  static std::shared_ptr<ZNChargePlanRingManager> create(std::string defaultRingName = {});
  // create() with kDefaultRingName.
  static std::shared_ptr<ZNChargePlanRingManager> createDefault() { return create(); }

  ZNChargePlanRingManager(Passkey, std::string defaultRingName);
  // Ends a ring in progress, calling its callback with (0, false).
  ~ZNChargePlanRingManager() override;
  ZNChargePlanRingManager(const ZNChargePlanRingManager&) = delete;
  ZNChargePlanRingManager& operator=(const ZNChargePlanRingManager&) = delete;

  const std::string& defaultRingName() const { return defaultRingName_; }
  // Takes effect at the next ring; an empty name means kDefaultRingName.
  void setDefaultRingName(std::string name);

  // Starts a ring: ends the one in progress (its callback runs with (0, false)), shows an alert
  // with no title, `message` and one button titled `buttonText`, starts the vibration when
  // `shake`, and plays defaultRingName() from the main bundle. `audioName` does not change the
  // sound: reminders carry either the default ring name or none. `callback` may be empty.
  void ringWithMessage(const std::string& message, const std::string& buttonText,
                       const std::optional<std::string>& audioName, bool shake, Callback callback);

  // Ends the ring in progress: the vibration and the sound stop, its alert leaves the screen,
  // then its callback runs with (0, false). Does nothing when no ring is in progress.
  void stopRing();

  // True while the ring's sound plays; false between rings and for a ring without a playable
  // sound.
  bool isPlaying() const;
  // True from ringWithMessage() until the ring ends, sound or not.
  bool isRinging() const { return ring_ != nullptr; }

  // Where the ring sound is looked for: the main bundle's folder joined with `name`, or with
  // defaultRingName() when `name` is empty.
  std::filesystem::path ringFilePath(const std::string& name = {}) const;

  // The player's end of one play: the ring ends when kRingSeconds have passed since its start,
  // otherwise the sound plays again from the beginning. Ends of plays of a player that no longer
  // belongs to the ring in progress are ignored.
  void audioPlayerDidFinishPlaying(platform::ui::AudioPlayer& player, bool successfully) override;

 private:
  class AlertAnswer;
  struct Ring;

  // The alert of ring `ringId` was answered with button `buttonIndex`.
  void alertAnswered(uint64_t ringId, int buttonIndex);
  // Ends ring `ringId` if it is still the one in progress.
  void stopRingIfCurrent(uint64_t ringId);

  std::string defaultRingName_;
  std::unique_ptr<Ring> ring_;
  uint64_t lastRingId_ = 0;
};

}  // namespace tidora
