/*
 * Turns each callback of the Lirra engine and the Tuno session into at most one SDKUtility report,
 * in some cases after an alert or a write to the user defaults. Lirra callbacks work on the engine
 * passed in, not on the kept one, while Tuno callbacks bring no session and so read pennonOAuth_,
 * which setAuthObject has to fill first. Both login paths store before they report, so whoever
 * reads the defaults on hearing the report finds the new login.
 */
#include "publish/ZNShare/kAppShareDelegate.h"

#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora {
namespace {

// A value to store, or the null that removes its key.
template <typename T>
platform::Value valueOrNull(const std::optional<T>& value) {
  // The test is on the optional, not its content: an empty string that is present is still stored.
  return value ? platform::Value(*value) : platform::Value();
}

void showAlert(std::string message) {
  auto alert = std::make_shared<platform::ui::AlertView>(
      "", std::move(message), std::weak_ptr<platform::ui::AlertViewDelegate>(), "确定");
  alert->show();
}

}  // namespace

std::shared_ptr<kAppShareDelegate> kAppShareDelegate::create() {
  // The constructor is protected, so std::make_shared could not reach it.
  return std::shared_ptr<kAppShareDelegate>(new kAppShareDelegate());
}

void kAppShareDelegate::setAuthObject(std::shared_ptr<LMEngine> engine, int type) {
  // A null engine with the matching type clears the kept one; with another type the argument is
  // dropped and the kept engine stays.
  if (type == kTypeLirraMicroblog) lirraLMEngine_ = std::move(engine);
}

void kAppShareDelegate::setAuthObject(std::shared_ptr<PennonOAuth> session, int type) {
  if (type == kTypeTunoZone) pennonOAuth_ = std::move(session);
}

void kAppShareDelegate::engineAlreadyLoggedIn(LMEngine& engine) {
  if (engine.isUserExclusive()) showAlert("请先登出！");
}

void kAppShareDelegate::engineDidLogIn(LMEngine& engine) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // The expiry is a plain double, so it is written even when the token and user id are absent and
  // their keys go.
  defaults.setObject(kLirraTokenKey, valueOrNull(engine.accessToken()));
  defaults.setObject(kLirraOpenIdKey, valueOrNull(engine.userID()));
  defaults.setDouble(kLirraExpireDateKey, engine.expireTime());
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(&engine));
}

void kAppShareDelegate::engineDidFailToLogInWithError(LMEngine& engine,
                                                      const platform::Error& /*error*/) {
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(&engine));
}

void kAppShareDelegate::engineAuthorizeExpired(LMEngine& engine) {
  showAlert("请重新登录！");
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(&engine));
}

void kAppShareDelegate::engineRequestDidFailWithError(LMEngine& /*engine*/,
                                                      const platform::Error& /*error*/) {
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
}

void kAppShareDelegate::engineRequestDidSucceedWithResult(LMEngine& /*engine*/,
                                                          const platform::Value& result) {
  if (result.isDictionary()) SDKUtility::sendMicroblogSuccessWithData();
}

void kAppShareDelegate::pennonDidLogin() {
  // With no session kept, get() is null: the stored login is removed, yet the success report below
  // still goes out.
  kDailyAppSharePageViewController::storeTunoLogin(pennonOAuth_.get());
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(pennonOAuth_.get()));
}

void kAppShareDelegate::pennonDidNotLogin(bool /*cancelled*/) {
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(pennonOAuth_.get()));
}

void kAppShareDelegate::pennonDidNotNetWork() {
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
}

void kAppShareDelegate::addTopicResponse(const APIResponse& response) {
  // Codes other than 0 and 1, such as 7, make no report.
  if (response.retCode == 0) {
    SDKUtility::sendMicroblogSuccessWithData();
  } else if (response.retCode == 1) {
    SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
  }
}

}  // namespace tidora
