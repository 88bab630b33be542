/*
 * Exercises the keyed archiver and unarchiver in both directions: values and object graphs are
 * written and read back, and hand-laid archives are fed to the reader to see them refused. Sample
 * and the encode and decode callbacks that registerSample installs before each test stand for an
 * application class. The writing tests go through roundTrip or inspect the parsed property list.
 * The reading tests build tables with uid, the record helpers and archiveOf, where a reference is
 * an index into the object table. A nil result alone proves nothing, so most checks also look at
 * the error text.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// An object of a registered class with a field of every kind an encoder writes.
struct Sample : Archivable {
  // Must stay the same text as the name in registerSample and in the class records built by hand,
  // since that name ties a record to its callbacks.
  std::string archiveClassName() const override { return "TidoraSample"; }

  // Holds plain values or further objects, so it is the field through which the tests build
  // nesting, sharing and cycles.
  ArchiveObject child;
  bool flag = false;
  int32_t small = 0;
  int64_t big = 0;
  float single = 0;
  double precise = 0;
  // Left out of the record when unset, so that absent bytes stay different from empty bytes.
  std::optional<Data> bytes;
  // Archived under the key "$class", which the layout itself uses in the same record for the
  // reference to the class.
  std::string dollarField;
};

// SetUp calls this before each test, so registering the same name again has to be harmless when
// the tests share one process. The two callbacks must agree on keys and types: a field added to
// Sample needs a line in both.
void registerSample() {
  registerArchiveClass(ArchiveClass{
      "TidoraSample",
      {"TidoraRecord"},
      [](const Archivable& object, KeyedEncoder& coder) {
        // The cast is unchecked. It holds because the callback is registered under the class name
        // that Sample reports, so another type must not report the same one.
        const auto& sample = static_cast<const Sample&>(object);
        coder.encodeObject("child", sample.child);
        coder.encodeBool("flag", sample.flag);
        coder.encodeInt32("small", sample.small);
        coder.encodeInt64("big", sample.big);
        coder.encodeFloat("single", sample.single);
        coder.encodeDouble("precise", sample.precise);
        if (sample.bytes) coder.encodeBytes("bytes", *sample.bytes);
        // Written even when the field is empty, so each Sample record carries the escaped key
        // beside the layout's own "$class".
        coder.encodeObject("$class", sample.dollarField);
      },
      [](KeyedDecoder& coder) -> std::shared_ptr<Archivable> {
        // Checked before anything else is decoded. A negative number is thus the tests' switch for
        // an object that archives well but decodes to nil.
        if (coder.decodeInt32("small") < 0) return nullptr;  // a record it cannot read: nil
        auto sample = std::make_shared<Sample>();
        sample->child = coder.decodeObject("child");
        sample->flag = coder.decodeBool("flag");
        sample->small = coder.decodeInt32("small");
        sample->big = coder.decodeInt64("big");
        sample->single = coder.decodeFloat("single");
        sample->precise = coder.decodeDouble("precise");
        sample->bytes = coder.decodeBytes("bytes");
        // toValue yields nothing for a graph that holds objects, and the string check must come
        // before stringPtr is dereferenced. Anything but text leaves the field empty.
        if (auto text = coder.decodeObject("$class").toValue(); text && text->isString()) {
          sample->dollarField = *text->stringPtr();
        }
        return sample;
      },
  });
}

class KeyedArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { registerSample(); }

  // Archives and reads back in one step. A failed archiving is recorded as a test failure before
  // nil is returned, so a test that expects nil cannot pass by that route.
  static ArchiveObject roundTrip(const ArchiveObject& root) {
    std::string error;
    const auto data = KeyedArchiver::archivedData(root, &error);
    EXPECT_TRUE(data) << error;
    if (!data) return {};
    ArchiveObject back = KeyedUnarchiver::unarchiveObject(*data, &error);
    // Nil is also a proper result, so only the empty error shows that the reader did not refuse
    // the archive.
    EXPECT_EQ(error, "");
    return back;
  }
};

// The dictionary form in which a Value carries a property list UID. The index counts from 0 in
// "$objects", where entry 0 is "$null".
Value uid(int64_t index) {
  return Value::Dictionary{{"CF$UID", index}};
}

TEST_F(KeyedArchiveTest, EveryBuiltInKindComesBackAsItWas) {
  // Several cases look like parts of the layout: the text "$null" must not turn into nil, and a
  // dictionary key "$class" must not be taken for a class reference. Others sit at edges, such as
  // empty containers, the largest 64-bit integer and a date before 1970.
  const Value cases[] = {
      Value("text"),
      Value("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"),
      Value(""),
      Value("$null"),
      Value(0),
      Value(-1),
      Value(std::numeric_limits<int64_t>::max()),
      Value(2.5),
      Value(true),
      Value(Date{1700000000.25}),
      Value(Date{-1000000000.5}),
      Value(Data{}),
      Value(Data{0, 1, 0xFF}),
      Value(Value::Array{}),
      Value(Value::Dictionary{}),
      Value(Value::Array{"a", 1, Value::Array{"nested", Date{0}}, "a"}),
      Value(Value::Dictionary{{"$class", "a key like the layout's own"},
                              {"name", "event"},
                              {"params", Value::Dictionary{{"k", "v"}, {"n", 3}}}}),
  };
  // Counts past a marker's nibble and links past one byte.
  Value many;
  // Each string is different, so storing equal strings once cannot shrink the table: 300 elements
  // need more than 256 entries, and a one-byte reference no longer reaches them all.
  for (int i = 0; i < 300; ++i) many.append("element number " + std::to_string(i));
  std::vector<Value> all(std::begin(cases), std::end(cases));
  all.push_back(many);
  for (const Value& value : all) {
    const ArchiveObject back = roundTrip(value);
    ASSERT_TRUE(back.valuePtr()) << "plain values come back as one Value";
    EXPECT_EQ(*back.valuePtr(), value);
    // Compared on its own, so that a value that came back as another kind is caught whatever
    // equality between kinds allows.
    EXPECT_EQ(back.valuePtr()->type(), value.type());
  }
  EXPECT_TRUE(roundTrip(ArchiveObject()).isNil());
}

TEST_F(KeyedArchiveTest, TheLayoutIsThePhones) {
  const auto data =
      KeyedArchiver::archivedData(Value(Value::Array{"a", Date{978307200.0 + 10}, "a"}));
  ASSERT_TRUE(data);
  const auto archive = parsePropertyList(*data);
  ASSERT_TRUE(archive);
  EXPECT_EQ((*archive)["$archiver"], Value("NSKeyedArchiver"));
  EXPECT_EQ((*archive)["$version"], Value(100000));
  // The root is entry 1 because entry 0 is taken by "$null".
  EXPECT_EQ((*archive)["$top"], Value(Value::Dictionary{{"root", uid(1)}}));
  const Value& objects = (*archive)["$objects"];
  EXPECT_EQ(objects[size_t{0}], Value("$null"));
  const Value& root = objects[size_t{1}];
  const Value& elements = root["NS.objects"];
  ASSERT_EQ(elements.size(), 3u);
  // This compares the two references, not the strings behind them: both "a" elements must point at
  // one table entry.
  EXPECT_EQ(elements[size_t{0}], elements[size_t{2}]) << "equal strings are stored once";
  EXPECT_EQ(objects[*elements[size_t{0}]["CF$UID"].asInteger()], Value("a"));
  const Value& date = objects[*elements[size_t{1}]["CF$UID"].asInteger()];
  // The date was given as 978307200 + 10 seconds since 1970. The first number is the start of 2001
  // in UTC, so 10 is what remains in the record.
  EXPECT_EQ(date["NS.time"], Value(10.0)) << "dates count from 2001";
  const Value& arrayClass = objects[*root["$class"]["CF$UID"].asInteger()];
  EXPECT_EQ(arrayClass, Value(Value::Dictionary{
                            {"$classname", "NSArray"},
                            {"$classes", Value::Array{"NSArray", "NSObject"}},
                        }));

  // Another reader sees the links as UIDs.
  plist_t theirs = nullptr;
  // The parsed tree belongs to this test and is released by plist_free below. The nodes that
  // plist_dict_get_item returns are part of that tree and are not freed separately.
  plist_from_bin(reinterpret_cast<const char*>(data->data()), static_cast<uint32_t>(data->size()),
                 &theirs);
  ASSERT_NE(theirs, nullptr);
  // A dictionary with a CF$UID key would show up as a dictionary node here, so this proves that
  // the binary form holds a real UID.
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(plist_dict_get_item(theirs, "$top"), "root")),
            PLIST_UID);
  plist_free(theirs);
}

TEST_F(KeyedArchiveTest, RegisteredClassesKeepEveryFieldAndTheirSharing) {
  auto shared = std::make_shared<Sample>();
  shared->flag = true;
  // Has to end up non-negative, or the decode callback would return nil for this object.
  shared->small = -5 + 10;
  // Needs more than 32 bits, so a detour through int32_t would lose it. In the same way 0.1 below
  // would change if it passed through a float.
  shared->big = int64_t{1} << 40;
  shared->single = 1.5f;
  shared->precise = 0.1;
  shared->bytes = Data{9, 8, 7};
  shared->dollarField = "kept apart from $class";
  shared->child = Value(Value::Dictionary{{"when", Date{1e9}}});
  auto holder = std::make_shared<Sample>();
  // The same object stands at both ends of the array, with a string between, so sharing can be
  // checked after reading.
  holder->child = ArchiveObject::Array{shared, "between", shared};

  const ArchiveObject back = roundTrip(holder);
  const auto outer = back.objectAs<Sample>();
  ASSERT_TRUE(outer);
  const ArchiveObject::Array items = outer->child.elements();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], ArchiveObject("between"));
  const auto inner = items[0].objectAs<Sample>();
  ASSERT_TRUE(inner);
  // Compares the object pointers: two equal copies would not do.
  EXPECT_EQ(items[2].object(), items[0].object()) << "an object archived twice stays one";
  EXPECT_TRUE(inner->flag);
  EXPECT_EQ(inner->small, 5);
  EXPECT_EQ(inner->big, int64_t{1} << 40);
  EXPECT_EQ(inner->single, 1.5f);
  EXPECT_EQ(inner->precise, 0.1);
  EXPECT_EQ(inner->bytes, (Data{9, 8, 7}));
  EXPECT_EQ(inner->dollarField, "kept apart from $class");
  EXPECT_EQ(inner->child, ArchiveObject(Value(Value::Dictionary{{"when", Date{1e9}}})));
  EXPECT_FALSE(outer->bytes) << "a field never written reads as absent";
  EXPECT_FALSE(outer->child.toValue()) << "a graph with objects is no plain value";

  // The record names its class chain, ending with the root class.
  const auto archive = parsePropertyList(*KeyedArchiver::archivedData(holder));
  const Value& objects = (*archive)["$objects"];
  // Follows the links by hand: "$top" gives the reference to the root, its index picks the record,
  // and the record's "$class" reference leads to the class entry in the same table.
  const Value& record = objects[*(*archive)["$top"]["root"]["CF$UID"].asInteger()];
  EXPECT_EQ(objects[*record["$class"]["CF$UID"].asInteger()]["$classes"],
            Value(Value::Array{"TidoraSample", "TidoraRecord", "NSObject"}));
  EXPECT_TRUE(record.contains("$$class")) << "a field named like the layout's keys is escaped";
}

TEST_F(KeyedArchiveTest, AnObjectThatDecodesToNilIsNil) {
  auto unreadable = std::make_shared<Sample>();
  unreadable->small = -1;
  // roundTrip also demands an empty error, so a root whose callback returns nil counts as a normal
  // result and not as damage.
  EXPECT_TRUE(roundTrip(unreadable).isNil());

  // Inside an array there is no place for it: the whole archive is refused.
  std::string error;
  // Archiving succeeds here, since the negative number only matters to the decode callback. The
  // refusal comes on reading.
  const auto data = KeyedArchiver::archivedData(ArchiveObject::Array{unreadable});
  ASSERT_TRUE(data);
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(*data, &error).isNil());
  EXPECT_NE(error, "");
}

// Its name is never passed to registerArchiveClass, so there are no callbacks for it.
struct Unregistered : Archivable {
  std::string archiveClassName() const override { return "TidoraNobody"; }
};

TEST_F(KeyedArchiveTest, GraphsThatCannotBeArchivedAreRefused) {
  auto loop = std::make_shared<Sample>();
  // The sample holds an array that holds the sample, so following children would never end.
  loop->child = ArchiveObject::Array{loop};
  Value deep = "bottom";
  // Each pass wraps one more array around the text, which ends five levels beyond kMaxPlistDepth.
  for (size_t i = 0; i < kMaxPlistDepth + 5; ++i) deep = Value(Value::Array{deep});

  struct Case {
    const char* what;
    ArchiveObject root;
  };
  const Case cases[] = {
      {"an unregistered class", std::make_shared<Unregistered>()},
      {"an unregistered class inside",
       ArchiveObject::Dictionary{{"x", std::make_shared<Unregistered>()}}},
      {"a cycle", loop},
      {"nil inside an array", ArchiveObject::Array{ArchiveObject("a"), ArchiveObject()}},
      {"a null inside a dictionary", Value(Value::Dictionary{{"x", Value()}})},
      {"nesting too deep", deep},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(KeyedArchiver::archivedData(c.root, &error)) << c.what;
    EXPECT_NE(error, "") << c.what;
  }
  loop->child = {};  // breaks the shared_ptr cycle
}

// The bytes of a hand-laid archive: the table and the root as given.
Data archiveOf(Value objects, Value root = uid(1), Value archiver = "NSKeyedArchiver",
               Value version = 100000) {
  Value::Dictionary top{{"$archiver", archiver}, {"$version", version}, {"$objects", objects}};
  // A null root leaves out "$top" altogether, which is how the "no root" case is made. The other
  // defaults form a proper header, so a case can spoil one thing at a time.
  if (!root.isNull()) top.emplace("$top", Value::Dictionary{{"root", root}});
  return *serializePropertyList(Value(std::move(top)), PlistFormat::Binary);
}

Value classRecord(const char* name) {
  return Value::Dictionary{{"$classname", name}, {"$classes", Value::Array{name, "NSObject"}}};
}

// The references are stored as given and not checked, so a case can pass plain text or an index
// outside the table.
Value arrayRecord(Value::Array refs, int64_t classIndex) {
  return Value::Dictionary{{"NS.objects", std::move(refs)}, {"$class", uid(classIndex)}};
}

// Adds only the class reference to the fields, so it also serves for records of other classes,
// such as a date or an array that lacks its elements.
Value sampleRecord(Value::Dictionary fields, int64_t classIndex) {
  fields.emplace("$class", uid(classIndex));
  return Value(std::move(fields));
}

TEST_F(KeyedArchiveTest, BadArchivesGiveNilWithAReason) {
  struct Case {
    const char* what;
    Data bytes;
  };
  // Most tables below are laid out as "$null" at 0, the root record at 1 and its class at 2, hence
  // the class index 2. For example, uid(7) in such a table of three entries points past its end.
  const Value arrayClass = classRecord("NSArray");
  const Value sampleClass = classRecord("TidoraSample");
  const Case cases[] = {
      {"no property list", Data{'n', 'o', 'p', 'e'}},
      {"another archiver", archiveOf(Value::Array{"$null", "x"}, uid(1), "Other")},
      {"another version", archiveOf(Value::Array{"$null", "x"}, uid(1), "NSKeyedArchiver", 99)},
      {"no object table", archiveOf(Value("x"))},
      {"a table not opened by $null", archiveOf(Value::Array{"x", "y"})},
      {"no root", archiveOf(Value::Array{"$null", "x"}, Value())},
      {"a root that is no reference", archiveOf(Value::Array{"$null", "x"}, Value(1))},
      {"a root out of range", archiveOf(Value::Array{"$null", "x"}, uid(2))},
      {"an element out of range",
       archiveOf(Value::Array{"$null", arrayRecord({uid(7)}, 2), arrayClass})},
      {"an element that is no reference",
       archiveOf(Value::Array{"$null", arrayRecord({Value("x")}, 2), arrayClass})},
      {"nil in an array", archiveOf(Value::Array{"$null", arrayRecord({uid(0)}, 2), arrayClass})},
      {"an array holding itself",
       archiveOf(Value::Array{"$null", arrayRecord({uid(1)}, 2), arrayClass})},
      {"two arrays holding each other",
       archiveOf(
           Value::Array{"$null", arrayRecord({uid(3)}, 2), arrayClass, arrayRecord({uid(1)}, 2)})},
      {"a record without a class", archiveOf(Value::Array{"$null", Value::Dictionary{{"a", 1}}})},
      {"a class that is no class record",
       archiveOf(Value::Array{"$null", arrayRecord({}, 2), "NSArray"})},
      {"a class chain that is not text",
       archiveOf(Value::Array{"$null", arrayRecord({}, 2),
                              Value::Dictionary{{"$classname", "NSArray"}, {"$classes", 3}}})},
      {"an unregistered class",
       archiveOf(Value::Array{"$null", sampleRecord({}, 2), classRecord("TidoraNobody")})},
      {"an array without its elements",
       archiveOf(Value::Array{"$null", sampleRecord({}, 2), arrayClass})},
      {"a bare array in the table", archiveOf(Value::Array{"$null", Value::Array{}})},
      {"a reference in the table", archiveOf(Value::Array{"$null", uid(0)})},
      {"dictionary keys and objects that do not pair",
       archiveOf(Value::Array{"$null",
                              Value::Dictionary{{"NS.keys", Value::Array{uid(3)}},
                                                {"NS.objects", Value::Array{}},
                                                {"$class", uid(2)}},
                              classRecord("NSDictionary"), "k"})},
      {"a dictionary key that is no string",
       archiveOf(Value::Array{"$null",
                              Value::Dictionary{{"NS.keys", Value::Array{uid(3)}},
                                                {"NS.objects", Value::Array{uid(3)}},
                                                {"$class", uid(2)}},
                              classRecord("NSDictionary"), 5})},
      {"a date without its time",
       archiveOf(
           Value::Array{"$null", sampleRecord({{"NS.time", "soon"}}, 2), classRecord("NSDate")})},
      {"text where a number belongs",
       archiveOf(Value::Array{"$null", sampleRecord({{"small", "five"}}, 2), sampleClass})},
      {"a number too large for 32 bits",
       archiveOf(
           Value::Array{"$null", sampleRecord({{"small", int64_t{1} << 40}}, 2), sampleClass})},
      {"a number where a bool belongs",
       archiveOf(Value::Array{"$null", sampleRecord({{"flag", 1.5}}, 2), sampleClass})},
      {"text where bytes belong",
       archiveOf(Value::Array{"$null", sampleRecord({{"bytes", "x"}}, 2), sampleClass})},
      {"a number where an object belongs",
       archiveOf(Value::Array{"$null", sampleRecord({{"child", 3}}, 2), sampleClass})},
      {"an object holding itself",
       archiveOf(Value::Array{"$null", sampleRecord({{"child", uid(1)}}, 2), sampleClass})},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(c.bytes, &error).isNil()) << c.what;
    // Without a reason the caller could not tell a refused archive from one whose root is nil.
    EXPECT_NE(error, "") << c.what;
  }
}

TEST_F(KeyedArchiveTest, DeepChainsAndSharedExpansionsAreRefusedWithoutRecursingOn) {
  const Value arrayClass = classRecord("NSArray");
  // Each array holds the next one, far deeper than any real archive; and each holds the next
  // twice, doubling the graph forty times over in a few hundred bytes.
  for (bool doubling : {false, true}) {
    // With two references per level, 40 levels unfold to 2^40 leaves, about a million million,
    // though the table has only 43 entries. The limit on depth is tried by the 5000 single links
    // instead.
    const int64_t levels = doubling ? 40 : 5000;
    Value::Array objects{"$null", arrayClass};
    for (int64_t i = 0; i < levels; ++i) {
      // Entries 0 and 1 are "$null" and the class, so array i sits at i + 2 and points to i + 3.
      // With 40 levels the arrays fill 2 to 41, and the last one points to 42, where the leaf is
      // added after the loop.
      const int64_t next = i + 3;
      Value::Array refs{uid(next)};
      if (doubling) refs.push_back(uid(next));
      objects.push_back(arrayRecord(std::move(refs), 1));
    }
    objects.push_back("leaf");
    std::string error;
    // Index 2 is the outermost array, from which the whole chain is reached.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(archiveOf(objects, uid(2)), &error).isNil());
    EXPECT_NE(error, "") << (doubling ? "doubling" : "deep");
  }
}

TEST_F(KeyedArchiveTest, DamagedBytesNeverCrashTheReader) {
  auto sample = std::make_shared<Sample>();
  sample->child = Value(Value::Dictionary{{"list", Value::Array{"a", 2, Date{5}}}});
  sample->bytes = Data{1, 2, 3};
  const Data good = *KeyedArchiver::archivedData(ArchiveObject::Array{sample, "x"});
  // Tries each proper prefix, from no bytes to one short of the whole. A binary property list ends
  // with a trailer that locates its table, so every cut damages it and must be reported.
  for (size_t length = 0; length < good.size(); ++length) {
    std::string error;
    const Data cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(cut, &error).isNil()) << length;
    EXPECT_NE(error, "") << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // Flips the lowest bit, the highest bit and all bits of one byte, so sizes, offsets and type
    // markers are moved both slightly and far.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Data damaged = good;
      damaged[at] ^= flip;
      // The result is not checked because a changed byte can still leave a readable archive, for
      // example with another letter in a string.
      KeyedUnarchiver::unarchiveObject(damaged);  // anything but a crash or a sanitizer report
    }
  }
}

TEST_F(KeyedArchiveTest, FilesAreWrittenWholeAndAMissingFileIsNoError) {
  testing::ScopedTempDir dir;
  const auto path = dir / "WendleSenderIndex.info";
  std::string error;
  // Nil with an empty error means there is no file. A caller must look at the error to tell that
  // from a damaged one.
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path, &error).isNil());
  EXPECT_EQ(error, "") << "a missing file is no damage";

  const Value value = Value::Dictionary{{"index", Value::Array{"a"}}};
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(value, path, &error)) << error;
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path, &error), ArchiveObject(value));
  EXPECT_EQ(error, "");

  // Replaces the good archive with bytes that start like a binary property list but have no proper
  // remainder, as an interrupted write could leave them.
  dir.write("WendleSenderIndex.info", "bplist00 torn");
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path, &error).isNil());
  EXPECT_NE(error, "");

  EXPECT_FALSE(KeyedArchiver::archiveRootObject(std::make_shared<Unregistered>(),
                                                dir / "other.archive", &error));
  // A graph that cannot be archived must leave no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.archive"));
}

TEST_F(KeyedArchiveTest, AnArchiveInTextFormReadsAsInBinary) {
  const Value value = Value::Dictionary{{"when", Date{1e9}}, {"list", Value::Array{"a", 2}}};
  const auto binary = KeyedArchiver::archivedData(value);
  ASSERT_TRUE(binary);
  // Changes only the form: XML has no UID type, so the references stay dictionaries with a CF$UID
  // key, and the reader has to accept them there too.
  const auto text = serializePropertyList(*parsePropertyList(*binary), PlistFormat::Xml);
  ASSERT_TRUE(text);
  std::string error;
  EXPECT_EQ(KeyedUnarchiver::unarchiveObject(*text, &error), ArchiveObject(value)) << error;
}

TEST_F(KeyedArchiveTest, PlainAndObjectFormsOfOneArrayAreEqual) {
  // A plain array is held as one Value and the other as a list of ArchiveObjects. Equality must
  // look through that, because reading turns a graph without objects into a single Value.
  EXPECT_EQ(ArchiveObject(Value(Value::Array{"a", 1})),
            ArchiveObject(ArchiveObject::Array{ArchiveObject("a"), ArchiveObject(1)}));
  EXPECT_EQ(ArchiveObject(Value(Value::Dictionary{{"k", "v"}})),
            ArchiveObject(ArchiveObject::Dictionary{{"k", ArchiveObject("v")}}));
  EXPECT_FALSE(ArchiveObject("a") == ArchiveObject(Value(Value::Array{"a"})));
  // Nil is no number and differs from 0, while a null Value, as below, becomes nil.
  EXPECT_FALSE(ArchiveObject() == ArchiveObject(0));
  EXPECT_TRUE(ArchiveObject(Value()).isNil());
}

}  // namespace
}  // namespace platform
