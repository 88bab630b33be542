// The binary property list form ("bplist00"), read and written here rather than through
// libplist: its date interface carries 32-bit seconds and loses both the original's
// double-precision dates and anything outside 1933-2069, and its reader trusts the file's
// offsets. This reader checks every offset, count and reference against the input before using
// it. Used by PropertyList.cpp; call parsePropertyList / serializePropertyList instead.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::internal {

// The value stored in a binary property list, or nullopt with a description in *error.
std::optional<Value> readBinaryPropertyList(std::span<const uint8_t> bytes, std::string* error);

// The binary property list of `value`; nullopt with *error set when it holds a null.
std::optional<Data> writeBinaryPropertyList(const Value& value, std::string* error);

class Reader;  // BinaryPropertyList.cpp's

// Reads a binary property list object by object, without building the Value tree, for readers
// that follow references themselves (keyed archives). Every offset, count and reference is
// checked against the input as the tree reader checks it; following references, and stopping
// at cycles and depth, is the caller's. Holds on to `bytes`, which must outlive it. Not
// thread-safe.
class BinaryPlistView {
 public:
  struct Object {
    enum class Kind { Scalar, Uid, Array, Dictionary };
    Kind kind = Kind::Scalar;
    Value scalar;           // a string, number, bool, date or data
    uint64_t uid = 0;       // a keyed-archive link
    uint64_t count = 0;     // an array's elements, a dictionary's entries
    size_t references = 0;  // where a container's references start
  };

  // A view of `bytes`; nullopt with the reason in *error when the header or trailer is bad.
  static std::optional<BinaryPlistView> open(std::span<const uint8_t> bytes, std::string* error);

  uint64_t top() const;
  uint64_t objectCount() const;
  // Reads object `ref`; false with the reason in *error when it is out of range or damaged.
  bool object(uint64_t ref, Object& out, std::string* error) const;
  // The index-th reference of a container read by object(): an array's elements in order; a
  // dictionary's keys (0 to count - 1), then its values (count to 2 * count - 1).
  uint64_t reference(const Object& container, uint64_t index) const;

 private:
  explicit BinaryPlistView(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) {}
  std::shared_ptr<Reader> reader_;
};

// Lays out a binary property list object by object, for writers whose objects are not a Value
// tree (keyed archives, whose many small records and links would cost a tree node each). Every
// add answers the object's reference, for containers added later to hold. Equal strings and
// equal UIDs are added once and shared. Not thread-safe; one list per builder.
class BinaryPlistBuilder {
 public:
  uint64_t addString(std::string_view text);
  uint64_t addInteger(int64_t value);
  uint64_t addReal(double value);
  uint64_t addBool(bool value);
  uint64_t addData(std::span<const uint8_t> bytes);
  uint64_t addDate(double secondsSince1970);
  // A keyed-archive link; `uid` must fit 32 bits.
  uint64_t addUid(uint32_t uid);
  // Containers of objects already added.
  uint64_t addArray(std::span<const uint64_t> refs);
  uint64_t addDictionary(std::span<const uint64_t> keyRefs, std::span<const uint64_t> valueRefs);

  // The whole list with `top` as its root. The builder is spent afterwards.
  Data finish(uint64_t top);

 private:
  struct Object {
    // 0 for a scalar already laid out in scalars_, else an array or dictionary marker.
    uint8_t kind;
    uint64_t begin;  // into scalars_, or into refs_
    uint64_t count;  // bytes, or elements (a dictionary's keys and values both)
  };
  uint64_t addScalar(size_t begin);

  std::vector<Object> objects_;
  Data scalars_;
  std::vector<uint64_t> refs_;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, uint64_t, TextHash, std::equal_to<>> strings_;
  std::unordered_map<uint32_t, uint64_t> uids_;
};

}  // namespace platform::internal
