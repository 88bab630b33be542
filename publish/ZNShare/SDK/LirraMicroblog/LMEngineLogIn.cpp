// The engine's own login through an authorize object: the network's page shown over the app, or
// the password grant. The app binds accounts through its connect screen instead; `tidora lirra
// login` logs in this way.
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorize.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

namespace tidora {
namespace {

// An authorize object for `engine`'s registration, reporting to the engine. The login page needs
// a redirect URI to send the browser back to: "http://" stands in for none.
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
