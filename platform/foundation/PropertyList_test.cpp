/*
 * Checks property lists from the outside: what the writer produces, the parser must read back as
 * the same value of the same kind, in XML and in binary. One sample value packed with boundary
 * cases drives the round trip and also serves as raw material for damage, where only survival or
 * refusal counts. Other tests pin down which values the writer refuses, and in which form, and how
 * ill-formed text is replaced. The last test goes through real files in a temporary directory,
 * where an error must name the file concerned.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// Equal, and of the same kind all the way down: Value's == lets 1 equal 1.0 and true, which
// would hide a number changing kind on the way through a file.
bool identical(const Value& a, const Value& b) {
  // The equality test has to come before the walk. Once it holds, both arrays have the same length
  // and both dictionaries the same keys, so indexing b by a's positions and keys below finds a
  // counterpart. A NaN inside makes the values unequal and the answer false.
  if (a.type() != b.type() || !(a == b)) return false;
  if (const auto* array = a.arrayPtr()) {
    for (size_t i = 0; i < array->size(); ++i) {
      if (!identical((*array)[i], b[i])) return false;
    }
  }
  if (const auto* dictionary = a.dictionaryPtr()) {
    for (const auto& [key, item] : *dictionary) {
      if (!identical(item, b[key])) return false;
    }
  }
  return true;
}

// Copies by range, not through a C string, so zero bytes in a binary list do not cut the text
// short.
std::string text(const Data& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A value with every kind, the edges of each integer width, and non-ASCII text.
Value sampleValue() {
  Value::Array integers;
  // The braces give each element the type int64_t; an initializer list in a range-for needs one
  // common type. The pairs 255/256, 65535/65536 and 4294967295/4294967296 sit on both sides of the
  // point where one, two and four unsigned bytes stop being enough.
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{255}, int64_t{256}, int64_t{65535},
                    int64_t{65536}, int64_t{4294967295}, int64_t{4294967296}, int64_t{1} << 40,
                    INT64_MAX, INT64_MIN}) {
    integers.emplace_back(n);
  }
  Data bytes;
  // Every byte value once, including zero and bytes that are not valid UTF-8, so data handled as
  // text anywhere would show up.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  Value::Dictionary wide;  // more than 15 entries: the count no longer fits the marker
  for (int i = 0; i < 20; ++i) wide["key" + std::to_string(i)] = i;
  // The reals 0.1 and 5e-324 come back equal from XML only if enough digits are written to restore
  // the same double. The markup characters in the strings need escaping in XML, and the emoji lies
  // outside the 16-bit range, so it takes a surrogate pair in UTF-16. Dates given as numbers are
  // whole seconds, because XML would drop a fraction.
  return Value::Dictionary{
      {"integers", integers},
      {"reals", Value::Array{0.0, -2.5, 0.1, 1e300, 5e-324, -0.0}},
      {"bools", Value::Array{true, false}},
      {"strings", Value::Array{"", "plain", "<tag> & \"quotes\" 'single'",
                               "\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80",
                               std::string(100, 'x'), "line\nbreak\ttab"}},
      {"\xE9\x94\xAE", "non-ASCII key"},
      {"data", Value::Array{Data{}, bytes}},
      {"dates", Value::Array{Date{0}, Date{1700000000}, Date{-1000000000}, Date::distantPast(),
                             Date::distantFuture()}},
      {"empty", Value::Array{Value::Array{}, Value::Dictionary{}}},
      {"wide", wide},
      {"nested", Value::Dictionary{{"a", Value::Array{Value::Dictionary{{"b", Value::Array{1}}}}}}},
  };
}

TEST(PropertyListTest, EveryKindRoundTripsInBothForms) {
  const Value value = sampleValue();
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    SCOPED_TRACE(format == PlistFormat::Xml ? "xml" : "binary");
    std::string error;
    const auto bytes = serializePropertyList(value, format, &error);
    // An ASSERT ends the test here, so the optional is not dereferenced when writing failed.
    ASSERT_TRUE(bytes) << error;
    const auto back = parsePropertyList(std::span<const uint8_t>(*bytes), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(identical(*back, value));
    // Scalars at the top work too.
    for (const Value& scalar : {Value(7), Value("s"), Value(Data{1}), Value(Date{1}), Value(2.5)}) {
      // A list need not have a container at its root, so a lone number, string, data, date or real
      // must survive as well.
      const auto one = serializePropertyList(scalar, format);
      ASSERT_TRUE(one);
      const auto oneBack = parsePropertyList(std::span<const uint8_t>(*one));
      ASSERT_TRUE(oneBack);
      EXPECT_TRUE(identical(*oneBack, scalar));
    }
  }
}

TEST(PropertyListTest, RefusesValuesItCannotWrite) {
  struct Case {
    const char* name;
    Value value;
    bool xmlOnly;
    // Text that the XML error must contain. For a null it is the path to the entry, built from
    // dictionary keys and array indexes.
    std::string_view mention;
  };
  // The path "/a/0/b" reads as key a, then array index 0, then key b; a null at the top has an
  // empty path, hence the bare quotes. Strings with NUL are built with an explicit length of 3,
  // since a plain literal would end at "a". The two numeric dates lie just outside the XML range:
  // one second before year 1 begins, and the first second of year 10000.
  const Case cases[] = {
      {"null at the top", Value(), false, "''"},
      {"null in an array", Value::Array{1, Value()}, false, "/1"},
      {"null deep inside",
       Value::Dictionary{{"a", Value::Array{Value::Dictionary{{"b", Value()}}}}}, false, "/a/0/b"},
      {"string with NUL", Value(std::string("a\0b", 3)), true, "NUL"},
      {"key with NUL", Value::Dictionary{{std::string("a\0b", 3), 1}}, true, "NUL"},
      {"date before year 1", Value(Date{-62135596801.0}), true, "date"},
      {"date after 9999", Value(Date{253402300800.0}), true, "date"},
      {"date not a number", Value(Date{std::numeric_limits<double>::quiet_NaN()}), true, "date"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(serializePropertyList(c.value, PlistFormat::Xml, &error)) << c.name;
    EXPECT_NE(error.find(c.mention), std::string::npos) << c.name << ": " << error;
    const auto binary = serializePropertyList(c.value, PlistFormat::Binary);
    // Binary must succeed exactly for the cases marked xmlOnly, so a null has to be refused in
    // both forms.
    EXPECT_EQ(binary.has_value(), c.xmlOnly) << c.name;
    if (binary && c.value == c.value) {  // a NaN date cannot equal itself
      EXPECT_TRUE(identical(*parsePropertyList(std::span<const uint8_t>(*binary)), c.value))
          << c.name;
    }
  }
}

TEST(PropertyListTest, IllFormedUtf8IsWrittenAsReplacement) {
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    // FF can never occur in UTF-8, and C3 announces a second byte that does not follow. Each
    // becomes a single U+FFFD, in the key as well as in the string.
    const auto bytes = serializePropertyList(Value::Dictionary{{"k\xFF", "v\xC3"}}, format);
    ASSERT_TRUE(bytes);
    // Comparing the optional itself means that a failed parse also counts as unequal.
    EXPECT_EQ(parsePropertyList(std::span<const uint8_t>(*bytes)),
              Value(Value::Dictionary{{"k\xEF\xBF\xBD", "v\xEF\xBF\xBD"}}));
  }
}

// Every prefix and many single-byte corruptions of valid files must give a value or an error,
// never a crash or an out-of-bounds read (this suite runs under ASan).
TEST(PropertyListTest, DamagedFilesNeverCrash) {
  Value value = sampleValue();
  value.set("more", Value::Array{Value::Dictionary{{"x", 1.5}}, "tail"});
  // The fixed seed makes each run try the same damage, so a failure can be reproduced.
  std::mt19937 random(20240229);
  for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
    const auto bytes = serializePropertyList(value, format);
    ASSERT_TRUE(bytes);
    // Binary is cut at every length, XML at every seventh.
    const size_t step = format == PlistFormat::Binary ? 1 : 7;
    size_t refused = 0;
    size_t tried = 0;
    // Starts with no bytes at all and stops one short of the full size, so the intact file is not
    // counted among the cuts.
    for (size_t length = 0; length < bytes->size(); length += step) {
      ++tried;
      if (!parsePropertyList(std::span<const uint8_t>(bytes->data(), length))) ++refused;
    }
    if (format == PlistFormat::Binary) {
      EXPECT_EQ(refused, tried);  // a binary file without its trailer is always refused
    }
    for (int round = 0; round < 3000; ++round) {
      Data damaged = *bytes;
      // Overwrites one to three bytes. A position can be drawn twice and a new byte can equal the
      // old one, so some rounds change less than that.
      const int flips = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < flips; ++i) {
        damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
      }
      // The result is dropped on purpose: damaged input may still parse to some value, and either
      // outcome is fine.
      parsePropertyList(std::span<const uint8_t>(damaged));
    }
  }
  // Random bytes behind each magic.
  for (int round = 0; round < 2000; ++round) {
    // The length runs from 8 to 207. At least 8 bytes are needed because the longer prefix copied
    // in below, "bplist00", has 8 characters.
    Data noise(8 + random() % 200);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    const std::string_view magic = round % 2 ? "bplist00" : "<plist>";
    std::copy(magic.begin(), magic.end(), noise.begin());
    parsePropertyList(std::span<const uint8_t>(noise));
  }
}

class PropertyListFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so files written by one test do not
  // reach another through this member.
  testing::ScopedTempDir dir_;
};

TEST_F(PropertyListFileTest, ReadsBothFormsAndReportsFailures) {
  const Value value = Value::Dictionary{{"launches", 3}, {"first", Date{1600000000}}};
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    // Both rounds use the same file name, so the form has to be recognised from the content and
    // not from the extension.
    const auto path = dir_.write("prefs.plist", text(*serializePropertyList(value, format)));
    std::string error;
    EXPECT_EQ(readPropertyListFile(path, &error), value) << error;
  }

  std::string error;
  EXPECT_FALSE(readPropertyListFile(dir_ / "missing.plist", &error));
  EXPECT_NE(error.find("missing.plist"), std::string::npos) << error;

  // The string is reused, and without clearing it a message left from the previous step could
  // satisfy the next check.
  error.clear();
  EXPECT_FALSE(readPropertyListFile(dir_.write("empty.plist", ""), &error));
  EXPECT_FALSE(error.empty());

  error.clear();
  // The leading magic sends these 12 bytes to the binary reader, though they are shorter than that
  // form's 32-byte trailer.
  EXPECT_FALSE(readPropertyListFile(dir_.write("junk.plist", "bplist00junk"), &error));
  EXPECT_NE(error.find("junk.plist"), std::string::npos) << error;

  // A folder where the file should be is a failure, not a thrown stream error.
  error.clear();
  std::filesystem::create_directory(dir_ / "folder.plist");
  EXPECT_FALSE(readPropertyListFile(dir_ / "folder.plist", &error));
  EXPECT_NE(error.find("folder.plist"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
