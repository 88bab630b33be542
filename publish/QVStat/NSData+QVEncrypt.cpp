/*
 * One-call forms of QVEncrypt for callers that hold no object of their own. Each function builds a
 * temporary QVEncrypt from `type` and `option`, hands it the data and key, and returns its result
 * unchanged, an empty optional included. Nothing is kept between calls, so `type` and `option`
 * have to be passed again when decrypting.
 */
#include "publish/QVStat/NSData+QVEncrypt.h"
#include "publish/QVStat/QVEncrypt.h"

namespace tidora {

std::optional<platform::Data> qvEncrypt_encryptByKey(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option) {
  // The constructor's first argument stays empty because the key goes with the call itself.
  return QVEncrypt(std::nullopt, type, option).encryptData(data, key);
}

std::optional<platform::Data> qvEncrypt_encryptByStrKey(std::span<const uint8_t> data,
                                                        std::string_view key, int type,
                                                        unsigned option) {
  // The key's type picks the overload: text is passed on as a string_view, not turned into key
  // bytes here.
  return QVEncrypt(std::nullopt, type, option).encryptData(data, key);
}

std::optional<platform::Data> qvEncrypt_decryptByKey(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option) {
  return QVEncrypt(std::nullopt, type, option).decryptData(data, key);
}

std::optional<platform::Data> qvEncrypt_decryptByStrKey(std::span<const uint8_t> data,
                                                        std::string_view key, int type,
                                                        unsigned option) {
  return QVEncrypt(std::nullopt, type, option).decryptData(data, key);
}

std::optional<std::string> qvEncrypt_stringByDecryptByKey(std::span<const uint8_t> data,
                                                          std::span<const uint8_t> key, int type,
                                                          unsigned option) {
  // Returns text instead of Data; the conversion is left to stringByDecryptData, so an empty
  // optional from it reaches the caller as it is.
  return QVEncrypt(std::nullopt, type, option).stringByDecryptData(data, key);
}

std::optional<std::string> qvEncrypt_stringByDecryptByStrKey(std::span<const uint8_t> data,
                                                             std::string_view key, int type,
                                                             unsigned option) {
  return QVEncrypt(std::nullopt, type, option).stringByDecryptData(data, key);
}

}  // namespace tidora
