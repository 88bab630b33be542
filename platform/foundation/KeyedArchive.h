// Keyed archives: the phone platform's way of storing a graph of objects, kept here in the same
// layout so that the SDKs' files, keychain items and stored records read as they did there. An
// archive is a binary property list holding the archiver's name ("NSKeyedArchiver") and version
// (100000), the top object under "$top" / "root", and the object table "$objects", whose entry 0
// is "$null" (nil) and whose other entries refer to one another by UID. Strings, numbers and data
// stand in the table as they are; dates, arrays and dictionaries, and objects of registered
// classes, are records whose "$class" names a class record ("$classname" and the class chain
// "$classes").
//
// Reading trusts nothing: truncated or wrongly shaped input, UIDs out of range, cycles,
// unregistered classes, values of the wrong kind and nesting deeper than kMaxPlistDepth all give
// nil with a reason, never a crash or unbounded recursion, and shared entries are charged each
// time they are used so that a small archive cannot expand into a huge graph.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class KeyedEncoder;
class KeyedDecoder;

// An object of a class that is archived field by field. Its class must be registered (below)
// under the name that archiveClassName() answers before it is archived or unarchived.
class Archivable {
 public:
  virtual ~Archivable() = default;
  virtual std::string archiveClassName() const = 0;
};

// One object of an archive: nil, a plain value (a string, number, date or data, or an array or
// dictionary of plain values only), an array or dictionary that holds objects of registered
// classes, or such an object itself. Unarchiving gives every subtree that holds plain values
// only as one Value, so an archived dictionary of strings comes back as a Value dictionary.
class ArchiveObject {
 public:
  using Array = std::vector<ArchiveObject>;
  using Dictionary = std::map<std::string, ArchiveObject, std::less<>>;

  ArchiveObject() = default;
  ArchiveObject(std::nullptr_t) {}
  // A null Value is nil.
  ArchiveObject(Value value);
  template <class T>
  requires(std::constructible_from<Value, T> && !std::same_as<std::decay_t<T>, Value> &&
           !std::same_as<std::decay_t<T>, std::nullptr_t>) ArchiveObject(T&& value)
      : ArchiveObject(Value(std::forward<T>(value))) {}
  ArchiveObject(Array array) : v_(std::move(array)) {}
  ArchiveObject(Dictionary dictionary) : v_(std::move(dictionary)) {}
  template <class T>
  requires std::derived_from<T, Archivable> ArchiveObject(std::shared_ptr<T> object) {
    if (object) v_ = std::shared_ptr<Archivable>(std::move(object));
  }

  bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
  // The plain value, when that is what this is.
  const Value* valuePtr() const { return std::get_if<Value>(&v_); }
  Value* valuePtr() { return std::get_if<Value>(&v_); }
  // The array or dictionary that holds objects of registered classes, when that is what this is.
  const Array* arrayPtr() const { return std::get_if<Array>(&v_); }
  const Dictionary* dictionaryPtr() const { return std::get_if<Dictionary>(&v_); }
  // The object of a registered class, when that is what this is.
  std::shared_ptr<Archivable> object() const {
    const auto* object = std::get_if<std::shared_ptr<Archivable>>(&v_);
    return object ? *object : nullptr;
  }
  template <class T>
  std::shared_ptr<T> objectAs() const {
    return std::dynamic_pointer_cast<T>(object());
  }

  // The elements of an array, whichever way it is held; empty for anything else.
  Array elements() const;
  // The entries of a dictionary, whichever way it is held; empty for anything else.
  Dictionary entries() const;
  // The whole object as a plain value: nullopt when an object of a registered class is inside;
  // nil gives a null Value.
  std::optional<Value> toValue() const;

  // Deep equality; an array held as a plain Value equals the same elements held as an Array,
  // and objects of registered classes are equal when they are the same object.
  friend bool operator==(const ArchiveObject& a, const ArchiveObject& b);

 private:
  std::variant<std::monostate, Value, Array, Dictionary, std::shared_ptr<Archivable>> v_;
};

// Writes one object's fields, each under a key. Keys are the class's own; an object written
// twice is kept once and shared. Valid only inside the encode function it is given to.
class KeyedEncoder {
 public:
  void encodeObject(std::string_view key, const ArchiveObject& object);
  void encodeBool(std::string_view key, bool value);
  void encodeInt32(std::string_view key, int32_t value);
  void encodeInt64(std::string_view key, int64_t value);
  void encodeFloat(std::string_view key, float value);
  void encodeDouble(std::string_view key, double value);
  void encodeBytes(std::string_view key, std::span<const uint8_t> bytes);

 private:
  friend class KeyedArchiver;
  struct Impl;
  struct Fields;
  KeyedEncoder(Impl& impl, Fields& fields) : impl_(impl), fields_(fields) {}
  void put(std::string_view key, uint64_t valueRef);
  Impl& impl_;
  Fields& fields_;
};

// Reads one object's fields. A key that is missing reads as nil, false, 0 or nullopt; a key
// whose value is of another kind (a string where a number belongs, a number too large for 32
// bits) fails the whole archive, which then reads as nil. Valid only inside the decode function
// it is given to.
class KeyedDecoder {
 public:
  bool containsValue(std::string_view key) const;
  ArchiveObject decodeObject(std::string_view key);
  bool decodeBool(std::string_view key);
  int32_t decodeInt32(std::string_view key);
  int64_t decodeInt64(std::string_view key);
  float decodeFloat(std::string_view key);
  double decodeDouble(std::string_view key);
  std::optional<Data> decodeBytes(std::string_view key);
  // Fails the whole archive: the object's fields make no sense together.
  void fail(std::string_view reason);
  // The class name this record was archived under.
  const std::string& className() const { return className_; }

 private:
  friend class KeyedUnarchiver;
  struct Impl;
  struct Fields;
  KeyedDecoder(Impl& impl, const Fields& fields, const std::string& className, size_t depth)
      : impl_(impl), fields_(fields), className_(className), depth_(depth) {}
  // The value stored under `key` when it is a plain one (nullopt when missing), failing the
  // archive with `kind` when it is not.
  std::optional<Value> plain(std::string_view key, const char* kind);
  Impl& impl_;
  const Fields& fields_;
  const std::string& className_;
  size_t depth_;
};

// A class whose objects go into archives by name.
struct ArchiveClass {
  // "$classname" of its records.
  std::string name;
  // The rest of its class chain, nearest first; the chain ends with "NSObject", which is added
  // when missing.
  std::vector<std::string> superclasses;
  // Writes the object's fields; it is given objects whose archiveClassName() is `name`.
  std::function<void(const Archivable& object, KeyedEncoder& coder)> encode;
  // Reads them back: the object, or nullptr for an object that decodes to nil (a record of a
  // newer version it cannot read, say). Inside an array or dictionary a nil fails the archive.
  std::function<std::shared_ptr<Archivable>(KeyedDecoder& coder)> decode;
};

// Registers `cls` for the whole process, replacing a class of the same name. Any thread.
void registerArchiveClass(ArchiveClass cls);

class KeyedArchiver {
 public:
  // The archive of `root`; nullopt with the reason in *error when an object's class is not
  // registered, objects refer to one another in a cycle, the graph nests deeper than
  // kMaxPlistDepth, a dictionary key cannot be written or a value holds a null. Nil archives as
  // the "$null" entry. Any thread.
  static std::optional<Data> archivedData(const ArchiveObject& root, std::string* error = nullptr);
  // archivedData written to `path` atomically; false with the reason in *error.
  static bool archiveRootObject(const ArchiveObject& root, const std::filesystem::path& path,
                                std::string* error = nullptr);
};

class KeyedUnarchiver {
 public:
  // The root object of an archive; nil with the reason in *error when the bytes are not a
  // readable archive (see the top of this file). An archive of nil gives nil and no error.
  // Any thread.
  static ArchiveObject unarchiveObject(std::span<const uint8_t> bytes,
                                       std::string* error = nullptr);
  // The root object of the archive in the file at `path`. A missing file gives nil with *error
  // left empty; a file that cannot be read or decoded gives nil with the reason in *error.
  // Only a regular file (a link followed) of at most `maxBytes` is read, never a FIFO waited on.
  static ArchiveObject unarchiveObjectWithFile(const std::filesystem::path& path,
                                               std::string* error = nullptr,
                                               uint64_t maxBytes = uint64_t{64} << 20);
};

}  // namespace platform
