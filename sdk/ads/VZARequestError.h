// The error every failed ad load hands the publisher's delegate: domain "diz.irozur.izo", one of
// eleven codes, and details holding the message (as localized description and failure reason),
// the status line of a failed HTTP answer ("HttpStatus"), and, for an invalid request, the
// entries of that request's parameter dictionary so the publisher sees what was asked.
//
// Main thread (an invalid-request error builds the request's parameters).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace tidora {

class VZARequest;

enum VZAErrorCode : int {
  kVZAErrorInvalidRequest = 0,
  kVZAErrorNoFill = 1,
  kVZAErrorNetworkError = 2,
  kVZAErrorServerError = 3,
  kVZAErrorOSVersionTooLow = 4,
  kVZAErrorTimeout = 5,
  kVZAErrorInterstitialAlreadyUsed = 6,
  kVZAErrorMediationDataError = 7,
  kVZAErrorMediationAdapterError = 8,
  kVZAErrorMediationNoFill = 9,
  kVZAErrorMediationInvalidAdSize = 10,
};

class VZARequestError : public platform::Error {
 public:
  static constexpr const char* kDomain = "diz.irozur.izo";
  static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
  static constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
  static constexpr const char* kHttpStatusKey = "HttpStatus";

  // "Request Error: " and the code's text; any code outside 1-10 reads as code 0. Code 4 names
  // the running system's version and the minimum, 4.3.
  static std::string localizedStringForErrorCode(int code);

  // The error of `code`: the custom message when given, else the code's; for code 0 with a
  // request, that request's parameters too; "HttpStatus" = "HTTP status <n>:  <text>" for a
  // status above 0.
  VZARequestError(int code, const std::shared_ptr<VZARequest>& request, int httpStatusCode,
                  const std::optional<std::string>& customMessage);

  static VZARequestError errorWithCode(int code, const std::shared_ptr<VZARequest>& request,
                                       int httpStatusCode,
                                       const std::optional<std::string>& customMessage) {
    return VZARequestError(code, request, httpStatusCode, customMessage);
  }
  static VZARequestError errorWithCode(int code, const std::shared_ptr<VZARequest>& request,
                                       int httpStatusCode) {
    return VZARequestError(code, request, httpStatusCode, std::nullopt);
  }
  static VZARequestError errorWithCode(int code, const std::shared_ptr<VZARequest>& request) {
    return VZARequestError(code, request, 0, std::nullopt);
  }
  static VZARequestError errorWithCode(int code, const std::string& customMessage) {
    return VZARequestError(code, nullptr, 0, customMessage);
  }
  static VZARequestError errorWithCode(int code) {
    return VZARequestError(code, nullptr, 0, std::nullopt);
  }

  // The message (the localized description).
  std::string localizedDescription() const;
};

}  // namespace tidora
