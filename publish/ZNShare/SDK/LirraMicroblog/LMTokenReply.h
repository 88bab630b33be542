// The older Lirra Microblog client's reading of a token reply, and the error it makes of its
// own: one reading for the engine's login and the authorize object's, so that both take and
// refuse the same replies. Internal to the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace tidora {

// What a token reply gave: the token, the user id and the lifetime, or why it is no login.
struct LMTokenReply {
  std::string accessToken;
  std::string userID;
  int32_t expiresIn = 0;
  // Error 101 / "203" when the reply lacks the token or the user id; empty on success.
  std::optional<platform::Error> error;
};

// `reply`'s "access_token" and "uid", each a non-empty text or an integer's text (user ids come
// as numbers as often as texts; anything else is none), and the lifetime of its "expires_in"
// (LMEngine::lifetimeOf). A reply that is not an object has neither. Pure.
LMTokenReply readLMTokenReply(const platform::Value& reply);

// The client's own error: LMRequest::kErrorCodeSDK with details {LMRequest::kErrorCodeKey:
// `reason`}, such as LMRequest::kSDKErrorParseError or kSDKErrorMissingToken.
platform::Error lmSDKError(std::string_view reason);

}  // namespace tidora
