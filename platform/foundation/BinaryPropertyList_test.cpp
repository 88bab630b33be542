/*
 * Checks the binary property list reader and writer from three sides: bytes laid out by hand,
 * lists that must be refused, and exchange with libplist. Layout assembles a whole file from raw
 * object bytes, and its fields let a test falsify one part of the trailer or offset table while
 * the rest stays well formed. The tests go through parsePropertyList and serializePropertyList,
 * the public entry points, not the internal reader and writer. Refusals must also explain
 * themselves, so those tests look at the error text as well as the missing value.
 */
#include "platform/foundation/BinaryPropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

// Lays out a binary property list by hand so that tests can damage any part of it.
struct Layout {
  // Declared because the explicit constructor below would otherwise suppress it; the deep and bomb
  // lists start empty and are filled in a loop.
  Layout() = default;
  explicit Layout(std::vector<Data> objects) : objects(std::move(objects)) {}

  // Raw bytes of each object, marker included. An object's position here is the number other
  // objects refer to it by.
  std::vector<Data> objects;
  // Bytes per offset table entry. One byte reaches offsets up to 255, so a test with more object
  // bytes than that must raise it or the offsets are cut off.
  uint8_t offsetSize = 1;
  // Only written to the trailer. References inside the objects are typed by hand and must already
  // have this width.
  uint8_t refSize = 1;
  uint64_t top = 0;
  std::optional<uint64_t> count;        // trailer's object count, when it should lie
  std::optional<uint64_t> tableOffset;  // trailer's table position, when it should lie
  // Applied after the true offsets are known; each index must be below objects.size(), since it is
  // used unchecked.
  std::vector<std::pair<size_t, uint64_t>> offsetOverrides;  // object index -> offset

  // Writes the 8-byte header, the objects, the offset table and the 32-byte trailer: 6 zero bytes,
  // two size bytes and three 8-byte numbers. With objects {0xA1, 1} and {0x10, 7}, the offsets are
  // 8 and 10 and the table starts at 12.
  Data bytes() const {
    Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const Data& object : objects) {
      // Taken before the object is appended, so it is where the object's marker byte lands.
      offsets.push_back(out.size());
      out.insert(out.end(), object.begin(), object.end());
    }
    for (const auto& [index, offset] : offsetOverrides) offsets[index] = offset;
    // Recorded before the table is written, since the trailer needs its start and not its end.
    const uint64_t table = out.size();
    for (uint64_t offset : offsets) put(out, offset, offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(refSize);
    put(out, count.value_or(objects.size()), 8);
    put(out, top, 8);
    put(out, tableOffset.value_or(table), 8);
    return out;
  }

  // Big-endian, as the format requires: 258 in two bytes gives 1, 2. A value too large for `size`
  // loses its high bytes, and a size of 0 writes nothing, which the "offset size 0" case relies
  // on.
  static void put(Data& out, uint64_t value, size_t size) {
    for (size_t i = size; i > 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * (i - 1))));
  }
};

std::optional<Value> parse(const Data& bytes, std::string* error = nullptr) {
  return parsePropertyList(std::span<const uint8_t>(bytes), error);
}

// The low four bits of the marker hold the length, so `text` must be shorter than 15 bytes; 15
// there means that a separate count follows. "k" gives 0x51, 'k'.
Data ascii(std::string_view text) {
  Data object = {static_cast<uint8_t>(0x50 | text.size())};
  object.insert(object.end(), text.begin(), text.end());
  return object;
}

// Object 0 is the root in each case, as Layout's top defaults to 0, and the objects after it exist
// to be referred to.
TEST(BinaryPlistTest, ReadsHandWrittenObjects) {
  struct Case {
    const char* name;
    std::vector<Data> objects;
    Value expected;
  };
  // The low half of a marker is a size or count whose meaning depends on the kind. Integers and
  // reals use a power of two: 0x12 is 4 bytes. UIDs use one less than the width: 0x81 is 2 bytes,
  // and 1, 2 reads as 258. UTF-16 strings count code units, so 0x63 covers one plain character and
  // one surrogate pair. The date's double is 1e9, added to 978307200, the Unix time of the start
  // of 2001.
  const Case cases[] = {
      {"one-byte integers are unsigned", {{0x10, 0xFF}}, Value(255)},
      {"two-byte", {{0x11, 0xFF, 0xFE}}, Value(65534)},
      {"four-byte", {{0x12, 0xFF, 0xFF, 0xFF, 0xFF}}, Value(int64_t{4294967295})},
      {"eight-byte integers are signed",
       {{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
       Value(-2)},
      {"sixteen-byte integers keep their low half",
       {{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       Value(uint64_t{UINT64_MAX})},
      {"float", {{0x22, 0x3F, 0xC0, 0x00, 0x00}}, Value(1.5)},
      {"date counts from 2001",
       {{0x33, 0x41, 0xCD, 0xCD, 0x65, 0x00, 0x00, 0x00, 0x00}},
       Value(Date{978307200.0 + 1e9})},
      {"ASCII strings read Latin-1 bytes", {{0x52, 'a', 0xE9}}, Value("a\xC3\xA9")},
      {"UTF-16 string with a pair",
       {{0x63, 0x4E, 0x2D, 0xD8, 0x3D, 0xDE, 0x00}},
       Value("\xE4\xB8\xAD\xF0\x9F\x98\x80")},
      {"lone surrogate becomes U+FFFD", {{0x61, 0xD8, 0x3D}}, Value("\xEF\xBF\xBD")},
      {"long count after the marker",
       {{0x4F, 0x10, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
       Value(Data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
      {"uid", {{0x81, 0x01, 0x02}}, Value(Value::Dictionary{{"CF$UID", 258}})},
      {"set reads as array", {{0xC2, 1, 2}, {0x09}, {0x08}}, Value(Value::Array{true, false})},
      {"shared objects",
       {{0xA3, 1, 1, 2}, ascii("x"), {0xD1, 1, 1}},
       Value(Value::Array{"x", "x", Value::Dictionary{{"x", "x"}}})},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto value = parse(Layout{c.objects}.bytes(), &error);
    // Asserted, not expected, because the lines below dereference the value.
    ASSERT_TRUE(value) << c.name << ": " << error;
    EXPECT_EQ(*value, c.expected) << c.name;
    // Checked apart from equality, so that the stored kind is pinned too and not just what
    // compares equal.
    EXPECT_EQ(value->type(), c.expected.type()) << c.name;
  }
}

TEST(BinaryPlistTest, RefusesDamagedFiles) {
  // Builds a fresh layout on each call, so one case's damage can't leak into the next. Its array
  // sits at offset 8, its integer at 10 and its table at 12, which is why an override of 2 lands
  // in the header and 12 in the table.
  const auto valid = [] { return Layout{{{0xA1, 1}, {0x10, 7}}}; };
  struct Case {
    const char* name;
    Data bytes;
  };
  // The first group damages the header, trailer or offset table around good objects; the second
  // keeps those intact and damages the objects. In the dictionary cycle, object 1 has object 2 as
  // its key and object 0, the root array, as its value.
  std::vector<Case> cases = {
      {"header only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
      {"other version",
       [&] {
         Data b = valid().bytes();
         b[6] = '1';
         return b;
       }()},
      {"offset size 0",
       [&] {
         Layout l = valid();
         l.offsetSize = 0;
         return l.bytes();
       }()},
      {"reference size 9",
       [&] {
         Layout l = valid();
         l.refSize = 9;
         return l.bytes();
       }()},
      {"no objects",
       [&] {
         Layout l = valid();
         l.count = 0;
         return l.bytes();
       }()},
      {"top past the objects",
       [&] {
         Layout l = valid();
         l.top = 2;
         return l.bytes();
       }()},
      {"object count past the table",
       [&] {
         Layout l = valid();
         l.count = 1000;
         return l.bytes();
       }()},
      {"object count overflowing",
       [&] {
         Layout l = valid();
         l.count = UINT64_MAX / 2;
         return l.bytes();
       }()},
      {"table inside the header",
       [&] {
         Layout l = valid();
         l.tableOffset = 3;
         return l.bytes();
       }()},
      {"table past the end",
       [&] {
         Layout l = valid();
         l.tableOffset = 1 << 20;
         return l.bytes();
       }()},
      {"offset into the header",
       [&] {
         Layout l = valid();
         l.offsetOverrides = {{1, 2}};
         return l.bytes();
       }()},
      {"offset into the table",
       [&] {
         Layout l = valid();
         l.offsetOverrides = {{1, 12}};
         return l.bytes();
       }()},
      {"reference out of range", Layout{{{0xA1, 5}, {0x10, 7}}}.bytes()},
      {"self reference", Layout{{{0xA1, 0}}}.bytes()},
      {"cycle through a dictionary", Layout{{{0xA1, 1}, {0xD1, 2, 0}, ascii("k")}}.bytes()},
      {"non-string key", Layout{{{0xD1, 1, 1}, {0x10, 7}}}.bytes()},
      {"array runs past its end", Layout{{{0xA9, 1, 1}, {0x10, 7}}}.bytes()},
      {"huge count",
       Layout{{{0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.bytes()},
      {"count marker not an integer", Layout{{{0x4F, 0x23, 0, 0, 0, 0, 0, 0, 0, 1}}}.bytes()},
      {"count cut off", Layout{{{0x4F, 0x12, 0}}}.bytes()},
      {"integer of 32 bytes", Layout{{{0x15, 1, 2, 3}}}.bytes()},
      {"integer cut off", Layout{{{0x13, 1, 2, 3}}}.bytes()},
      {"real of 2 bytes", Layout{{{0x21, 1, 2}}}.bytes()},
      {"date of the wrong size", Layout{{{0x32, 1, 2, 3, 4}}}.bytes()},
      {"uid of 9 bytes", Layout{{{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}.bytes()},
      {"null", Layout{{{0x00}}}.bytes()},
      {"fill byte", Layout{{{0x0F}}}.bytes()},
      {"unknown kind", Layout{{{0x70}}}.bytes()},
      {"string runs past its end", Layout{{{0x6F, 0x10, 0x20, 0, 'a'}}}.bytes()},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.bytes, &error)) << c.name;
    // A refusal without a reason counts as a failure, since callers have nothing else to report.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(BinaryPlistTest, RefusesDeepNestingAndExpansionBombs) {
  // A chain of one-element arrays deeper than the limit.
  Layout deep;
  // Object i holds only object i + 1, and `<=` makes one array more than kMaxPlistDepth before the
  // closing `true`.
  for (size_t i = 0; i <= kMaxPlistDepth; ++i) {
    deep.objects.push_back({0xA1, 0x00, 0x00});
    // The two-byte reference, high byte first: for i = 299 it is 300, written as 1, 44.
    deep.objects.back()[1] = static_cast<uint8_t>((i + 1) >> 8);
    deep.objects.back()[2] = static_cast<uint8_t>((i + 1) & 0xFF);
  }
  deep.objects.push_back({0x09});
  deep.refSize = 2;
  // Each array takes 3 bytes, so object 83 already starts at 8 + 3 * 83 = 257, past what a
  // one-byte offset can hold.
  deep.offsetSize = 2;
  std::string error;
  EXPECT_FALSE(parse(deep.bytes(), &error));
  // The wording matters: a list refused for some other damage would pass the check above without
  // testing the depth limit.
  EXPECT_NE(error.find("deep"), std::string::npos) << error;

  // Each array holds the next one twice: 60 objects describe 2^60 leaves.
  Layout bomb;
  // One-byte references and offsets are enough: the final `true` is object 60 and starts at 8 + 60
  // * 3 = 188. The nesting stays at 60 arrays, and the check on "expands" makes sure it is the
  // expansion that is refused.
  for (uint8_t i = 0; i < 60; ++i) bomb.objects.push_back({0xA2, uint8_t(i + 1), uint8_t(i + 1)});
  bomb.objects.push_back({0x09});
  error.clear();
  EXPECT_FALSE(parse(bomb.bytes(), &error));
  EXPECT_NE(error.find("expands"), std::string::npos) << error;

  // Sharing on the scale real files use is fine: 3000 dictionaries over the same keys and value.
  Value rows;
  // Expanded, this is 1 + 3000 * 9 = 27001 values, counting each dictionary with its four keys and
  // four values, yet only five distinct strings. The limit on expansion has to leave room for it.
  for (int i = 0; i < 3000; ++i) {
    rows.append(Value::Dictionary{{"name", "n"}, {"title", "n"}, {"kind", "n"}, {"tag", "n"}});
  }
  const auto bytes = serializePropertyList(rows, PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(parse(*bytes), rows);
}

// Our writer against libplist's reader and the other way round: the two must agree on every
// object kind, count width and reference width.
TEST(BinaryPlistTest, InteroperatesWithLibplist) {
  // Values sit on either side of the format's size steps: 200, 40000 and 3000000000 need the full
  // unsigned range of 1, 2 and 4 bytes, while 40 letters and 300 data bytes need a count outside
  // the marker. The dates are whole seconds within the range libplist can carry.
  Value value = Value::Dictionary{
      {"int8", 200},
      {"int16", 40000},
      {"int32", int64_t{3000000000}},
      {"int64", int64_t{1} << 50},
      {"negative", -123456789},
      {"real", 3.25},
      {"true", true},
      {"false", false},
      {"date", Date{1700000000}},
      {"old date", Date{-1000000000}},
      {"data", Data(300, 0xAB)},
      {"ascii", std::string(40, 'a')},
      {"unicode", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
      {"nested",
       Value::Dictionary{{"empty array", Value::Array{}}, {"empty dict", Value::Dictionary{}}}},
  };
  Value many;
  for (int i = 0; i < 400; ++i) many.append("item " + std::to_string(i));  // two-byte refs
  value.set("many", many);

  const auto ours = serializePropertyList(value, PlistFormat::Binary);
  ASSERT_TRUE(ours);
  plist_t theirs = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(ours->data()), static_cast<uint32_t>(ours->size()),
                 &theirs);
  ASSERT_NE(theirs, nullptr);
  char* xml = nullptr;
  uint32_t xmlLength = 0;
  plist_to_xml(theirs, &xml, &xmlLength);
  char* bin = nullptr;
  uint32_t binLength = 0;
  plist_to_bin(theirs, &bin, &binLength);
  // The XML and binary text are buffers of their own, so the tree can go before they are read.
  plist_free(theirs);

  // libplist read our file: its XML of it reads back as the value.
  EXPECT_EQ(parsePropertyList(std::string_view(xml, xmlLength)), value);
  // And we read libplist's binary file.
  EXPECT_EQ(parsePropertyList(std::string_view(bin, binLength)), value);
  // libplist allocated both buffers, so its own functions release them, after the last view into
  // them has been parsed.
  plist_to_xml_free(xml);
  plist_to_bin_free(bin);
}

// Keyed archives link their objects by UID, which the values show as {"CF$UID": n}: the writer
// must give them back as UID objects, of every width, and leave look-alikes dictionaries.
TEST(BinaryPlistTest, WritesUidsAsUidObjects) {
  // These need 1, 1, 2, 3 and 4 bytes, up to the largest UID the writer accepts.
  const uint64_t uids[] = {0, 5, 258, 70000, UINT32_MAX};
  Value array;
  for (uint64_t uid : uids) array.append(Value::Dictionary{{"CF$UID", uid}});
  // Each misses one condition for being a link: not negative, within 32 bits, a number, and the
  // only key.
  const Value lookalikes = Value::Array{
      Value::Dictionary{{"CF$UID", -1}},
      Value::Dictionary{{"CF$UID", uint64_t{UINT32_MAX} + 1}},
      Value::Dictionary{{"CF$UID", "1"}},
      Value::Dictionary{{"CF$UID", 1}, {"other", 2}},
  };
  // Appended as one nested array, so it becomes the element right after the UIDs, at index
  // std::size(uids).
  array.append(lookalikes);

  const auto ours = serializePropertyList(array, PlistFormat::Binary);
  ASSERT_TRUE(ours);
  // Our own reader shows UIDs as dictionaries again, so this can't tell the two apart; the node
  // types libplist reports below do.
  EXPECT_EQ(parse(*ours), array);
  plist_t theirs = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(ours->data()), static_cast<uint32_t>(ours->size()),
                 &theirs);
  ASSERT_NE(theirs, nullptr);
  for (uint32_t i = 0; i < std::size(uids); ++i) {
    plist_t item = plist_array_get_item(theirs, i);
    ASSERT_EQ(plist_get_node_type(item), PLIST_UID) << uids[i];
    uint64_t got = 0;
    plist_get_uid_val(item, &got);
    EXPECT_EQ(got, uids[i]);
  }
  plist_t rest = plist_array_get_item(theirs, std::size(uids));
  for (uint32_t i = 0; i < plist_array_get_size(rest); ++i) {
    EXPECT_EQ(plist_get_node_type(plist_array_get_item(rest, i)), PLIST_DICT) << i;
  }
  plist_free(theirs);
}

// Covers fractions, moments just before 1970 and 2001, and the first days of the years 1 and 4001,
// far outside 32-bit seconds.
TEST(BinaryPlistTest, DatesKeepTheirFullPrecision) {
  for (double seconds : {1700000000.123456789, -0.5, 978307199.75, 1e9 + 1.0 / 1024, -62135596800.0,
                         64092211200.0}) {
    const auto bytes = serializePropertyList(Value(Date{seconds}), PlistFormat::Binary);
    ASSERT_TRUE(bytes);
    const auto back = parse(*bytes);
    ASSERT_TRUE(back);
    // Compared exactly, not nearly: moving to the format's 2001 epoch and back must not lose a
    // bit.
    EXPECT_EQ(back->asDate()->secondsSince1970, seconds);
  }
}

}  // namespace
}  // namespace platform
