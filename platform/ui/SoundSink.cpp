/*
 * Records sounds instead of playing them: a request becomes a timestamped event in one log, and
 * file sounds are looked up by id in a table. One mutex guards the log, the table, the id counter
 * and the route.
 */
#include "platform/ui/SoundSink.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/ui/SoundFile.h"

namespace platform::ui {

SoundSink& SoundSink::shared() {
  // Allocated once and not deleted, so the sink stays usable while other static objects are
  // destroyed at exit.
  static SoundSink* const sink = new SoundSink();
  return *sink;
}

std::optional<SystemSoundID> SoundSink::createSystemSound(const std::filesystem::path& file) {
  // The file is read before the lock is taken, so slow disk access does not hold up other threads.
  if (!soundFileDuration(file)) return std::nullopt;
  std::lock_guard lock(mutex_);
  const SystemSoundID id = nextId_++;
  fileSounds_.emplace(id, file.filename().string());
  return id;
}

bool SoundSink::disposeSystemSound(SystemSoundID id) {
  std::lock_guard lock(mutex_);
  return fileSounds_.erase(id) > 0;
}

bool SoundSink::playSystemSound(SystemSoundID id) {
  if (id == kSystemSoundVibrate) {
    record(SoundEvent::Kind::Vibration, id, "");
    return true;
  }
  std::string file;
  {
    // The name is copied out and the lock released before record() locks the same non-recursive
    // mutex; holding it across that call would deadlock.
    std::lock_guard lock(mutex_);
    if (auto it = fileSounds_.find(id); it != fileSounds_.end()) {
      file = it->second;
    } else if (id >= 4096) {
      return false;
    }
  }
  record(SoundEvent::Kind::SystemSound, id, std::move(file));
  return true;
}

void SoundSink::record(SoundEvent::Kind kind, SystemSoundID soundId, std::string file) {
  SoundEvent event{kind, soundId, std::move(file), Clock::now()};
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(event));
}

std::vector<SoundEvent> SoundSink::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void SoundSink::reset() {
  std::lock_guard lock(mutex_);
  log_.clear();
  // nextId_ is left alone, so an id from before the reset cannot come to name a newer sound.
  fileSounds_.clear();
}

std::string SoundSink::audioRoute() const {
  std::lock_guard lock(mutex_);
  return audioRoute_.value_or("Speaker");
}

void SoundSink::setAudioRouteForTesting(std::optional<std::string> route) {
  std::lock_guard lock(mutex_);
  audioRoute_ = std::move(route);
}

}  // namespace platform::ui
