// The app-list bundles the app ships: every list reads as its readers expect, and every icon a
// list names is there, in each folder it is looked up in, and decodes.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "src/common/RemoteBlackListHelper.h"

namespace tidora {
namespace {

using platform::Value;

// The array of dictionaries in `file`; fails the test for anything else.
Value::Array listIn(const std::filesystem::path& file) {
  const auto list = platform::readPropertyListFile(file);
  if (!list || !list->isArray()) {
    ADD_FAILURE() << file << " holds no list";
    return {};
  }
  return *list->arrayPtr();
}

void expectImage(const std::optional<std::filesystem::path>& path, const std::string& what) {
  ASSERT_TRUE(path.has_value()) << what << " is missing";
  std::string error;
  EXPECT_NE(platform::ui::Image::withContentsOfFile(*path, &error), nullptr) << what << error;
}

TEST(BundledAppLists, BuiltInBlacklistHasTextsForEveryLanguageAndItsIcons) {
  const platform::Bundle bundle(RemoteBlackListHelper::builtInBundle());
  const Value::Array entries = listIn(bundle.path() / "blacklistlocal.plist");
  EXPECT_FALSE(entries.empty());
  for (const Value& entry : entries) {
    const std::string icon = entry["icon"].asString().value_or("");
    SCOPED_TRACE(icon);
    EXPECT_TRUE(entry["scm"].asString().value_or("").ends_with("://"));
    // The detector takes a language only when both texts have it, else "default".
    for (const char* language : {"default", "zh-Hans", "zh-Hant", "ja"}) {
      EXPECT_TRUE(entry["appname"][language].isString()) << language;
      EXPECT_TRUE(entry["dangerinfo"][language].isString()) << language;
    }
    expectImage(bundle.pathForResource(icon, "jpg"), icon + ".jpg");
  }
}

TEST(BundledAppLists, PredefinedAndReviewAppsHaveNamesAndIconsInEachLook) {
  const platform::Bundle& main = platform::Bundle::main();
  struct Case {
    const char* bundle;
    std::vector<const char*> iconFolders;
  };
  const Case cases[] = {{"predefinedApps", {"ios6", "ios7"}}, {"reviewApps", {""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    const auto path = main.pathForResource(c.bundle, "bundle");
    ASSERT_TRUE(path.has_value());
    const platform::Bundle bundle(*path);
    const auto list = bundle.pathForResource("predefined", "plist");
    ASSERT_TRUE(list.has_value());
    const Value::Array entries = listIn(*list);
    EXPECT_FALSE(entries.empty());
    for (const Value& entry : entries) {
      const std::string icon = entry["icon"].asString().value_or("");
      EXPECT_FALSE(entry["df"].asString().value_or("").empty()) << icon;
      for (const char* folder : c.iconFolders) {
        expectImage(bundle.pathForResource(icon, "png", folder), icon + " in " + folder);
      }
    }
  }
}

TEST(BundledAppLists, PlaceholderIconIsThere) {
  EXPECT_NE(platform::ui::Image::named("mbAppInfoPlaceholder.png"), nullptr);
}

}  // namespace
}  // namespace tidora
