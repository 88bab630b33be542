// The keyed-archive reader on any bytes: its references, class records and field kinds come from
// the file. Whatever it reads must archive again and read back as the same graph.
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/KeyedArchive.h"

namespace {

// A registered class with a field of every kind, as the SDKs' records have them.
struct Record : platform::Archivable {
  std::string archiveClassName() const override { return "FuzzRecord"; }
  platform::ArchiveObject child;
  bool flag = false;
  int32_t small = 0;
  int64_t big = 0;
  double precise = 0;
  // Empty optional means the archive had no such field, which keeps a missing field apart from one
  // holding zero bytes.
  std::optional<platform::Data> bytes;
};

// Ties the name that Record::archiveClassName returns to an encoder and a decoder. Both must use
// the same key and kind for each field, or a record would change between the two reads.
void registerRecord() {
  platform::registerArchiveClass(platform::ArchiveClass{
      "FuzzRecord",
      {},
      [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
        const auto& record = static_cast<const Record&>(object);
        coder.encodeObject("child", record.child);
        coder.encodeBool("flag", record.flag);
        coder.encodeInt32("small", record.small);
        coder.encodeInt64("big", record.big);
        coder.encodeDouble("precise", record.precise);
        // An absent field is left out, so that it reads back as absent.
        if (record.bytes) coder.encodeBytes("bytes", *record.bytes);
      },
      [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
        auto record = std::make_shared<Record>();
        record->child = coder.decodeObject("child");
        record->flag = coder.decodeBool("flag");
        record->small = coder.decodeInt32("small");
        record->big = coder.decodeInt64("big");
        record->precise = coder.decodeDouble("precise");
        record->bytes = coder.decodeBytes("bytes");
        return record;
      },
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer calls this function many times in one process; the static initializer registers the
  // class once, before the first read.
  static const bool registered = (registerRecord(), true);
  (void)registered;
  std::string error;
  const platform::ArchiveObject object =
      platform::KeyedUnarchiver::unarchiveObject(tidora::fuzz::bytesOf(data, size), &error);
  // The error text, not a nil object, marks a failed read: a nil object without an error goes on
  // to the round trip.
  if (!error.empty()) {
    tidora::fuzz::check(object.isNil());
    return 0;
  }
  const auto again = platform::KeyedArchiver::archivedData(object, &error);
  tidora::fuzz::check(again.has_value());
  const platform::ArchiveObject back = platform::KeyedUnarchiver::unarchiveObject(*again, &error);
  // The text was empty before archiving, so anything in it now comes from the round trip.
  tidora::fuzz::check(error.empty());
  tidora::fuzz::check(back.isNil() == object.isNil());
  // A graph without a plain value is compared only by the nil check above.
  if (const auto plain = object.toValue()) {
    const auto plainBack = back.toValue();
    tidora::fuzz::check(plainBack && tidora::fuzz::sameValue(*plain, *plainBack));
  }
  return 0;
}
