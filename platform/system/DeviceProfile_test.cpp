/*
 * Checks that a profile file replaces single fields, and that a file which cannot be parsed or
 * does not exist gives the defaults instead of an error.
 */
#include "platform/system/DeviceProfile.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

TEST(DeviceProfileTest, FileKeysOverrideTheDefaultsOneByOne) {
  testing::ScopedTempDir tree;
  const auto path = tree / "profile.plist";
  ASSERT_TRUE(writeFileAtomically(
      path,
      std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>systemVersion</key><string>6.1.3</string>"
                       "<key>model</key><integer>4</integer>"  // a wrong type keeps the default
                       "</dict></plist>")));
  const DeviceProfile profile = DeviceProfile::fromFile(path);
  EXPECT_EQ(profile.systemVersion, "6.1.3");
  // Compared with a default-constructed profile rather than a literal, so a changed default needs
  // no edit here.
  EXPECT_EQ(profile.model, DeviceProfile{}.model);
  EXPECT_EQ(profile.modelName, DeviceProfile{}.modelName);

  // Overwrites the file read above, so a "6.1.3" in the next check would mean that something
  // survived from the earlier read.
  ASSERT_TRUE(writeFileAtomically(path, std::string_view("not a property list")));
  EXPECT_EQ(DeviceProfile::fromFile(path).systemVersion, DeviceProfile{}.systemVersion);
  EXPECT_EQ(DeviceProfile::fromFile(tree / "missing").model, DeviceProfile{}.model);
}

}  // namespace
}  // namespace platform
