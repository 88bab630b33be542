/*
 * Creates the plain base session and judges validity through the virtual accessors, so an
 * override's own fields decide.
 */
#include "publish/ZNShare/SDK/openAuthBase.h"

namespace tidora {

std::shared_ptr<openAuthBase> openAuthBase::create(const OptionalString& /*appKey*/,
                                                   const OptionalString& /*appSecret*/) {
  return std::shared_ptr<openAuthBase>(new openAuthBase());
}

bool openAuthBase::isSessionValid() const {
  const OptionalString token = accessToken();
  // Only the lifetime's presence counts: an empty text or "0" passes, and no expiry time is worked
  // out.
  return token && !token->empty() && expireIn().has_value();
}

}  // namespace tidora
