// Message digests, keyed digests and checksums: what the app signs requests with, names cache
// files after and checks downloads against. Every function is a pure computation, safe to call
// from any thread at the same time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Value.h"

namespace platform {

namespace crypto_detail {
// The bytes of a string, without copying: digests of text hash its UTF-8 bytes.
inline std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
}  // namespace crypto_detail

// Digests of `data`: 16, 20 and 32 bytes. Empty only if libcrypto cannot provide the algorithm,
// which a working installation always can.
Data md5(std::span<const uint8_t> data);
Data sha1(std::span<const uint8_t> data);
Data sha256(std::span<const uint8_t> data);
inline Data md5(std::string_view text) {
  return md5(crypto_detail::bytesOf(text));
}
inline Data sha1(std::string_view text) {
  return sha1(crypto_detail::bytesOf(text));
}
inline Data sha256(std::string_view text) {
  return sha256(crypto_detail::bytesOf(text));
}

// The lower-case hex digest, the form the original compared and sent everywhere.
inline std::string md5Hex(std::span<const uint8_t> data) {
  return hexEncode(md5(data));
}
inline std::string md5Hex(std::string_view text) {
  return hexEncode(md5(text));
}
inline std::string sha1Hex(std::span<const uint8_t> data) {
  return hexEncode(sha1(data));
}
inline std::string sha1Hex(std::string_view text) {
  return hexEncode(sha1(text));
}

// HMAC of `data` under `key` (any length, empty included): 20 and 16 bytes. Empty only if
// libcrypto cannot provide the algorithm.
Data hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data);
Data hmacMd5(std::span<const uint8_t> key, std::span<const uint8_t> data);
inline Data hmacSha1(std::string_view key, std::string_view data) {
  return hmacSha1(crypto_detail::bytesOf(key), crypto_detail::bytesOf(data));
}
inline Data hmacMd5(std::string_view key, std::string_view data) {
  return hmacMd5(crypto_detail::bytesOf(key), crypto_detail::bytesOf(data));
}

// zlib's CRC-32 of `data`. Pass the previous result as `initial` to continue over the next
// chunk: crc32(b, crc32(a)) == crc32(a + b). An empty chunk returns `initial` unchanged.
uint32_t crc32(std::span<const uint8_t> data, uint32_t initial = 0);
inline uint32_t crc32(std::string_view text, uint32_t initial = 0) {
  return crc32(crypto_detail::bytesOf(text), initial);
}

}  // namespace platform
