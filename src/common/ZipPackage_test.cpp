/*
 * Builds small archives in memory and feeds their bytes to readZipPackage(), which answers either
 * every entry or nullopt with a text in `error`. The tests cover the order and contents of a good
 * archive, names and bytes that must be refused, names that merely look like a parent step, and
 * the size bound.
 */
#include "src/common/ZipPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

std::string zipOf(const std::vector<platform::ZipEntry>& entries) {
  const auto bytes = platform::makeZip(entries);
  // A build that fails is recorded as a test failure, and the caller goes on with an empty string.
  // ASSERT_TRUE cannot stand here, since it needs a function that returns void.
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// The span borrows the storage of `text`, so the string must live as long as the span is read.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const platform::Data& data) {
  return {data.begin(), data.end()};
}

TEST(ZipPackage, ReadsEveryEntryInArchiveOrder) {
  const std::string plist = "<plist><dict/></plist>";
  const std::string zip = zipOf({{"notes.txt", "x"}, {"sub/", ""}, {"sub/lib.plist", plist}});
  std::string error;
  const auto entries = readZipPackage(bytesOf(zip), &error);
  ASSERT_TRUE(entries.has_value()) << error;
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "notes.txt");
  EXPECT_FALSE((*entries)[0].folder);
  EXPECT_EQ(textOf((*entries)[0].contents), "x");
  EXPECT_EQ((*entries)[1].name, "sub/");
  EXPECT_TRUE((*entries)[1].folder);
  EXPECT_EQ(textOf((*entries)[2].contents), plist);
}

TEST(ZipPackage, RefusesWhatWouldEscapeOrIsDamaged) {
  const std::string good = zipOf({{"lib.plist", std::string(4000, 'p')}});
  std::string flipped = good;
  // The fixed local header takes 30 bytes and "lib.plist" 9, so the data starts at offset 39 and
  // byte 44 is changed. XOR with a non-zero value is sure to alter it.
  flipped[30 + 9 + 5] ^= 0x55;  // inside the deflated data, past the local header and the name
  const std::pair<const char*, std::string> cases[] = {
      {"absolute path", zipOf({{"/tmp/abs.plist", "x"}})},
      {"parent step", zipOf({{"a/../../escaped.plist", "x"}})},
      {"backslash", zipOf({{"..\\escaped.plist", "x"}})},
      {"drive letter", zipOf({{"C:escaped.plist", "x"}})},
      {"truncated", good.substr(0, good.size() / 2)},
      {"bad checksum", flipped},
      {"not a zip", "hello"},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::string error;
    EXPECT_EQ(readZipPackage(bytesOf(bytes), &error), std::nullopt);
    EXPECT_FALSE(error.empty());
  }
}

TEST(ZipPackage, DotsInsideANameAreNoParentStep) {
  // Both names hold two dots in a row, but no part between slashes is exactly "..".
  const std::string zip = zipOf({{"notes.../", ""}, {"notes.../..lib.plist", "x"}});
  std::string error;
  const auto entries = readZipPackage(bytesOf(zip), &error);
  ASSERT_TRUE(entries.has_value()) << error;
  EXPECT_EQ(entries->size(), 2u);
}

TEST(ZipPackage, StopsAtItsBoundAcrossAllEntries) {
  // Each entry alone fits; together they pass the bound, as a package of many small bombs would.
  const std::string zip = zipOf({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  std::string error;
  EXPECT_EQ(readZipPackage(bytesOf(zip), &error, 1000), std::nullopt);
  EXPECT_EQ(error, "package too large");
  // The contents add up to 600 + 600 = 1200 bytes: over a bound of 1000, yet accepted at 1200, so
  // the bound itself is still allowed.
  EXPECT_TRUE(readZipPackage(bytesOf(zip), &error, 1200).has_value());
}

}  // namespace
}  // namespace tidora
