/*
 * Undoes a signal text from the outermost layer inward, then reads the message inside it. The text
 * becomes a fixed-size buffer that is deciphered in place, put through the inverse transform and
 * checked against its digest, and only then is its message walked field by field. Each stage
 * depends on the one before, and the first that fails ends the decoding with nullopt and a reason.
 * No state is kept between calls.
 */
#include "tools/peers/AdSignalDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/foundation/DataCodec.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalTransform.h"

namespace platform {
namespace {

// Returns nullopt, which converts to whichever optional the caller returns, so setting the reason
// and giving up fit in one statement. A null `error` drops the reason.
std::nullopt_t fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// Reads a base-128 varint at `at`, moving it past; nullopt when the bytes end first or it runs
// over ten bytes.
std::optional<uint64_t> readVarint(std::span<const uint8_t> bytes, size_t& at) {
  uint64_t value = 0;
  // The tenth byte lands at shift 63, where only its lowest bit still fits in the value.
  for (int shift = 0; shift < 70; shift += 7) {
    if (at >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[at++];
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string AdSignalField::valueText() const {
  if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

std::optional<std::vector<AdSignalField>> readAdSignalMessage(std::span<const uint8_t> message,
                                                              std::string* error) {
  std::vector<AdSignalField> fields;
  size_t at = 0;
  while (at < message.size()) {
    const std::optional<uint64_t> tag = readVarint(message, at);
    if (!tag) return fail(error, "a field tag is cut off");
    // The low three bits are the wire type and the rest the field number: 0x18 is field 3 with
    // type 0, 0x12 field 2 with type 2.
    const int number = static_cast<int>(*tag >> 3);
    AdSignalField field{number, std::string(tidora::SignalFieldName(number)), int64_t{0}};
    switch (*tag & 7) {
      case 0: {
        const std::optional<uint64_t> raw = readVarint(message, at);
        if (!raw) return fail(error, "field " + std::to_string(number) + " is cut off");
        const auto value = static_cast<int64_t>(*raw);
        // Negative numbers arrive sign-extended to 64 bits, so -1 passes as ten bytes, while
        // 4294967295 in five bytes is refused.
        if (value < INT32_MIN || value > INT32_MAX) {
          return fail(error, "field " + std::to_string(number) + " is not a 32-bit value");
        }
        field.value = value;
        break;
      }
      case 2: {
        const std::optional<uint64_t> length = readVarint(message, at);
        // `at` never passes the end, so the subtraction cannot wrap; adding a huge length to `at`
        // could.
        if (!length || *length > message.size() - at) {
          return fail(error, "field " + std::to_string(number) + " is cut off");
        }
        field.value = std::string(reinterpret_cast<const char*>(message.data() + at),
                                  static_cast<size_t>(*length));
        at += static_cast<size_t>(*length);
        break;
      }
      default:
        return fail(error, "field " + std::to_string(number) + " has wire type " +
                               std::to_string(*tag & 7));
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::vector<AdSignalField>> decodeAdSignal(std::string_view text,
                                                         std::string_view key, std::string* error) {
  std::optional<Data> bytes = base64Decode(text, Base64Alphabet::WebSafe);
  if (!bytes || bytes->size() != tidora::kSignalEncodedSize) {
    return fail(error, "not 256 bytes of web-safe Base64");
  }
  if (!key.empty()) {
    // Not ScrambleBytes, which refuses a block beginning with 0: the library's rule is about the
    // block it enciphers, and the enciphered one may begin with any byte.
    if (key.front() == '\0') return fail(error, "the key cannot decipher it");
    tidora::SignalCipher(reinterpret_cast<const uint8_t*>(key.data()),
                         std::min(key.size(), tidora::kSignalKeyLimit), bytes->data(),
                         bytes->size());
  }
  std::array<uint8_t, tidora::kSignalEncodedSize> plain{};
  tidora::SignalTransformInverse(bytes->data(), plain.data());
  // The 16 bytes before the block are its MD5, taken over the whole block, including whatever
  // follows the message.
  const uint8_t* block = plain.data() + 16;
  uint8_t digest[16];
  tidora::SignalMD5::digest(block, tidora::kSignalBlockSize, digest);
  if (std::memcmp(digest, plain.data(), sizeof digest) != 0) {
    return fail(error, key.empty() ? "the digest does not match (enciphered with a key?)"
                                   : "the digest does not match (a wrong key?)");
  }
  const size_t length = block[0];
  // The extra one is the length byte itself. A length of 0 gives an empty list of fields, not
  // nullopt.
  if (length + 1 > tidora::kSignalBlockSize) return fail(error, "the message length is too long");
  return readAdSignalMessage(std::span<const uint8_t>(block + 1, length), error);
}

}  // namespace platform
