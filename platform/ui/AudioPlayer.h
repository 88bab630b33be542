// The stand-in for the phone's audio player: it opens a sound file, "plays" it for as long as
// the file lasts on the run-loop clock (so a virtual clock drives it), loops, pauses and stops,
// and tells its delegate when it has played to the end. Nothing is heard; every start, pause,
// stop and end is recorded in SoundSink's log.
//
// Main thread only: the end of a play comes from a timer on the main run loop.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"

namespace platform::ui {

class AudioPlayer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  // The player reached the end of its last loop. It is no longer playing and its current time
  // is back at 0, so play() starts it again from the beginning.
  virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
  struct Passkey {};

 public:
  // Opens `file` (usually a bundle sound). Null, with the reason in *error when given, when the
  // file cannot be read as a sound (SoundFile.h).
  static std::shared_ptr<AudioPlayer> create(const std::filesystem::path& file,
                                             std::string* error = nullptr);

  AudioPlayer(Passkey, std::filesystem::path file, double duration);
  // A player that goes away while playing stops, and logs it.
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Not retained, as the original's delegate was not.
  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate);

  // Plays from the current time; answers true. Playing again while playing does nothing.
  bool play();
  // Stops playing and keeps the current time, so play() resumes.
  void pause();
  // Stops playing; the current time stays where it was.
  void stop();
  bool isPlaying() const { return playing_; }

  // Extra plays after the first: 0 plays once, a negative number loops until stopped.
  int numberOfLoops() const { return loops_; }
  void setNumberOfLoops(int loops);

  // The file's length in seconds.
  double duration() const { return duration_; }
  // Seconds into the file (within the current loop).
  double currentTime() const;
  // Moves the play position, clamped to the file; a playing player goes on from there.
  void setCurrentTime(double seconds);

  // Kept for the app to read; nothing is heard either way. Clamped to 0..1.
  float volume() const { return volume_; }
  void setVolume(float volume);

  const std::filesystem::path& file() const { return file_; }

 private:
  // Seconds into the file counted from the start of the current play, across its loops.
  double playedThrough() const;
  // Stops the clock: the position and the loops left take what has been played.
  void halt();
  void scheduleEnd();
  void finish();

  const std::filesystem::path file_;
  const double duration_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
  bool playing_ = false;
  bool paused_ = false;  // play() resumes with the loops left instead of starting them over
  int loops_ = 0;
  // Loops still to play after the current one; negative: forever.
  int loopsLeft_ = 0;
  double position_ = 0;  // where play() started, or where the player is while not playing
  Date playedAt_;        // when play() was called
  float volume_ = 1;
  std::shared_ptr<Timer> endTimer_;
};

}  // namespace platform::ui
