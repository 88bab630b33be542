// The outcome of one request of the SDK's HTTP task, immutable once made: the body and status of
// the response (nil and 0 when none arrived), its header fields under lower-cased names, and the
// transport error when there was one. A response can be kept as a property-list file in the
// SDK's files folder and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "sdk/wendle/WendleErrorObject.h"

namespace tidora {

// What a connection hears before the body: the status and the header fields.
struct WendleURLResponse {
  int32_t statusCode = 0;
  platform::HttpHeaders headers;
};

class WendleHTTPResponse {
 public:
  using Headers = std::map<std::string, std::string>;

  // From a response head, when one arrived: its status and its fields, the body kept. Without a
  // head the body is nil and the status 0. The error is kept either way.
  WendleHTTPResponse(const std::optional<WendleURLResponse>& head, platform::Data body,
                     std::optional<WendleErrorObject> error);
  // From explicit values; header names are lower-cased.
  WendleHTTPResponse(std::optional<platform::Data> body, int32_t statusCode, const Headers& headers,
                     std::optional<WendleErrorObject> error);

  const std::optional<platform::Data>& body() const { return body_; }
  int32_t statusCode() const { return statusCode_; }
  const Headers& headers() const { return headers_; }
  const std::optional<WendleErrorObject>& error() const { return error_; }

  // 200 <= status < 400: wider than the 2xx that makes a request successful.
  bool isSuccess() const { return statusCode_ >= 200 && statusCode_ < 400; }
  bool isError() const { return !isSuccess(); }
  // "status:%d error:%@ body:%@", the body read as UTF-8.
  std::string description() const;

  // Writes the response as a property list to filePath(the current second) and marks the file
  // to be left out of backups. false when it cannot be written.
  bool saveToDisk() const;
  // The response kept in the property list at `url` (a path or a file URL), without an error;
  // an unreadable file gives status 0 and no body.
  // A damaged one is kept aside (platform::readStoredDictionary).
  static WendleHTTPResponse readFromURL(std::string_view url);
  static constexpr platform::StoredFileRules kFileRules = {"session analytics response", 16 << 20,
                                                           platform::LinkAtPath::kFollow};
  // "<files folder>/wendleResponse<n>".
  static std::filesystem::path filePath(int64_t n);

 private:
  std::optional<platform::Data> body_;
  int32_t statusCode_ = 0;
  Headers headers_;
  std::optional<WendleErrorObject> error_;
};

}  // namespace tidora
