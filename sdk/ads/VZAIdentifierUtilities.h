// The ads library's readings of the device: the system version and the version tests that gate
// features, the model and sub-model names, the advertising identity (the hashed device
// identifier that test-device lists hold, and whether the user opted out of tracking), and the
// device keys every ad request carries (language, audio route, orientation, screen, the apps
// that can be opened, the app's store metadata). The model, system and identity come from the
// device profile (platform/system/DeviceProfile.h); the rest from the platform's own objects.
//
// One instance lives for the process. Readings that may not change while the app runs (the
// interface idiom, the jailbreak fact, the store metadata, the sub-model, the language, the
// device identifier) are kept once read; the others are read on every call. Main thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace tidora {

class VZAIdentifierUtilities {
 public:
  VZAIdentifierUtilities(const VZAIdentifierUtilities&) = delete;
  VZAIdentifierUtilities& operator=(const VZAIdentifierUtilities&) = delete;

  // The process's instance, made on first use.
  static VZAIdentifierUtilities& sharedInstance();

  // The system version string ("7.1.2").
  std::string osVersion() const;
  // The first three dot-separated numbers of osVersion() into those of the pointers given; a
  // missing or non-numeric component gives 0.
  static void getOSMajor(int* major, int* minor, int* bugFix);
  // Whether the running version is at least major.minor.bug, compared component by component.
  static bool isOSAtLeastMajor(long major, long minor, long bug);

  // The MD5 of the advertising identifier's UUID text as 32 lower-case hex digits: the form
  // test-device lists hold. "" on a system below 6.0 (kept) or when the device offers no
  // advertising identifier (asked again on the next call).
  std::string deviceIdentifier();
  // True when the system is at least 6.0 and the user turned advertising tracking off.
  bool deviceOptedOut() const;

  // The model's name ("iPhone", "iPad").
  std::string deviceModel() const;
  // The hardware's model identifier ("iPhone5,2"), kept once read.
  std::string deviceSubmodel();

  // The first preferred language in lower case ("zh-hans"); "" when there is none (then asked
  // again on the next call).
  std::string locale();
  // Where sound goes: 1 the speaker (also when the route cannot be read), 2 headphones or a
  // headset, 3 nowhere (an empty route name), 5 any other route.
  int audioRoute() const;
  // Whether the status bar stands in a landscape orientation.
  bool isOrientationLandscape() const;
  // The main screen's scale (points to pixels).
  float screenDensity() const;
  // The size of the main screen's bounds, in points.
  platform::ui::Size screenSize() const;
  // For each URL text, whether the application can open it.
  std::map<std::string, bool> canOpenURLs(const std::vector<std::string>& urls) const;

  // Whether the app runs in the phone interface idiom.
  bool isPhoneIdiom();
  // Whether the device counts as jailbroken: a fact the device profile states.
  bool isJailbroken();
  static bool isJailbrokenNow();
  // The app's store metadata: the property list "iTunesMetadata.plist" at the root of the
  // app's home, kept once read; empty when it is missing or no dictionary.
  const platform::Value::Dictionary& iTunesMetadata();
  // The property list at `path` when it is a dictionary, else an empty one; never throws. The
  // file is the store's, never written here: one that does not parse is left where it is.
  static platform::Value::Dictionary readITunesMetadataFileAt(const std::filesystem::path& path);
  static constexpr platform::StoredFileRules kMetadataFileRules = {"store metadata", 1 << 20,
                                                                   platform::LinkAtPath::kFollow};
  // The version of the platform SDK the app was built with; our bundle names none.
  std::optional<std::string> baseSdkVersion() const;

  // The device keys of an ad request, from "ios_ipadc" to "cap_bs": the tablet key (a phone app
  // on a tablet), the store metadata, the app's name, the jailbreak key, model and sub-model,
  // language, audio route, orientation, screen scale and size, and the book-store probe.
  platform::Value::Dictionary parameters();

  // The two URLs "cap_bs" probes: bit 1 for the book store, bit 2 for the e-book reader.
  static constexpr const char* kBookStoreURL = "tidora-books:";
  static constexpr const char* kBookReaderURL = "tidora-reader://home";

  // Forgets the kept readings, so a test's new device profile shows. Tests only.
  void resetForTesting();

 private:
  VZAIdentifierUtilities() = default;

  std::optional<std::string> deviceIdentifier_;
  std::optional<std::string> deviceSubmodel_;
  std::optional<std::string> locale_;
  std::optional<bool> isPhoneIdiom_;
  std::optional<bool> isJailbroken_;
  std::optional<platform::Value::Dictionary> iTunesMetadata_;
};

}  // namespace tidora
