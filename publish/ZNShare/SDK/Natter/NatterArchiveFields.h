// How the chat-app client's archived records register with the keyed archives and write and read
// their fields: a text as an object (nil as the archive's nil), an unsigned 32-bit number as an
// integer or as a 32-bit integer, as each record's format says. Used by AppSettingItem and
// AppRegisterInfo only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/KeyedArchive.h"

namespace tidora::natter_archive {

inline void encodeText(platform::KeyedEncoder& coder, std::string_view key,
                       const std::optional<std::string>& text) {
  coder.encodeObject(key, text ? platform::ArchiveObject(*text) : platform::ArchiveObject());
}

// The text under `key`; nil when it is missing, nil or not a text.
inline std::optional<std::string> decodeText(platform::KeyedDecoder& coder, std::string_view key) {
  const platform::ArchiveObject object = coder.decodeObject(key);
  const platform::Value* value = object.valuePtr();
  return value ? value->asString() : std::nullopt;
}

// An integer holds any unsigned 32-bit number as it is; reading keeps its low 32 bits, as the
// original's assignment of a word-sized integer to the field did.
inline void encodeInteger(platform::KeyedEncoder& coder, std::string_view key, uint32_t number) {
  coder.encodeInt64(key, number);
}
inline uint32_t decodeInteger(platform::KeyedDecoder& coder, std::string_view key) {
  return static_cast<uint32_t>(coder.decodeInt64(key));
}

// A 32-bit integer holds the number's bits, so numbers above 2^31 - 1 travel as negative ones.
inline void encodeInt32(platform::KeyedEncoder& coder, std::string_view key, uint32_t number) {
  coder.encodeInt32(key, static_cast<int32_t>(number));
}
inline uint32_t decodeInt32(platform::KeyedDecoder& coder, std::string_view key) {
  return static_cast<uint32_t>(coder.decodeInt32(key));
}

// Registers Record under Record::kClassName, once per process: `write` puts a record's fields,
// `read` fills a new record's. Any thread.
template <class Record>
void registerRecord(void (*write)(const Record& record, platform::KeyedEncoder& coder),
                    void (*read)(Record& record, platform::KeyedDecoder& coder)) {
  static std::once_flag once;
  std::call_once(once, [write, read] {
    platform::ArchiveClass cls;
    cls.name = Record::kClassName;
    cls.encode = [write](const platform::Archivable& object, platform::KeyedEncoder& coder) {
      write(static_cast<const Record&>(object), coder);
    };
    cls.decode = [read](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
      auto record = std::make_shared<Record>();
      read(*record, coder);
      return record;
    };
    platform::registerArchiveClass(std::move(cls));
  });
}

}  // namespace tidora::natter_archive
