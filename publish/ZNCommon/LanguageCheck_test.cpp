/*
 * Checks how LanguageCheck classifies the first entry of "AppleLanguages" and when it turns to the
 * bundle's language instead. Each test writes the default through setLanguages() and then asks the
 * static methods, which read it again on every call. The last test follows the same language into
 * the language pack lookup of common.
 */
#include "publish/ZNCommon/LanguageCheck.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNCommon/common.h"

namespace tidora {
namespace {

using platform::Value;

class LanguageCheckTest : public ::testing::Test {
 protected:
  // The bundle's language is static state that would outlast the test that sets it.
  void TearDown() override { platform::Bundle::setLanguage(""); }

  void setLanguages(Value languages) {
    platform::UserDefaults::standard().setObject("AppleLanguages", std::move(languages));
  }

  // Keeps the defaults written by one test away from the next.
  platform::testing::ScopedSandbox sandbox_;
};

TEST_F(LanguageCheckTest, TestsThePrefixOfTheFirstPreferredLanguage) {
  const struct {
    const char* language;
    bool chinese, simplified, traditional, japanese, english;
  } cases[] = {
      {"zh-Hans", true, true, false, false, false}, {"zh-Hans-CN", true, true, false, false, false},
      {"zh-Hant", true, false, true, false, false}, {"zh-Hant-TW", true, false, true, false, false},
      {"zh-HK", false, false, false, false, false}, {"zh", false, false, false, false, false},
      {"ja", false, false, false, true, false},     {"ja-JP", false, false, false, true, false},
      {"en", false, false, false, false, true},     {"en-GB", false, false, false, false, false},
      {"EN", false, false, false, false, false},    {"fr", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The second entry shows that only the first one counts: with "fr" in front, isEnglish() must
    // stay false although "en" follows.
    setLanguages(Value::Array{c.language, "en"});
    EXPECT_EQ(LanguageCheck::currentLanguage(), c.language);
    EXPECT_EQ(LanguageCheck::isChinese(), c.chinese) << c.language;
    EXPECT_EQ(LanguageCheck::isChineseInForeignVersion(), c.chinese) << c.language;
    EXPECT_EQ(LanguageCheck::isSimplifiedChinese(), c.simplified) << c.language;
    EXPECT_EQ(LanguageCheck::isTraditionalChinese(), c.traditional) << c.language;
    EXPECT_EQ(LanguageCheck::isJanpanese(), c.japanese) << c.language;
    EXPECT_EQ(LanguageCheck::isJanpaneseInForeign(), false) << c.language;
    EXPECT_EQ(LanguageCheck::isEnglish(), c.english) << c.language;
  }
}

TEST_F(LanguageCheckTest, FallsBackToTheBundleLanguageWithoutAUsableDefault) {
  platform::Bundle::setLanguage("ja");
  // No value, an empty array, a text outside an array, an empty text and a number. None of them
  // contains "ja", so that answer can only come from the bundle.
  for (const Value& languages : {Value(), Value(Value::Array{}), Value("zh-Hans"),
                                 Value(Value::Array{""}), Value(Value::Array{7})}) {
    setLanguages(languages);
    EXPECT_EQ(LanguageCheck::currentLanguage(), "ja");
    EXPECT_TRUE(LanguageCheck::isJanpanese());
  }
}

TEST_F(LanguageCheckTest, LanguagePackLookupUsesTheCurrentLanguage) {
  setLanguages(Value::Array{"zh-Hant-TW"});
  const Value pack = Value::Dictionary{{"zh-Hant", "fan"}, {"default", "en"}};
  // The current "zh-Hant-TW" finds the pack's "zh-Hant" entry as long as that language is among
  // those listed; without it, the next call gets the "default" entry.
  EXPECT_EQ(common::findCurrentStringWithLanguagePack(pack, {"zh-Hans", "zh-Hant"}), Value("fan"));
  EXPECT_EQ(common::findCurrentStringWithLanguagePack(pack, {"zh-Hans"}), Value("en"));
}

}  // namespace
}  // namespace tidora
