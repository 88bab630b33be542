// The engine's own login, through an authorize object: the network's page shown over the app,
// or the password grant. Nothing in the app calls it (accounts are bound through the connect
// screen); it is kept whole for the clients that do.
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorize.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

namespace tidora {

namespace {

// An authorize object for `engine`'s registration, reporting to the engine. A redirect URI must
// be given: "http://" stands in for none, so that the network refuses the login on its page
// rather than the client before it.
std::shared_ptr<LMAuthorize> authorizeFor(LMEngine& engine) {
  auto authorize = LMAuthorize::create(engine.appKey(), engine.appSecret());
  authorize->setRootViewController(engine.rootViewController());
  authorize->setDelegate(std::weak_ptr<LMAuthorizeDelegate>(engine.weak_from_this()));
  const std::optional<std::string> redirectURI = engine.redirectURI();
  authorize->setRedirectURI(redirectURI && !redirectURI->empty() ? *redirectURI : "http://");
  return authorize;
}

}  // namespace

void LMEngine::logIn() {
  if (isSessionValid() && isUserExclusive_) return;
  authorize_ = authorizeFor(*this);
  authorize_->startAuthorize();
}

void LMEngine::logInUsingUserID(const std::string& userID, const std::string& password) {
  userID_ = userID;
  if (isSessionValid() && isUserExclusive_) return;
  authorize_ = authorizeFor(*this);
  authorize_->startAuthorizeUsingUserID(userID, password);
}

}  // namespace tidora
