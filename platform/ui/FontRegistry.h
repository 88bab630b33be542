// The fonts text is drawn and measured with, and the mapping from the face names the screens ask
// for ("Helvetica-Bold", "HelveticaNeue-Light", "Spoon", the system font) to them.
//
// The phone had Helvetica and the app's own faces; a Linux machine has whatever its owner
// installed. So that a screen measures and renders the same everywhere, the registry gives pango
// a private fontconfig set read from the bundle's "fonts/fonts.conf" (DejaVu for Latin text,
// WenQuanYi Micro Hei for Chinese and Japanese, both installed by scripts/bootstrap) plus any font
// files shipped in the bundle's "fonts/" folder. A name whose family is in the set draws with it;
// any other name draws with the closest generic family, at the weight and slant its name says.
// CJK characters that the chosen face lacks come from the fallback family.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace platform::ui {

class Font;

// A face as fontconfig knows it.
struct FontFace {
  // A comma-separated family list, the chosen family first and the CJK fallback last.
  std::string families;
  // CSS-style weight: 300 light, 400 regular, 500 medium, 600 semibold, 700 bold, 900 black.
  int weight = 400;
  bool italic = false;

  friend bool operator==(const FontFace&, const FontFace&) = default;
};

// Which font files a fonts.conf lets into the set, by the <glob> rules of its <acceptfont> and
// <rejectfont> blocks: an accepting glob wins over a rejecting one, and a file that no glob names
// is let in, as fontconfig decides for the folders it scans itself. fontconfig does not apply
// these rules to files added one by one, so the registry applies them. Any thread.
class FontFileRules {
 public:
  // The rules in the text of a fonts.conf; a text without any lets every file in.
  static FontFileRules parse(std::string_view conf);
  bool accepts(const std::filesystem::path& file) const;

 private:
  std::vector<std::string> accept_;
  std::vector<std::string> reject_;
};

// Loads fontconfig's own configuration on the calling thread, once per process. pango loads it
// on a thread of its own when its first font map is made (ours, or GTK's), reading the
// environment there for as long as the parse takes, which the sanitizers make long; a setenv on
// another thread meanwhile frees the strings under that read. Loaded first, pango's thread finds
// it loaded and ends at once. Call before the first font map: FontRegistry and the web engine's
// start do. Main thread.
void loadFontConfiguration();

class FontRegistry {
 public:
  // The family every unknown Latin name falls back to, and the one for CJK text.
  static constexpr const char* kDefaultFamily = "DejaVu Sans";
  static constexpr const char* kFallbackFamily = "WenQuanYi Micro Hei";

  // The process-wide registry, set up on first use from the main bundle's "fonts/" folder.
  // Main thread (text is drawn and measured there).
  static FontRegistry& shared();

  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // The face `font` draws with (see the header comment). Never fails.
  FontFace faceForFont(const Font& font) const;
  FontFace faceForName(std::string_view name) const;

  // Adds a font file (an app font, as the phone's Info.plist listed them). True when fontconfig
  // read a face from it; its family is then usable by name.
  bool addFontFile(const std::filesystem::path& path);
  // The families of the set, sorted, without duplicates.
  std::vector<std::string> families() const;
  // True when the bundle's fonts.conf was found and loaded; false when the registry fell back
  // to the machine's own fontconfig setup (text then still renders, but less reproducibly).
  bool usesBundledConfiguration() const { return bundled_; }

  // The pango font map over the private set, owned by the registry. For the toolkit's text
  // layout code.
  PangoFontMap* fontMap() const { return fontMap_; }

 private:
  // Never destroyed: pango and fontconfig may still be in use while the process exits.
  FontRegistry();
  void loadFamilies();

  FcConfig* config_ = nullptr;
  PangoFontMap* fontMap_ = nullptr;
  bool bundled_ = false;
  // Lower-cased family names without spaces -> the family's real name.
  std::vector<std::pair<std::string, std::string>> families_;
};

}  // namespace platform::ui
