/*
 * Turns bytes into hex or Base64 text and back. Encoders cut the input into 4-bit or 6-bit values
 * and look each up in a string of digits; decoders map each character back and give up at the
 * first one that has no value. Base64 handles groups of three bytes and four characters, with a
 * shorter last group treated apart. Its decode tables are built from the strings the encoder uses,
 * so the two directions agree.
 */
#include "platform/foundation/DataCodec.h"

#include <array>

namespace platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The position in the string is the 6-bit value. Each string must hold 64 characters, since
// decodeTable reads that many; only positions 62 and 63 differ.
const char* alphabetChars(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::Standard
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Maps a character to its 6-bit value; -1 for characters outside the alphabet.
std::array<int8_t, 256> decodeTable(Base64Alphabet alphabet) {
  std::array<int8_t, 256> table;
  table.fill(-1);
  const char* chars = alphabetChars(alphabet);
  for (int8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(chars[i])] = i;
  return table;
}

}  // namespace

std::string hexEncode(std::span<const uint8_t> data) {
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t byte : data) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0xF]);
  }
  return out;
}

std::string hexEncode(std::string_view bytes) {
  return hexEncode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<Data> hexDecode(std::string_view hex) {
  // Checked before the loop, which lets it read hex[i + 1] without a bounds check.
  if (hex.size() % 2 != 0) return std::nullopt;
  Data out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexValue(hex[i]);
    const int low = hexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return out;
}

std::string base64Encode(std::span<const uint8_t> data, const Base64Options& options) {
  const char* chars = alphabetChars(options.alphabet);
  std::string flat;
  flat.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // "foo" gives 0x666F6F, which splits into 25, 38, 61 and 47: "Zm9v".
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    flat.push_back(chars[group >> 18]);
    flat.push_back(chars[(group >> 12) & 63]);
    flat.push_back(chars[(group >> 6) & 63]);
    flat.push_back(chars[group & 63]);
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits. One byte needs two characters, two bytes need three: "f"
    // gives 0x660000, so 25 and 32, "Zg".
    const uint32_t group = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    flat.push_back(chars[group >> 18]);
    flat.push_back(chars[(group >> 12) & 63]);
    if (rest == 2) flat.push_back(chars[(group >> 6) & 63]);
    if (options.padding) flat.append(rest == 1 ? "==" : "=");
  }
  if (options.lineLength == 0 || flat.size() <= options.lineLength) return flat;

  std::string wrapped;
  wrapped.reserve(flat.size() + flat.size() / options.lineLength * 2);
  for (size_t start = 0; start < flat.size(); start += options.lineLength) {
    // The break goes before each line but the first, so none follows the last.
    if (start > 0) wrapped.append("\r\n");
    wrapped.append(flat, start, options.lineLength);
  }
  return wrapped;
}

std::string base64Encode(std::string_view bytes, const Base64Options& options) {
  return base64Encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      options);
}

std::optional<Data> base64Decode(std::string_view text, Base64Alphabet alphabet) {
  // Both tables are built once, on the first call; C++ makes that initialization thread-safe, and
  // they are only read afterwards.
  static const std::array<int8_t, 256> kStandard = decodeTable(Base64Alphabet::Standard);
  static const std::array<int8_t, 256> kWebSafe = decodeTable(Base64Alphabet::WebSafe);
  const auto& table = alphabet == Base64Alphabet::Standard ? kStandard : kWebSafe;

  Data out;
  // The 2 covers a last group without padding: "Zm8" has no whole group but gives two bytes.
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  size_t digits = 0;   // alphabet characters seen
  size_t padding = 0;  // '=' seen; nothing but more '=' and line breaks may follow
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    // The cast keeps bytes above 0x7F from becoming a negative index where char is signed.
    const int8_t value = table[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return std::nullopt;
    // Cleared after every fourth digit, so at most 24 bits are held.
    bits = bits << 6 | static_cast<uint32_t>(value);
    ++digits;
    if (digits % 4 == 0) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
    }
  }
  const size_t tail = digits % 4;
  // A single character left over carries 6 bits, too few for a byte.
  if (tail == 1) return std::nullopt;
  // Padding, when present, must fill the last group exactly.
  if (padding > 0 && (tail == 0 || tail + padding != 4)) return std::nullopt;
  if (tail == 2) {
    // Two digits hold 12 bits, of which the top 8 are the byte: "Zg" is 25 << 6 | 32 = 1632, and
    // 1632 >> 4 = 102, "f".
    out.push_back(static_cast<uint8_t>(bits >> 4));
  } else if (tail == 3) {
    // Three digits hold 18 bits: two bytes, and 2 bits that are dropped.
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

}  // namespace platform
