#include "publish/ZNShare/SDKUtility.h"

#include <string>
#include <utility>

#include "platform/foundation/SecretMask.h"
#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

// `object`: the error of a failed post, the reporter of a login.
void report(int kind, bool success, const void* object = nullptr) {
  platform::Value::Dictionary userInfo{{std::string(SDKUtility::kClassKey), kind},
                                       {std::string(SDKUtility::kStatusKey), success}};
  platform::NotificationCenter::defaultCenter().post(std::string(SDKUtility::kNotification), object,
                                                     platform::Value(std::move(userInfo)));
}

// The error of the failed login whose report is being delivered: the notification names its
// reporter instead. Main thread, as every report is.
const platform::Error* deliveredLoginError = nullptr;

}  // namespace

void SDKUtility::sendMicroblogSuccessWithData(const void* /*sender*/,
                                              const platform::Value& /*data*/) {
  report(kClassPost, true);
}

void SDKUtility::sendMicroblogFailedWithError(const void* /*sender*/,
                                              const std::optional<platform::Error>& error) {
  report(kClassPost, false, error ? &*error : nullptr);
  // The error's details are the service's answer: whatever credential it holds is cut.
  if (platform::SystemLog::isEnabled()) {
    platform::SystemLog::write(
        platform::maskSecrets("check error log error:" + platform::description(error)));
  }
}

void SDKUtility::authMicroblogSuccessWithData(const void* sender, const platform::Value& /*data*/) {
  report(kClassLogin, true, sender);
}

void SDKUtility::authMicroblogFailedWithError(const void* sender,
                                              const std::optional<platform::Error>& error) {
  // A listener may report another login in turn: each delivery sees its own error.
  const platform::Error* outer = std::exchange(deliveredLoginError, error ? &*error : nullptr);
  report(kClassLogin, false, sender);
  deliveredLoginError = outer;
}

const void* SDKUtility::reporterOf(const platform::Notification& notification) {
  if (notification.name != kNotification) return nullptr;
  if (notification.userInfo[kClassKey].asInteger() != kClassLogin) return nullptr;
  return notification.object;
}

platform::Error SDKUtility::accessTokenRefusedError(
    const std::optional<platform::Error>& platformError) {
  platform::Value details;
  if (platformError) {
    details = platform::Value::Dictionary{
        {std::string(kPlatformErrorKey),
         platform::Value::Dictionary{{"domain", platformError->domain},
                                     {"code", platformError->code},
                                     {"userInfo", platformError->userInfo}}}};
  }
  return platform::Error(std::string(kAccessTokenRefusedDomain), kAccessTokenRefusedCode,
                         std::move(details));
}

std::optional<platform::Error> SDKUtility::platformErrorOf(const platform::Error& error) {
  const platform::Value& carried = error.userInfo[kPlatformErrorKey];
  const std::string* domain = carried["domain"].stringPtr();
  const std::optional<int64_t> code = carried["code"].asInteger();
  if (domain == nullptr || !code) return std::nullopt;
  return platform::Error(*domain, *code, carried["userInfo"]);
}

const platform::Error* SDKUtility::errorOf(const platform::Notification& notification) {
  // A failed post's object is always an error (a login's is its reporter).
  if (notification.name != kNotification) return nullptr;
  if (notification.userInfo[kClassKey].asInteger() != kClassPost) return nullptr;
  if (notification.userInfo[kStatusKey].asBool() != false) return nullptr;
  return static_cast<const platform::Error*>(notification.object);
}

const platform::Error* SDKUtility::loginErrorOf(const platform::Notification& notification) {
  if (notification.name != kNotification) return nullptr;
  if (notification.userInfo[kClassKey].asInteger() != kClassLogin) return nullptr;
  if (notification.userInfo[kStatusKey].asBool() != false) return nullptr;
  return deliveredLoginError;
}

}  // namespace tidora
