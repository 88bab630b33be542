// Which language the interface speaks, for screens that pick texts, images and layouts by
// language. The language is the first entry of the user default "AppleLanguages" (such as
// "zh-Hans" or "en"), the same rule the app object's currentLanguage follows; when that default is
// missing, empty or not an array of texts, the bundle's interface language (Bundle::language())
// stands in, since a Linux user sets the language through the environment, not the defaults.
//
// Every method reads the defaults anew, so a change of language shows at once. Any thread.
#pragma once

#include <string>

namespace tidora {

class LanguageCheck {
 public:
  LanguageCheck() = delete;

  // The current interface language as described above; never empty.
  static std::string currentLanguage();

  // True when the language begins with "zh-Hans" or "zh-Hant" ("zh-Hant-TW" is Chinese).
  static bool isChinese();
  static bool isSimplifiedChinese();   // begins with "zh-Hans"
  static bool isTraditionalChinese();  // begins with "zh-Hant"
  static bool isJanpanese();           // begins with "ja"
  // Exactly "en": a regional English such as "en-GB" is not.
  static bool isEnglish();
  // The same as isChinese().
  static bool isChineseInForeignVersion();
  // Always false: the foreign version has no Japanese variant.
  static bool isJanpaneseInForeign();
};

}  // namespace tidora
