/*
 * Resolves a file name in the main bundle and plays the system sound kept for its full path,
 * making one when there is none. The four named helpers go through playBundleSound and drop its
 * result, so their callers do not learn of a failed play. One process-wide cache keeps the ids,
 * and its mutex stays locked during the sink calls.
 */
#include "publish/ZNCommon/SoundPlayHelper.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/SoundSink.h"

namespace tidora {

namespace {

using platform::ui::SoundSink;
using platform::ui::SystemSoundID;

// The system sound made for each file, by full path.
class SoundCache {
 public:
  bool play(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    SoundSink& sink = SoundSink::shared();
    if (auto it = ids_.find(file.string()); it != ids_.end()) {
      if (sink.playSystemSound(it->second)) return true;
      // The sink no longer knows the sound (it was reset): make it again below.
      ids_.erase(it);
    }
    const std::optional<SystemSoundID> id = sink.createSystemSound(file);
    // A failure is not remembered, so the next play of the file tries again.
    if (!id) return false;
    ids_.emplace(file.string(), *id);
    return sink.playSystemSound(*id);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, SystemSoundID> ids_;
};

SoundCache& cache() {
  static SoundCache sounds;
  return sounds;
}

}  // namespace

bool SoundPlayHelper::playBundleSound(std::string_view fileName) {
  const std::filesystem::path name(fileName);
  const std::string extension = name.extension().string();
  // The bundle wants the type without its dot: "buttonClick.wav" becomes "buttonClick" and "wav".
  // An empty extension is handled apart because substr(1) on it would throw.
  const std::string type = extension.empty() ? "" : extension.substr(1);
  const auto path = platform::Bundle::main().pathForResource(name.stem().string(), type);
  if (!path) return false;
  return cache().play(*path);
}

void SoundPlayHelper::playClickSound() {
  playBundleSound("buttonClick.wav");
}

void SoundPlayHelper::playWillBeEndSound() {
  playBundleSound("willbeend.wav");
}

void SoundPlayHelper::playStorageWillBeEndSound() {
  playBundleSound("storageFinished.wav");
}

void SoundPlayHelper::playMemoryWillBeEndSound() {
  playBundleSound("memoryFinished.wav");
}

}  // namespace tidora
