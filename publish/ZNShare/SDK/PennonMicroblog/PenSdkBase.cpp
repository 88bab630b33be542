/*
 * Reads the app key and secret from the bundle's registration at each call, builds the redirect
 * URI from a host role, and leaves URL building and log masking to PennonRequest. The only state
 * kept here is the random source and the system device behind it, both function-local statics
 * guarded by one mutex. The log looks up the app secret itself, so a caller need not know which
 * text has to be hidden.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"

#include <mutex>
#include <random>

#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AlertView.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"

namespace tidora {
namespace {

std::mutex& randomMutex() {
  static std::mutex mutex;
  return mutex;
}

PenSdkBase::RandomSource& installedRandomSource() {
  static PenSdkBase::RandomSource source;
  return source;
}

// Callers hold randomMutex: the one device is shared, and the standard does not promise that
// concurrent calls on it are allowed.
uint32_t systemRandom() {
  static std::random_device device;
  return device();
}

}  // namespace

std::string PenSdkBase::getAppKey() {
  const std::optional<PenRegistration> registration = PenRegistration::fromBundle();
  return registration ? registration->appKey : std::string();
}

std::string PenSdkBase::getAppSecret() {
  const std::optional<PenRegistration> registration = PenRegistration::fromBundle();
  return registration ? registration->appSecret : std::string();
}

std::string PenSdkBase::getRedirectUri() {
  return platform::HostRoles::shared()
      .url(PenRegistration::kMakerSiteHostRole, PenRegistration::kRedirectPath)
      .value_or(std::string());
}

std::optional<std::string> PenSdkBase::getStringFromUrl(std::string_view text,
                                                        std::string_view needle) {
  const size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = text.substr(at + needle.size());
  // Cut before decoding, so that an escaped ampersand stays in the value: "a=x%26y&b=1" gives
  // "x&y". Without a further '&', find answers npos and substr keeps the rest.
  value = value.substr(0, value.find('&'));
  return platform::percentDecode(value);
}

void PenSdkBase::showMessageBox(std::string_view message) {
  // The alert answers nothing: it only tells, and the user's tap just puts it away.
  auto alert = std::make_shared<platform::ui::AlertView>(
      std::string(kMessageBoxTitle), std::string(message),
      std::weak_ptr<platform::ui::AlertViewDelegate>(), std::string(kMessageBoxButton));
  alert->setTag(kMessageBoxTag);
  alert->show();
}

std::string PenSdkBase::generateURL(std::string_view baseURL, const PennonParams& params,
                                    std::string_view httpMethod) {
  return PennonRequest::serializeURL(baseURL, params, httpMethod);
}

void PenSdkBase::log(std::string_view line) {
  // Asked first, so a disabled log costs no read of the registration.
  if (!platform::SystemLog::isEnabled()) return;
  const std::string secrets[] = {getAppSecret()};
  platform::SystemLog::write(PennonRequest::maskSecrets(line, secrets));
}

uint32_t PenSdkBase::random32() {
  // Held while the source runs, so an installed source must not call random32 or setRandomSource
  // itself: the mutex is not recursive.
  std::lock_guard lock(randomMutex());
  const RandomSource& source = installedRandomSource();
  return source ? source() : systemRandom();
}

PenSdkBase::RandomSource PenSdkBase::setRandomSource(RandomSource source) {
  std::lock_guard lock(randomMutex());
  return std::exchange(installedRandomSource(), std::move(source));
}

}  // namespace tidora
