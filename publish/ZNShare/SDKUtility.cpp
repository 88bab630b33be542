#include "publish/ZNShare/SDKUtility.h"

#include <string>

#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

void report(int kind, bool success, const platform::Error* error = nullptr) {
  platform::Value::Dictionary userInfo{{std::string(SDKUtility::kClassKey), kind},
                                       {std::string(SDKUtility::kStatusKey), success}};
  platform::NotificationCenter::defaultCenter().post(std::string(SDKUtility::kNotification), error,
                                                     platform::Value(std::move(userInfo)));
}

}  // namespace

void SDKUtility::sendMicroblogSuccessWithData(const void* /*sender*/,
                                              const platform::Value& /*data*/) {
  report(kClassPost, true);
}

void SDKUtility::sendMicroblogFailedWithError(const void* /*sender*/,
                                              const std::optional<platform::Error>& error) {
  report(kClassPost, false, error ? &*error : nullptr);
  platform::SystemLog::write("check error log error:" + platform::description(error));
}

void SDKUtility::authMicroblogSuccessWithData(const void* /*sender*/,
                                              const platform::Value& /*data*/) {
  report(kClassLogin, true);
}

void SDKUtility::authMicroblogFailedWithError(const void* /*sender*/,
                                              const std::optional<platform::Error>& /*error*/) {
  report(kClassLogin, false);
}

const platform::Error* SDKUtility::errorOf(const platform::Notification& notification) {
  // Only a failed post carries an object, and it is always an error.
  if (notification.name != kNotification) return nullptr;
  if (notification.userInfo[kClassKey].asInteger() != kClassPost) return nullptr;
  if (notification.userInfo[kStatusKey].asBool() != false) return nullptr;
  return static_cast<const platform::Error*>(notification.object);
}

}  // namespace tidora
