/*
 * Answers questions about the language by comparing the text of currentLanguage(): by prefix for
 * Chinese and Japanese, as a whole for English.
 */
#include "publish/ZNCommon/LanguageCheck.h"

#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace tidora {

namespace {

// substr stops at the end of a shorter text, so "zh" against "zh-Hans" compares unequal and does
// not throw.
bool hasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string LanguageCheck::currentLanguage() {
  const platform::Value languages = platform::UserDefaults::standard().object("AppleLanguages");
  // An entry that is not a text and an empty text both fall through to the bundle's language.
  if (auto first = languages[size_t{0}].asString(); first && !first->empty()) return *first;
  return platform::Bundle::language();
}

bool LanguageCheck::isChinese() {
  return isSimplifiedChinese() || isTraditionalChinese();
}

bool LanguageCheck::isSimplifiedChinese() {
  return hasPrefix(currentLanguage(), "zh-Hans");
}

bool LanguageCheck::isTraditionalChinese() {
  return hasPrefix(currentLanguage(), "zh-Hant");
}

bool LanguageCheck::isJanpanese() {
  return hasPrefix(currentLanguage(), "ja");
}

bool LanguageCheck::isEnglish() {
  return currentLanguage() == "en";
}

bool LanguageCheck::isChineseInForeignVersion() {
  return isChinese();
}

bool LanguageCheck::isJanpaneseInForeign() {
  return false;
}

}  // namespace tidora
