// One-line encipherment of a text's UTF-8 bytes, where the key doubles as the vector: each call
// builds a QVEncrypt whose vector is the key's bytes, with the given type and option. Results and
// failures are those of QVEncrypt: the ciphertext or nullopt, and QVEncryptError thrown for an
// unsupported type. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

std::optional<platform::Data> qvEncrypt_encryptByKey(std::string_view text,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option);
// `key` is read as its UTF-8 bytes, for the key and the vector alike.
std::optional<platform::Data> qvEncrypt_encryptByStrKey(std::string_view text, std::string_view key,
                                                        int type, unsigned option);

}  // namespace tidora
