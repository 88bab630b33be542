// The statistics library's cipher wrapper: DES or AES-128 in one call, with the vector, cipher
// type and option flags fixed when the object is made. The upload deciphers the key-exchange
// reply and enciphers the record text with it; the key and vector are raw bytes, and the string
// forms take the UTF-8 bytes of the text.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The one exception of the statistics library: a cipher type other than 1 (DES) or 2 (AES-128).
// It carries the error the wrapper always raised for that case: domain "Encrypt", code -1 and
// user info {"message": "not supported!"}. Nothing has been enciphered when it is thrown.
class QVEncryptError : public std::exception {
 public:
  const char* what() const noexcept override { return "not supported!"; }
  static constexpr std::string_view domain() { return "Encrypt"; }
  static constexpr int64_t code() { return -1; }
  platform::Value::Dictionary userInfo() const { return {{"message", "not supported!"}}; }
};

class QVEncrypt {
 public:
  // Cipher types.
  static constexpr int kTypeDES = 1;
  static constexpr int kTypeAES128 = 2;
  // Option flags, passed to the cipher unchanged: 0 is CBC without padding.
  static constexpr unsigned kOptionPKCS7Padding = 1;
  static constexpr unsigned kOptionECBMode = 2;

  // No vector (CBC then starts from a zero vector), DES, option 0.
  QVEncrypt() = default;
  // `iv` nullopt means no vector. The type is checked when the object is used, not here.
  QVEncrypt(std::optional<platform::Data> iv, int type, unsigned option)
      : iv_(std::move(iv)), type_(type), option_(option) {}

  static QVEncrypt encrypt() { return QVEncrypt(); }
  static QVEncrypt encryptByIv(std::optional<platform::Data> iv, int type, unsigned option) {
    return QVEncrypt(std::move(iv), type, option);
  }
  // The vector is the UTF-8 bytes of `iv`.
  static QVEncrypt encryptByStrIv(std::string_view iv, int type, unsigned option);

  // 8 for DES, 16 for AES-128; the key length is the same. Throws QVEncryptError for any other
  // type.
  static size_t blockSizeForType(int type);

  // The ciphertext, or nullopt when the cipher fails: without the padding option the input must
  // be whole blocks; the key must hold at least one block of bytes (further bytes are ignored,
  // a shorter key is refused); in CBC mode a vector must hold at least one block. Throws
  // QVEncryptError for an unsupported type before anything is enciphered. Any thread.
  std::optional<platform::Data> encryptData(std::span<const uint8_t> data,
                                            std::span<const uint8_t> key) const;
  std::optional<platform::Data> encryptData(std::span<const uint8_t> data,
                                            std::string_view strKey) const;
  std::optional<platform::Data> encryptString(std::string_view text,
                                              std::span<const uint8_t> key) const;
  std::optional<platform::Data> encryptString(std::string_view text, std::string_view strKey) const;

  // The plaintext, or nullopt on the same failures as encryptData and on a bad padding.
  std::optional<platform::Data> decryptData(std::span<const uint8_t> data,
                                            std::span<const uint8_t> key) const;
  std::optional<platform::Data> decryptData(std::span<const uint8_t> data,
                                            std::string_view strKey) const;
  // decryptData read as text; nullopt also when the bytes are not valid UTF-8.
  std::optional<std::string> stringByDecryptData(std::span<const uint8_t> data,
                                                 std::span<const uint8_t> key) const;
  std::optional<std::string> stringByDecryptData(std::span<const uint8_t> data,
                                                 std::string_view strKey) const;

  const std::optional<platform::Data>& iv() const { return iv_; }
  int type() const { return type_; }
  unsigned option() const { return option_; }

 private:
  std::optional<platform::Data> run(bool encrypt, std::span<const uint8_t> data,
                                    std::span<const uint8_t> key) const;

  std::optional<platform::Data> iv_;
  int type_ = kTypeDES;
  unsigned option_ = 0;
};

}  // namespace tidora
