// The app bundle: the read-only folder of resources shipped beside the executable (property
// lists, localized strings, images, sounds), and the user-interface language that picks the
// localized ones. The main bundle is found once per process; tests point it elsewhere with
// setMainPath() and pick a language with setLanguage().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StringsFile.h"
#include "platform/foundation/Value.h"

namespace platform {

class Bundle {
 public:
  // A bundle rooted at `path`. The folder need not exist: lookups in it then find nothing.
  explicit Bundle(std::filesystem::path path);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The app's bundle, found on first use: TIDORA_BUNDLE when set; else the first `resources/`
  // folder in the executable's folder or one of its four nearest parents (so build/app/tidora
  // and the test programs in build/test/src/device/ find the source tree's resources/); else
  // the `resources/` of the source tree the program was built from, when it is still there;
  // else `resources/` in the current folder. Any thread.
  static Bundle& main();
  // Points the main bundle at `path` and forgets what it had read; an empty path finds it again
  // as above. For tests: call it before other threads use the main bundle.
  static void setMainPath(const std::filesystem::path& path);

  // The bundle's folder. The reference stays valid for the bundle's life (for the main bundle,
  // until the next setMainPath()).
  const std::filesystem::path& path() const { return path_; }

  // The file "<name>.<type>" (just `name` when `type` is empty) in the current language's
  // `<lang>.lproj/`, else at the bundle's root, else in `en.lproj/`, the language the app was
  // written in. nullopt when none exists. Any thread.
  std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                       std::string_view type) const;
  // The same lookup inside the bundle's subfolder `directory` ("ios7", "icons/small"): the
  // current language's `<lang>.lproj/<directory>/`, else `<directory>/`, else
  // `en.lproj/<directory>/`. An empty `directory` is the bundle's root. A `directory`, name or
  // type that makes the path absolute, steps out of the bundle with "..", or holds a NUL finds
  // nothing. Any thread.
  std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
                                                       std::string_view directory) const;

  // The translation of `key` in table `table` (the file `<table>.strings`, found as
  // pathForResource() finds it) for the current language. A missing key or table answers
  // `value` when it is not empty, else `key` itself. Tables are read once and cached per
  // language. Any thread.
  std::string localizedString(std::string_view key, std::string_view value = "",
                              std::string_view table = "Localizable") const;

  // The dictionary in the bundle's root `Info.plist`, read once; an empty dictionary when the
  // file is missing or unreadable. Any thread.
  Value infoDictionary() const;
  // Keys of infoDictionary(); empty when absent.
  std::string bundleIdentifier() const;  // "CFBundleIdentifier"
  std::string shortVersion() const;      // "CFBundleShortVersionString", e.g. "2.3.1"
  std::string version() const;           // "CFBundleVersion", the build number
  // "CFBundleDisplayName", else "CFBundleName"; either may be translated by the current
  // language's InfoPlist.strings, as the app's name is on the home screen.
  std::string displayName() const;

  // The languages the app ships: en, zh-Hans, zh-Hant, ja.
  static const std::vector<std::string>& supportedLanguages();
  // The user-interface language: the one set with setLanguage(), else the one the environment
  // gives (see languageForEnvironment). Any thread.
  static std::string language();
  // Overrides the language for the whole process (a supported name, or a locale name that is
  // mapped as languageForLocale does); an empty string goes back to the environment's choice.
  static void setLanguage(std::string_view language);
  // The supported languages in order of preference: the current one first, then the others.
  static std::vector<std::string> preferredLanguages();

  // Maps a language or POSIX locale name ("zh_CN.UTF-8", "zh-Hant", "ja_JP", "C") to a
  // supported language: zh_CN, zh_SG and zh-Hans -> zh-Hans; zh_TW, zh_HK, zh_MO and zh-Hant ->
  // zh-Hant; ja -> ja; anything else -> en.
  static std::string languageForLocale(std::string_view locale);
  // Whether languageForLocale finds the language `locale` names, rather than falling back to
  // English for want of one: en, ja and zh in any of their forms, and the POSIX "C" and "POSIX".
  static bool knowsLanguage(std::string_view locale);
  // The language the environment asks for: TIDORA_LANG when set and not empty, else the first
  // non-empty of LC_ALL, LC_MESSAGES and LANG (the POSIX order), each mapped by
  // languageForLocale; en when all are empty.
  static std::string languageForEnvironment(std::string_view tidoraLang, std::string_view lcAll,
                                            std::string_view lcMessages, std::string_view lang);

 private:
  void reset(std::filesystem::path path);
  std::optional<std::filesystem::path> findResource(const std::string& language,
                                                    std::string_view name, std::string_view type,
                                                    std::string_view directory = {}) const;
  std::shared_ptr<const StringsTable> stringsTable(const std::string& language,
                                                   std::string_view table) const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  // Keyed by "<language>/<table>"; a table that is missing is cached as empty.
  mutable std::map<std::string, std::shared_ptr<const StringsTable>, std::less<>> tables_;
  mutable std::optional<Value> info_;
};

// More than any file the app ships (a sound, a picture, a list): a larger one at a bundle's path
// is not ours and is not read.
inline constexpr uint64_t kLargestShippedFile = uint64_t{64} << 20;

// Whether `path` lies in the main bundle's folder: a file the app ships, which no store ever sets
// aside or writes over. Any thread.
bool isShippedPath(const std::filesystem::path& path);

// The whole content of a file the app ships at `path` (a link there followed): a regular file of
// at most kLargestShippedFile, never a FIFO or device waited on. nullopt otherwise, with the
// reason (naming the file) in `error`. Any thread.
std::optional<Data> readShippedFile(const std::filesystem::path& path,
                                    std::string* error = nullptr);
// readShippedFile read as a property list.
std::optional<Value> readShippedPropertyList(const std::filesystem::path& path,
                                             std::string* error = nullptr);

}  // namespace platform
