#include "platform/crypto/Digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "platform/crypto/OpenSslHandles.h"

namespace platform {
namespace {

// Fetching an algorithm is the slow part of a libcrypto call, so each one is fetched once for
// the process. Fetched objects are immutable and safe to share between threads.
struct Algorithms {
  EvpMdPtr md5{EVP_MD_fetch(nullptr, "MD5", nullptr)};
  EvpMdPtr sha1{EVP_MD_fetch(nullptr, "SHA1", nullptr)};
  EvpMdPtr sha256{EVP_MD_fetch(nullptr, "SHA256", nullptr)};
  EvpMacPtr hmac{EVP_MAC_fetch(nullptr, "HMAC", nullptr)};
};

const Algorithms& algorithms() {
  OpenSslErrorScope errors;  // an algorithm missing from this libcrypto queues an error
  static const Algorithms kAlgorithms;
  return kAlgorithms;
}

Data digest(const EVP_MD* md, std::span<const uint8_t> data) {
  OpenSslErrorScope errors;
  if (!md) return {};
  Data out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (!EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr)) return {};
  out.resize(size);
  return out;
}

Data hmac(const char* digestName, std::span<const uint8_t> key, std::span<const uint8_t> data) {
  OpenSslErrorScope errors;
  EVP_MAC* mac = algorithms().hmac.get();
  if (!mac) return {};
  EvpMacCtxPtr ctx(EVP_MAC_CTX_new(mac));
  if (!ctx) return {};
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digestName), 0),
      OSSL_PARAM_construct_end()};
  // A null key means "keep the previous key" to EVP_MAC_init, so an empty key still needs a
  // real address.
  static const uint8_t kNoKey = 0;
  const uint8_t* keyBytes = key.empty() ? &kNoKey : key.data();
  if (!EVP_MAC_init(ctx.get(), keyBytes, key.size(), params)) return {};
  if (!EVP_MAC_update(ctx.get(), data.data(), data.size())) return {};
  Data out(EVP_MAX_MD_SIZE);
  size_t size = 0;
  if (!EVP_MAC_final(ctx.get(), out.data(), &size, out.size())) return {};
  out.resize(size);
  return out;
}

}  // namespace

Data md5(std::span<const uint8_t> data) {
  return digest(algorithms().md5.get(), data);
}
Data sha1(std::span<const uint8_t> data) {
  return digest(algorithms().sha1.get(), data);
}
Data sha256(std::span<const uint8_t> data) {
  return digest(algorithms().sha256.get(), data);
}

Data hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  return hmac("SHA1", key, data);
}

Data hmacMd5(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  return hmac("MD5", key, data);
}

uint32_t crc32(std::span<const uint8_t> data, uint32_t initial) {
  // zlib answers 0 for a null buffer whatever the running value, which would lose the checksum
  // of every earlier chunk.
  if (data.empty()) return initial;
  return static_cast<uint32_t>(::crc32_z(initial, data.data(), data.size()));
}

}  // namespace platform
