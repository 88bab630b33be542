/*
 * Checks the registration at both ends: the property list shipped in the main bundle must load and
 * be well formed, and hand-made entries show what the reader and the form check refuse. The first
 * test depends on the bundle's real file, while the others build their own data or temporary
 * files.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

TEST(LMRegistrationTest, TheBundleRegistersTheAppInTheNetworksForms) {
  const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
  ASSERT_TRUE(registration);
  EXPECT_TRUE(registration->isWellFormed())
      << registration->appKey << " " << registration->appSecret << " " << registration->sourceKey
      << " " << registration->makerAccountId;
}

TEST(LMRegistrationTest, AnEntryLackingAStringRegistersNothing) {
  const platform::Value::Dictionary whole{{"appKey", "1234567890"},
                                          {"appSecret", "0123456789abcdef0123456789abcdef"},
                                          {"sourceKey", "0987654321"},
                                          {"makerAccountId", "1111111111"}};
  // Wraps an entry under the network's key, as the top dictionary of the shipped list does.
  const auto read = [](platform::Value::Dictionary entry) {
    return LMRegistration::fromPropertyList(
        platform::Value::Dictionary{{"LirraMicroblog", std::move(entry)}});
  };
  ASSERT_TRUE(read(whole));
  EXPECT_EQ(*read(whole), (LMRegistration{"1234567890", "0123456789abcdef0123456789abcdef",
                                          "0987654321", "1111111111"}));
  for (const auto& [key, value] : whole) {
    SCOPED_TRACE(key);
    // Each round starts from a fresh copy, so exactly one field is at fault at a time.
    platform::Value::Dictionary entry = whole;
    entry.erase(key);
    EXPECT_FALSE(read(entry));
    // The number has the ten digits an app key needs, yet it is refused because the reader takes
    // strings alone.
    entry[key] = 1234567890;
    EXPECT_FALSE(read(entry));
  }
  // A top value that is a string instead of a dictionary has no entry to find.
  EXPECT_FALSE(LMRegistration::fromPropertyList(platform::Value("LirraMicroblog")));
  const platform::testing::ScopedTempDir dir;
  EXPECT_FALSE(LMRegistration::fromFile(dir / "missing.plist"));
  EXPECT_FALSE(LMRegistration::fromFile(dir.write("bad.plist", "<plist><dict>")));
}

TEST(LMRegistrationTest, WellFormedMeansTheNetworksDigitsAndLengths) {
  const LMRegistration good{"1234567890", "0123456789abcdef0123456789abcdef", "0987654321",
                            "1111111111"};
  ASSERT_TRUE(good.isWellFormed());
  // Applies one change to a copy of the good registration, so a false answer can come only from
  // that change.
  auto with = [&](auto change) {
    LMRegistration r = good;
    change(r);
    return r.isWellFormed();
  };
  EXPECT_FALSE(with([](LMRegistration& r) { r.appKey = "123456789"; }));
  EXPECT_FALSE(with([](LMRegistration& r) { r.appKey = "123456789x"; }));
  EXPECT_FALSE(with([](LMRegistration& r) { r.appSecret = "0123456789ABCDEF0123456789abcdef"; }));
  // The copied key has ten digits and passes the length check, which leaves the comparison of the
  // two keys as the reason for failure.
  EXPECT_FALSE(with([](LMRegistration& r) { r.sourceKey = r.appKey; }));
  EXPECT_FALSE(with([](LMRegistration& r) { r.makerAccountId = ""; }));
}

}  // namespace
}  // namespace tidora
