/*
 * Exercises resource lookup, string tables, Info.plist reading and language choice. The fixture
 * tests write a small bundle into a temporary folder, make a Bundle on it and compare the paths or
 * texts it answers; the language tests pass locale names straight in and write no files. The
 * language and the main bundle path are set through static calls and so outlive a single test,
 * which is why the fixture sets the first beforehand and resets both afterwards. Several tests
 * change the language while a Bundle exists and expect its next answer to follow.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

// A bundle in a temporary folder; the language and the main bundle are put back afterwards.
class BundleTest : public ::testing::Test {
 protected:
  // Pinning English keeps the results independent of the locale variables of whoever runs the
  // tests. A test that needs another language sets it after this.
  void SetUp() override { Bundle::setLanguage("en"); }
  // An empty language hands the choice back to the environment, and an empty path makes the main
  // bundle be searched for again. Without both, one test's choice would leak into the next.
  void TearDown() override {
    Bundle::setLanguage("");
    Bundle::setMainPath({});
  }

  // Adds one file to the bundle, with the folders above it. ASSERT_TRUE returns only from this
  // helper, so after a failed write the calling test still runs on, with the failure recorded.
  void put(const fs::path& relative, std::string_view content) {
    fs::path path = root_ / relative;
    ASSERT_TRUE(createDirectories(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, content));
  }

  // The framework makes a new fixture object for each test, so no test sees files another one put.
  testing::ScopedTempDir root_;
};

// Each step of the search has a name that only it can answer: root.json exists only at the root,
// english.wav only in en.lproj. The files can be empty because only paths are compared.
TEST_F(BundleTest, PathForResourcePrefersTheLanguageThenTheRootThenEnglish) {
  put("ja.lproj/both.png", "");
  put("both.png", "");
  put("root.json", "");
  put("en.lproj/english.wav", "");
  put("ja.lproj/sounds/ding.caf", "");
  Bundle bundle(root_.path());
  Bundle::setLanguage("ja");

  EXPECT_EQ(bundle.pathForResource("both", "png"), root_ / "ja.lproj" / "both.png");
  EXPECT_EQ(bundle.pathForResource("root", "json"), root_ / "root.json");
  // The extension may come inside the name with an empty type, or in the type with a leading dot;
  // both spellings must reach the same root.json.
  EXPECT_EQ(bundle.pathForResource("root.json", ""), root_ / "root.json");
  EXPECT_EQ(bundle.pathForResource("root", ".json"), root_ / "root.json");
  EXPECT_EQ(bundle.pathForResource("english", "wav"), root_ / "en.lproj" / "english.wav");
  // A name may carry a subfolder; the language folder goes in front of the whole relative path.
  EXPECT_EQ(bundle.pathForResource("sounds/ding", "caf"), root_ / "ja.lproj/sounds/ding.caf");
  // A name that exists only with another extension is no match, and an empty name finds nothing.
  EXPECT_EQ(bundle.pathForResource("root", "png"), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("", "png"), std::nullopt);

  // The same Bundle object answers differently now, so the language is read at lookup and not kept
  // from construction. With no en.lproj/both.png, the root copy wins.
  Bundle::setLanguage("en");
  EXPECT_EQ(bundle.pathForResource("both", "png"), root_ / "both.png");
}

TEST_F(BundleTest, PathForResourceInDirectoryLooksOnlyInThatFolder) {
  put("ios7/mail.png", "");
  put("ios6/mail.png", "");
  put("ios6/old.png", "");
  put("mail.png", "");
  put("ja.lproj/ios7/mail.png", "");
  put("en.lproj/ios7/notes.png", "");
  put("icons/small/clock.png", "");
  Bundle bundle(root_.path());

  struct Case {
    const char* name;
    const char* directory;
    std::optional<fs::path> found;
  };
  // A folder with ".." in it is refused even where it would lead to a real file: "ios6/../ios7"
  // names ios7/mail.png, and "../ios7" taken from en.lproj would reach it too.
  const Case cases[] = {
      {"mail", "ios7", root_ / "ios7/mail.png"},
      {"mail", "ios6", root_ / "ios6/mail.png"},
      {"mail", "", root_ / "mail.png"},
      {"notes", "ios7", root_ / "en.lproj/ios7/notes.png"},
      {"clock", "icons/small", root_ / "icons/small/clock.png"},
      // Neither the root nor another folder stands in for the one asked for.
      {"old", "ios7", std::nullopt},
      {"clock", "icons", std::nullopt},
      {"mail", "ios8", std::nullopt},
      {"mail", "../ios7", std::nullopt},
      {"mail", "ios6/../ios7", std::nullopt},
      {"mail", "/ios7", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bundle.pathForResource(c.name, "png", c.directory), c.found)
        << c.name << " in " << c.directory;
  }
  // With Japanese set, the copy in ja.lproj/ios7 goes before the one in the root's ios7.
  Bundle::setLanguage("ja");
  EXPECT_EQ(bundle.pathForResource("mail", "png", "ios7"), root_ / "ja.lproj/ios7/mail.png");
}

// No part of a lookup leads it out of the bundle, whichever part tries.
TEST_F(BundleTest, PathForResourceNeverAnswersAFileOutsideTheBundle) {
  // The bundle is a subfolder here, so that outside.txt is a real file beside it. A lookup that
  // escaped would then return a path instead of failing merely for want of a file. The
  // extensionless "inside" is what a path cut at a NUL would hit.
  put("bundle/inside", "");
  put("bundle/inside.txt", "");
  put("bundle/sub/file.txt", "");
  put("outside.txt", "");
  Bundle bundle(root_ / "bundle");
  // Joining an absolute path with operator/ discards the left side, so a plain join with this name
  // would drop the bundle folder altogether.
  const std::string absolute = (root_ / "outside").string();
  struct Case {
    // Name and type are std::string, filled from s-suffixed literals where needed, because a const
    // char* would lose all that follows an embedded NUL.
    std::string name;
    std::string type;
    const char* directory;
    std::optional<fs::path> found;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {absolute, "txt", "", std::nullopt},
      {absolute, "txt", "sub", std::nullopt},
      {"../outside", "txt", "", std::nullopt},
      {"sub/../../outside", "txt", "", std::nullopt},
      {"outside", "txt", "sub/../..", std::nullopt},
      {"..", "", "sub", std::nullopt},
      // A NUL would end the path at "inside", which is not what was asked.
      {"inside\0/../../outside"s, "txt", "", std::nullopt},
      {"inside", "\0txt"s, "", std::nullopt},
      // Inside, however it is spelled.
      {"file", "txt", "sub", root_ / "bundle/sub/file.txt"},
      {"sub/file", "txt", "", root_ / "bundle/sub/file.txt"},
      {"inside", "txt", "", root_ / "bundle/inside.txt"},
  };
  for (const Case& c : cases) {
    // The NULs are made visible as '@', so that a failure message shows the whole case.
    std::string shown = c.name + "." + c.type + " in " + c.directory;
    std::replace(shown.begin(), shown.end(), '\0', '@');
    EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.directory), c.found) << shown;
  }
  EXPECT_EQ(bundle.pathForResource("/etc/ld.so", "conf"), std::nullopt);
}

// The value argument is what comes back when the key isn't found; if it is empty too, the key
// itself comes back. Text is therefore returned in each case here, even for a table that doesn't
// exist.
TEST_F(BundleTest, LocalizedStringFollowsTheLanguageAndFallsBack) {
  put("en.lproj/Localizable.strings", "\"boost\" = \"Boost\";\n\"only.en\" = \"English\";");
  put("zh-Hans.lproj/Localizable.strings", "/* 加速 */\n\"boost\" = \"加速\";");
  put("en.lproj/Clean.strings", "\"title\" = \"Clean\";");
  Bundle bundle(root_.path());

  struct Case {
    const char* language;
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  } cases[] = {
      {"en", "boost", "", "Localizable", "Boost"},
      {"zh-Hans", "boost", "", "Localizable", "加速"},
      // A key missing from an existing table is not looked up in English, as before.
      {"zh-Hans", "only.en", "", "Localizable", "only.en"},
      {"zh-Hans", "only.en", "fallback", "Localizable", "fallback"},
      // A language without the table reads the English one.
      {"ja", "boost", "", "Localizable", "Boost"},
      {"en", "missing", "", "Localizable", "missing"},
      {"en", "missing", "Default text", "Localizable", "Default text"},
      {"en", "title", "", "Clean", "Clean"},
      {"en", "title", "", "NoSuchTable", "title"},
      {"en", "boost", "", "", "Boost"},  // an empty table name means Localizable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.key + " " + c.table);
    // One Bundle serves all the cases, so a table read for one language must not answer for the
    // next: "boost" is "Boost" first and "加速" right after.
    Bundle::setLanguage(c.language);
    EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected);
  }
}

TEST_F(BundleTest, LocalizedStringReadsUtf16Tables) {
  // "k" = "繁"; in UTF-16 little endian with its byte order mark.
  const char bytes[] = "\xFF\xFE\"\0k\0\"\0=\0\"\0\x41\x7E\"\0;\0";
  // The length is given explicitly because the text is full of zero bytes. Taking one from sizeof
  // drops the literal's own terminator but keeps the last written zero, the high byte of the
  // semicolon: 18 bytes, a mark and eight characters.
  put("zh-Hant.lproj/Localizable.strings", std::string_view(bytes, sizeof bytes - 1));
  Bundle bundle(root_.path());
  // setLanguage takes a locale name as well as a language; this one has to select the zh-Hant
  // folder.
  Bundle::setLanguage("zh_TW.UTF-8");
  EXPECT_EQ(bundle.localizedString("k"), "繁");
}

// Both bundles hold the same key in the same table and language, so only a table read anew can
// give "from b".
TEST_F(BundleTest, SetMainPathForgetsTablesReadFromTheOldBundle) {
  put("a/en.lproj/Localizable.strings", "\"k\" = \"from a\";");
  put("b/en.lproj/Localizable.strings", "\"k\" = \"from b\";");
  Bundle::setMainPath(root_ / "a");
  EXPECT_EQ(Bundle::main().path(), root_ / "a");
  EXPECT_EQ(Bundle::main().localizedString("k"), "from a");
  Bundle::setMainPath(root_ / "b");
  EXPECT_EQ(Bundle::main().localizedString("k"), "from b");
}

TEST_F(BundleTest, MainBundleComesFromTheEnvironmentOrBesideTheExecutable) {
  const char* saved = std::getenv("TIDORA_BUNDLE");
  // The text is copied at once, since the pointer from getenv may no longer be valid after setenv
  // or unsetenv.
  std::string previous = saved ? saved : "";

  ::setenv("TIDORA_BUNDLE", root_.path().c_str(), 1);
  // Called after each change of the variable, so that main() chooses its folder again instead of
  // keeping an earlier choice.
  Bundle::setMainPath({});
  EXPECT_EQ(Bundle::main().path(), root_.path());

  ::unsetenv("TIDORA_BUNDLE");
  Bundle::setMainPath({});
  EXPECT_EQ(Bundle::main().path().filename(), "resources");
  EXPECT_TRUE(Bundle::main().path().is_absolute());

  // A test program of the build tree, started by hand from any folder, finds the checkout's
  // bundle: it sits four folders down (build/<kind>/<library>/<folder>/), and with only three
  // searched every test that draws a picture failed outside the checkout's top folder.
  const fs::path checkout = fs::weakly_canonical(testing::sourcePath(""));
  const fs::path program = fs::weakly_canonical(fs::read_symlink("/proc/self/exe"));
  // The mismatch reaches the end of checkout only when every one of its components begins the
  // program's path. A program that lies elsewhere skips the check, as no particular folder can be
  // expected then.
  const auto [end, unused] = std::mismatch(checkout.begin(), checkout.end(), program.begin());
  if (end == checkout.end()) {
    EXPECT_EQ(fs::weakly_canonical(Bundle::main().path()), checkout / "resources");
  }

  // If the variable wasn't set at the start, it simply stays unset.
  if (saved) ::setenv("TIDORA_BUNDLE", previous.c_str(), 1);
}

TEST_F(BundleTest, InfoDictionaryGivesIdentityAndVersions) {
  const Value info = Value::Dictionary{{"CFBundleIdentifier", "com.example.tidora"},
                                       {"CFBundleShortVersionString", "2.3.1"},
                                       {"CFBundleVersion", "231"},
                                       {"CFBundleName", "Tidora"}};
  auto xml = serializePropertyList(info, PlistFormat::Xml);
  // An assertion rather than an expectation, because the next line dereferences the result.
  ASSERT_TRUE(xml);
  put("Info.plist", std::string_view(reinterpret_cast<const char*>(xml->data()), xml->size()));
  // Only the name is translated here; the display name follows the language through this table,
  // while Info.plist keeps "Tidora".
  put("ja.lproj/InfoPlist.strings", "\"CFBundleName\" = \"ティドラ\";");
  Bundle bundle(root_.path());

  EXPECT_EQ(bundle.infoDictionary(), info);
  EXPECT_EQ(bundle.bundleIdentifier(), "com.example.tidora");
  EXPECT_EQ(bundle.shortVersion(), "2.3.1");
  EXPECT_EQ(bundle.version(), "231");
  EXPECT_EQ(bundle.displayName(), "Tidora");
  Bundle::setLanguage("ja");
  EXPECT_EQ(bundle.displayName(), "ティドラ");
}

// A missing, malformed or unsuitable Info.plist reads as an empty dictionary, and the identity
// texts become empty. "array root" is well-formed but has no dictionary at the top, so it counts
// as unusable too.
TEST_F(BundleTest, InfoDictionaryIsEmptyWhenMissingOrUnreadable) {
  struct Case {
    const char* name;
    std::optional<std::string_view> content;
    // Opening a FIFO for plain reading blocks until a writer comes, and none does here, so a
    // reader that waited would hang the test.
    bool fifo = false;  // never waited on
  } cases[] = {
      {"missing", std::nullopt},
      {"not a plist", "{ this is not a property list"},
      {"array root", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
      {"a FIFO", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder. A file left by the case before would be read by "missing" style
    // cases, and mkfifo fails on a name that exists.
    removeItem(root_ / "Info.plist");
    if (c.content) put("Info.plist", *c.content);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((root_ / "Info.plist").c_str(), 0644), 0);
    }
    // A new Bundle for each case, so that no dictionary read earlier can be reused.
    Bundle bundle(root_.path());
    EXPECT_EQ(bundle.infoDictionary(), Value(Value::Dictionary{}));
    EXPECT_EQ(bundle.bundleIdentifier(), "");
    EXPECT_EQ(bundle.displayName(), "");
  }
}

// Letter case, '-' or '_', an encoding after '.' and a modifier after '@' make no difference. For
// Chinese a named script outranks the region: "zh_HK" is zh-Hant but "zh_Hans_HK" is zh-Hans, and
// plain "zh" is zh-Hans. Other names end up as English.
TEST(BundleLanguageTest, LocaleNamesMapToSupportedLanguages) {
  struct Case {
    const char* locale;
    const char* language;
  } cases[] = {
      {"en", "en"},
      {"en_US.UTF-8", "en"},
      {"C", "en"},
      {"POSIX", "en"},
      {"C.UTF-8", "en"},
      {"fr_FR", "en"},
      {"", "en"},
      {"zh_CN.UTF-8", "zh-Hans"},
      {"zh_SG", "zh-Hans"},
      {"zh", "zh-Hans"},
      {"zh-Hans", "zh-Hans"},
      {"zh_Hans_HK", "zh-Hans"},
      {"zh_TW.UTF-8", "zh-Hant"},
      {"zh_HK", "zh-Hant"},
      {"zh_MO.GB18030", "zh-Hant"},
      {"zh-Hant", "zh-Hant"},
      {"ZH-HANT", "zh-Hant"},
      {"zh_tw@stroke", "zh-Hant"},
      {"ja", "ja"},
      {"ja_JP.eucJP", "ja"},
      {"jv_ID", "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bundle::languageForLocale(c.locale), c.language) << c.locale;
  }
}

// The names whose language is found, and those that fall back to English for want of one.
TEST(BundleLanguageTest, KnowsTheLanguagesItMapsAndNotTheFallBack) {
  for (const char* known : {"en", "en_US.UTF-8", "C", "POSIX", "C.UTF-8", "zh-Hans", "ZH-HANT",
                            "zh_TW.UTF-8", "ja", "ja_JP.eucJP"}) {
    EXPECT_TRUE(Bundle::knowsLanguage(known)) << known;
  }
  // "english" and "zhx" begin with a known code but are not one, so the language part must match
  // as a whole. The empty name is unknown as well, although it maps to English.
  for (const char* unknown : {"xx", "fr_FR", "de", "jv_ID", "", "-", "english", "zhx"}) {
    EXPECT_FALSE(Bundle::knowsLanguage(unknown)) << unknown;
  }
}

// The first variable that isn't empty decides alone. In the third case an empty first value passes
// the choice to "zh_CN.UTF-8", and the two after it are not consulted.
TEST(BundleLanguageTest, EnvironmentVariablesAreConsultedInOrder) {
  struct Case {
    const char* tidoraLang;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
  } cases[] = {
      {"", "", "", "", "en"},
      {"ja", "zh_CN.UTF-8", "zh_TW", "zh_HK", "ja"},
      {"", "zh_CN.UTF-8", "ja_JP", "zh_TW", "zh-Hans"},
      {"", "", "ja_JP.UTF-8", "zh_TW", "ja"},
      {"", "", "", "zh_HK.UTF-8", "zh-Hant"},
      {"", "C", "ja_JP", "ja_JP", "en"},  // LC_ALL wins even when it names no language
      {"zh-Hant", "", "", "", "zh-Hant"},
      {"de", "", "", "ja_JP", "en"},  // an unsupported choice is English, not the next variable
  };
  for (const Case& c : cases) {
    // The values are passed as arguments, so the test leaves the process environment alone.
    EXPECT_EQ(Bundle::languageForEnvironment(c.tidoraLang, c.lcAll, c.lcMessages, c.lang),
              c.language)
        << c.tidoraLang << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
}

TEST(BundleLanguageTest, SetLanguageOverridesAndPreferredLanguagesPutItFirst) {
  // The value depends on the machine, so it is only compared with itself at the end, once the
  // override is cleared.
  const std::string fromEnvironment = Bundle::language();
  Bundle::setLanguage("zh_HK.UTF-8");
  EXPECT_EQ(Bundle::language(), "zh-Hant");
  // The chosen language moves to the front and the others keep their order: en, zh-Hans, zh-Hant,
  // ja.
  EXPECT_EQ(Bundle::preferredLanguages(),
            (std::vector<std::string>{"zh-Hant", "en", "zh-Hans", "ja"}));
  Bundle::setLanguage("en");
  EXPECT_EQ(Bundle::preferredLanguages(),
            (std::vector<std::string>{"en", "zh-Hans", "zh-Hant", "ja"}));
  Bundle::setLanguage("");
  EXPECT_EQ(Bundle::language(), fromEnvironment);
}

}  // namespace
}  // namespace platform
