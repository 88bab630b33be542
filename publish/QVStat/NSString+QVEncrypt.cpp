/*
 * Enciphers a text with the key's bytes serving as the vector too. The span form copies them into
 * a Data for the constructor, while the string form leaves that conversion to encryptByStrIv.
 */
#include "publish/QVStat/NSString+QVEncrypt.h"
#include "publish/QVStat/QVEncrypt.h"

namespace tidora {

std::optional<platform::Data> qvEncrypt_encryptByKey(std::string_view text,
                                                     std::span<const uint8_t> key, int type,
                                                     unsigned option) {
  return QVEncrypt(platform::Data(key.begin(), key.end()), type, option).encryptString(text, key);
}

std::optional<platform::Data> qvEncrypt_encryptByStrKey(std::string_view text, std::string_view key,
                                                        int type, unsigned option) {
  return QVEncrypt::encryptByStrIv(key, type, option).encryptString(text, key);
}

}  // namespace tidora
