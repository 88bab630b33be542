/*
 * Writes and reads keyed archives: property lists whose $objects table holds the archived values,
 * linked to one another by UID, the index in that table. Writing walks an ArchiveObject graph,
 * fills the table and wraps it in a frame naming the archiver, the version and the root. Reading
 * checks that frame, then follows links from the root and decodes an entry when a link reaches it.
 * Both directions use the class registry, call registered classes through KeyedEncoder and
 * KeyedDecoder, and keep the first error. A nil or 0 result is not an error in itself, so callers
 * test failed().
 */
#include "platform/foundation/KeyedArchive.h"

#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UntrustedFiles.h"

namespace platform {
namespace {

// The reader demands exactly this name and version in the frame, so changing either one makes
// existing archives unreadable.
constexpr std::string_view kArchiverName = "NSKeyedArchiver";
constexpr int64_t kArchiverVersion = 100000;
constexpr std::string_view kNullEntry = "$null";
// Archive dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The class records the built-in kinds are written with.
struct BuiltIn {
  // The chain begins with the class itself and ends with the root class, the order in which
  // "$classes" lists them.
  const char* name;
  std::vector<std::string> chain;
};
const BuiltIn kArrayClass{"NSArray", {"NSArray", "NSObject"}};
const BuiltIn kDictionaryClass{"NSDictionary", {"NSDictionary", "NSObject"}};
const BuiltIn kDateClass{"NSDate", {"NSDate", "NSObject"}};

// A field key beginning with "$" gets one more, so that no field can pass for "$class".
std::string escapedKey(std::string_view key) {
  // "$class" is stored as "$$class" and "name" stays as it is. KeyedDecoder applies the same rule
  // to the keys it looks up, so callers use the plain name on both sides.
  if (!key.empty() && key.front() == '$') return "$" + std::string(key);
  return std::string(key);
}

// The mutex guards the map only. The classes themselves are const once registered, so they can be
// used after the lock is released.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
};

Registry& registry() {
  // Allocated once, on first use, and never deleted, so it outlives other static objects whatever
  // the order of destruction.
  static Registry* r = new Registry;  // used by objects destroyed at exit
  return *r;
}

std::shared_ptr<const ArchiveClass> registeredClass(const std::string& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  // Hands out a share of the class, so a caller in the middle of encoding or decoding keeps its
  // version even if the name is registered again meanwhile.
  return it == r.classes.end() ? nullptr : it->second;
}

// Whether the object is an array (a dictionary), held either way.
bool isArray(const ArchiveObject& object) {
  return object.arrayPtr() || (object.valuePtr() && object.valuePtr()->isArray());
}

bool isDictionary(const ArchiveObject& object) {
  return object.dictionaryPtr() || (object.valuePtr() && object.valuePtr()->isDictionary());
}

}  // namespace

// ArchiveObject

ArchiveObject::ArchiveObject(Value value) {
  // A null Value leaves the object in its initial state, so nil has one form and isNil() need not
  // look inside a Value.
  if (!value.isNull()) v_ = std::move(value);
}

// Gives one view of both array forms, wrapping the items of a plain Value array one by one.
// Anything that is not an array gives an empty list, so callers that care have to test the kind
// first.
ArchiveObject::Array ArchiveObject::elements() const {
  if (const Array* array = arrayPtr()) return *array;
  Array out;
  if (const Value* value = valuePtr(); value && value->isArray()) {
    out.reserve(value->size());
    for (const Value& item : *value->arrayPtr()) out.emplace_back(item);
  }
  return out;
}

ArchiveObject::Dictionary ArchiveObject::entries() const {
  if (const Dictionary* dictionary = dictionaryPtr()) return *dictionary;
  Dictionary out;
  if (const Value* value = valuePtr(); value && value->isDictionary()) {
    for (const auto& [key, item] : *value->dictionaryPtr()) out.emplace(key, item);
  }
  return out;
}

// Succeeds only when the whole graph is plain. A single object of a registered class, however
// deep, makes the result nullopt, because a Value cannot hold one; nil converts to a null Value.
std::optional<Value> ArchiveObject::toValue() const {
  if (isNil()) return Value();
  if (const Value* value = valuePtr()) return *value;
  if (const Array* array = arrayPtr()) {
    Value::Array out;
    out.reserve(array->size());
    for (const ArchiveObject& item : *array) {
      auto converted = item.toValue();
      if (!converted) return std::nullopt;
      out.push_back(std::move(*converted));
    }
    return Value(std::move(out));
  }
  if (const Dictionary* dictionary = dictionaryPtr()) {
    Value::Dictionary out;
    for (const auto& [key, item] : *dictionary) {
      auto converted = item.toValue();
      if (!converted) return std::nullopt;
      out.emplace(key, std::move(*converted));
    }
    return Value(std::move(out));
  }
  return std::nullopt;
}

bool operator==(const ArchiveObject& a, const ArchiveObject& b) {
  // Objects of registered classes compare by identity, not by content: two separately made objects
  // with equal fields differ. If only one side is such an object, the other side's pointer is null
  // and the two differ as well.
  if (a.object() || b.object()) return a.object() == b.object();
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  if (a.valuePtr() && b.valuePtr()) return *a.valuePtr() == *b.valuePtr();
  // Reached when at least one side is not a plain Value. A Value array of 1 and 2 equals an
  // ArchiveObject array holding 1 and 2, because both are compared in the elements() form;
  // dictionaries go through entries() likewise.
  if (isArray(a) && isArray(b)) return a.elements() == b.elements();
  if (isDictionary(a) && isDictionary(b)) return a.entries() == b.entries();
  return false;
}

void registerArchiveClass(ArchiveClass cls) {
  // Callers may leave NSObject out of the superclasses; it is added unless it already stands last,
  // so that every registered chain ends in it.
  if (cls.superclasses.empty() || cls.superclasses.back() != "NSObject") {
    cls.superclasses.push_back("NSObject");
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The name is copied first because cls is moved from in the next statement, where the right side
  // of the assignment is evaluated before the map is indexed. Registering a name again replaces
  // its class.
  std::string name = cls.name;
  r.classes[std::move(name)] = std::make_shared<const ArchiveClass>(std::move(cls));
}

// Writing

// The fields of one record: key and value, as references into the property list being built.
struct KeyedEncoder::Fields {
  // The two lists run in parallel: values[i] belongs to keys[i], so they have to grow together.
  std::vector<uint64_t> keys;
  std::vector<uint64_t> values;
};

// Writes the object table straight into the binary property list: an archive is mostly small
// records and links, which would cost a Value tree node each.
struct KeyedEncoder::Impl {
  // Has to stay the first member: the initializers of table and classKey below already add strings
  // to it.
  internal::BinaryPlistBuilder plist;
  // The object table: each entry's object in the property list. Entry 0 is "$null".
  std::vector<uint64_t> table{plist.addString(kNullEntry)};
  // UIDs by text, so that a string used many times, as a value or as a dictionary key, takes one
  // table entry.
  std::unordered_map<std::string, uint32_t> strings;
  std::unordered_map<std::string, uint32_t> classRecords;
  // Finished objects by address. A second link to the same object gets the first one's UID, which
  // keeps shared objects shared in the archive.
  std::unordered_map<const Archivable*, uint32_t> written;
  std::unordered_set<const Archivable*> open;  // objects whose fields are being written
  // Classes already looked up, so that a long run of objects of one class takes the registry lock
  // once.
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
  uint64_t classKey = plist.addString("$class");
  std::string error;
  size_t depth = 0;

  bool failed() const { return !error.empty(); }
  uint32_t fail(std::string reason) {
    // Later failures are often only consequences of the first, so the first reason stays. The 0
    // returned is also the UID of "$null"; it fits any place that wants a UID, and the archive is
    // discarded at the end.
    if (error.empty()) error = "keyed archive: " + std::move(reason);
    return 0;
  }

  // A new table entry for `ref` (or a placeholder to fill in), by its UID.
  uint32_t entry(uint64_t ref = 0) {
    // A UID is the entry's index and has to fit 32 bits; the largest one handed out is UINT32_MAX.
    if (table.size() > UINT32_MAX) return fail("too many objects");
    table.push_back(ref);
    return static_cast<uint32_t>(table.size() - 1);
  }

  uint64_t link(uint32_t uid) { return plist.addUid(uid); }

  uint32_t classRecord(const std::string& name, const std::vector<std::string>& chain) {
    // One record per class name: all instances link to the same entry, and the chain given with
    // the first of them is the one written.
    if (auto it = classRecords.find(name); it != classRecords.end()) return it->second;
    std::vector<uint64_t> links;
    links.reserve(chain.size());
    for (const std::string& link : chain) links.push_back(plist.addString(link));
    const uint64_t keys[] = {plist.addString("$classname"), plist.addString("$classes")};
    const uint64_t values[] = {plist.addString(name), plist.addArray(links)};
    const uint32_t uid = entry(plist.addDictionary(keys, values));
    classRecords.emplace(name, uid);
    return uid;
  }

  uint32_t classRecord(const BuiltIn& builtIn) { return classRecord(builtIn.name, builtIn.chain); }

  // A record of a built-in class: its fields, then "$class".
  uint64_t builtInRecord(const BuiltIn& cls, std::vector<uint64_t> keys,
                         std::vector<uint64_t> values) {
    keys.push_back(classKey);
    values.push_back(link(classRecord(cls)));
    return plist.addDictionary(keys, values);
  }

  // Nested containers and objects count toward the depth limit while their contents are
  // written.
  bool enter() {
    // Every successful enter() is matched by a --depth once the contents are written. The failure
    // paths skip it, which does no harm because an error ends the whole archive.
    if (depth >= kMaxPlistDepth) {
      fail("nesting too deep");
      return false;
    }
    ++depth;
    return true;
  }

  // Adds the text to the table on first use and answers the same UID afterwards.
  uint32_t string(const std::string& text) {
    if (auto it = strings.find(text); it != strings.end()) return it->second;
    const uint32_t uid = entry(plist.addString(text));
    strings.emplace(text, uid);
    return uid;
  }

  // An element of an array or a dictionary: nil has no place there.
  bool element(const Value& item, std::vector<uint64_t>& links) {
    if (item.isNull()) return elementIsNil();
    // The nested value is written completely before its link is noted, so a container's links are
    // ready by the time its own record is built.
    links.push_back(link(value(item)));
    return !failed();
  }
  bool element(const ArchiveObject& item, std::vector<uint64_t>& links) {
    if (item.isNil()) return elementIsNil();
    links.push_back(link(encode(item)));
    return !failed();
  }
  bool elementIsNil() {
    fail("an array or dictionary holds nil");
    return false;
  }

  template <class Items>
  uint32_t array(const Items& items) {
    if (!enter()) return 0;
    // The entry is reserved before the elements are written, so a container comes before its
    // contents. The array ["a"] as the root gives 0 "$null", 1 the array, 2 "a" and 3 the NSArray
    // class record.
    const uint32_t uid = entry();
    std::vector<uint64_t> links;
    links.reserve(items.size());
    for (const auto& item : items) {
      if (!element(item, links)) return 0;
    }
    --depth;
    // Building the record can add the class entry and so reallocate table. That is fine in an
    // assignment, whose right side is evaluated before table[uid]; a reference to the slot taken
    // earlier would dangle.
    table[uid] =
        builtInRecord(kArrayClass, {plist.addString("NS.objects")}, {plist.addArray(links)});
    return uid;
  }

  template <class Entries>
  uint32_t dictionary(const Entries& entries) {
    if (!enter()) return 0;
    const uint32_t uid = entry();
    std::vector<uint64_t> keys;
    std::vector<uint64_t> links;
    keys.reserve(entries.size());
    links.reserve(entries.size());
    for (const auto& [key, item] : entries) {
      // Keys are table entries too, linked like the objects. The two link lists stay in step,
      // since position i of one belongs to position i of the other.
      keys.push_back(link(string(key)));
      if (!element(item, links)) return 0;
    }
    --depth;
    table[uid] =
        builtInRecord(kDictionaryClass, {plist.addString("NS.keys"), plist.addString("NS.objects")},
                      {plist.addArray(keys), plist.addArray(links)});
    return uid;
  }

  uint32_t value(const Value& value) {
    switch (value.type()) {
      case Value::Type::Null:
        return 0;
      case Value::Type::String:
        return string(*value.stringPtr());
      case Value::Type::Date:
        // The stored time is counted from 2001: a date of 1700000000 seconds since 1970 is written
        // as 721692800. Dates are not shared, so two equal ones take two entries.
        return entry(builtInRecord(
            kDateClass, {plist.addString("NS.time")},
            {plist.addReal(value.asDate()->secondsSince1970 - kSecondsFrom1970To2001)}));
      case Value::Type::Array:
        return array(*value.arrayPtr());
      case Value::Type::Dictionary:
        return dictionary(*value.dictionaryPtr());
      default:
        return entry(scalar(value));  // numbers and data stand in the table as they are
    }
  }

  // A number or data as it stands in the list.
  uint64_t scalar(const Value& value) {
    // Called for what value() leaves over, so the default case here can only be data.
    switch (value.type()) {
      case Value::Type::Bool:
        return plist.addBool(*value.asBool());
      case Value::Type::Integer:
        return plist.addInteger(*value.asInteger());
      case Value::Type::Real:
        return plist.addReal(*value.asReal());
      default:
        return plist.addData(*value.dataPtr());
    }
  }

  uint32_t object(const std::shared_ptr<Archivable>& object) {
    // Three states are told apart: in written, the object is finished and its UID is reused; in
    // open, its fields are still being written and this link would close a cycle; in neither, it
    // is new.
    if (auto it = written.find(object.get()); it != written.end()) return it->second;
    if (open.count(object.get())) return fail("objects refer to one another in a cycle");
    const std::string name = object->archiveClassName();
    // The reference stays valid while nested objects add their own classes, because an
    // unordered_map does not move its elements when it grows.
    auto& cls = classes[name];
    if (!cls) cls = registeredClass(name);
    if (!cls || !cls->encode) return fail("class " + name + " is not registered");
    if (!enter()) return 0;
    open.insert(object.get());
    // Reserved before the fields are encoded, since those may add any number of entries of their
    // own.
    const uint32_t uid = entry();
    Fields fields;
    KeyedEncoder coder(*this, fields);
    try {
      // Calls back into the class, which adds fields through coder and may come back here for
      // nested objects. An exception becomes an ordinary failure, so none raised by the callback
      // leaves the archiver.
      cls->encode(*object, coder);
    } catch (const std::exception& e) {
      return fail("encoding " + name + " failed: " + e.what());
    }
    // The callback returns nothing, so a failure in a nested object shows only here.
    if (failed()) return 0;
    // The class itself leads the chain, followed by its superclasses, the same shape as the
    // built-in chains.
    std::vector<std::string> chain{name};
    chain.insert(chain.end(), cls->superclasses.begin(), cls->superclasses.end());
    fields.keys.push_back(classKey);
    fields.values.push_back(link(classRecord(name, chain)));
    table[uid] = plist.addDictionary(fields.keys, fields.values);
    open.erase(object.get());
    // Noted only once the record is complete, so a UID found in written never leads to an empty
    // placeholder.
    written.emplace(object.get(), uid);
    --depth;
    return uid;
  }

  uint32_t encode(const ArchiveObject& item) {
    // Nil is UID 0, the "$null" entry, and takes no entry of its own. After a failure nothing
    // further is written.
    if (failed() || item.isNil()) return 0;
    if (const Value* plain = item.valuePtr()) return value(*plain);
    if (const auto* items = item.arrayPtr()) return array(*items);
    if (const auto* entries = item.dictionaryPtr()) return dictionary(*entries);
    return object(item.object());
  }

  Data finish(uint32_t root) {
    // The table is copied into the list here, so the walk must be over and the placeholders
    // filled. What follows adds only the frame around it, no table entries.
    const uint64_t objects = plist.addArray(table);
    const uint64_t rootKey[] = {plist.addString("root")};
    const uint64_t rootLink[] = {link(root)};
    const uint64_t keys[] = {plist.addString("$archiver"), plist.addString("$version"),
                             plist.addString("$top"), plist.addString("$objects")};
    const uint64_t values[] = {plist.addString(kArchiverName), plist.addInteger(kArchiverVersion),
                               plist.addDictionary(rootKey, rootLink), objects};
    return plist.finish(plist.addDictionary(keys, values));
  }
};

// A key written twice keeps its last value, as in a dictionary.
void KeyedEncoder::put(std::string_view key, uint64_t valueRef) {
  // Repeats are found by comparing refs rather than text, which depends on addString giving equal
  // texts the same ref.
  const uint64_t keyRef = impl_.plist.addString(escapedKey(key));
  for (size_t i = 0; i < fields_.keys.size(); ++i) {
    if (fields_.keys[i] == keyRef) {
      fields_.values[i] = valueRef;
      return;
    }
  }
  fields_.keys.push_back(keyRef);
  fields_.values.push_back(valueRef);
}

void KeyedEncoder::encodeObject(std::string_view key, const ArchiveObject& object) {
  // A nil object is still written, as a link to "$null". The key therefore exists in the record:
  // containsValue says true for it, while decodeObject gives nil.
  put(key, impl_.link(impl_.encode(object)));
}
void KeyedEncoder::encodeBool(std::string_view key, bool value) {
  put(key, impl_.plist.addBool(value));
}
void KeyedEncoder::encodeInt32(std::string_view key, int32_t value) {
  put(key, impl_.plist.addInteger(value));
}
void KeyedEncoder::encodeInt64(std::string_view key, int64_t value) {
  put(key, impl_.plist.addInteger(value));
}
void KeyedEncoder::encodeFloat(std::string_view key, float value) {
  put(key, impl_.plist.addReal(value));
}
void KeyedEncoder::encodeDouble(std::string_view key, double value) {
  put(key, impl_.plist.addReal(value));
}
void KeyedEncoder::encodeBytes(std::string_view key, std::span<const uint8_t> bytes) {
  put(key, impl_.plist.addData(bytes));
}

std::optional<Data> KeyedArchiver::archivedData(const ArchiveObject& root, std::string* error) {
  KeyedEncoder::Impl impl;
  // The result is 0 both for a nil root and for a failure, so failed() decides. A nil root makes a
  // valid archive that reads back as nil.
  const uint32_t top = impl.encode(root);
  if (impl.failed()) {
    if (error) *error = impl.error;
    return std::nullopt;
  }
  return impl.finish(top);
}

bool KeyedArchiver::archiveRootObject(const ArchiveObject& root, const std::filesystem::path& path,
                                      std::string* error) {
  const std::optional<Data> data = archivedData(root, error);
  // The file is touched only when encoding succeeded, so a failed archive leaves what stood at
  // path as it was.
  return data && writeFileAtomically(path, *data, error);
}

// Reading

// A record's fields: each key's text and where its value is in the property list.
struct KeyedDecoder::Fields {
  // The names point into the decoder's keys deque, so these entries must not outlive the Impl that
  // filled them.
  std::vector<std::pair<const std::string*, uint64_t>> entries;

  std::optional<uint64_t> find(std::string_view key) const {
    // A plain scan in stored order: if a record repeats a key, its first value is the one found.
    for (const auto& [name, value] : entries) {
      if (*name == key) return value;
    }
    return std::nullopt;
  }
};

// Follows the object table through the binary property list itself, reading each entry when a
// link leads to it: an archive is mostly small records and links, which a Value tree of the
// whole list would cost a node each.
struct KeyedDecoder::Impl {
  using Object = internal::BinaryPlistView::Object;

  Impl(const internal::BinaryPlistView& plist, uint64_t budget)
      : plist(plist), keyIndex(plist.objectCount(), kUnread), budget(budget) {}

  // Both markers are negative, so that a slot of zero or more can be an index into keys.
  static constexpr int32_t kUnread = -1;
  static constexpr int32_t kNotText = -2;

  // Held by reference: the view, and the bytes it was opened on, have to outlive the decoder.
  const internal::BinaryPlistView& plist;
  Object table;               // the $objects array
  std::vector<uint8_t> open;  // entries whose record is being read, against cycles
  // Objects of registered classes once read, so that an object linked twice stays one.
  std::unordered_map<uint64_t, std::shared_ptr<Archivable>> objects;
  // Field names, read once per string of the list: records share them.
  std::vector<int32_t> keyIndex;
  std::deque<std::string> keys;  // stays put as it grows: fields point into it
  // Class names by the UID of their record. An empty optional remembers a record that proved
  // unreadable, so it is not read again.
  std::unordered_map<uint64_t, std::optional<std::string>> classNames;
  uint64_t budget;
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
  std::string error;

  bool failed() const { return !error.empty(); }
  ArchiveObject fail(std::string reason) {
    // The first reason wins, as in the encoder. The nil returned lets a caller fail and return in
    // one statement.
    if (error.empty()) error = "keyed archive: " + std::move(reason);
    return {};
  }

  // Every decoded entry and element costs one unit; the budget grows with the input, so a small
  // archive whose entries link to one another many times over cannot describe a huge graph.
  bool charge(uint64_t cost) {
    // Compared before the subtraction, because the budget is unsigned and would otherwise wrap
    // round to a huge number.
    if (cost > budget) {
      fail("the object graph expands far beyond the input");
      return false;
    }
    budget -= cost;
    return true;
  }

  bool read(uint64_t ref, Object& out) {
    std::string reason;
    if (plist.object(ref, out, &reason)) return true;
    fail(reason);
    return false;
  }

  std::optional<uint64_t> link(uint64_t ref) {
    Object object;
    // Nullopt has two causes: the object could not be read, which sets the error, or it is not a
    // UID, which does not. Callers add their own message, and fail() keeps the earlier one if
    // there is one.
    if (!read(ref, object) || object.kind != Object::Kind::Uid) return std::nullopt;
    return object.uid;
  }

  // The text of a string object used as a key; nullptr when it is no string.
  const std::string* key(uint64_t ref) {
    if (ref >= keyIndex.size()) return nullptr;
    if (keyIndex[ref] == kUnread) {
      Object object;
      // Marked before the read, so an object that is unreadable or no string is tried once and
      // then answered from the slot.
      keyIndex[ref] = kNotText;
      if (read(ref, object) && object.kind == Object::Kind::Scalar && object.scalar.isString()) {
        keys.push_back(std::move(*object.scalar.stringPtr()));
        keyIndex[ref] = static_cast<int32_t>(keys.size() - 1);
      }
    }
    return keyIndex[ref] >= 0 ? &keys[static_cast<size_t>(keyIndex[ref])] : nullptr;
  }

  bool fields(const Object& dictionary, Fields& out) {
    out.entries.reserve(dictionary.count);
    for (uint64_t i = 0; i < dictionary.count; ++i) {
      const std::string* name = key(plist.reference(dictionary, i));
      if (!name) {
        fail("a record key is not a string");
        return false;
      }
      // A dictionary's references hold all the keys first and then all the values. With 3 entries,
      // keys stand at 0 to 2 and their values at 3 to 5, hence count + i.
      out.entries.emplace_back(name, plist.reference(dictionary, dictionary.count + i));
    }
    return true;
  }

  // The class name of a record, from the class record its "$class" links to, read once.
  const std::string* className(const Fields& record) {
    const std::optional<uint64_t> classField = record.find("$class");
    if (!classField) return nullptr;
    const std::optional<uint64_t> uid = link(*classField);
    // UID 0 is "$null", which can be no class, and a UID at or past the end of the table leads
    // nowhere.
    if (!uid || *uid == 0 || *uid >= table.count) return nullptr;
    // Inserts an empty slot on first sight and fills it below; readClassName does not touch this
    // map, so the iterator stays good.
    auto [it, fresh] = classNames.try_emplace(*uid);
    if (fresh) it->second = readClassName(plist.reference(table, *uid));
    return it->second ? &*it->second : nullptr;
  }

  std::optional<std::string> readClassName(uint64_t ref) {
    Object cls;
    Fields record;
    if (!read(ref, cls) || cls.kind != Object::Kind::Dictionary || !fields(cls, record)) {
      return std::nullopt;
    }
    const std::optional<uint64_t> nameField = record.find("$classname");
    Object name;
    if (!nameField || !read(*nameField, name) || !name.scalar.isString()) return std::nullopt;
    // The superclass chain may be absent, but when present it must be an array of strings. It is
    // only checked, not kept: the name alone selects how a record is decoded.
    if (const std::optional<uint64_t> chainField = record.find("$classes")) {
      Object chain;
      if (!read(*chainField, chain) || chain.kind != Object::Kind::Array) return std::nullopt;
      for (uint64_t i = 0; i < chain.count; ++i) {
        Object link;
        if (!read(plist.reference(chain, i), link) || !link.scalar.isString()) {
          return std::nullopt;
        }
      }
    }
    return std::move(*name.scalar.stringPtr());
  }

  // The links of an array field of a record.
  bool links(const Fields& record, std::string_view field, Object& out) {
    const std::optional<uint64_t> ref = record.find(field);
    // A missing field and one that is no array both give false without an error, and the caller
    // names what was wrong.
    return ref && read(*ref, out) && out.kind == Object::Kind::Array;
  }

  // An element: a link to an entry that is not nil.
  ArchiveObject element(uint64_t ref, size_t depth) {
    const std::optional<uint64_t> uid = link(ref);
    if (!uid) return fail("an element is not a reference");
    ArchiveObject item = decode(*uid, depth + 1);
    // The archiver refuses nil elements, so the reader does as well. A nil that comes from a
    // failure is passed on with its own error.
    if (!failed() && item.isNil()) return fail("an array or dictionary holds nil");
    return item;
  }

  // Arrays and dictionaries are built as plain Values while their elements are plain, and
  // turn into ArchiveObject containers only when an object of a registered class turns up.
  ArchiveObject array(const Fields& record, size_t depth) {
    Object refs;
    if (!links(record, "NS.objects", refs)) return fail("an array without its elements");
    // Paid before anything is reserved, so the count in the input cannot ask for more room than
    // the budget covers. The elements are charged again as they decode: an array of 3 numbers
    // costs 1 for itself, 3 for its links and 3 for its entries.
    if (!charge(refs.count)) return {};
    Value::Array values;
    ArchiveObject::Array items;
    values.reserve(refs.count);
    for (uint64_t i = 0; i < refs.count; ++i) {
      ArchiveObject item = element(plist.reference(refs, i), depth);
      if (failed()) return {};
      // An empty items means that only plain elements have come so far. For 1, 2, an object, 3,
      // the first two gather in values, the object moves them over to items, and 3 then joins
      // items directly.
      if (items.empty() && item.valuePtr()) {
        values.push_back(std::move(*item.valuePtr()));
        continue;
      }
      if (items.empty()) {
        items.reserve(refs.count);
        for (Value& value : values) items.emplace_back(std::move(value));
      }
      items.push_back(std::move(item));
    }
    // An empty array ends here with both lists empty and comes out as a plain Value.
    if (!items.empty()) return ArchiveObject(std::move(items));
    return ArchiveObject(Value(std::move(values)));
  }

  ArchiveObject dictionary(const Fields& record, size_t depth) {
    Object keyRefs;
    Object refs;
    if (!links(record, "NS.keys", keyRefs) || !links(record, "NS.objects", refs) ||
        keyRefs.count != refs.count) {
      return fail("a dictionary whose keys and objects do not pair up");
    }
    if (!charge(refs.count)) return {};
    Value::Dictionary values;
    ArchiveObject::Dictionary entries;
    // An explicit flag, unlike in array(): it marks the one moment when the entries gathered so
    // far move from values to entries.
    bool plain = true;
    for (uint64_t i = 0; i < refs.count; ++i) {
      ArchiveObject name = element(plist.reference(keyRefs, i), depth);
      if (failed()) return {};
      // Points into name, which therefore has to live until the key is copied below.
      const Value* text = name.valuePtr();
      if (!text || !text->isString()) return fail("a dictionary key is not a string");
      ArchiveObject item = element(plist.reference(refs, i), depth);
      if (failed()) return {};
      std::string key = *text->stringPtr();
      if (plain && item.valuePtr()) {
        // A repeated key keeps its last item. The same holds across the change of container, since
        // the entries moved over can still be replaced below.
        values.insert_or_assign(std::move(key), std::move(*item.valuePtr()));
        continue;
      }
      if (plain) {
        for (auto& [k, value] : values) entries.emplace(k, std::move(value));
        plain = false;
      }
      entries.insert_or_assign(std::move(key), std::move(item));
    }
    if (!plain) return ArchiveObject(std::move(entries));
    return ArchiveObject(Value(std::move(values)));
  }

  // The plain value of a built-in record's field, of the kind `is` accepts.
  std::optional<Value> field(const Fields& record, std::string_view name,
                             bool (Value::*is)() const) {
    const std::optional<uint64_t> ref = record.find(name);
    Object object;
    // A missing field, an unreadable one and one of the wrong kind all give nullopt; only the
    // unreadable one sets the error here.
    if (!ref || !read(*ref, object) || object.kind != Object::Kind::Scalar ||
        !(object.scalar.*is)()) {
      return std::nullopt;
    }
    return std::move(object.scalar);
  }

  ArchiveObject record(const Fields& fields, size_t depth) {
    // Points into classNames. It stays valid while nested records add names, because growth of an
    // unordered_map does not move its elements.
    const std::string* name = className(fields);
    if (failed()) return {};
    if (!name) return fail("a record without a readable class");
    // Built-in names are matched before the registry is asked. Mutable variants decode to the same
    // kinds as the immutable ones and are written back under the immutable name.
    if (*name == "NSArray" || *name == "NSMutableArray") return array(fields, depth);
    if (*name == "NSDictionary" || *name == "NSMutableDictionary") {
      return dictionary(fields, depth);
    }
    if (*name == "NSDate") {
      // The time may be an integer or a real, but a bool is refused. The offset undoes the one in
      // the encoder: 721692800 becomes 1700000000 seconds since 1970.
      std::optional<Value> time = field(fields, "NS.time", &Value::isNumber);
      if (!time || time->isBool()) return fail("a date without its time");
      return Value(Date{*time->asReal() + kSecondsFrom1970To2001});
    }
    if (*name == "NSString" || *name == "NSMutableString") {
      std::optional<Value> text = field(fields, "NS.string", &Value::isString);
      if (!text) return fail("a string record without its text");
      return std::move(*text);
    }
    if (*name == "NSData" || *name == "NSMutableData") {
      std::optional<Value> bytes = field(fields, "NS.data", &Value::isData);
      if (!bytes) return fail("a data record without its bytes");
      return std::move(*bytes);
    }
    // Held by a shared pointer of its own, so the class stays alive for as long as its decode
    // runs.
    const std::shared_ptr<const ArchiveClass> cls = registered(*name);
    if (!cls || !cls->decode) return fail("class " + *name + " is not registered");
    // The coder works on this call's fields and on the shared decoder state, so it is good only
    // during the callback.
    KeyedDecoder coder(*this, fields, *name, depth);
    std::shared_ptr<Archivable> object;
    try {
      object = cls->decode(coder);
    } catch (const std::exception& e) {
      return fail("decoding " + *name + " failed: " + e.what());
    }
    // A class may return an object although one of its fields failed to decode; such an object is
    // dropped here.
    if (failed()) return {};
    return ArchiveObject(std::move(object));
  }

  std::shared_ptr<const ArchiveClass> registered(const std::string& name) {
    auto& cls = classes[name];
    // Only a class that was found is remembered; a null slot is looked up again next time.
    if (!cls) cls = registeredClass(name);
    return cls;
  }

  ArchiveObject decode(uint64_t uid, size_t depth) {
    // UID 0 is nil by definition and costs nothing. After a failure all further links read as nil,
    // so a callback still running ends quickly.
    if (failed() || uid == 0) return {};
    if (uid >= table.count) return fail("a reference out of range");
    if (!charge(1)) return {};
    // Looked up after the charge, so even links to an object already read are counted. Finished
    // objects are found here; one still being read is caught by the next line.
    if (auto it = objects.find(uid); it != objects.end()) return ArchiveObject(it->second);
    if (open[uid]) return fail("objects refer to one another in a cycle");
    Object entry;
    if (!read(plist.reference(table, uid), entry)) return {};
    switch (entry.kind) {
      case Object::Kind::Scalar:
        // Scalars are read afresh for each link to them.
        return ArchiveObject(std::move(entry.scalar));
      case Object::Kind::Uid:
        return fail("a reference stands in the object table");
      case Object::Kind::Array:
        return fail("a bare array stands in the object table");
      case Object::Kind::Dictionary:
        break;
    }
    // Records nest as deep as the archiver lets containers and objects nest, no deeper.
    if (depth >= kMaxPlistDepth) return fail("nesting too deep");
    Fields fields;
    if (!this->fields(entry, fields)) return {};
    // Set only while this record's contents are read. Two links to one record in turn are allowed;
    // a link back to it from inside its own contents is a cycle, whether it runs through objects,
    // arrays or dictionaries.
    open[uid] = true;
    ArchiveObject out = record(fields, depth);
    open[uid] = false;
    if (failed()) return {};
    // Only objects of registered classes have an identity to keep. Arrays, dictionaries and other
    // records are rebuilt for each link and charged each time.
    if (auto object = out.object()) objects.emplace(uid, std::move(object));
    return out;
  }

  // The root's link, after checking the archive's frame: the archiver's name and version, and
  // an object table opened by $null.
  std::optional<uint64_t> root() {
    Object top;
    Fields frame;
    if (!read(plist.top(), top) || top.kind != Object::Kind::Dictionary || !fields(top, frame)) {
      fail("no archive at the top");
      return std::nullopt;
    }
    const std::optional<Value> archiver = field(frame, "$archiver", &Value::isString);
    const std::optional<Value> version = field(frame, "$version", &Value::isInteger);
    // Both are compared for equality, so a later version is refused as well as another archiver.
    if (!archiver || *archiver != Value(std::string(kArchiverName)) || !version ||
        *version != Value(kArchiverVersion)) {
      fail("not an archive of this archiver and version");
      return std::nullopt;
    }
    Object first;
    // Fills table, on which the later lookups by UID depend. The first entry must be "$null"
    // because decode treats UID 0 as nil without looking at it.
    if (!links(frame, "$objects", table) || table.count == 0 ||
        !read(plist.reference(table, 0), first) || first.scalar != Value(std::string(kNullEntry))) {
      fail("no object table beginning with $null");
      return std::nullopt;
    }
    // One flag per table entry. This must happen before the first decode, which checks a UID
    // against table.count alone and then indexes open with it.
    open.assign(table.count, false);
    const std::optional<uint64_t> topRef = frame.find("$top");
    Object topDictionary;
    Fields topFields;
    if (!topRef || !read(*topRef, topDictionary) ||
        topDictionary.kind != Object::Kind::Dictionary || !fields(topDictionary, topFields)) {
      fail("no root object");
      return std::nullopt;
    }
    const std::optional<uint64_t> rootRef = topFields.find("root");
    const std::optional<uint64_t> uid = rootRef ? link(*rootRef) : std::nullopt;
    if (!uid) {
      fail("no root object");
      return std::nullopt;
    }
    // May be 0: that is the archive of a nil root, not a failure.
    return uid;
  }
};

std::optional<Value> KeyedDecoder::plain(std::string_view key, const char* kind) {
  const std::optional<uint64_t> ref = fields_.find(escapedKey(key));
  // An absent field is no error: the typed readers below turn it into false, 0 or nullopt, so a
  // class can read records written before it gained the field.
  if (!ref) return std::nullopt;
  Impl::Object object;
  if (!impl_.read(*ref, object)) return std::nullopt;
  if (object.kind != Impl::Object::Kind::Scalar) {
    fail("field " + std::string(key) + " of " + className_ + " is not " + kind);
    return std::nullopt;
  }
  return std::move(object.scalar);
}

bool KeyedDecoder::containsValue(std::string_view key) const {
  return fields_.find(escapedKey(key)).has_value();
}

ArchiveObject KeyedDecoder::decodeObject(std::string_view key) {
  const std::optional<uint64_t> ref = fields_.find(escapedKey(key));
  // Both an absent field and an earlier failure read as nil, and only the latter leaves an error.
  if (!ref || impl_.failed()) return {};
  const std::optional<uint64_t> uid = impl_.link(*ref);
  if (!uid) {
    return impl_.fail("field " + std::string(key) + " of " + className_ + " is not an object");
  }
  // One level deeper than the object being decoded, so nesting through fields counts toward the
  // same limit as nesting through arrays and dictionaries.
  return impl_.decode(*uid, depth_ + 1);
}

bool KeyedDecoder::decodeBool(std::string_view key) {
  const std::optional<Value> value = plain(key, "a bool");
  if (!value) return false;
  // An integer is taken for a bool here, and a bool for an integer in decodeInt64, so either
  // spelling of a flag can be read.
  if (value->isBool() || value->isInteger()) return *value->asBool();
  fail("field " + std::string(key) + " of " + className_ + " is not a bool");
  return false;
}

int64_t KeyedDecoder::decodeInt64(std::string_view key) {
  const std::optional<Value> value = plain(key, "an integer");
  if (!value) return 0;
  if (value->isInteger() || value->isBool()) return *value->asInteger();
  fail("field " + std::string(key) + " of " + className_ + " is not an integer");
  return 0;
}

int32_t KeyedDecoder::decodeInt32(std::string_view key) {
  const int64_t value = decodeInt64(key);
  // A value too wide is an error rather than being cut to its low bits. After a failure in
  // decodeInt64 the value is 0, which passes this test, so the first reason stands.
  if (value < INT32_MIN || value > INT32_MAX) {
    fail("field " + std::string(key) + " of " + className_ + " does not fit 32 bits");
    return 0;
  }
  return static_cast<int32_t>(value);
}

double KeyedDecoder::decodeDouble(std::string_view key) {
  const std::optional<Value> value = plain(key, "a number");
  if (!value) return 0;
  // Integers are accepted, since a whole number may have been stored as one; bools are not.
  if (value->isReal() || value->isInteger()) return *value->asReal();
  fail("field " + std::string(key) + " of " + className_ + " is not a number");
  return 0;
}

float KeyedDecoder::decodeFloat(std::string_view key) {
  return static_cast<float>(decodeDouble(key));
}

std::optional<Data> KeyedDecoder::decodeBytes(std::string_view key) {
  std::optional<Value> value = plain(key, "bytes");
  if (!value) return std::nullopt;
  // An empty field gives empty Data, which a caller can tell from the nullopt of an absent one.
  if (const Data* bytes = value->dataPtr()) return *bytes;
  fail("field " + std::string(key) + " of " + className_ + " is not bytes");
  return std::nullopt;
}

void KeyedDecoder::fail(std::string_view reason) {
  // Also lets a class reject its own record: once a reason is set, the object its decode returns
  // is dropped.
  impl_.fail(std::string(reason));
}

ArchiveObject KeyedUnarchiver::unarchiveObject(std::span<const uint8_t> bytes, std::string* error) {
  auto refuse = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return ArchiveObject();
  };
  // The phone wrote archives in the binary form; one in text is read through that form.
  std::optional<Data> binary;
  constexpr std::string_view kBinaryMagic = "bplist";
  // The length is tested first, so that the comparison does not read past the end of a short
  // input.
  if (bytes.size() < kBinaryMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kBinaryMagic.size()) !=
          kBinaryMagic) {
    std::string reason;
    const std::optional<Value> text = parsePropertyList(bytes, &reason);
    if (!text) return refuse("keyed archive: " + reason);
    binary = serializePropertyList(*text, PlistFormat::Binary, &reason);
    if (!binary) return refuse("keyed archive: " + reason);
    // From here on bytes looks into binary, which is why binary is declared outside this block: it
    // has to live until decoding ends.
    bytes = *binary;
  }
  std::string reason;
  const std::optional<internal::BinaryPlistView> plist =
      internal::BinaryPlistView::open(bytes, &reason);
  if (!plist) return refuse("keyed archive: " + reason);

  // The budget is four units per byte of the binary form plus 65536, so small archives have room
  // to spare: 1000 bytes allow 69536 units.
  KeyedDecoder::Impl impl(*plist, uint64_t{4} * bytes.size() + (uint64_t{1} << 16));
  // Has to run before decode, because it fills the object table and the cycle flags.
  const std::optional<uint64_t> root = impl.root();
  ArchiveObject object = root ? impl.decode(*root, 0) : ArchiveObject();
  if (impl.failed()) return refuse(impl.error);
  // With the error cleared, a caller can tell an archived nil from a failure, as both return nil.
  if (error) error->clear();
  return object;
}

ArchiveObject KeyedUnarchiver::unarchiveObjectWithFile(const std::filesystem::path& path,
                                                       std::string* error, uint64_t maxBytes) {
  if (error) error->clear();
  bool missing = false;
  const std::optional<Data> bytes =
      readRegularFile(path, maxBytes, error, &missing, LinkAtPath::kFollow);
  if (!bytes) {
    // A file that does not exist is no error: the result is nil with an empty error, while other
    // read failures keep their reason.
    if (missing && error) error->clear();
    return {};
  }
  return unarchiveObject(*bytes, error);
}

}  // namespace platform
