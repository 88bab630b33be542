// One-line ciphers on a byte string: each call builds a QVEncrypt with no vector (CBC then
// starts from a zero vector) and the given type and option, and applies it to `data`. The upload
// deciphers the DES key-exchange reply this way. Results and failures are those of QVEncrypt: the
// bytes or nullopt, and QVEncryptError thrown for an unsupported type. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

std::optional<platform::Data> qvEncrypt_encryptByKey(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option);
// `key` is read as its UTF-8 bytes, here and in every ...ByStrKey call.
std::optional<platform::Data> qvEncrypt_encryptByStrKey(std::span<const uint8_t> data,
                                                        std::string_view key, int type,
                                                        unsigned option);
std::optional<platform::Data> qvEncrypt_decryptByKey(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option);
std::optional<platform::Data> qvEncrypt_decryptByStrKey(std::span<const uint8_t> data,
                                                        std::string_view key, int type,
                                                        unsigned option);
// The deciphered bytes as text; nullopt also when they are not valid UTF-8.
std::optional<std::string> qvEncrypt_stringByDecryptByKey(std::span<const uint8_t> data,
                                                          std::span<const uint8_t> key, int type,
                                                          unsigned option);
std::optional<std::string> qvEncrypt_stringByDecryptByStrKey(std::span<const uint8_t> data,
                                                             std::string_view key, int type,
                                                             unsigned option);

}  // namespace tidora
