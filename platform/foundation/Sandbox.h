// The app's sandbox: one home folder holding Documents/, Library/ (with Preferences/ and
// Caches/) and tmp/, chosen by TIDORA_HOME (default ~/.local/share/tidora). Tests point it at a
// temporary folder with setHome().
#pragma once

#include <filesystem>
#include <string>

namespace platform {

class Sandbox {
 public:
  // The home folder's path; asking for it creates nothing. Any thread.
  static std::filesystem::path home();

  // The home's folders. Each getter below creates its folder (and the home) on first use, for
  // code that is about to write there; pathOf() answers the same path and creates nothing, for
  // code that only looks, so that a command that only reads leaves a home as it found it (or
  // leaves none where there was none). Any thread.
  enum class Folder { kDocuments, kLibrary, kPreferences, kCaches, kApplicationSupport, kTmp };
  static std::filesystem::path pathOf(Folder folder);

  static std::filesystem::path documents();
  static std::filesystem::path library();
  static std::filesystem::path preferences();
  static std::filesystem::path caches();
  // Library/Application Support: files the app makes for itself and keeps (the SDKs' own
  // folders), neither documents nor caches.
  static std::filesystem::path applicationSupport();
  // The temporary folder. Its string form ends with '/', as the original's did, so that
  // tmpDirectory() + "name" is a path.
  static std::filesystem::path tmp();
  static std::string tmpDirectory();

  // Moves the sandbox to `home` for the rest of the process (tests). An empty path goes back to
  // TIDORA_HOME or the default. Answers the home set before (empty: none), to go back to it.
  static std::filesystem::path setHome(const std::filesystem::path& home);

  // The device's own folder, outside every app's home, where what the phone kept for all apps
  // lives (the shared pasteboards): TIDORA_DEVICE_DIR, default ~/.local/share/tidora-device.
  // Asking creates nothing (its writers make it), so a look leaves none behind. Any thread.
  static std::filesystem::path deviceFolder();
  // Moves the device folder for the rest of the process (tests); an empty path goes back to
  // TIDORA_DEVICE_DIR or the default. Answers the folder set before (empty: none).
  static std::filesystem::path setDeviceFolder(const std::filesystem::path& folder);
};

}  // namespace platform
