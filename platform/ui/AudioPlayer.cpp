/*
 * Models playback as arithmetic on the clock and reports it to the shared SoundSink; no samples
 * are handled here. While playing, the position is position_ plus the time since playedAt_. halt()
 * folds that time into position_ and loopsLeft_, and scheduleEnd() sets a timer for the end of the
 * last loop, which calls finish(). A change made during play therefore runs halt(), the change, a
 * new playedAt_, then scheduleEnd().
 */
#include "platform/ui/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/SoundFile.h"
#include "platform/ui/SoundSink.h"

namespace platform::ui {

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::filesystem::path& file,
                                                 std::string* error) {
  const std::optional<double> duration = soundFileDuration(file, error);
  if (!duration) return nullptr;
  return std::make_shared<AudioPlayer>(Passkey{}, file, *duration);
}

AudioPlayer::AudioPlayer(Passkey, std::filesystem::path file, double duration)
    : file_(std::move(file)), duration_(std::max(0.0, duration)) {}

AudioPlayer::~AudioPlayer() {
  if (endTimer_) endTimer_->invalidate();
  if (playing_) {
    SoundSink::shared().record(SoundEvent::Kind::PlayerStopped, 0, file_.filename().string());
  }
}

void AudioPlayer::setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) {
  delegate_ = std::move(delegate);
}

bool AudioPlayer::play() {
  if (playing_) return true;
  // A paused player keeps the loops it had left; a stopped one gets the full count again.
  // position_ is not touched, so play() after stop() continues from the same place.
  if (!paused_) loopsLeft_ = loops_;
  paused_ = false;
  playing_ = true;
  playedAt_ = Clock::now();
  SoundSink::shared().record(SoundEvent::Kind::PlayerStarted, 0, file_.filename().string());
  scheduleEnd();
  return true;
}

void AudioPlayer::pause() {
  if (!playing_) return;
  halt();
  paused_ = true;
  SoundSink::shared().record(SoundEvent::Kind::PlayerPaused, 0, file_.filename().string());
}

void AudioPlayer::stop() {
  paused_ = false;
  if (!playing_) return;
  halt();
  SoundSink::shared().record(SoundEvent::Kind::PlayerStopped, 0, file_.filename().string());
}

void AudioPlayer::setNumberOfLoops(int loops) {
  loops_ = loops;
  if (!playing_) {
    if (paused_) loopsLeft_ = loops;
    return;
  }
  // Counts from the loop under way.
  halt();
  loopsLeft_ = loops;
  playing_ = true;
  playedAt_ = Clock::now();
  scheduleEnd();
}

double AudioPlayer::playedThrough() const {
  if (!playing_) return position_;
  return position_ + std::max(0.0, Clock::now().timeIntervalSince(playedAt_));
}

double AudioPlayer::currentTime() const {
  if (duration_ <= 0) return 0;
  return std::fmod(playedThrough(), duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
  const double position = std::clamp(seconds, 0.0, duration_);
  if (!playing_) {
    position_ = position;
    return;
  }
  halt();
  position_ = position;
  playing_ = true;
  playedAt_ = Clock::now();
  scheduleEnd();
}

void AudioPlayer::setVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioPlayer::halt() {
  // Has to be read while playing_ is still true, or the time since playedAt_ would be lost. With a
  // 10 s file, 2 loops left and 25 s played through, 2 loops are completed, leaving loopsLeft_ 0
  // and position_ 5.
  const double through = playedThrough();
  if (duration_ > 0) {
    const auto completed = static_cast<int>(std::floor(through / duration_));
    if (loopsLeft_ >= 0) loopsLeft_ = std::max(0, loopsLeft_ - completed);
    position_ = std::min(std::fmod(through, duration_), duration_);
  } else {
    position_ = 0;
  }
  playing_ = false;
  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
}

void AudioPlayer::scheduleEnd() {
  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
  if (loopsLeft_ < 0) return;  // loops until stopped
  // At 5 s into a 10 s file with 2 loops left this gives 5 + 20 = 25 s. The timer holds the player
  // weakly, so a pending end does not keep it alive.
  const double remaining = (duration_ - position_) + loopsLeft_ * duration_;
  endTimer_ = Timer::create(Clock::now().addingTimeInterval(remaining), 0, false,
                            [weak = weak_from_this()](Timer&) {
                              if (auto player = weak.lock()) player->finish();
                            });
  RunLoop::main().addTimer(endTimer_);
}

void AudioPlayer::finish() {
  // The delegate may drop its last reference to the player from inside the callback.
  const std::shared_ptr<AudioPlayer> keepAlive = shared_from_this();
  // The state is rewound before the delegate is told, so a play() from inside the callback starts
  // at the beginning with all its loops.
  playing_ = false;
  paused_ = false;
  position_ = 0;
  loopsLeft_ = loops_;
  endTimer_.reset();
  SoundSink::shared().record(SoundEvent::Kind::PlayerFinished, 0, file_.filename().string());
  if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*this, true);
}

}  // namespace platform::ui
