// What a Lirra Microblog authorize object tells its delegate (the engine) when a login it ran
// ends: the token, or why there is none. Each login ends with exactly one of the two, except a
// refusal on the web page, which ends silently. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

namespace tidora {

class LMAuthorize;

class LMAuthorizeDelegate {
 public:
  virtual ~LMAuthorizeDelegate() = default;
  // The network gave `accessToken` for the user `userID`, valid `expiresIn` seconds (0 when
  // the reply named no lifetime). `authorize` is the object that ran the login; null when the
  // engine read the token reply itself.
  virtual void authorizeDidSucceedWithAccessToken(LMAuthorize* authorize,
                                                  const std::string& accessToken,
                                                  const std::string& userID, int32_t expiresIn) {}
  // The login failed: the request's error (transport, 100, 101 / "200"), or 101 / "203" for a
  // token reply without token or user id.
  virtual void authorizeDidFailWithError(LMAuthorize* authorize, const platform::Error& error) {}
};

}  // namespace tidora
