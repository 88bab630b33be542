// Where the app's sounds go. There is no speaker or vibration motor here: every short system
// sound, vibration and audio-player event is written, in order and with its time on the
// run-loop clock, to a log that tests and the command line read. Sounds made from files are
// checked as the phone checked them: a missing or unreadable file gives no sound.
//
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform::ui {

using SystemSoundID = uint32_t;

// The id that makes the phone vibrate instead of playing a sound.
inline constexpr SystemSoundID kSystemSoundVibrate = 4095;

struct SoundEvent {
  enum class Kind {
    SystemSound,    // a short sound: a built-in id, or one made from a file
    Vibration,      // kSystemSoundVibrate
    PlayerStarted,  // an audio player began or resumed playing
    PlayerPaused,
    PlayerStopped,   // stopped by the app, or the player went away while playing
    PlayerFinished,  // played to its end
  };
  Kind kind;
  SystemSoundID soundId = 0;  // system sounds only
  std::string file;           // the sound's file name, for sounds made from files and players
  Date at;                    // when, on the installed clock

  friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
};

class SoundSink {
 public:
  SoundSink(const SoundSink&) = delete;
  SoundSink& operator=(const SoundSink&) = delete;

  // The process's sink; it lives until exit.
  static SoundSink& shared();

  // Makes a system sound from a sound file and answers its id (4096 and up, never reused);
  // nullopt when the file cannot be read as a sound (SoundFile.h).
  std::optional<SystemSoundID> createSystemSound(const std::filesystem::path& file);
  // Forgets a sound made from a file; false for an id that is not one.
  bool disposeSystemSound(SystemSoundID id);

  // Plays a short sound: kSystemSoundVibrate vibrates, an id made by createSystemSound plays
  // its file, any other id below 4096 is one of the system's built-in sounds. Answers false,
  // and logs nothing, for an id of 4096 or more that names no sound made from a file.
  bool playSystemSound(SystemSoundID id);
  void vibrate() { playSystemSound(kSystemSoundVibrate); }

  // Appends an event at the current time; the audio players report here.
  void record(SoundEvent::Kind kind, SystemSoundID soundId, std::string file);

  // The events so far, oldest first.
  std::vector<SoundEvent> log() const;
  // Empties the log and forgets the sounds made from files (tests).
  void reset();

  // The name of the route sound takes out of the device, as the audio session names it
  // ("Speaker", "Headphone", "Headset", ...; "" when it goes nowhere). The sink stands for the
  // built-in speaker, so it is "Speaker" unless a test set another route.
  std::string audioRoute() const;
  // Replaces the route's name (tests); nullopt restores the speaker.
  void setAudioRouteForTesting(std::optional<std::string> route);

 private:
  SoundSink() = default;

  mutable std::mutex mutex_;
  std::vector<SoundEvent> log_;
  std::map<SystemSoundID, std::string> fileSounds_;  // id -> file name
  SystemSoundID nextId_ = 4096;
  std::optional<std::string> audioRoute_;
};

}  // namespace platform::ui
