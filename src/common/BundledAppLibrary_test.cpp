// The URL-scheme library and the system filter the app ships: both read as their readers
// expect, and every name in them is one the kernel can give a process (at most 15 bytes), or
// no process would ever match it.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
namespace {

using platform::Value;

constexpr size_t kProcessNameBytes = 15;

Value read(std::string_view name) {
  const auto path = platform::Bundle::main().pathForResource(name, "plist");
  if (!path) {
    ADD_FAILURE() << name << " is not in the bundle";
    return {};
  }
  return platform::readPropertyListFile(*path).value_or(Value());
}

TEST(BundledAppLibrary, TheLibraryIsValidAndNamesProcessesAsTheKernelDoes) {
  const Value library = read("url__proname");
  ASSERT_TRUE(AppInfoUrlSchemeLibs::checkLoadLocalLibData(library));
  EXPECT_GT(platform::longLongValue(library["version"].asString().value_or("")), 0);
  ASSERT_FALSE(library["list"].arrayPtr()->empty());
  for (const Value& entry : *library["list"].arrayPtr()) {
    const std::string name = entry["proname"].asString().value_or("");
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), kProcessNameBytes);
    EXPECT_FALSE(entry["url"].asString().value_or("").empty());
  }
  for (const Value& name : *library["unique_appnames"].arrayPtr()) {
    EXPECT_LE(name.asString()->size(), kProcessNameBytes) << *name.asString();
  }
}

TEST(BundledAppLibrary, TheSystemFilterNamesServicesWithTheirTexts) {
  const Value filter = read("sysproc_filter_to_show");
  ASSERT_TRUE(filter.isDictionary());
  ASSERT_TRUE(filter.contains("systemd"));
  for (const auto& [name, info] : *filter.dictionaryPtr()) {
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), kProcessNameBytes);
    for (const char* key : {"id", "en", "Cn", "tw"}) {
      EXPECT_FALSE(info[key].asString().value_or("").empty()) << key;
    }
  }
}

}  // namespace
}  // namespace tidora
