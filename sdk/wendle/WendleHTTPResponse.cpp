/*
 * Builds a request's outcome from a response head or from explicit values, and carries it to a
 * property list and back. Both constructors lower-case the header names, so a lookup in headers()
 * must use lower case. saveToDisk writes the status, the headers and any body but not the error,
 * so a response read back has none even if the saved one did.
 */
#include "sdk/wendle/WendleHTTPResponse.h"

#include <fmt/core.h>

#include <cmath>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

namespace {

// Shifts only A to Z, so the result does not depend on the locale and other bytes pass unchanged.
std::string lowerAscii(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

WendleHTTPResponse::WendleHTTPResponse(const std::optional<WendleURLResponse>& head,
                                       platform::Data body, std::optional<WendleErrorObject> error)
    : error_(std::move(error)) {
  // Leaves the other members at their initial values, so bytes handed in without a head are
  // dropped.
  if (!head) return;
  body_ = std::move(body);
  statusCode_ = head->statusCode;
  for (const auto& [name, value] : head->headers.fields()) headers_[lowerAscii(name)] = value;
}

WendleHTTPResponse::WendleHTTPResponse(std::optional<platform::Data> body, int32_t statusCode,
                                       const Headers& headers,
                                       std::optional<WendleErrorObject> error)
    : body_(std::move(body)), statusCode_(statusCode), error_(std::move(error)) {
  // Names that differ only in case fall together and the last one visited wins. The map visits
  // capitals first, so of "ETag" and "etag" the value of "etag" stays.
  for (const auto& [name, value] : headers) headers_[lowerAscii(name)] = value;
}

std::string WendleHTTPResponse::description() const {
  const std::string error = error_ ? error_->localizedDescription : "(null)";
  const std::string body =
      body_ ? platform::repairUtf8(std::string(body_->begin(), body_->end())) : "(null)";
  return fmt::format("status:{} error:{} body:{}", statusCode_, error, body);
}

bool WendleHTTPResponse::saveToDisk() const {
  // Rounded down to the whole second: 1388534400.7 gives the file number 1388534400, and any save
  // within that second uses the same path.
  const auto n = static_cast<int64_t>(std::floor(platform::Clock::now().secondsSince1970));
  platform::Value::Dictionary headers;
  for (const auto& [name, value] : headers_) headers[name] = value;
  platform::Value::Dictionary list{{"statusCode", statusCode_}, {"headers", std::move(headers)}};
  // The key is left out for a nil body, which keeps it distinct from an empty one in the list.
  if (body_) list["body"] = *body_;
  const auto bytes = platform::serializePropertyList(list, platform::PlistFormat::Xml);
  const std::filesystem::path path = filePath(n);
  // Serializing may give nothing, so it is tested before the write dereferences it.
  if (!bytes || !platform::writeFileAtomically(path, *bytes)) return false;
  // Follows the write because the mark goes on the file itself. Its outcome does not affect the
  // returned value.
  WendleUtil::addSkipBackupAttributeToItemAtURL(path);
  return true;
}

WendleHTTPResponse WendleHTTPResponse::readFromURL(std::string_view url) {
  if (url.starts_with("file://")) url.remove_prefix(7);
  const std::optional<platform::Value::Dictionary> read =
      platform::readStoredDictionary(std::filesystem::path(std::string(url)), kFileRules);
  // Status 0 lies outside 200 to 399, so an unreadable file answers isError().
  if (!read) return WendleHTTPResponse(std::nullopt, 0, {}, std::nullopt);
  const std::optional<platform::Value> list = platform::Value(*read);
  Headers headers;
  if (const auto* fields = (*list)["headers"].dictionaryPtr()) {
    for (const auto& [name, value] : *fields) {
      // A field whose value is not text is skipped and the others are kept.
      if (auto text = value.asString()) headers[name] = *text;
    }
  }
  // A missing or non-integer status also becomes 0, so the result counts as an error.
  return WendleHTTPResponse((*list)["body"].asData(),
                            static_cast<int32_t>((*list)["statusCode"].asInteger().value_or(0)),
                            headers, std::nullopt);
}

std::filesystem::path WendleHTTPResponse::filePath(int64_t n) {
  return WendleUtil::filePathDirectory() / fmt::format("wendleResponse{}", n);
}

}  // namespace tidora
