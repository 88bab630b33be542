// The SDK's errors: a domain, a code, a description and what the phone's error objects carried
// beside them (a file path, an underlying error). The SDK's own are of kDomain; the hit store
// hands on the store's errors in their SQLite domain.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tidora {

struct MAIError {
  static constexpr const char* kDomain = "vad.uzezoz.analytics.error";
  static constexpr const char* kSQLiteDomain = "NSSQLiteErrorDomain";
  // The one code of kDomain in use: a dispatcher made off the main thread.
  static constexpr int64_t kNotMainThread = 1;

  std::string domain = kDomain;
  int64_t code = 0;
  std::string description;
  std::optional<std::string> filePath;
  std::shared_ptr<const MAIError> underlying;

  static MAIError errorWithCode(int64_t code) { return MAIError{kDomain, code, {}, {}, {}}; }
  static MAIError errorWithCode(int64_t code, std::string description) {
    return MAIError{kDomain, code, std::move(description), {}, {}};
  }
  static MAIError errorWithCode(int64_t code, std::string failedFilePath, std::string description) {
    return MAIError{kDomain, code, std::move(description), std::move(failedFilePath), {}};
  }
  static MAIError errorWithCode(int64_t code, MAIError underlying, std::string description) {
    return MAIError{kDomain,
                    code,
                    std::move(description),
                    {},
                    std::make_shared<const MAIError>(std::move(underlying))};
  }
  // An error of the store, in its SQLite domain.
  static MAIError storeError(int64_t code, std::string description) {
    return MAIError{kSQLiteDomain, code, std::move(description), {}, {}};
  }
};

}  // namespace tidora
