/*
 * Converts Values to and from binary property lists, where numbered objects sit between a header
 * and a table of their offsets, and a trailer at the end says how to read that table. Decoding
 * checks the trailer first, then looks up one object at a time by its number; a full read recurses
 * through containers, while a view decodes only the object asked for. Encoding has two routes:
 * Writer walks a finished Value tree, and BinaryPlistBuilder collects objects one by one and lays
 * them out in finish(). Failures while reading return false or an empty optional, with a message
 * if the caller gave a string for it.
 */
#include "platform/foundation/BinaryPropertyList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"

namespace platform::internal {
namespace {

// Binary dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr std::string_view kMagic = "bplist00";
// The magic fills the header exactly, so the first object can start at offset 8.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
// Rough memory of one decoded dictionary entry (tree node, key, value), for the budget.
constexpr uint64_t kEntryCost = 96;

// Object markers: the high nibble is the kind, the low nibble a size or a count.
enum Marker : uint8_t {
  kFalse = 0x08,
  kTrue = 0x09,
  kInteger = 0x10,
  kReal = 0x20,
  // A whole marker, not just a kind: the low nibble 3 stands for 2^3 = 8 bytes, the one date size
  // the reader accepts.
  kDate = 0x33,
  kData = 0x40,
  kAsciiString = 0x50,
  kUtf16String = 0x60,
  kUid = 0x80,
  kArray = 0xA0,
  kOrderedSet = 0xB0,
  kSet = 0xC0,
  kDictionary = 0xD0,
};

// Does no bounds check, so callers first prove that `size` bytes are there. Beyond 8 bytes the
// leading ones would be shifted out.
uint64_t readBigEndian(const uint8_t* p, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

// Smallest of 1, 2, 4 or 8 bytes that holds `value`.
uint8_t bytesFor(uint64_t value) {
  // Only powers of two are returned, because an integer marker stores the size as its base-2
  // logarithm: 255 takes 1 byte, 256 takes 2 and 65536 takes 4.
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFF) return 4;
  return 8;
}

// Writes the low `size` bytes, highest first, and silently drops anything above them, so the size
// must come from bytesFor() or be known to suffice.
void putBigEndian(Data& out, uint64_t value, size_t size) {
  for (size_t i = size; i > 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * (i - 1))));
}

// Negative numbers take all 8 bytes because shorter ones are read back without a sign: -1 in one
// byte would return as 255. For 300 the size is 2, its logarithm 1, and the output 11 01 2C.
void putInteger(Data& out, int64_t value) {
  const uint8_t size = value < 0 ? 8 : bytesFor(static_cast<uint64_t>(value));
  out.push_back(static_cast<uint8_t>(kInteger | std::countr_zero(size)));
  putBigEndian(out, static_cast<uint64_t>(value), size);
}

// A marker with its count: in the low nibble, or as an integer object after it from 15 up.
void putMarker(Data& out, uint8_t kind, uint64_t count) {
  // A count of exactly 15 needs the long form too, since a low nibble of 15 announces that the
  // count follows. Twenty ASCII characters start with 5F 10 14.
  if (count < 15) {
    out.push_back(static_cast<uint8_t>(kind | count));
    return;
  }
  out.push_back(static_cast<uint8_t>(kind | 0x0F));
  putInteger(out, static_cast<int64_t>(count));
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void putString(Data& out, std::string_view text) {
  if (isAscii(text)) {
    putMarker(out, kAsciiString, text.size());
    out.insert(out.end(), text.begin(), text.end());
    return;
  }
  // The count is in UTF-16 units, not bytes or characters, so a character that needs a surrogate
  // pair counts as two. A lone U+00E9 becomes 61 00 E9.
  const std::u16string units = toUtf16(text);
  putMarker(out, kUtf16String, units.size());
  for (char16_t unit : units) putBigEndian(out, unit, 2);
}

std::string latin1ToUtf8(const uint8_t* p, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i]));
    } else {
      // Bytes from 0x80 up are taken as the code points of the same number, which need two UTF-8
      // bytes: E9 becomes C3 A9. A string marked ASCII that holds such bytes thus still yields
      // valid UTF-8.
      out.push_back(static_cast<char>(0xC0 | p[i] >> 6));
      out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Decodes from a span it does not own, so the input must outlive it. Either read() or openView()
// must succeed before objects are looked up, because the trailer supplies the sizes and limits
// that the other checks rely on.
class Reader {
 public:
  using Object = BinaryPlistView::Object;

  Reader(std::span<const uint8_t> bytes, std::string* error) : bytes_(bytes), error_(error) {}

  std::optional<Value> read() {
    if (!readTrailer()) return std::nullopt;
    // One flag per object. The trailer check has already limited objectCount_ to what the input
    // can hold, so a false count cannot cause a huge allocation here.
    onPath_.assign(objectCount_, false);
    Value root;
    if (!readObject(topObject_, 0, root)) return std::nullopt;
    return root;
  }

  // For a view: the trailer checked, and no budget, since a view expands nothing by itself.
  bool openView() {
    if (!readTrailer()) return false;
    // onPath_ stays empty for a view, so a view may use shallow() and refAt() but not
    // readObject(), which marks containers there.
    budget_ = UINT64_MAX;
    return true;
  }

  uint64_t top() const { return topObject_; }
  uint64_t count() const { return objectCount_; }
  void setError(std::string* error) { error_ = error; }

  // Object `ref` on its own: a scalar whole, a UID as its number, a container as its count and
  // where its references are (checked to lie in the input).
  bool shallow(uint64_t ref, Object& out) {
    size_t pos = 0;
    if (!offsetOf(ref, pos)) return false;
    const uint8_t marker = bytes_[pos++];
    const uint8_t low = marker & 0x0F;
    out.kind = Object::Kind::Scalar;
    switch (marker & 0xF0) {
      case 0x00:
        if (marker == kFalse || marker == kTrue) {
          out.scalar = Value(marker == kTrue);
          // payload() makes the same flat charge for other objects; a boolean has no payload, so
          // it is charged here.
          return charge(16);
        }
        return fail(marker == 0 ? "null is not allowed" : "unknown object");
      case kInteger: {
        // The low nibble is an exponent: 0 to 4 give 1, 2, 4, 8 or 16 bytes.
        if (low > 4) return fail("bad integer size");
        const size_t size = size_t{1} << low;
        if (!payload(pos, 1, size)) return false;
        // 16-byte integers carry values above INT64_MAX; their low half wraps as Value does.
        const uint8_t* p = bytes_.data() + pos + (size == 16 ? 8 : 0);
        // Sizes below 8 are zero-extended, so a single FF reads as 255, which is why the encoders
        // write negative numbers in full.
        const uint64_t raw = readBigEndian(p, std::min<size_t>(size, 8));
        out.scalar = Value(static_cast<int64_t>(raw));
        return true;
      }
      case kReal:
        if (low == 2) {
          if (!payload(pos, 1, 4)) return false;
          out.scalar = Value(double{
              std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(bytes_.data() + pos, 4)))});
          return true;
        }
        if (low == 3) {
          if (!payload(pos, 1, 8)) return false;
          out.scalar = Value(std::bit_cast<double>(readBigEndian(bytes_.data() + pos, 8)));
          return true;
        }
        return fail("bad real size");
      case 0x30: {
        if (marker != kDate) return fail("unknown object");
        if (!payload(pos, 1, 8)) return false;
        const double since2001 = std::bit_cast<double>(readBigEndian(bytes_.data() + pos, 8));
        out.scalar = Value(Date{since2001 + kSecondsFrom1970To2001});
        return true;
      }
      case kData: {
        uint64_t count = 0;
        // The order of the two calls matters: readCount() moves `pos` past a long count, and
        // payload() must check from there.
        if (!readCount(marker, pos, count) || !payload(pos, count, 1)) return false;
        out.scalar = Value(Data(bytes_.data() + pos, bytes_.data() + pos + count));
        return true;
      }
      case kAsciiString: {
        uint64_t count = 0;
        if (!readCount(marker, pos, count) || !payload(pos, count, 1)) return false;
        out.scalar = Value(latin1ToUtf8(bytes_.data() + pos, count));
        return true;
      }
      case kUtf16String: {
        uint64_t count = 0;
        if (!readCount(marker, pos, count) || !payload(pos, count, 2)) return false;
        // Allocated only after payload() has shown that 2 * count bytes exist in the input.
        std::u16string units(count, u'\0');
        for (uint64_t i = 0; i < count; ++i) {
          units[i] = static_cast<char16_t>(readBigEndian(bytes_.data() + pos + 2 * i, 2));
        }
        out.scalar = Value(toUtf8(units));
        return true;
      }
      case kUid: {
        // Here the low nibble is the size minus one, not an exponent as for integers: 0x83 means 4
        // bytes, and sizes such as 3 are accepted.
        const size_t size = size_t{low} + 1;
        if (size > 8) return fail("bad uid size");
        if (!payload(pos, 1, size)) return false;
        out.kind = Object::Kind::Uid;
        out.uid = readBigEndian(bytes_.data() + pos, size);
        return true;
      }
      // Sets lose their kind here: they are reported as arrays with their elements in stored
      // order, so writing them again produces arrays.
      case kArray:
      case kOrderedSet:
      case kSet: {
        uint64_t count = 0;
        // Only the space taken by the references is checked. Whether each one names a real object
        // is found out by offsetOf() when it is followed.
        if (!readCount(marker, pos, count) || !payload(pos, count, refSize_)) return false;
        out.kind = Object::Kind::Array;
        out.count = count;
        out.references = pos;
        return true;
      }
      case kDictionary: {
        uint64_t count = 0;
        // A dictionary stores all its key references and then all its value references, hence two
        // per entry. With 3 entries, the value of entry 1 is at index 3 + 1 = 4.
        if (!readCount(marker, pos, count) || !payload(pos, count, 2 * size_t{refSize_})) {
          return false;
        }
        out.kind = Object::Kind::Dictionary;
        out.count = count;
        out.references = pos;
        return true;
      }
      default:
        return fail("unknown object");
    }
  }

  // Unchecked: `pos` must come from a container that shallow() accepted, and `index` must be below
  // its count, or below twice its count for a dictionary.
  uint64_t refAt(size_t pos, uint64_t index) const {
    return readBigEndian(bytes_.data() + pos + index * refSize_, refSize_);
  }

 private:
  // Returns false in every case so that callers can report and leave in one statement.
  bool fail(const std::string& message) {
    if (error_) *error_ = "binary property list: " + message;
    return false;
  }

  bool readTrailer() {
    // At least 8 + 1 + 32 = 41 bytes, which keeps the trailer pointer and the subtractions below
    // inside the input.
    if (bytes_.size() < kHeaderSize + 1 + kTrailerSize) return fail("truncated");
    if (std::memcmp(bytes_.data(), kMagic.data(), kMagic.size()) != 0) {
      return fail("unsupported header");
    }
    const uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    objectCount_ = readBigEndian(trailer + 8, 8);
    topObject_ = readBigEndian(trailer + 16, 8);
    tableOffset_ = readBigEndian(trailer + 24, 8);
    const uint64_t tableEnd = bytes_.size() - kTrailerSize;
    // Zero would break the division below, and more than 8 bytes would not fit the 64-bit numbers
    // they are read into.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
      return fail("bad offset or reference size");
    }
    if (objectCount_ == 0 || topObject_ >= objectCount_) return fail("bad object count");
    // From here on tableOffset_ is also the end of the object area, the limit used by offsetOf(),
    // fits() and payload().
    if (tableOffset_ < kHeaderSize + 1 || tableOffset_ > tableEnd) {
      return fail("bad offset table position");
    }
    // Dividing avoids the overflow that objectCount_ * offsetSize_ could have. With 10 bytes for
    // the table and 2-byte offsets, 5 objects pass and 6 fail.
    if (objectCount_ > (tableEnd - tableOffset_) / offsetSize_) return fail("offset table cut");
    // Shared references let a small file describe a huge value. Decoding is charged, in rough
    // bytes of memory, against a budget in proportion to the input, so that such a file is
    // refused instead of expanded; real files, even with every key and number shared, stay far
    // below it.
    budget_ = uint64_t{128} * bytes_.size() + (uint64_t{4} << 20);
    return true;
  }

  // Where object `ref` starts, checked to lie among the objects.
  bool offsetOf(uint64_t ref, size_t& offset) {
    // Also protects onPath_, which is indexed by `ref` only after shallow() has come through here.
    if (ref >= objectCount_) return fail("reference out of range");
    const uint64_t at =
        readBigEndian(bytes_.data() + tableOffset_ + ref * offsetSize_, offsetSize_);
    // An offset below tableOffset_ guarantees that the marker byte itself can be read.
    if (at < kHeaderSize || at >= tableOffset_) return fail("object offset out of range");
    offset = static_cast<size_t>(at);
    return true;
  }

  // True when `length` bytes starting at `pos` lie among the objects.
  bool fits(size_t pos, uint64_t length) const {
    // Written as a subtraction because pos + length could wrap; the first test keeps the
    // subtraction from wrapping in turn.
    return pos <= tableOffset_ && length <= tableOffset_ - pos;
  }

  bool charge(uint64_t cost) {
    // Compared before subtracting, as the unsigned budget would otherwise wrap to a huge one. An
    // input of 1000 bytes starts with 128 * 1000 + 4194304 = 4322304.
    if (cost > budget_) return fail("value expands far beyond the input");
    budget_ -= cost;
    return true;
  }

  // Reads the element count that follows a marker: the low nibble, or for 15 and up an
  // integer object after the marker. Leaves `pos` after it.
  bool readCount(uint8_t marker, size_t& pos, uint64_t& count) {
    count = marker & 0x0F;
    if (count != 0x0F) return true;
    if (!fits(pos, 1)) return fail("truncated count");
    const uint8_t intMarker = bytes_[pos++];
    // Counts of up to 8 bytes are accepted, 16-byte ones are not. After a marker 5F, the bytes 11
    // 01 2C give 300.
    if ((intMarker & 0xF0) != kInteger || (intMarker & 0x0F) > 3) return fail("bad count");
    const size_t size = size_t{1} << (intMarker & 0x0F);
    if (!fits(pos, size)) return fail("truncated count");
    count = readBigEndian(bytes_.data() + pos, size);
    pos += size;
    return true;
  }

  // Reads `count` elements of `elementSize` bytes at `pos`, checked against the input.
  bool payload(size_t pos, uint64_t count, size_t elementSize) {
    // Checks and charges, while the caller does the actual reading. The division bounds `count` by
    // the input, so the product in the charge below cannot overflow; `elementSize` must not be
    // zero.
    if (count > (tableOffset_ - std::min<uint64_t>(pos, tableOffset_)) / elementSize) {
      return fail("object runs past its end");
    }
    return charge(16 + count * elementSize);
  }

  // Recurses through readArray() and readDictionary(), which raise `depth` by one per container.
  // On failure `out` is not assigned, so no partly read container gets out.
  bool readObject(uint64_t ref, size_t depth, Value& out) {
    Object object;
    if (!shallow(ref, object)) return false;
    switch (object.kind) {
      case Object::Kind::Scalar:
        out = std::move(object.scalar);
        return true;
      case Object::Kind::Uid:
        // The same shape that Writer::uidOf() recognises, so a UID of up to 32 bits is written
        // back as a UID.
        out = Value(Value::Dictionary{{"CF$UID", static_cast<int64_t>(object.uid)}});
        return true;
      case Object::Kind::Array:
        return readArray(ref, object, depth, out);
      case Object::Kind::Dictionary:
        return readDictionary(ref, object, depth, out);
    }
    return fail("unknown object");
  }

  // Marks `ref` as open while its elements are read, so that a reference back to it (a cycle)
  // is caught instead of recursing forever.
  bool enter(uint64_t ref, size_t depth) {
    if (depth >= kMaxPlistDepth) return fail("nesting too deep");
    // Only containers still being read are marked. An object referenced twice side by side is
    // therefore no cycle; it is decoded, and charged, once for each reference.
    if (onPath_[ref]) return fail("reference cycle");
    onPath_[ref] = true;
    return true;
  }

  bool readArray(uint64_t ref, const Object& array, size_t depth, Value& out) {
    const uint64_t count = array.count;
    const size_t pos = array.references;
    // Charged before the vector is allocated. The product cannot overflow because payload() has
    // already limited `count` by the input size.
    if (!charge(count * sizeof(Value)) || !enter(ref, depth)) return false;
    Value::Array items(count);
    for (uint64_t i = 0; i < count; ++i) {
      if (!readObject(refAt(pos, i), depth + 1, items[i])) return false;
    }
    // Cleared so that a later sibling may refer to this array again. Failure paths skip this
    // because any failure abandons the whole read.
    onPath_[ref] = false;
    out = Value(std::move(items));
    return true;
  }

  bool readDictionary(uint64_t ref, const Object& dictionary, size_t depth, Value& out) {
    const uint64_t count = dictionary.count;
    const size_t pos = dictionary.references;
    if (!charge(count * kEntryCost) || !enter(ref, depth)) return false;
    Value::Dictionary entries;
    for (uint64_t i = 0; i < count; ++i) {
      Value key;
      Value item;
      if (!readObject(refAt(pos, i), depth + 1, key)) return false;
      // Keys are ordinary objects found by reference, so a file can name a number or a container
      // here.
      if (!key.isString()) return fail("dictionary key is not a string");
      if (!readObject(refAt(pos, count + i), depth + 1, item)) return false;
      // With a duplicate key, the later entry replaces the earlier one.
      entries.insert_or_assign(std::move(*key.asString()), std::move(item));
    }
    onPath_[ref] = false;
    out = Value(std::move(entries));
    return true;
  }

  std::span<const uint8_t> bytes_;
  std::string* error_;
  uint8_t offsetSize_ = 0;
  uint8_t refSize_ = 0;
  uint64_t objectCount_ = 0;
  uint64_t topObject_ = 0;
  uint64_t tableOffset_ = 0;
  uint64_t budget_ = 0;
  std::vector<bool> onPath_;
};

namespace {

// Good for one write() only: that call moves out_ away and leaves the offsets and lookup maps
// filled. strings_ keeps views into the tree being written, which must not change until write()
// returns.
class Writer {
 public:
  std::optional<Data> write(const Value& root, std::string* error) {
    uint64_t upperBound = 0;
    if (!countObjects(root, upperBound)) {
      if (error) *error = "binary property list: cannot hold null";
      return std::nullopt;
    }
    // Fixed before the first object because containers embed references as they are written. It
    // may be wider than needed: an array of 300 equal strings counts 301 and gets 2-byte
    // references, though only two objects are stored.
    refSize_ = bytesFor(upperBound);
    out_.assign(kMagic.begin(), kMagic.end());
    add(root);

    const uint64_t tableOffset = out_.size();
    // The table lies after all objects, so a size that holds its offset holds theirs as well.
    const uint8_t offsetSize = bytesFor(tableOffset);
    for (uint64_t offset : offsets_) writeBigEndian(offset, offsetSize);
    out_.insert(out_.end(), 6, 0);  // unused, and the sort version
    out_.push_back(offsetSize);
    out_.push_back(refSize_);
    writeBigEndian(offsets_.size(), 8);
    writeBigEndian(0, 8);  // the root is object 0
    writeBigEndian(tableOffset, 8);
    return std::move(out_);
  }

 private:
  // Counts the objects the value needs before string sharing (an upper bound for the
  // reference size); false when it holds a null.
  static bool countObjects(const Value& value, uint64_t& count) {
    // Counts this value; the dictionary case adds one more for each key. Running before anything
    // is written, it also lets a null be refused with no partial output.
    ++count;
    switch (value.type()) {
      case Value::Type::Null:
        return false;
      case Value::Type::Array:
        for (const Value& item : *value.arrayPtr()) {
          if (!countObjects(item, count)) return false;
        }
        return true;
      case Value::Type::Dictionary:
        for (const auto& [key, item] : *value.dictionaryPtr()) {
          ++count;
          if (!countObjects(item, count)) return false;
        }
        return true;
      default:
        return true;
    }
  }

  // This and the two methods below produce the same bytes as the free put functions, but into
  // out_; a change to the encoding has to be made in both.
  void writeBigEndian(uint64_t value, size_t size) {
    for (size_t i = size; i > 0; --i) out_.push_back(static_cast<uint8_t>(value >> (8 * (i - 1))));
  }

  void writeInteger(int64_t value) {
    const uint8_t size = value < 0 ? 8 : bytesFor(static_cast<uint64_t>(value));
    out_.push_back(static_cast<uint8_t>(kInteger | std::countr_zero(size)));
    writeBigEndian(static_cast<uint64_t>(value), size);
  }

  void writeMarker(uint8_t kind, uint64_t count) {
    if (count < 15) {
      out_.push_back(static_cast<uint8_t>(kind | count));
      return;
    }
    out_.push_back(static_cast<uint8_t>(kind | 0x0F));
    writeInteger(static_cast<int64_t>(count));
  }

  // Gives the next object its number and the current end as its offset, so its marker must be the
  // next thing written.
  uint64_t begin() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
  }

  // Equal strings, keys above all, are written once and shared.
  uint64_t addString(std::string_view text) {
    if (auto it = strings_.find(text); it != strings_.end()) return it->second;
    const uint64_t index = begin();
    strings_.emplace(text, index);
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      writeMarker(kAsciiString, text.size());
      out_.insert(out_.end(), text.begin(), text.end());
      return index;
    }
    const std::u16string units = toUtf16(text);
    writeMarker(kUtf16String, units.size());
    for (char16_t unit : units) writeBigEndian(unit, 2);
    return index;
  }

  // Containers write their elements first and then themselves, so their offset is taken last;
  // the offset table makes the order in the file irrelevant.
  uint64_t addContainer(const Value& value) {
    const uint64_t index = offsets_.size();
    // Reserves the number before the elements take theirs, which is what makes the root object 0.
    // For ["a"] the string becomes object 1 at offset 8 (51 61), and the array, object 0, lands at
    // offset 10 (A1 01).
    offsets_.push_back(0);
    std::vector<uint64_t> refs;
    uint8_t kind = kArray;
    if (const auto* array = value.arrayPtr()) {
      refs.reserve(array->size());
      for (const Value& item : *array) refs.push_back(add(item));
    } else {
      kind = kDictionary;
      const auto& dictionary = *value.dictionaryPtr();
      refs.reserve(2 * dictionary.size());
      for (const auto& entry : dictionary) refs.push_back(addString(entry.first));
      // A second pass, since all key references must precede the value references; both passes
      // visit the unchanged dictionary in the same order.
      for (const auto& entry : dictionary) refs.push_back(add(entry.second));
    }
    offsets_[index] = out_.size();
    // `refs` holds two references per dictionary entry, but the marker counts entries.
    writeMarker(kind, kind == kArray ? refs.size() : refs.size() / 2);
    for (uint64_t ref : refs) writeBigEndian(ref, refSize_);
    return index;
  }

  // A keyed-archive UID is the dictionary {"CF$UID": n}, the way the reader gives it back. UIDs
  // are 32-bit, as other readers insist; a larger number stays a dictionary.
  static std::optional<uint64_t> uidOf(const Value& value) {
    const Value::Dictionary* dictionary = value.dictionaryPtr();
    if (!dictionary || dictionary->size() != 1) return std::nullopt;
    const auto& [key, number] = *dictionary->begin();
    if (key != "CF$UID" || !number.isInteger()) return std::nullopt;
    const int64_t uid = *number.asInteger();
    if (uid < 0 || uid > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<uint64_t>(uid);
  }

  uint64_t add(const Value& value) {
    // Tested before the type switch, because a UID is a dictionary by type and would otherwise be
    // written as a container.
    if (const std::optional<uint64_t> uid = uidOf(value)) {
      // An archive refers to the same object from many places: each UID is written once.
      if (auto it = uids_.find(*uid); it != uids_.end()) return it->second;
      const uint64_t index = begin();
      uids_.emplace(*uid, index);
      const uint8_t size = bytesFor(*uid);
      // For 300 the size is 2, giving 81 01 2C.
      out_.push_back(static_cast<uint8_t>(kUid | (size - 1)));
      writeBigEndian(*uid, size);
      return index;
    }
    switch (value.type()) {
      case Value::Type::String:
        return addString(*value.stringPtr());
      case Value::Type::Array:
      case Value::Type::Dictionary:
        return addContainer(value);
      default:
        break;
    }
    // Taken only now because strings and containers claim their own numbers. The scalars below are
    // not shared: each occurrence becomes a new object.
    const uint64_t index = begin();
    switch (value.type()) {
      case Value::Type::Bool:
        out_.push_back(*value.asBool() ? kTrue : kFalse);
        break;
      case Value::Type::Integer:
        writeInteger(*value.asInteger());
        break;
      case Value::Type::Real:
        // Reals are written as 8-byte doubles, even those that were read from 4-byte floats.
        out_.push_back(kReal | 3);
        writeBigEndian(std::bit_cast<uint64_t>(*value.asReal()), 8);
        break;
      case Value::Type::Date:
        out_.push_back(kDate);
        writeBigEndian(
            std::bit_cast<uint64_t>(value.asDate()->secondsSince1970 - kSecondsFrom1970To2001), 8);
        break;
      case Value::Type::Data: {
        const Data& data = *value.dataPtr();
        writeMarker(kData, data.size());
        out_.insert(out_.end(), data.begin(), data.end());
        break;
      }
      default:
        break;  // null was refused before writing began
    }
    return index;
  }

  Data out_;
  // Indexed by object number, the same number that references hold.
  std::vector<uint64_t> offsets_;
  uint8_t refSize_ = 1;
  std::unordered_map<std::string_view, uint64_t> strings_;
  std::unordered_map<uint64_t, uint64_t> uids_;
};

}  // namespace

// Turns everything in scalars_ from `begin` to its end into one object, so it must follow directly
// on the encoding. Kind 0 tells finish() that the bytes are complete and only need copying.
uint64_t BinaryPlistBuilder::addScalar(size_t begin) {
  objects_.push_back(Object{0, begin, scalars_.size() - begin});
  return objects_.size() - 1;
}

uint64_t BinaryPlistBuilder::addString(std::string_view text) {
  if (auto it = strings_.find(text); it != strings_.end()) return it->second;
  const size_t begin = scalars_.size();
  putString(scalars_, text);
  const uint64_t ref = addScalar(begin);
  // The map keeps its own copy of the text, so the caller's string may go away after the call.
  strings_.emplace(std::string(text), ref);
  return ref;
}

// Unlike strings and UIDs, equal numbers are not looked up; a caller that wants to share one
// reuses the returned reference.
uint64_t BinaryPlistBuilder::addInteger(int64_t value) {
  const size_t begin = scalars_.size();
  putInteger(scalars_, value);
  return addScalar(begin);
}

uint64_t BinaryPlistBuilder::addReal(double value) {
  const size_t begin = scalars_.size();
  scalars_.push_back(kReal | 3);
  putBigEndian(scalars_, std::bit_cast<uint64_t>(value), 8);
  return addScalar(begin);
}

uint64_t BinaryPlistBuilder::addBool(bool value) {
  const size_t begin = scalars_.size();
  scalars_.push_back(value ? kTrue : kFalse);
  return addScalar(begin);
}

uint64_t BinaryPlistBuilder::addData(std::span<const uint8_t> bytes) {
  const size_t begin = scalars_.size();
  putMarker(scalars_, kData, bytes.size());
  scalars_.insert(scalars_.end(), bytes.begin(), bytes.end());
  return addScalar(begin);
}

uint64_t BinaryPlistBuilder::addDate(double secondsSince1970) {
  const size_t begin = scalars_.size();
  scalars_.push_back(kDate);
  putBigEndian(scalars_, std::bit_cast<uint64_t>(secondsSince1970 - kSecondsFrom1970To2001), 8);
  return addScalar(begin);
}

uint64_t BinaryPlistBuilder::addUid(uint32_t uid) {
  if (auto it = uids_.find(uid); it != uids_.end()) return it->second;
  const size_t begin = scalars_.size();
  const uint8_t size = bytesFor(uid);
  scalars_.push_back(static_cast<uint8_t>(kUid | (size - 1)));
  putBigEndian(scalars_, uid, size);
  const uint64_t ref = addScalar(begin);
  uids_.emplace(uid, ref);
  return ref;
}

uint64_t BinaryPlistBuilder::addArray(std::span<const uint64_t> refs) {
  // Stores where the references start in refs_ and how many there are. They stay plain numbers
  // until finish(), because their width depends on the final object count.
  objects_.push_back(Object{kArray, refs_.size(), refs.size()});
  refs_.insert(refs_.end(), refs.begin(), refs.end());
  return objects_.size() - 1;
}

uint64_t BinaryPlistBuilder::addDictionary(std::span<const uint64_t> keyRefs,
                                           std::span<const uint64_t> valueRefs) {
  // The count covers keys and values together, and finish() halves it, so both spans must have the
  // same length and matching order.
  objects_.push_back(Object{kDictionary, refs_.size(), keyRefs.size() + valueRefs.size()});
  refs_.insert(refs_.end(), keyRefs.begin(), keyRefs.end());
  refs_.insert(refs_.end(), valueRefs.begin(), valueRefs.end());
  return objects_.size() - 1;
}

Data BinaryPlistBuilder::finish(uint64_t top) {
  // Sized for the object count rather than the highest reference, so 256 objects already get
  // 2-byte references. The trailer records the width, which keeps the result readable.
  const uint8_t refSize = bytesFor(objects_.size());
  Data out(kMagic.begin(), kMagic.end());
  // Only an estimate to limit reallocation; the buffer still grows if more is needed.
  out.reserve(scalars_.size() + refs_.size() * refSize + objects_.size() * 5 + 64);
  std::vector<uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const Object& object : objects_) {
    // Objects are laid out in the order they were added, so the position in `offsets` equals the
    // reference handed out earlier.
    offsets.push_back(out.size());
    if (object.kind == 0) {
      out.insert(out.end(), scalars_.begin() + static_cast<std::ptrdiff_t>(object.begin),
                 scalars_.begin() + static_cast<std::ptrdiff_t>(object.begin + object.count));
      continue;
    }
    putMarker(out, object.kind, object.kind == kArray ? object.count : object.count / 2);
    for (uint64_t i = 0; i < object.count; ++i) putBigEndian(out, refs_[object.begin + i], refSize);
  }
  const uint64_t tableOffset = out.size();
  const uint8_t offsetSize = bytesFor(tableOffset);
  for (uint64_t offset : offsets) putBigEndian(out, offset, offsetSize);
  // Six bytes here, two sizes and three 8-byte numbers make up the 32 bytes of the trailer.
  out.insert(out.end(), 6, 0);  // unused, and the sort version
  out.push_back(offsetSize);
  out.push_back(refSize);
  putBigEndian(out, offsets.size(), 8);
  // Unlike in Writer, the top object can have any number, so containers may be added after their
  // elements.
  putBigEndian(out, top, 8);
  putBigEndian(out, tableOffset, 8);
  return out;
}

std::optional<BinaryPlistView> BinaryPlistView::open(std::span<const uint8_t> bytes,
                                                     std::string* error) {
  auto reader = std::make_shared<Reader>(bytes, error);
  if (!reader->openView()) return std::nullopt;
  // The caller's string need not live as long as the view, so the pointer to it is dropped once
  // opening is done. The input bytes are not copied and must stay valid.
  reader->setError(nullptr);
  return BinaryPlistView(std::move(reader));
}

uint64_t BinaryPlistView::top() const { return reader_->top(); }
uint64_t BinaryPlistView::objectCount() const { return reader_->count(); }

bool BinaryPlistView::object(uint64_t ref, Object& out, std::string* error) const {
  // Lends the caller's string to the Reader for this one call. Although the method is const, it
  // changes the Reader's error target and budget, so a view must not be used from two threads at
  // once.
  reader_->setError(error);
  const bool read = reader_->shallow(ref, out);
  reader_->setError(nullptr);
  return read;
}

uint64_t BinaryPlistView::reference(const Object& container, uint64_t index) const {
  // `container` must come from object() on this same view. For a dictionary, key i is at index i
  // and its value at count + i.
  return reader_->refAt(container.references, index);
}

std::optional<Value> readBinaryPropertyList(std::span<const uint8_t> bytes, std::string* error) {
  return Reader(bytes, error).read();
}

std::optional<Data> writeBinaryPropertyList(const Value& value, std::string* error) {
  return Writer().write(value, error);
}

}  // namespace platform::internal
