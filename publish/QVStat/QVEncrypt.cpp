/*
 * Enciphers and deciphers byte spans with DES or AES-128 in a single call. The public forms differ
 * only in how they take text and keys: they view strings as bytes and end in run(), which checks
 * the type, then the key length, and then calls the platform cipher. A cipher failure comes back
 * as nullopt, while an unsupported type throws.
 */
#include "publish/QVStat/QVEncrypt.h"

#include "platform/crypto/Cipher.h"
#include "platform/foundation/Strings.h"

namespace tidora {

namespace {

// The span views the caller's characters without copying them, so it must not outlive the text.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Every type but DES maps to AES-128 here, so run() must have rejected unknown types before it
// calls this.
platform::CryptAlgorithm algorithmForType(int type) {
  return type == QVEncrypt::kTypeDES ? platform::CryptAlgorithm::DES
                                     : platform::CryptAlgorithm::AES128;
}

}  // namespace

QVEncrypt QVEncrypt::encryptByStrIv(std::string_view iv, int type, unsigned option) {
  // The bytes are copied into the object, so the caller's text may go away afterwards. An empty
  // text gives an empty vector, not an absent one.
  const auto bytes = bytesOf(iv);
  return QVEncrypt(platform::Data(bytes.begin(), bytes.end()), type, option);
}

size_t QVEncrypt::blockSizeForType(int type) {
  switch (type) {
    case kTypeDES:
      return 8;
    case kTypeAES128:
      return 16;
    default:
      throw QVEncryptError();
  }
}

std::optional<platform::Data> QVEncrypt::run(bool encrypt, std::span<const uint8_t> data,
                                             std::span<const uint8_t> key) const {
  // This is also the type check: it throws for type 3 even when the key is too short as well.
  const size_t keyLength = blockSizeForType(type_);
  // The cipher reads exactly one block of key; a shorter key would read past its end, so it is
  // refused rather than filled up with guesses.
  if (key.size() < keyLength) return std::nullopt;
  std::optional<std::span<const uint8_t>> iv;
  if (iv_) iv = std::span<const uint8_t>(*iv_);
  // Only the first block of the key is passed on: a 19-byte key for AES-128 is cut to 16 bytes.
  const auto result = platform::crypt(
      encrypt ? platform::CryptOperation::Encrypt : platform::CryptOperation::Decrypt,
      algorithmForType(type_), static_cast<platform::CryptOptions>(option_), key.first(keyLength),
      iv, data);
  if (!result.ok()) return std::nullopt;
  return result.bytes;
}

std::optional<platform::Data> QVEncrypt::encryptData(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key) const {
  return run(true, data, key);
}

std::optional<platform::Data> QVEncrypt::encryptData(std::span<const uint8_t> data,
                                                     std::string_view strKey) const {
  return run(true, data, bytesOf(strKey));
}

std::optional<platform::Data> QVEncrypt::encryptString(std::string_view text,
                                                       std::span<const uint8_t> key) const {
  return run(true, bytesOf(text), key);
}

std::optional<platform::Data> QVEncrypt::encryptString(std::string_view text,
                                                       std::string_view strKey) const {
  return run(true, bytesOf(text), bytesOf(strKey));
}

std::optional<platform::Data> QVEncrypt::decryptData(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key) const {
  return run(false, data, key);
}

std::optional<platform::Data> QVEncrypt::decryptData(std::span<const uint8_t> data,
                                                     std::string_view strKey) const {
  return run(false, data, bytesOf(strKey));
}

std::optional<std::string> QVEncrypt::stringByDecryptData(std::span<const uint8_t> data,
                                                          std::span<const uint8_t> key) const {
  const auto plain = decryptData(data, key);
  if (!plain) return std::nullopt;
  std::string text(plain->begin(), plain->end());
  // Without padding, a wrong key can still decipher without an error, so the bytes are checked
  // before they are handed out as text.
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> QVEncrypt::stringByDecryptData(std::span<const uint8_t> data,
                                                          std::string_view strKey) const {
  return stringByDecryptData(data, bytesOf(strKey));
}

}  // namespace tidora
