/*
 * Finds the app's resource folder, looks up files in it by language, and reads its strings tables
 * and Info.plist. The main path is settled on first use; each lookup then asks language() for the
 * current choice and tries that language's folder, the root and English in turn. Strings tables
 * and Info.plist are cached per bundle under mutex_, while the chosen language is process-wide
 * with its own mutex. Locale names from the environment or setLanguage() are reduced to a
 * supported language by one mapping. The free functions at the end read shipped files for the
 * bundle and for others.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UntrustedFiles.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Both the last folder a lookup tries and the answer for locales that map to nothing else.
constexpr std::string_view kDevelopmentLanguage = "en";
// build/app/tidora is two folders below the checkout, and the test programs in
// build/<kind>/<library>/<folder>/ four.
constexpr int kParentsSearched = 4;

// An unset variable and an empty one look the same to callers. The view points into the
// environment, so it must be used before the variable changes.
std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

fs::path findMainPath() {
  std::error_code ec;
  if (std::string_view bundle = env("TIDORA_BUNDLE"); !bundle.empty()) {
    // Made absolute so that a later change of the current folder doesn't move the bundle. The
    // folder is taken as given, without looking whether it exists.
    fs::path path = fs::absolute(fs::path(bundle), ec);
    return ec ? fs::path(bundle) : path;
  }
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = exe.parent_path();
    // Level 0 is the executable's own folder, so up to five are tried. For
    // <checkout>/build/app/tidora they are build/app, build, then the checkout, where resources/
    // is found.
    for (int level = 0; level <= kParentsSearched && !dir.empty(); ++level) {
      if (isDirectory(dir / "resources")) return dir / "resources";
      // The root folder is its own parent; without this the same folder would be tried again.
      if (dir == dir.parent_path()) break;
      dir = dir.parent_path();
    }
  }
#ifdef TIDORA_SOURCE_BUNDLE
  // A program copied or built elsewhere still finds the resources of the tree it was built from.
  if (const fs::path source(TIDORA_SOURCE_BUNDLE); isDirectory(source)) return source;
#endif
  fs::path cwd = fs::current_path(ec);
  // The last resort is returned even when it doesn't exist; lookups then find nothing.
  return (ec ? fs::path(".") : cwd) / "resources";
}

struct LanguageState {
  std::mutex mutex;
  std::string chosen;  // set by setLanguage(); empty means "ask the environment"
};

// A function-local static is built on first use, under the language's own locking, so callers in
// static initializers get a ready object.
LanguageState& languageState() {
  static LanguageState state;
  return state;
}

// Worked out once: changes to the variables after the first call have no effect.
const std::string& environmentLanguage() {
  static const std::string language = Bundle::languageForEnvironment(
      env("TIDORA_LANG"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
  return language;
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  // The unsigned char matters, as std::tolower is undefined for negative values, which bytes above
  // 127 can be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string> splitLocale(std::string_view locale) {
  // "zh_TW.UTF-8@euro" -> {"zh", "tw"}; "zh-Hant" -> {"zh", "hant"}.
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::vector<std::string> parts;
  size_t start = 0;
  // `<=` makes the loop run even for an empty locale, so the result has at least one part,
  // possibly empty. Callers index parts[0] on that promise. It ends because the last part sets
  // start to size + 1.
  while (start <= locale.size()) {
    size_t end = locale.find_first_of("_-", start);
    if (end == std::string_view::npos) end = locale.size();
    parts.push_back(lowercase(locale.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

}  // namespace

Bundle::Bundle(fs::path path) : path_(std::move(path)) {}

Bundle& Bundle::main() {
  static Bundle bundle(findMainPath());
  return bundle;
}

void Bundle::setMainPath(const fs::path& path) {
  // An empty path runs the whole search again, so a changed TIDORA_BUNDLE is picked up.
  main().reset(path.empty() ? findMainPath() : path);
}

// The caches describe the old folder, so they go together with the path. findResource() reads
// path_ without the lock, which is why no other thread may be using the bundle here.
void Bundle::reset(fs::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  tables_.clear();
  info_.reset();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name,
                                                std::string_view type) const {
  return findResource(language(), name, type);
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                std::string_view directory) const {
  return findResource(language(), name, type, directory);
}

// Takes the language as an argument so that stringsTable() searches with the same one it uses in
// its cache key, even if setLanguage() runs in between.
std::optional<fs::path> Bundle::findResource(const std::string& language, std::string_view name,
                                             std::string_view type,
                                             std::string_view directory) const {
  if (name.empty()) return std::nullopt;
  // ".png" and "png" ask for the same file.
  if (type.starts_with('.')) type.remove_prefix(1);
  // Resources are the bundle's own files; a lookup never reaches outside it, whichever part
  // (folder, name or type) would lead it out. A NUL would cut the path short of what was asked.
  for (std::string_view part : {name, type, directory}) {
    if (part.find('\0') != std::string_view::npos) return std::nullopt;
  }
  std::string file(name);
  if (!type.empty()) file.append(".").append(type);
  // Joined before the checks because an absolute `file` replaces the folder in front of it; the
  // checks must see the path that will be used.
  const fs::path relative = fs::path(directory) / file;
  if (relative.has_root_path()) return std::nullopt;
  // Compares whole components, so a name such as "a..b" is still allowed.
  for (const fs::path& step : relative) {
    if (step == "..") return std::nullopt;
  }

  // Order is precedence: a file at the root wins over the English one. With English as the
  // language, the last entry just repeats the first.
  const fs::path candidates[] = {
      path_ / (language + ".lproj") / relative,
      path_ / relative,
      path_ / (std::string(kDevelopmentLanguage) + ".lproj") / relative,
  };
  for (const fs::path& candidate : candidates) {
    if (fileExists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::shared_ptr<const StringsTable> Bundle::stringsTable(const std::string& language,
                                                         std::string_view table) const {
  // For example "zh-Hant/Localizable".
  std::string cacheKey = language + "/" + std::string(table);
  {
    std::lock_guard lock(mutex_);
    if (auto it = tables_.find(cacheKey); it != tables_.end()) return it->second;
  }
  // Parsed outside the lock; a thread that raced us to the same table keeps its copy.
  auto parsed = std::make_shared<StringsTable>();
  // A missing file leaves the table empty, and the empty table is cached too, so the search isn't
  // repeated until reset().
  if (auto file = findResource(language, table, "strings")) {
    if (auto bytes = readShippedFile(*file)) *parsed = parseStringsFile(*bytes);
  }
  std::lock_guard lock(mutex_);
  // emplace() keeps an entry that is already there, so threads that parsed the same table at once
  // all return the first one stored. The shared pointer keeps a table alive for its users after
  // reset() clears the map.
  return tables_.emplace(std::move(cacheKey), std::move(parsed)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
  if (table.empty()) table = "Localizable";
  auto strings = stringsTable(language(), table);
  if (auto it = strings->find(key); it != strings->end()) return it->second;
  return std::string(value.empty() ? key : value);
}

// Unlike stringsTable(), reads under the lock, so a second thread waits for the first read. A
// missing file or a root that isn't a dictionary is cached as an empty dictionary. The caller gets
// a copy.
Value Bundle::infoDictionary() const {
  std::lock_guard lock(mutex_);
  if (!info_) {
    auto info = readShippedPropertyList(path_ / "Info.plist");
    info_ = info && info->isDictionary() ? std::move(*info) : Value(Value::Dictionary{});
  }
  return *info_;
}

std::string Bundle::bundleIdentifier() const {
  return infoDictionary()["CFBundleIdentifier"].asString().value_or("");
}

std::string Bundle::shortVersion() const {
  return infoDictionary()["CFBundleShortVersionString"].asString().value_or("");
}

std::string Bundle::version() const {
  return infoDictionary()["CFBundleVersion"].asString().value_or("");
}

std::string Bundle::displayName() const {
  const Value info = infoDictionary();
  const auto strings = stringsTable(language(), "InfoPlist");
  // Each key is tried in both places before the next key, so an untranslated CFBundleDisplayName
  // wins over a translated CFBundleName.
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
    if (auto it = strings->find(key); it != strings->end()) return it->second;
    if (auto name = info[key].asString()) return *name;
  }
  return "";
}

const std::vector<std::string>& Bundle::supportedLanguages() {
  static const std::vector<std::string> languages = {"en", "zh-Hans", "zh-Hant", "ja"};
  return languages;
}

// Returns a copy, since setLanguage() may replace the stored string as soon as the lock is
// released.
std::string Bundle::language() {
  LanguageState& state = languageState();
  {
    std::lock_guard lock(state.mutex);
    if (!state.chosen.empty()) return state.chosen;
  }
  return environmentLanguage();
}

void Bundle::setLanguage(std::string_view language) {
  LanguageState& state = languageState();
  std::lock_guard lock(state.mutex);
  // A locale that isn't supported, such as "fr", stores "en"; only an empty name hands the choice
  // back to the environment.
  state.chosen = language.empty() ? std::string() : languageForLocale(language);
}

// With "ja" current, the order is ja, en, zh-Hans, zh-Hant.
std::vector<std::string> Bundle::preferredLanguages() {
  std::string current = language();
  std::vector<std::string> languages = {current};
  for (const std::string& other : supportedLanguages()) {
    if (other != current) languages.push_back(other);
  }
  return languages;
}

std::string Bundle::languageForLocale(std::string_view locale) {
  std::vector<std::string> parts = splitLocale(locale);
  if (parts[0] == "ja") return "ja";
  if (parts[0] != "zh") return std::string(kDevelopmentLanguage);
  // A script subtag decides; otherwise the region does, and mainland China's script is the
  // default for a bare "zh".
  auto has = [&](std::string_view part) {
    // Skips the language part itself; begin() + 1 is valid because splitLocale() gives at least
    // one part.
    return std::find(parts.begin() + 1, parts.end(), part) != parts.end();
  };
  // Scripts are tested before regions, so "zh-Hans-HK" gives zh-Hans although "zh_HK" gives
  // zh-Hant.
  if (has("hant")) return "zh-Hant";
  if (has("hans")) return "zh-Hans";
  if (has("tw") || has("hk") || has("mo")) return "zh-Hant";
  return "zh-Hans";
}

bool Bundle::knowsLanguage(std::string_view locale) {
  const std::string first = splitLocale(locale)[0];
  // The parts are already in lower case, and the encoding is cut off, so "C.UTF-8" matches "c".
  return first == "en" || first == "ja" || first == "zh" || first == "c" || first == "posix";
}

std::string Bundle::languageForEnvironment(std::string_view tidoraLang, std::string_view lcAll,
                                           std::string_view lcMessages, std::string_view lang) {
  for (std::string_view candidate : {tidoraLang, lcAll, lcMessages, lang}) {
    // The first non-empty name decides even when it isn't supported: LC_ALL "fr_FR" with LANG
    // "ja_JP" gives en.
    if (!candidate.empty()) return languageForLocale(candidate);
  }
  return std::string(kDevelopmentLanguage);
}

// Works on the text of the paths and resolves no links. With the bundle at /app/resources,
// /app/resources/../x becomes "../x" and is outside, while the folder itself becomes "." and
// counts as inside. An empty result means that no relative path exists.
bool isShippedPath(const fs::path& path) {
  std::error_code ignored;
  const fs::path folder = fs::absolute(Bundle::main().path(), ignored).lexically_normal();
  const fs::path inside = fs::absolute(path, ignored).lexically_normal().lexically_relative(folder);
  return !inside.empty() && *inside.begin() != "..";
}

std::optional<Data> readShippedFile(const fs::path& path, std::string* error) {
  return readRegularFile(path, kLargestShippedFile, error, nullptr, LinkAtPath::kFollow);
}

// `error` gets its reason from whichever step fails, the reading or the parsing.
std::optional<Value> readShippedPropertyList(const fs::path& path, std::string* error) {
  const std::optional<Data> bytes = readShippedFile(path, error);
  if (!bytes) return std::nullopt;
  return parsePropertyList(*bytes, error);
}

}  // namespace platform
