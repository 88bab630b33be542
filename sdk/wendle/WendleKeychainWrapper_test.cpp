/*
 * Exercises the keychain wrapper against the platform keychain inside a sandbox made anew for each
 * test. The tests follow an item through add, update and removal, then check the two special
 * readings of a key: empty, and unknown. The later ones cover the conversions, where bytes that
 * are not valid text or not an archive must read as absent although the item is there.
 */
#include "sdk/wendle/WendleKeychainWrapper.h"

#include <gtest/gtest.h>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

platform::Data bytes(std::string_view text) {
  return platform::Data(text.begin(), text.end());
}

class WendleKeychainWrapperTest : public ::testing::Test {
 protected:
  // Declared before the wrapper, so the sandbox is in place when the wrapper is built and is torn
  // down after it.
  platform::testing::ScopedSandbox sandbox;
  std::unique_ptr<WendleKeychainWrapper> wrapper =
      WendleKeychainWrapper::keychainWrapperWithIdentifier("com.wendle.analytics");
};

TEST_F(WendleKeychainWrapperTest, ServiceIsTheBundleIdentifierFollowedByTheIdentifier) {
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->identifier(),
            platform::Bundle::main().bundleIdentifier() + "com.wendle.analytics");
  EXPECT_EQ(WendleKeychainWrapper::keychainWrapperWithIdentifier(""), nullptr);

  // A bundle without an identifier leaves the identifier alone.
  const std::filesystem::path saved = platform::Bundle::main().path();
  // The main bundle path is process-wide state, so the old one is put back at the end. EXPECT
  // rather than ASSERT lets a mismatch in between still reach that restore.
  platform::Bundle::setMainPath(sandbox / "EmptyBundle");
  EXPECT_EQ(
      WendleKeychainWrapper::keychainWrapperWithIdentifier("com.wendle.analytics")->identifier(),
      "com.wendle.analytics");
  platform::Bundle::setMainPath(saved);
}

TEST_F(WendleKeychainWrapperTest, AddDuplicateUpdateRemove) {
  EXPECT_EQ(wrapper->dataForKey("WendleDataKey"), std::nullopt);
  EXPECT_TRUE(wrapper->setString("first", "WendleDataKey"));
  EXPECT_EQ(wrapper->stringForKey("WendleDataKey"), "first");
  // The second write meets the item already there and updates it.
  EXPECT_TRUE(wrapper->setString("second", "WendleDataKey"));
  EXPECT_EQ(wrapper->stringForKey("WendleDataKey"), "second");
  // Reading past the wrapper shows that the item really lies under the service name and with the
  // key, unchanged, as its account.
  EXPECT_EQ(platform::Keychain::shared()->get(wrapper->identifier(), "WendleDataKey"),
            bytes("second"));

  EXPECT_TRUE(wrapper->updateValueData(bytes("third"), "WendleDataKey"));
  EXPECT_EQ(wrapper->stringForKey("WendleDataKey"), "third");
  // An update must not create an item: the unknown key gives false, and the read after it still
  // finds nothing.
  EXPECT_FALSE(wrapper->updateValueData(bytes("x"), "NoSuchKey"));
  EXPECT_EQ(wrapper->dataForKey("NoSuchKey"), std::nullopt);

  wrapper->removeObjectForKey("WendleDataKey");
  EXPECT_EQ(wrapper->dataForKey("WendleDataKey"), std::nullopt);
}

TEST_F(WendleKeychainWrapperTest, AnEmptyKeyWritesNothingAndSpeaksForTheWholeService) {
  EXPECT_FALSE(wrapper->setString("x", ""));
  EXPECT_EQ(wrapper->dataForKey(""), std::nullopt);

  ASSERT_TRUE(wrapper->setString("a", "WendleDataKey"));
  ASSERT_TRUE(wrapper->setString("b", "WendleSessionTimestampKey"));
  auto other = WendleKeychainWrapper::keychainWrapperWithIdentifier("com.other");
  // The same key under another service; it must survive when the first wrapper clears its own
  // service below.
  ASSERT_TRUE(other->setString("c", "WendleDataKey"));

  // Two items match here, and the test leaves open which of them is returned.
  EXPECT_TRUE(wrapper->dataForKey("").has_value());
  wrapper->removeObjectForKey("");
  EXPECT_EQ(wrapper->dataForKey("WendleDataKey"), std::nullopt);
  EXPECT_EQ(wrapper->dataForKey("WendleSessionTimestampKey"), std::nullopt);
  EXPECT_EQ(other->stringForKey("WendleDataKey"), "c");
}

TEST_F(WendleKeychainWrapperTest, BytesThatAreNoTextReadAsNoString) {
  // In UTF-8, 0xC3 opens a two-byte sequence whose second byte must lie in 0x80 to 0xBF; 0x28 does
  // not, so the pair is invalid.
  ASSERT_TRUE(wrapper->setData({0xC3, 0x28}, "WendleDataKey"));
  EXPECT_EQ(wrapper->dataForKey("WendleDataKey"), (platform::Data{0xC3, 0x28}));
  EXPECT_EQ(wrapper->stringForKey("WendleDataKey"), std::nullopt);
}

TEST_F(WendleKeychainWrapperTest, ObjectsGoInAsKeyedArchives) {
  EXPECT_TRUE(wrapper->objectForKey("WendleSessionTimestampKey").isNil());
  EXPECT_FALSE(wrapper->setObject(nullptr, "WendleSessionTimestampKey"));
  EXPECT_FALSE(wrapper->setObject(platform::Value("x"), ""));

  // The half second shows that the fraction of the date survives archiving.
  const platform::Value first(platform::Date{1700000000.5});
  ASSERT_TRUE(wrapper->setObject(first, "WendleSessionTimestampKey"));
  EXPECT_EQ(wrapper->objectForKey("WendleSessionTimestampKey"), platform::ArchiveObject(first));
  const auto stored = wrapper->dataForKey("WendleSessionTimestampKey");
  ASSERT_TRUE(stored);
  EXPECT_EQ(platform::KeyedUnarchiver::unarchiveObject(*stored), platform::ArchiveObject(first));
}

TEST_F(WendleKeychainWrapperTest, AnItemThatDoesNotDecodeReadsAsAbsentAndIsReplaced) {
  ASSERT_TRUE(wrapper->setString("not an archive", "WendleDataKey"));
  EXPECT_TRUE(wrapper->objectForKey("WendleDataKey").isNil());
  // The bytes already there are not decoded on a write: the add meets a duplicate and the update
  // replaces them.
  ASSERT_TRUE(wrapper->setObject(platform::Value("9C1D6E2B"), "WendleDataKey"));
  EXPECT_EQ(wrapper->objectForKey("WendleDataKey"),
            platform::ArchiveObject(platform::Value("9C1D6E2B")));
}

}  // namespace
}  // namespace tidora
