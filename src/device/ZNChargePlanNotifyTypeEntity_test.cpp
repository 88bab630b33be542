/*
 * Checks that the first answer of the switch fixes the list of kinds, and that each kind carries
 * its own title. The fixture writes a small strings file into a temporary bundle and hands the
 * registry a callback that reads a flag, which the tests flip between requests.
 */
#include "src/device/ZNChargePlanNotifyTypeEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

std::vector<int32_t> types() {
  std::vector<int32_t> out;
  for (const auto& entity : ZNChargePlanNotifyTypeEntity::all()) out.push_back(entity.type);
  return out;
}

class NotifyTypeEntityTest : public testing::Test {
 protected:
  NotifyTypeEntityTest() {
    bundle_.write("en.lproj/Localizable.strings",
                  R"("alarm_tip_accelerate" = "Boost"; "alarm_tip_clean" = "Clean";)");
    platform::Bundle::setMainPath(bundle_.path());
    platform::Bundle::setLanguage("en");
  }
  ~NotifyTypeEntityTest() override {
    // The registry outlives the fixture and its callback holds `this`, so the callback has to be
    // dropped here.
    ZNChargePlanNotifyTypeEntity::resetForTesting({});
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
  }
  platform::testing::ScopedTempDir bundle_;
  bool clearModuleShown_ = false;
  void start(bool shown) {
    clearModuleShown_ = shown;
    // The callback reads the member when called, not a copied value, so a second build would
    // notice a flipped flag.
    ZNChargePlanNotifyTypeEntity::resetForTesting([this] { return clearModuleShown_; });
  }
};

// Whatever the switch says at the first request holds for the rest of the process.
TEST_F(NotifyTypeEntityTest, TheFirstRequestFixesTheList) {
  struct Case {
    const char* name;
    bool shownAtFirst;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"module shown: storage then memory", true, {1, 0}},
      {"module hidden: nothing, even after it is shown", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.shownAtFirst);
    EXPECT_EQ(types(), c.expected);
    // With the first case the flag is now false, yet the list must stay {1, 0}; with the second it
    // is true and the list must stay empty.
    clearModuleShown_ = !c.shownAtFirst;
    EXPECT_EQ(types(), c.expected);
    EXPECT_EQ(ZNChargePlanNotifyTypeEntity::entityForType(1).has_value(), c.shownAtFirst);
  }
}

TEST_F(NotifyTypeEntityTest, EntitiesShowTheirKindsTitle) {
  start(true);
  std::vector<std::string> shown;
  for (const auto& entity : ZNChargePlanNotifyTypeEntity::all())
    shown.push_back(entity.description());
  EXPECT_EQ(shown, (std::vector<std::string>{"Clean", "Boost"}));
  EXPECT_EQ(ZNChargePlanNotifyTypeEntity::entityForType(0)->title, "Boost");
  // The module is shown here, so nullopt comes from the search finding no kind 5, not from an
  // empty list.
  EXPECT_FALSE(ZNChargePlanNotifyTypeEntity::entityForType(5));
}

}  // namespace
}  // namespace tidora
