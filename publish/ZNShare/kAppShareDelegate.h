// The login and post glue between two web-channel clients and the rest of the app: it hears the
// Lirra Microblog engine and the Tuno session, keeps a login in the user defaults, and passes
// each outcome on as an SDKUtility report (so the compose page and the share-account settings
// learn of it). It keeps at most one engine and one session, retained until it is destroyed; it
// does not make itself their delegate, that is its owner's business.
//
// The Lirra login goes under "token_lirra", "open_id_lirra" and "expire_date_lirra" (the expiry
// time as a number), the Tuno one under "token_pennon_zone", "open_id_pennon_zone" and
// "expire_date_pennon_zone" (a date); a missing part removes its key.
//
// Identities made by create(). Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"

namespace tidora {

class kAppShareDelegate : public PennonSessionDelegate, public LMEngineDelegate {
 public:
  // setAuthObject's types.
  static constexpr int kTypeLirraMicroblog = 1;
  static constexpr int kTypeTunoZone = 3;

  static constexpr std::string_view kLirraTokenKey = "token_lirra";
  static constexpr std::string_view kLirraOpenIdKey = "open_id_lirra";
  static constexpr std::string_view kLirraExpireDateKey = "expire_date_lirra";
  static constexpr std::string_view kTunoTokenKey = "token_pennon_zone";
  static constexpr std::string_view kTunoOpenIdKey = "open_id_pennon_zone";
  static constexpr std::string_view kTunoExpireDateKey = "expire_date_pennon_zone";

  static std::shared_ptr<kAppShareDelegate> create();
  kAppShareDelegate(const kAppShareDelegate&) = delete;
  kAppShareDelegate& operator=(const kAppShareDelegate&) = delete;

  // Keeps `engine` (replacing the one kept) when `type` is kTypeLirraMicroblog, and `session`
  // when it is kTypeTunoZone; any other pairing is ignored.
  void setAuthObject(std::shared_ptr<LMEngine> engine, int type);
  void setAuthObject(std::shared_ptr<PennonOAuth> session, int type);
  const std::shared_ptr<LMEngine>& lirraLMEngine() const { return lirraLMEngine_; }
  const std::shared_ptr<PennonOAuth>& pennonOAuth() const { return pennonOAuth_; }

  // ---- The engine ----
  // Already logged in: an alert "请先登出！" ("确定") when the engine is user-exclusive, else
  // nothing.
  void engineAlreadyLoggedIn(LMEngine& engine) override;
  // Stores the engine's token, user id and expiry time, then reports a login success.
  void engineDidLogIn(LMEngine& engine) override;
  // Reports a login failure.
  void engineDidFailToLogInWithError(LMEngine& engine, const platform::Error& error) override;
  // An alert "请重新登录！" ("确定"), then a login failure.
  void engineAuthorizeExpired(LMEngine& engine) override;
  // Reports a post failure, without the error.
  void engineRequestDidFailWithError(LMEngine& engine, const platform::Error& error) override;
  // Reports a post success when `result` is a dictionary; nothing otherwise.
  void engineRequestDidSucceedWithResult(LMEngine& engine, const platform::Value& result) override;
  // engineDidLogOut and engineNotAuthorized: nothing.

  // ---- The session ----
  // Stores the kept session's token, open id and expiry date (all removed when none is kept),
  // then reports a login success.
  void pennonDidLogin() override;
  // Reports a login failure.
  void pennonDidNotLogin(bool cancelled) override;
  // Reports a post failure, without an error.
  void pennonDidNotNetWork() override;
  // Return code 0 reports a post success, 1 a post failure without an error.
  void addTopicResponse(const APIResponse& response) override;

 protected:
  kAppShareDelegate() = default;

 private:
  std::shared_ptr<PennonOAuth> pennonOAuth_;
  std::shared_ptr<LMEngine> lirraLMEngine_;
};

}  // namespace tidora
