/*
 * Turns an error code into the userInfo dictionary of a failed ad request. textOfCode picks the
 * sentence, localizedStringForErrorCode puts the prefix before it, and the constructor stores the
 * result, or a custom message in its place, under both description keys. localizedDescription
 * reads the message back from userInfo, so there is no second copy of it to keep in step.
 */
#include "sdk/ads/VZARequestError.h"

#include <fmt/printf.h>

#include "platform/net/Url.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

constexpr int kMinimumOSMajor = 4;
constexpr int kMinimumOSMinor = 3;

std::string textOfCode(int code) {
  switch (code) {
    case kVZAErrorNoFill:
      return "No ad to show.";
    case kVZAErrorNetworkError:
      return "A network error occurred.";
    case kVZAErrorServerError:
      return "Server error processing the request.";
    case kVZAErrorOSVersionTooLow: {
      int major = 0;
      int minor = 0;
      int bugFix = 0;
      // The version is read while the text is built, so the message names the system as it reads
      // at that moment.
      VZAIdentifierUtilities::getOSMajor(&major, &minor, &bugFix);
      return fmt::sprintf("This device's OS is %ld.%ld.%ld.  It is below the minimum of %d.%d.",
                          long{major}, long{minor}, long{bugFix}, kMinimumOSMajor,
                          kMinimumOSMinor);
    }
    case kVZAErrorTimeout:
      return "The Marquo Ad request was unable to be fulfilled before a timeout occurred.";
    case kVZAErrorInterstitialAlreadyUsed:
      return "Will not send request because interstitial object has been used.";
    case kVZAErrorMediationDataError:
      return "The VuDoz Mediation reponse was invalid.";
    case kVZAErrorMediationAdapterError:
      return "Cannot find an ad network adapter for mediation.";
    case kVZAErrorMediationNoFill:
      return "No ad to show from all configured ad networks.";
    case kVZAErrorMediationInvalidAdSize:
      return "Incompatible ad type requested.";
    default:
      return "Invalid ad request parameter(s).  Check the Xcode console for details.";
  }
}

}  // namespace

std::string VZARequestError::localizedStringForErrorCode(int code) {
  return "Request Error: " + textOfCode(code);
}

VZARequestError::VZARequestError(int code, const std::shared_ptr<VZARequest>& request,
                                 int httpStatusCode,
                                 const std::optional<std::string>& customMessage)
    : platform::Error(kDomain, code) {
  platform::Value::Dictionary details;
  // The parameters go in before the keys below, so on a shared key the message and the status win.
  if (code == kVZAErrorInvalidRequest && request) details = request->parameters();
  // value_or evaluates its argument first, so the standard text is built even when a custom
  // message replaces it. The custom message gets no prefix.
  const std::string message = customMessage.value_or(localizedStringForErrorCode(code));
  details[kLocalizedDescriptionKey] = message;
  details[kLocalizedFailureReasonKey] = message;
  // Zero and negative values mean there is no status to report, and the key is then not added.
  if (httpStatusCode > 0) {
    details[kHttpStatusKey] = fmt::sprintf("HTTP status %i:  %s", httpStatusCode,
                                           platform::httpStatusText(httpStatusCode));
  }
  userInfo = platform::Value(std::move(details));
}

std::string VZARequestError::localizedDescription() const {
  return userInfo[kLocalizedDescriptionKey].asString().value_or("");
}

}  // namespace tidora
