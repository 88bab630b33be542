#include "platform/ui/FontRegistry.h"

#include <fnmatch.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/Font.h"

namespace platform::ui {
namespace {

std::string squashed(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The weight a face name says, looked for in the lower-cased name; the more specific words come
// first ("semibold" before "bold", "ultralight" before "light").
int weightForName(std::string_view lower) {
  static constexpr std::pair<const char*, int> kWords[] = {
      {"ultralight", 200}, {"extralight", 200}, {"thin", 200},     {"light", 300},
      {"medium", 500},     {"semibold", 600},   {"demibold", 600}, {"extrabold", 800},
      {"ultrabold", 800},  {"heavy", 900},      {"black", 900},    {"bold", 700},
  };
  for (const auto& [word, weight] : kWords) {
    if (contains(lower, word)) return weight;
  }
  return 400;
}

// Generic families for names of faces the phone had; anything else is sans-serif.
std::string genericFamily(std::string_view lower) {
  static constexpr const char* kMono[] = {"courier", "menlo", "monaco", "mono", "consol"};
  static constexpr const char* kSerif[] = {"times", "georgia", "palatino", "baskerville", "didot",
                                           "serif", "bodoni",  "cochin",   "garamond"};
  static constexpr const char* kCjk[] = {"heiti", "pingfang", "hiragino", "songti", "kaiti"};
  if (!contains(lower, "sansserif")) {
    for (const char* w : kMono) {
      if (contains(lower, w)) return "DejaVu Sans Mono";
    }
    for (const char* w : kSerif) {
      if (contains(lower, w)) return "DejaVu Serif";
    }
  }
  for (const char* w : kCjk) {
    if (contains(lower, w)) return FontRegistry::kFallbackFamily;
  }
  return FontRegistry::kDefaultFamily;
}

// The text of every `<tag>...</tag>` element in `text`, in order.
std::vector<std::string_view> elements(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::vector<std::string_view> found;
  size_t at = 0;
  while ((at = text.find(open, at)) != std::string_view::npos) {
    const size_t start = at + open.size();
    const size_t end = text.find(close, start);
    if (end == std::string_view::npos) break;
    found.push_back(text.substr(start, end - start));
    at = end + close.size();
  }
  return found;
}

std::vector<std::string> globsIn(std::string_view conf, std::string_view block) {
  std::vector<std::string> globs;
  for (std::string_view rules : elements(conf, block)) {
    for (std::string_view glob : elements(rules, "glob")) {
      while (!glob.empty() && std::isspace(static_cast<unsigned char>(glob.front()))) {
        glob.remove_prefix(1);
      }
      while (!glob.empty() && std::isspace(static_cast<unsigned char>(glob.back()))) {
        glob.remove_suffix(1);
      }
      if (!glob.empty()) globs.emplace_back(glob);
    }
  }
  return globs;
}

bool matchesAny(const std::vector<std::string>& globs, const std::string& file) {
  // Without FNM_PATHNAME a star also spans slashes, as in fontconfig's globs.
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
    return fnmatch(glob.c_str(), file.c_str(), 0) == 0;
  });
}

}  // namespace

FontFileRules FontFileRules::parse(std::string_view conf) {
  FontFileRules rules;
  rules.accept_ = globsIn(conf, "acceptfont");
  rules.reject_ = globsIn(conf, "rejectfont");
  return rules;
}

bool FontFileRules::accepts(const std::filesystem::path& file) const {
  const std::string name = file.string();
  return matchesAny(accept_, name) || !matchesAny(reject_, name);
}

// pango keeps the fontconfig patterns it matched in caches that live as long as the process and
// that LeakSanitizer cannot trace (they are reached through hashed keys), so every program that
// draws text would end with "leaks" that are not ours. Weak, so that a program with its own list
// keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((weak)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}

void loadFontConfiguration() {
  [[maybe_unused]] static const bool loaded = FcInit() == FcTrue;
}

FontRegistry& FontRegistry::shared() {
  static FontRegistry* registry = new FontRegistry();
  return *registry;
}

// The bundle's font folder: the main bundle's, else the one TIDORA_BUNDLE names (a test may have
// pointed the main bundle at a folder of its own when text is first drawn).
std::filesystem::path fontFolder() {
  std::filesystem::path folder = Bundle::main().path() / "fonts";
  if (fileExists(folder / "fonts.conf")) return folder;
  if (const char* bundle = std::getenv("TIDORA_BUNDLE"); bundle && *bundle) {
    std::filesystem::path other = std::filesystem::path(bundle) / "fonts";
    if (fileExists(other / "fonts.conf")) return other;
  }
  return folder;
}

FontRegistry::FontRegistry() {
  loadFontConfiguration();
  const std::filesystem::path folder = fontFolder();
  const std::filesystem::path conf = folder / "fonts.conf";
  if (fileExists(conf)) {
    FcConfig* config = FcConfigCreate();
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue)) {
      // The font files of the configured folders and of the bundle's folder are added one by
      // one rather than by building the folders: that reads them without fontconfig's folder
      // caches, which it would otherwise try to write somewhere. fontconfig leaves the accept
      // and reject rules of fonts.conf to us for such files; without them a machine with more
      // faces of a family installed (DejaVu's extra light one) draws other letters.
      const FontFileRules rules = FontFileRules::parse(readFileString(conf).value_or(""));
      std::vector<std::filesystem::path> folders;
      if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) {
          folders.emplace_back(reinterpret_cast<const char*>(dir));
        }
        FcStrListDone(dirs);
      }
      folders.push_back(folder);
      for (const auto& dir : folders) {
        for (const std::string& name : listDirectory(dir)) {
          const std::filesystem::path file = dir / name;
          if (name.ends_with(".conf") || isDirectory(file) || !rules.accepts(file)) continue;
          FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
      }
      config_ = config;
      bundled_ = true;
    } else {
      FcConfigDestroy(config);
    }
  }
  if (!config_) config_ = FcInitLoadConfigAndFonts();
  fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (fontMap_ && config_) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
  loadFamilies();
}

void FontRegistry::loadFamilies() {
  families_.clear();
  if (!config_) return;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config_, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // A face may carry several family names (translations); the first is the canonical one.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
        const std::string name(reinterpret_cast<const char*>(family));
        families_.emplace_back(squashed(name), name);
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(families_.begin(), families_.end());
  families_.erase(std::unique(families_.begin(), families_.end()), families_.end());
}

bool FontRegistry::addFontFile(const std::filesystem::path& path) {
  if (!config_ || !fileExists(path)) return false;
  if (!FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.c_str()))) {
    return false;
  }
  if (fontMap_) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap_));
  loadFamilies();
  return true;
}

std::vector<std::string> FontRegistry::families() const {
  std::vector<std::string> out;
  for (const auto& [key, name] : families_) {
    if (out.empty() || out.back() != name) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

FontFace FontRegistry::faceForFont(const Font& font) const {
  FontFace face = faceForName(font.isSystemFont() ? std::string_view() : font.fontName());
  if (font.isSystemFont()) {
    face.weight = font.isBold() ? 700 : 400;
    face.italic = font.isItalic();
  }
  return face;
}

FontFace FontRegistry::faceForName(std::string_view name) const {
  const std::string lower = squashed(name);
  FontFace face;
  face.weight = weightForName(lower);
  face.italic = contains(lower, "italic") || contains(lower, "oblique");

  // The family part is what precedes the style after a dash ("HelveticaNeue-Light"); a name
  // without a dash may still be a family in the set as a whole ("Gotham Rounded").
  const std::string_view familyPart = name.substr(0, name.find('-'));
  std::string family;
  for (const std::string& candidate : {squashed(name), squashed(familyPart)}) {
    auto it = std::lower_bound(families_.begin(), families_.end(),
                               std::make_pair(candidate, std::string()));
    if (!candidate.empty() && it != families_.end() && it->first == candidate) {
      family = it->second;
      break;
    }
  }
  if (family.empty()) family = genericFamily(lower);
  face.families = family == kFallbackFamily ? family : family + "," + kFallbackFamily;
  return face;
}

}  // namespace platform::ui
