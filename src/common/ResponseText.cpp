/*
 * Turns a response body into UTF-8 in two steps: declaredCharset takes the character set's name
 * from the headers, and decodeText runs the bytes through the ICU converter of that name. Neither
 * applies the fallback encoding, so a caller that gets an empty name must choose one before
 * decoding.
 */
#include "src/common/ResponseText.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tidora {

std::string declaredCharset(const platform::HttpHeaders& headers) {
  const std::string type = headers.get("Content-Type").value_or("");
  std::string lower = type;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Found in the lowered copy but cut from the original, as both have the same length:
  // "Charset=GBK; x" gives "GBK" with its case kept. The 8 is the length of "charset=".
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string charset = type.substr(at + 8);
  charset = charset.substr(0, charset.find(';'));
  std::erase_if(charset, [](char c) { return c == '"' || c == '\'' || c == ' '; });
  return charset;
}

std::optional<std::string> decodeText(const platform::Data& bytes, std::string_view charset) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string name(charset);
  // The deleter closes the converter on each return path.
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.c_str(), &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // Stop at the first byte the character set cannot read, as the platform's decoding did,
  // instead of putting a replacement character in its place.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString text(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int32_t>(bytes.size()), converter.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace tidora
