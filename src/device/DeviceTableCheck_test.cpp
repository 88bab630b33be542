// Which device-model tables the app trusts: the shipped table, and downloaded tables that are
// empty, in the bundle file's own shape, or whose entries or facts miss what the device
// information screen reads.
#include "src/device/DeviceTableCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "src/device/DeviceInfoDataSource.h"

namespace tidora {
namespace {

using platform::Value;

// One well-formed row under each of the two keys that the check inspects, so that a case built on
// these facts can only fail for what it changes around them.
Value facts() {
  return Value::Dictionary{
      {"CPU", Value::Array{Value::Array{"Processor", "32-bit"}}},
      {"Hardware", Value::Array{Value::Array{"Memory", "512 MB"}}},
  };
}

// A null information leaves the key out altogether, which is how the entry without facts is made.
// A null name is still stored, as a null value under "Name".
Value entry(Value name, Value information) {
  Value::Dictionary e{{"Name", std::move(name)}};
  if (!information.isNull()) e.emplace("DeviceInformation", std::move(information));
  return e;
}

Value goodEntry() {
  return entry("iPhone 4", Value::Dictionary{{"default", facts()}});
}

// A usable table with `model` set to `value` (null removes it).
Value tableWith(const std::string& model, Value value) {
  // Two good models let a case spoil "iPhone5,2" while the reference model stays intact, or spoil
  // the reference while another good entry remains.
  Value::Dictionary table{{"iPhone3,1", goodEntry()}, {"iPhone5,2", goodEntry()}};
  if (value.isNull()) {
    table.erase(model);
  } else {
    table[model] = std::move(value);
  }
  return table;
}

TEST(DeviceTableCheckTest, TellsUsableTablesFromOnesTheScreenCannotRead) {
  struct Case {
    const char* name;
    Value table;
    bool usable;
  };
  const Value oneRowFacts = Value::Dictionary{{"CPU", Value::Array{Value::Array{"Processor"}}}};
  const Value numberRowFacts =
      Value::Dictionary{{"Hardware", Value::Array{Value::Array{"Memory", 512}}}};
  const Value cpuNotArray = Value::Dictionary{{"CPU", "32-bit"}};
  // "Facts without rows" passes because neither checked key is present. The bundle file's shape
  // fails because its top-level keys, "deviceData" and "version", are taken for model names, and
  // neither of those entries has a "Name".
  const Case cases[] = {
      {"two models", tableWith("iPhone5,2", goodEntry()), true},
      {"facts without rows",
       tableWith("iPhone5,2", entry("iPhone 5", Value::Dictionary{{"ja", Value::Dictionary{}}})),
       true},
      {"empty dictionary", Value::Dictionary{}, false},
      {"not a dictionary", Value::Array{goodEntry()}, false},
      {"an entry that is a string", tableWith("iPhone5,2", "iPhone 5"), false},
      {"an entry that is a number", tableWith("iPhone5,2", 5), false},
      {"an entry without a name", tableWith("iPhone5,2", entry(nullptr, Value::Dictionary{})),
       false},
      {"a name that is a number", tableWith("iPhone5,2", entry(5, Value::Dictionary{})), false},
      {"an entry without facts", tableWith("iPhone5,2", entry("iPhone 5", nullptr)), false},
      {"facts that are an array", tableWith("iPhone5,2", entry("iPhone 5", Value::Array{})), false},
      {"a language whose facts are text",
       tableWith("iPhone5,2", entry("iPhone 5", Value::Dictionary{{"en", "fast"}})), false},
      {"a row of one string",
       tableWith("iPhone5,2", entry("iPhone 5", Value::Dictionary{{"default", oneRowFacts}})),
       false},
      {"a row with a number",
       tableWith("iPhone5,2", entry("iPhone 5", Value::Dictionary{{"default", numberRowFacts}})),
       false},
      {"CPU rows that are text",
       tableWith("iPhone5,2", entry("iPhone 5", Value::Dictionary{{"default", cpuNotArray}})),
       false},
      {"no reference model", tableWith("iPhone3,1", nullptr), false},
      {"reference model without default facts",
       tableWith("iPhone3,1", entry("iPhone 4", Value::Dictionary{{"en", facts()}})), false},
      {"the bundle file's own shape",
       Value::Dictionary{{"deviceData", tableWith("iPhone5,2", goodEntry())},
                         {"version", Value::Dictionary{{"d.v.l", 7}}}},
       false},
  };
  for (const Case& c : cases) {
    // Fresh for each case: an accepted table leaves the text untouched, so a reason left from the
    // case before would break the emptiness check.
    std::string why;
    EXPECT_EQ(isUsableDeviceTable(c.table, &why), c.usable) << c.name;
    EXPECT_EQ(why.empty(), c.usable) << c.name << ": a rejection names its reason";
  }
}

TEST(DeviceTableCheckTest, TheShippedTableIsUsableAndVersioned) {
  const Value bundleFile = DeviceInfoDataSource::bundleDeviceFile();
  // Fatal, unlike the expectations after it, because they all read from this dictionary.
  ASSERT_TRUE(bundleFile.isDictionary()) << "the bundle ships device.plist";
  std::string why;
  EXPECT_TRUE(isUsableDeviceTable(bundleFile["deviceData"], &why)) << why;
  EXPECT_GT(DeviceInfoDataSource::tableVersionOf(bundleFile), 0);
  // Every shipped model speaks each of the app's languages, so no screen falls back to English.
  for (const auto& [model, entry] : *bundleFile["deviceData"].dictionaryPtr()) {
    // Stricter than isUsableDeviceTable, which accepts facts without "CPU" rows and asks for
    // "default" facts on the reference model alone. A model that lacks a language fails here with
    // its name and that language in the message.
    for (const char* language : {"default", "en", "zh-Hans", "zh-Hant", "ja"}) {
      EXPECT_TRUE(entry["DeviceInformation"][language]["CPU"].isArray())
          << model << " " << language;
    }
  }
}

}  // namespace
}  // namespace tidora
