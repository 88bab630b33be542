// The app's short sounds: a click for buttons and tab switches, and the sounds that end a
// memory scan or a storage clean. Each sound is a file of the app bundle, made into a system
// sound the first time it plays and reused for every later play of the same file, so tapping a
// button all day costs one sound object, not one per tap.
//
// A file missing from the bundle plays nothing. Any thread.
#pragma once

#include <string_view>

namespace tidora {

class SoundPlayHelper {
 public:
  SoundPlayHelper() = delete;

  static void playClickSound();             // "buttonClick.wav"
  static void playWillBeEndSound();         // "willbeend.wav"
  static void playStorageWillBeEndSound();  // "storageFinished.wav"
  static void playMemoryWillBeEndSound();   // "memoryFinished.wav"

  // Plays the bundle sound file `fileName` ("name.ext") the same way. True when it played.
  static bool playBundleSound(std::string_view fileName);
};

}  // namespace tidora
