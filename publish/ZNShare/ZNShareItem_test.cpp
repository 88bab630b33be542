// Share items read from their entry texts, the bundle's item lists in the four
// languages, and the payload's factories.
#include "publish/ZNShare/ZNShareItem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "publish/ZNShare/ZNShareData.h"

namespace tidora {
namespace {

// One row of the parse table. Both optionals matter: a missing `text` is a different input from an
// empty one, and a missing `expected` means the entry is refused, which is not the same as an
// entry of empty strings.
struct EntryCase {
  const char* what;
  std::optional<std::string> text;
  std::optional<ZNShareItemEntry> expected;
};

// Builds an expected entry. The defaults let a short row still assert that the item is unlisted
// and has no settings picture pair.
ZNShareItemEntry entry(std::string name, std::string title, std::string image, bool listed = false,
                       std::optional<std::string> settingImage = std::nullopt) {
  return ZNShareItemEntry{std::move(name), std::move(title), std::move(image), listed,
                          std::move(settingImage)};
}

// Each row is compared through the entry's defaulted ==, so all its fields count, not just the one
// the row is about. In the white space row the pieces "  name =  Natter " and "\ttitle= Chat  "
// trim to Natter and Chat, and the picture name, having no pair, falls back to Natter.
TEST(ZNShareItemEntryTest, ReadsEachEntryAsWritten) {
  const EntryCase cases[] = {
      {"no text", std::nullopt, std::nullopt},
      {"empty text", "", std::nullopt},
      {"no name pair", "title=Blog, image=pic", std::nullopt},
      {"a name key in another case", "Name=Natter", std::nullopt},
      {"name only: title and picture are the name", "name=Natter",
       entry("Natter", "Natter", "Natter")},
      {"white space around keys, values and commas", "  name =  Natter ,\ttitle= Chat  ",
       entry("Natter", "Chat", "Natter")},
      {"every key", "name=TunoSpace,title=Tuno,image=t,showInShareSetting=1,shareSettingImage=s",
       entry("TunoSpace", "Tuno", "t", true, "s")},
      {"listed only for 1 after trimming", "name=a, showInShareSetting= 1 ",
       entry("a", "a", "a", true)},
      {"a word is not listed", "name=a, showInShareSetting=YES", entry("a", "a", "a")},
      {"a leading zero is not listed", "name=a, showInShareSetting=01", entry("a", "a", "a")},
      {"an empty value is not listed", "name=a, showInShareSetting=", entry("a", "a", "a")},
      {"an empty title stays empty", "name=a, title=", entry("a", "", "a")},
      {"an empty picture names none", "name=a, image=", entry("a", "a", "")},
      {"an empty settings picture is still named",
       "name=a, shareSettingImage=", entry("a", "a", "a", false, "")},
      {"a piece without = is skipped", "name=a, loose, title=T", entry("a", "T", "a")},
      {"a value keeps further = signs", "name=a, title=x=y=", entry("a", "x=y=", "a")},
      {"the later of two name pairs wins", "name=a, name=b", entry("b", "b", "b")},
      {"unknown keys are ignored", "name=a, colour=red", entry("a", "a", "a")},
      {"an empty name is still a name", "name=", entry("", "", "")},
      {"non-Latin titles pass through", "name=LirraMicroblog, title=Lirra微博",
       entry("LirraMicroblog", "Lirra微博", "LirraMicroblog")},
  };
  for (const EntryCase& c : cases) {
    // Puts the row's description into a failure message; EXPECT_EQ then lets the remaining rows
    // run.
    SCOPED_TRACE(c.what);
    // The view borrows the string held by the row, which outlives the call. A row without text has
    // to pass nullopt, not an empty view, to reach the parser's missing-text check.
    const std::optional<std::string_view> text =
        c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(parseShareItemEntry(text), c.expected);
  }
}

class ZNShareItemBundleTest : public ::testing::Test {
 protected:
  // The language is set through a static call, not on the fixture, so a test's choice could carry
  // over into the next one. Doing this in the destructor covers a test that stops early at a
  // failed ASSERT too.
  ~ZNShareItemBundleTest() override { platform::Bundle::setLanguage(""); }

  platform::testing::ScopedSandbox sandbox_;
};

TEST_F(ZNShareItemBundleTest, AnItemLoadsItsPicturesByName) {
  const auto item = ZNShareItem::itemFromString(
      "name=TunoSpace, title=Tuno, image=share_item_tuno, showInShareSetting=1, "
      "shareSettingImage=share_setting_tuno");
  // ASSERT rather than EXPECT, because the lines below dereference the item.
  ASSERT_TRUE(item);
  EXPECT_EQ(item->opName(), "TunoSpace");
  EXPECT_EQ(item->title(), "Tuno");
  // Compares the pointers, not the pixels, so it relies on Image::named giving the same object for
  // the same name.
  EXPECT_EQ(item->image(), platform::ui::Image::named("share_item_tuno"));
  // The comparison above would also hold between two nulls; this shows that the picture was really
  // found.
  EXPECT_TRUE(item->image());
  EXPECT_TRUE(item->showInShareSetting());
  EXPECT_EQ(item->shareSettingImage(), platform::ui::Image::named("share_setting_tuno"));

  // The two nulls come about differently: the button picture is looked up under the fallback name
  // "NoSuchPicture" and not found, while the settings picture has no name to look up. Neither
  // stops the item from being made.
  const auto bare = ZNShareItem::itemFromString("name=NoSuchPicture");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->image());
  EXPECT_FALSE(bare->shareSettingImage());
  EXPECT_FALSE(ZNShareItem::itemFromString(std::nullopt));
}

TEST_F(ZNShareItemBundleTest, ListsSkipEntriesWithoutAName) {
  // Four pieces go in: "name=a", " title=lost", " " and "name=b ". The middle two have no name
  // pair, so b moves up to index 1, and its trailing blank is trimmed.
  const auto items = ZNShareItem::itemsFromList("name=a; title=lost; ;name=b ");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->opName(), "a");
  EXPECT_EQ(items[1]->opName(), "b");
  EXPECT_TRUE(ZNShareItem::itemsFromList(std::nullopt).empty());
  EXPECT_TRUE(ZNShareItem::itemsFromList("").empty());
}

// The pop-up has room for one row of three: Simplified Chinese offers the three web channels,
// each in the share settings with its picture; the other languages the short message and the
// two browser operations. Every item has its picture in the bundle.
TEST_F(ZNShareItemBundleTest, EachLanguageOffersOneRowOfItemsWithTheirPictures) {
  // What one language should offer. `listed` stands for two expectations at once: the settings
  // flag, and whether a settings picture was loaded.
  struct LanguageCase {
    const char* language;
    std::vector<std::string> names;
    bool listed;
  };
  const LanguageCase cases[] = {
      {"zh-Hans", {"LirraMicroblog", "PennonMicroblog", "TunoSpace"}, true},
      {"zh-Hant", {"ShortMessage", "Facebook", "Twitter"}, false},
      {"ja", {"ShortMessage", "Facebook", "Twitter"}, false},
      {"en", {"ShortMessage", "Facebook", "Twitter"}, false},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.language);
    // Has to come before the text is read, since localizedString is asked for the current
    // language's "share_items".
    platform::Bundle::setLanguage(c.language);
    const std::string text = platform::Bundle::main().localizedString("share_items");
    const auto items = ZNShareItem::itemsFromList(text);
    std::vector<std::string> names;
    for (const auto& item : items) {
      names.push_back(item->opName());
      EXPECT_TRUE(item->image()) << item->opName();
      EXPECT_FALSE(item->title().empty()) << item->opName();
      // The parser falls back to the operation name when an entry has no title pair, so a title
      // equal to the name is taken as a forgotten translation. This holds for names such as
      // Facebook too.
      EXPECT_NE(item->title(), item->opName()) << "an untranslated title";
      EXPECT_EQ(item->showInShareSetting(), c.listed) << item->opName();
      EXPECT_EQ(item->shareSettingImage() != nullptr, c.listed) << item->opName();
    }
    // Compares order as well as content, since the items keep the order of the text.
    EXPECT_EQ(names, c.names);
    for (const char* key :
         {"share_cancel_button_title", "choice_share_style", "shareToFriends", "cancel"}) {
      // A result equal to the key is taken to mean that the language has no text for it. "cancel"
      // is the one ZNShareMenuSelectUI puts on its last button.
      EXPECT_NE(platform::Bundle::main().localizedString(key), key) << key;
    }
  }
}

TEST(ZNShareDataTest, FactoriesFillOnlyTheirTexts) {
  const ZNShareData body = ZNShareData::dataWithBody("text");
  // Starts from a default payload with one field set, so a factory that fills anything beyond its
  // own texts fails the comparison.
  ZNShareData expected;
  expected.body = "text";
  // Compares field by field: a field added to ZNShareData goes unchecked until it is listed here
  // as well.
  const auto same = [](const ZNShareData& a, const ZNShareData& b) {
    return a.title == b.title && a.body == b.body && a.url == b.url && a.imageUrl == b.imageUrl &&
           a.imageName == b.imageName && a.image == b.image && a.imageData == b.imageData &&
           a.thumbImage == b.thumbImage && a.appName == b.appName && a.appId == b.appId &&
           a.strTitle == b.strTitle && a.strDescirption == b.strDescirption &&
           a.imgIcon == b.imgIcon && a.siteName == b.siteName && a.siteFromUrl == b.siteFromUrl &&
           a.urlOfficialWebSite == b.urlOfficialWebSite &&
           a.useNTOfficialWebSiteURL == b.useNTOfficialWebSiteURL && a.isWallpaper == b.isWallpaper;
  };
  EXPECT_TRUE(same(body, expected));
  // Reuses the expected payload, so the body "text" from above must be overwritten too. The
  // factory takes title, body, url in that order, and three different letters make a swapped pair
  // show up.
  expected.title = "t";
  expected.url = "u";
  expected.body = "b";
  EXPECT_TRUE(same(ZNShareData::dataWithTitle("t", "b", "u"), expected));
}

}  // namespace
}  // namespace tidora
