// Calls the Pennon Microblog open API for one authorised session. The app reaches one call: the
// share compose page makes a PenApi for every Pennon Microblog post and calls
// publishMicroblogWithImage, which posts the text and the picture to "p/add_pic" and reports
// the outcome to the share framework through SDKUtility. The other calls (a text post, the
// user's profile, the idol and fan lists) show their outcome in a message box.
//
// A PenApi is a plain object: it keeps a private session with copies of the caller's
// credentials, which never changes, and the parameters and outcome of the call in progress.
// Every call runs synchronously on the calling thread (the main thread: it shows message boxes
// and posts notifications) until the answer or the time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkRequest.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkResponse.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

class PenApi {
 public:
  static constexpr std::string_view kAppFrom = "ios-kit3.4";
  // The envelope "errcode"s that mean the access token is gone: a failed picture post with one
  // of them clears the stored login.
  static constexpr int32_t kLostTokenCodes[] = {36, 37, 38, 40};
  static constexpr std::string_view kLostTokenMessage = "Token 失效";
  static constexpr std::string_view kNoAnswerMessage = "没有授权或授权失败";

  // An API for the session of these credentials (the compose page passes its session's: no
  // access secret, flavour 0).
  PenApi(const openAuthBase::OptionalString& appKey, const openAuthBase::OptionalString& appSecret,
         const openAuthBase::OptionalString& accessToken,
         const openAuthBase::OptionalString& accessSecret,
         const openAuthBase::OptionalString& openid, uint16_t oauthType);
  PenApi(const PenApi&) = delete;
  PenApi& operator=(const PenApi&) = delete;

  // Posts `content` with the picture at `imagePath` to "p/add_pic" as a multipart POST whose
  // file part "pic" is named by the path's last component. Reports through SDKUtility: a success
  // (no data) only for a status-200 answer whose envelope has "ret" 0; for an envelope whose
  // "errcode" is 36, 37, 38 or 40, removes the three stored login keys, shows "Token 失效" and
  // reports a failure with the error ("AccessToken 失效", 10101), the envelope's refusal carried
  // in it (SDKUtility::accessTokenRefusedError); for anything else a failure
  // with the error that says why, so that whoever tells a person of it can: the request's
  // (PenSdkRequest::lastError: no answer, another status, a picture that cannot be read), or
  // PenSdkRequest's kErrorCodeRefused for another envelope error and kErrorCodeUnreadableAnswer
  // for an answer that is no envelope. A session without token or open id shows the
  // authorisation message, sends nothing and reports the failure kErrorCodeNotAuthorized.
  void publishMicroblogWithImage(std::string_view imagePath, std::string_view content,
                                 std::string_view lngt, std::string_view latt,
                                 std::string_view format, std::string_view clientip,
                                 std::string_view syncflag);
  // Posts `content` to "p/add"; shows the answer text for status 200, "调用t/add接口失败" for
  // another outcome, "没有授权或授权失败" when nothing came back.
  void publishMicroblog(std::string_view content, std::string_view lngt, std::string_view latt,
                        std::string_view format, std::string_view clientip,
                        std::string_view syncflag);
  // Reads "user/profile"; shows the answer text (first the text and "用户授权已失效，需要重新授权"
  // for an envelope with "ret" 3 and "errcode" 1), "调用user/profile接口失败" for another status,
  // "没有授权或授权失败" when nothing came back.
  void getUserInfo(std::string_view format);
  // Reads up to `pageCount` pages of "friends/followlist": the first from `startIndex`, each
  // further one from reqnum times the pages read so far, while a page says "hasnext" 1. Shows
  // the answers run together, "调用friends/followlist接口失败" when no page was read, or
  // "没有授权或授权失败" when a request answered nothing.
  void getMyIdollist(std::string_view format, std::string_view reqnum, std::string_view startIndex,
                     std::string_view install, int pageCount);
  // Reads "friends/followerlist" ("mode" and "install" sent only when given); shows the answer
  // text, "调用friends/followerlist接口失败" for another status, "没有授权或授权失败" when nothing
  // came back.
  void getMyFanslist(std::string_view format, std::string_view reqnum, std::string_view startIndex,
                     const std::optional<std::string>& mode,
                     const std::optional<std::string>& install);

  // The open platform's API URL of `path`: the "pennon" role's root + "/api/" + path, over
  // "http" for a flavour-1 session and over the role's own scheme otherwise.
  std::string getApiBaseUrl(std::string_view path) const;
  // "appfrom" = "ios-kit3.4", "seqid" = (PenSdkBase::random32() % 9999999 + 123456),
  // "clientip" = "CLIENTIP".
  static PennonParams getPublicParams();
  // publishParams = the public parameters, then "content", "format", "clientip" (replacing the
  // public one), "lngt", "latt" and "syncflag".
  void setPublishParams(std::string_view content, std::string_view lngt, std::string_view latt,
                        std::string_view format, std::string_view clientip,
                        std::string_view syncflag);
  // publishParams = the public parameters, then "format", "reqnum", "startindex", and "mode" and
  // "install" when given.
  void setFriendListParams(std::string_view format, std::string_view reqnum,
                           std::string_view startIndex, const std::optional<std::string>& mode,
                           const std::optional<std::string>& install);
  // One idol-list page: -1 when parseData does not give 0 (logged "ret 不等于 0,call error or no
  // data"), else the page's "hasnext" as an integer, after logging "curnum" and each entry's
  // "name", "openid" and "nick".
  int parseMyIdollist(std::string_view answer);

  // The parameters of the call in progress (or the last one).
  const PennonParams& publishParams() const { return publishParams_; }
  // The outcome of the last request sent: 1 for status 200, 2 otherwise; 0 before any was sent,
  // and unchanged by a call that sent nothing.
  uint16_t retCode() const { return retCode_; }
  // The private session.
  const PenSdkOauth& oauth() const { return *oauth_; }
  // The envelope of the last call that parsed one.
  const PenSdkResponse& response() const { return response_; }
  // A file path; nothing sets it.
  const std::optional<std::string>& filePathName() const { return filePathName_; }
  void setFilePathName(std::optional<std::string> path) { filePathName_ = std::move(path); }

 private:
  // Sends the call at `path` with publishParams_ and `files` through the private session,
  // storing the outcome in retCode_.
  std::optional<std::string> send(std::string_view path, std::string_view method,
                                  const PenFileParts& files = {});
  // The lost-token road of a failed picture post; `refusal` is the platform's answer, which the
  // token error reported carries.
  void tokenLost(const platform::Error& refusal);

  std::shared_ptr<PenSdkOauth> oauth_;
  PenSdkRequest request_;
  PenSdkResponse response_;
  PennonParams publishParams_;
  std::optional<std::string> filePathName_;
  uint16_t retCode_ = 0;
};

}  // namespace tidora
