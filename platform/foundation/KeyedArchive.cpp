#include "platform/foundation/KeyedArchive.h"

#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

constexpr std::string_view kArchiverName = "NSKeyedArchiver";
constexpr int64_t kArchiverVersion = 100000;
constexpr std::string_view kNullEntry = "$null";
// Archive dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

const std::vector<std::string> kObjectChain = {"NSObject"};

// The class records the built-in kinds are written with.
struct BuiltIn {
  const char* name;
  std::vector<std::string> chain;
};
const BuiltIn kArrayClass{"NSArray", {"NSArray", "NSObject"}};
const BuiltIn kDictionaryClass{"NSDictionary", {"NSDictionary", "NSObject"}};
const BuiltIn kDateClass{"NSDate", {"NSDate", "NSObject"}};

std::optional<uint64_t> uidOf(const Value& value) {
  const Value::Dictionary* dictionary = value.dictionaryPtr();
  if (!dictionary || dictionary->size() != 1) return std::nullopt;
  const auto& [key, number] = *dictionary->begin();
  if (key != "CF$UID" || !number.isInteger() || *number.asInteger() < 0) return std::nullopt;
  return static_cast<uint64_t>(*number.asInteger());
}

// A field key beginning with "$" gets one more, so that no field can pass for "$class".
std::string escapedKey(std::string_view key) {
  if (!key.empty() && key.front() == '$') return "$" + std::string(key);
  return std::string(key);
}

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
};

Registry& registry() {
  static Registry* r = new Registry;  // used by objects destroyed at exit
  return *r;
}

std::shared_ptr<const ArchiveClass> registeredClass(const std::string& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

bool isPlainArray(const ArchiveObject& object) {
  return object.arrayPtr() || (object.valuePtr() && object.valuePtr()->isArray());
}

bool isPlainDictionary(const ArchiveObject& object) {
  return object.dictionaryPtr() || (object.valuePtr() && object.valuePtr()->isDictionary());
}

}  // namespace

// ArchiveObject

ArchiveObject::ArchiveObject(Value value) {
  if (!value.isNull()) v_ = std::move(value);
}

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
  if (a.object() || b.object()) return a.object() == b.object();
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  if (a.valuePtr() && b.valuePtr()) return *a.valuePtr() == *b.valuePtr();
  if (isPlainArray(a) && isPlainArray(b)) return a.elements() == b.elements();
  if (isPlainDictionary(a) && isPlainDictionary(b)) return a.entries() == b.entries();
  return false;
}

void registerArchiveClass(ArchiveClass cls) {
  if (cls.superclasses.empty() || cls.superclasses.back() != "NSObject") {
    cls.superclasses.push_back("NSObject");
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::string name = cls.name;
  r.classes[std::move(name)] = std::make_shared<const ArchiveClass>(std::move(cls));
}

// Writing

// The fields of one record: key and value, as references into the property list being built.
struct KeyedEncoder::Fields {
  std::vector<uint64_t> keys;
  std::vector<uint64_t> values;
};

// Writes the object table straight into the binary property list: an archive is mostly small
// records and links, which would cost a Value tree node each.
struct KeyedEncoder::Impl {
  internal::BinaryPlistBuilder plist;
  // The object table: each entry's object in the property list. Entry 0 is "$null".
  std::vector<uint64_t> table{plist.addString(kNullEntry)};
  std::unordered_map<std::string, uint32_t> strings;
  std::unordered_map<std::string, uint32_t> classRecords;
  std::unordered_map<const Archivable*, uint32_t> written;
  std::unordered_set<const Archivable*> open;  // objects whose fields are being written
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
  uint64_t classKey = plist.addString("$class");
  std::string error;
  size_t depth = 0;

  bool failed() const { return !error.empty(); }
  uint32_t fail(std::string reason) {
    if (error.empty()) error = "keyed archive: " + std::move(reason);
    return 0;
  }

  // A new table entry for `ref` (or a placeholder to fill in), by its UID.
  uint32_t entry(uint64_t ref = 0) {
    if (table.size() > UINT32_MAX) return fail("too many objects");
    table.push_back(ref);
    return static_cast<uint32_t>(table.size() - 1);
  }

  uint64_t link(uint32_t uid) { return plist.addUid(uid); }

  uint32_t classRecord(const std::string& name, const std::vector<std::string>& chain) {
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
    if (depth >= kMaxPlistDepth) {
      fail("nesting too deep");
      return false;
    }
    ++depth;
    return true;
  }

  uint32_t string(const std::string& text) {
    if (auto it = strings.find(text); it != strings.end()) return it->second;
    const uint32_t uid = entry(plist.addString(text));
    strings.emplace(text, uid);
    return uid;
  }

  // An element of an array or a dictionary: nil has no place there.
  bool element(const Value& item, std::vector<uint64_t>& links) {
    if (item.isNull()) return elementIsNil();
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
    const uint32_t uid = entry();
    std::vector<uint64_t> links;
    links.reserve(items.size());
    for (const auto& item : items) {
      if (!element(item, links)) return 0;
    }
    --depth;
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
    if (auto it = written.find(object.get()); it != written.end()) return it->second;
    if (open.count(object.get())) return fail("objects refer to one another in a cycle");
    const std::string name = object->archiveClassName();
    auto& cls = classes[name];
    if (!cls) cls = registeredClass(name);
    if (!cls || !cls->encode) return fail("class " + name + " is not registered");
    if (!enter()) return 0;
    open.insert(object.get());
    const uint32_t uid = entry();
    Fields fields;
    KeyedEncoder coder(*this, fields);
    try {
      cls->encode(*object, coder);
    } catch (const std::exception& e) {
      return fail("encoding " + name + " failed: " + e.what());
    }
    if (failed()) return 0;
    std::vector<std::string> chain{name};
    chain.insert(chain.end(), cls->superclasses.begin(), cls->superclasses.end());
    fields.keys.push_back(classKey);
    fields.values.push_back(link(classRecord(name, chain)));
    table[uid] = plist.addDictionary(fields.keys, fields.values);
    open.erase(object.get());
    written.emplace(object.get(), uid);
    --depth;
    return uid;
  }

  uint32_t encode(const ArchiveObject& item) {
    if (failed() || item.isNil()) return 0;
    if (const Value* plain = item.valuePtr()) return value(*plain);
    if (const auto* items = item.arrayPtr()) return array(*items);
    if (const auto* entries = item.dictionaryPtr()) return dictionary(*entries);
    return object(item.object());
  }

  Data finish(uint32_t root) {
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
  return data && writeFileAtomically(path, *data, error);
}

// Reading

struct KeyedDecoder::Impl {
  explicit Impl(const Value::Array& objects, uint64_t budget)
      : objects(objects), state(objects.size(), kUnread), memo(objects.size()), budget(budget) {}

  enum State : uint8_t { kUnread, kOpen, kRead };

  const Value::Array& objects;
  std::vector<uint8_t> state;
  // Entries used more than once are kept once read: objects of registered classes so that they
  // stay shared, plain values so that they are not decoded twice.
  std::vector<ArchiveObject> memo;
  std::vector<uint64_t> memoCost;
  std::vector<uint32_t> uses;
  uint64_t budget;
  std::unordered_map<std::string, std::shared_ptr<const ArchiveClass>> classes;
  std::string error;

  bool failed() const { return !error.empty(); }
  ArchiveObject fail(std::string reason) {
    if (error.empty()) error = "keyed archive: " + std::move(reason);
    return {};
  }

  // Every decoded element costs one unit, a shared entry its whole size at each use; the budget
  // grows with the input, so a small archive cannot describe a huge graph.
  bool charge(uint64_t cost) {
    if (cost > budget) {
      fail("the object graph expands far beyond the input");
      return false;
    }
    budget -= cost;
    return true;
  }

  void countUses(const Value& value) {
    if (auto index = uidOf(value)) {
      if (*index < uses.size() && uses[*index] < UINT32_MAX) ++uses[*index];
      return;
    }
    if (const Value::Array* items = value.arrayPtr()) {
      for (const Value& item : *items) countUses(item);
    } else if (const Value::Dictionary* fields = value.dictionaryPtr()) {
      for (const auto& [key, item] : *fields) countUses(item);
    }
  }

  // The table's entries nest two levels at most (records holding arrays of UIDs), so counting
  // recurses that far only: deeper plain arrays are not part of the layout.
  void countAllUses() {
    uses.assign(objects.size(), 0);
    memoCost.assign(objects.size(), 0);
    for (const Value& entry : objects) {
      if (const Value::Dictionary* fields = entry.dictionaryPtr()) {
        for (const auto& [key, item] : *fields) {
          if (const Value::Array* items = item.arrayPtr()) {
            for (const Value& element : *items) countUses(element);
          } else {
            countUses(item);
          }
        }
      }
    }
  }

  std::shared_ptr<const ArchiveClass> registered(const std::string& name) {
    auto& cls = classes[name];
    if (!cls) cls = registeredClass(name);
    return cls;
  }

  // The class name of a record, read from the class record its "$class" refers to.
  const std::string* className(const Value::Dictionary& record) {
    auto it = record.find("$class");
    if (it == record.end()) return nullptr;
    auto index = uidOf(it->second);
    if (!index || *index == 0 || *index >= objects.size()) return nullptr;
    const Value& cls = objects[*index];
    const std::string* name = cls["$classname"].stringPtr();
    if (!name) return nullptr;
    if (cls.contains("$classes")) {
      const Value::Array* chain = cls["$classes"].arrayPtr();
      if (!chain) return nullptr;
      for (const Value& link : *chain) {
        if (!link.isString()) return nullptr;
      }
    }
    return name;
  }

  // The UIDs of an array field, every one in range.
  const Value::Array* references(const Value::Dictionary& record, std::string_view key) {
    auto it = record.find(key);
    if (it == record.end() || !it->second.isArray()) return nullptr;
    return it->second.arrayPtr();
  }

  ArchiveObject array(const Value::Dictionary& record, size_t depth) {
    const Value::Array* refs = references(record, "NS.objects");
    if (!refs) return fail("an array without its elements");
    if (!charge(refs->size())) return {};
    ArchiveObject::Array items;
    items.reserve(refs->size());
    bool plain = true;
    for (const Value& ref : *refs) {
      ArchiveObject item = element(ref, depth);
      if (failed()) return {};
      plain = plain && item.valuePtr();
      items.push_back(std::move(item));
    }
    if (!plain) return ArchiveObject(std::move(items));
    Value::Array values;
    values.reserve(items.size());
    for (ArchiveObject& item : items) values.push_back(std::move(*item.valuePtr()));
    return ArchiveObject(Value(std::move(values)));
  }

  ArchiveObject dictionary(const Value::Dictionary& record, size_t depth) {
    const Value::Array* keys = references(record, "NS.keys");
    const Value::Array* refs = references(record, "NS.objects");
    if (!keys || !refs || keys->size() != refs->size()) {
      return fail("a dictionary whose keys and objects do not pair up");
    }
    if (!charge(refs->size())) return {};
    ArchiveObject::Dictionary entries;
    bool plain = true;
    for (size_t i = 0; i < refs->size(); ++i) {
      ArchiveObject key = element((*keys)[i], depth);
      if (failed()) return {};
      const Value* text = key.valuePtr();
      if (!text || !text->isString()) return fail("a dictionary key is not a string");
      ArchiveObject item = element((*refs)[i], depth);
      if (failed()) return {};
      plain = plain && item.valuePtr();
      entries.insert_or_assign(*text->stringPtr(), std::move(item));
    }
    if (!plain) return ArchiveObject(std::move(entries));
    Value::Dictionary values;
    for (auto& [key, item] : entries) values.emplace(key, std::move(*item.valuePtr()));
    return ArchiveObject(Value(std::move(values)));
  }

  ArchiveObject element(const Value& ref, size_t depth) {
    auto index = uidOf(ref);
    if (!index) return fail("an element is not a reference");
    ArchiveObject item = decode(*index, depth + 1);
    if (!failed() && item.isNil()) return fail("an array or dictionary holds nil");
    return item;
  }

  ArchiveObject record(const Value::Dictionary& fields, size_t depth) {
    const std::string* name = className(fields);
    if (!name) return fail("a record without a readable class");
    if (*name == "NSArray" || *name == "NSMutableArray") return array(fields, depth);
    if (*name == "NSDictionary" || *name == "NSMutableDictionary") {
      return dictionary(fields, depth);
    }
    auto field = [&](std::string_view key) -> const Value& {
      auto it = fields.find(key);
      return it == fields.end() ? Value::null() : it->second;
    };
    if (*name == "NSDate") {
      const Value& time = field("NS.time");
      if (!time.isReal() && !time.isInteger()) return fail("a date without its time");
      return Value(Date{*time.asReal() + kSecondsFrom1970To2001});
    }
    if (*name == "NSString" || *name == "NSMutableString") {
      if (!field("NS.string").isString()) return fail("a string record without its text");
      return field("NS.string");
    }
    if (*name == "NSData" || *name == "NSMutableData") {
      if (!field("NS.data").isData()) return fail("a data record without its bytes");
      return field("NS.data");
    }
    const std::shared_ptr<const ArchiveClass> cls = registered(*name);
    if (!cls || !cls->decode) return fail("class " + *name + " is not registered");
    KeyedDecoder coder(*this, fields, *name, depth);
    std::shared_ptr<Archivable> object;
    try {
      object = cls->decode(coder);
    } catch (const std::exception& e) {
      return fail("decoding " + *name + " failed: " + e.what());
    }
    if (failed()) return {};
    return ArchiveObject(std::move(object));
  }

  ArchiveObject decode(uint64_t index, size_t depth) {
    if (failed() || index == 0) return {};
    if (index >= objects.size()) return fail("a reference out of range");
    if (state[index] == kOpen) return fail("objects refer to one another in a cycle");
    if (state[index] == kRead) {
      if (!charge(memoCost[index])) return {};
      return memo[index];
    }
    const uint64_t budgetBefore = budget;
    if (!charge(1)) return {};
    const Value& entry = objects[index];
    ArchiveObject out;
    switch (entry.type()) {
      case Value::Type::Dictionary:
        if (uidOf(entry)) return fail("a reference stands in the object table");
        // Records nest as deep as the archiver lets containers and objects nest, no deeper.
        if (depth >= kMaxPlistDepth) return fail("nesting too deep");
        state[index] = kOpen;
        out = record(*entry.dictionaryPtr(), depth);
        if (failed()) return {};
        break;
      case Value::Type::Array:
        return fail("a bare array stands in the object table");
      default:
        out = ArchiveObject(entry);
        break;
    }
    state[index] = kUnread;
    if (uses[index] > 1) {
      state[index] = kRead;
      memo[index] = out;
      memoCost[index] = budgetBefore - budget;
    }
    return out;
  }
};

const Value* KeyedDecoder::find(std::string_view key) const {
  auto it = record_.find(escapedKey(key));
  return it == record_.end() ? nullptr : &it->second;
}

bool KeyedDecoder::containsValue(std::string_view key) const {
  return find(key) != nullptr;
}

ArchiveObject KeyedDecoder::decodeObject(std::string_view key) {
  const Value* value = find(key);
  if (!value || impl_.failed()) return {};
  auto index = uidOf(*value);
  if (!index)
    return impl_.fail("field " + std::string(key) + " of " + className_ + " is not an object");
  return impl_.decode(*index, depth_ + 1);
}

bool KeyedDecoder::decodeBool(std::string_view key) {
  const Value* value = find(key);
  if (!value) return false;
  if (value->isBool() || value->isInteger()) return *value->asBool();
  fail("field " + std::string(key) + " of " + className_ + " is not a bool");
  return false;
}

int64_t KeyedDecoder::decodeInt64(std::string_view key) {
  const Value* value = find(key);
  if (!value) return 0;
  if (value->isInteger() || value->isBool()) return *value->asInteger();
  fail("field " + std::string(key) + " of " + className_ + " is not an integer");
  return 0;
}

int32_t KeyedDecoder::decodeInt32(std::string_view key) {
  const int64_t value = decodeInt64(key);
  if (value < INT32_MIN || value > INT32_MAX) {
    fail("field " + std::string(key) + " of " + className_ + " does not fit 32 bits");
    return 0;
  }
  return static_cast<int32_t>(value);
}

double KeyedDecoder::decodeDouble(std::string_view key) {
  const Value* value = find(key);
  if (!value) return 0;
  if (value->isReal() || value->isInteger()) return *value->asReal();
  fail("field " + std::string(key) + " of " + className_ + " is not a number");
  return 0;
}

float KeyedDecoder::decodeFloat(std::string_view key) {
  return static_cast<float>(decodeDouble(key));
}

std::optional<Data> KeyedDecoder::decodeBytes(std::string_view key) {
  const Value* value = find(key);
  if (!value) return std::nullopt;
  if (const Data* bytes = value->dataPtr()) return *bytes;
  fail("field " + std::string(key) + " of " + className_ + " is not bytes");
  return std::nullopt;
}

void KeyedDecoder::fail(std::string_view reason) {
  impl_.fail(std::string(reason));
}

ArchiveObject KeyedUnarchiver::unarchiveObject(std::span<const uint8_t> bytes, std::string* error) {
  auto refuse = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return ArchiveObject();
  };
  std::string plistError;
  const std::optional<Value> archive = parsePropertyList(bytes, &plistError);
  if (!archive) return refuse("keyed archive: " + plistError);
  const Value& objects = (*archive)["$objects"];
  if ((*archive)["$archiver"] != Value(std::string(kArchiverName)) ||
      !(*archive)["$version"].isInteger() || (*archive)["$version"] != Value(kArchiverVersion)) {
    return refuse("keyed archive: not an archive of this archiver and version");
  }
  if (!objects.isArray() || objects[size_t{0}] != Value(std::string(kNullEntry))) {
    return refuse("keyed archive: no object table beginning with $null");
  }
  const std::optional<uint64_t> root = uidOf((*archive)["$top"]["root"]);
  if (!root) return refuse("keyed archive: no root object");

  KeyedDecoder::Impl impl(*objects.arrayPtr(), uint64_t{4} * bytes.size() + (uint64_t{1} << 16));
  impl.countAllUses();
  if (*root < impl.uses.size()) ++impl.uses[*root];
  ArchiveObject object = impl.decode(*root, 0);
  if (impl.failed()) return refuse(impl.error);
  if (error) error->clear();
  return object;
}

ArchiveObject KeyedUnarchiver::unarchiveObjectWithFile(const std::filesystem::path& path,
                                                       std::string* error) {
  if (error) error->clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  const std::optional<Data> bytes = readFile(path, error);
  if (!bytes) return {};
  return unarchiveObject(*bytes, error);
}

}  // namespace platform
