/*
 * Turns a token reply into either a filled login or an error, never a mix, since both credentials
 * are checked before any field is set.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMTokenReply.h"

#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"

namespace tidora {
namespace {

std::optional<std::string> credentialOf(const platform::Value& value) {
  if (const std::string* text = value.stringPtr()) {
    if (text->empty()) return std::nullopt;
    return *text;
  }
  // An integer id such as 1234 becomes the text "1234", so callers handle one type.
  if (value.isInteger()) return std::to_string(*value.asInteger());
  return std::nullopt;
}

}  // namespace

LMTokenReply readLMTokenReply(const platform::Value& reply) {
  // A lookup in anything but an object finds nothing, so such a reply lacks both.
  std::optional<std::string> token = credentialOf(reply["access_token"]);
  std::optional<std::string> uid = credentialOf(reply["uid"]);
  LMTokenReply read;
  // An empty token with a uid of 7 ends here too, leaving the text fields empty and the lifetime
  // 0.
  if (!token || !uid) {
    read.error = lmSDKError(LMRequest::kSDKErrorMissingToken);
    return read;
  }
  read.accessToken = std::move(*token);
  read.userID = std::move(*uid);
  // The lifetime is no condition of success: a missing one sets no error here.
  read.expiresIn = LMEngine::lifetimeOf(reply["expires_in"]);
  return read;
}

platform::Error lmSDKError(std::string_view reason) {
  return LMRequest::errorWithCode(
      LMRequest::kErrorCodeSDK,
      platform::Value::Dictionary{{std::string(LMRequest::kErrorCodeKey), std::string(reason)}});
}

}  // namespace tidora
