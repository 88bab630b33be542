/*
 * Builds the microblog client's requests, sends them and reports the outcome. A public call first
 * fills publishParams_, then send() adds the address and the login in oauth_ and leaves the status
 * in retCode_; some calls go on to read the answer's envelope into response_. These members are
 * shared and overwritten by the next call, so a result must be used before another request starts.
 * Publishing with an image reports through SDKUtility, the other calls through message boxes.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/PenApi.h"

#include <algorithm>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora {
namespace {

// Used for log lines: a value that is neither text nor number becomes "(null)", so an incomplete
// entry can still be logged.
std::string textOf(const platform::Value& value) {
  if (const std::string* text = value.stringPtr()) return *text;
  if (value.isNumber()) return std::to_string(value.asInteger().value_or(0));
  return "(null)";
}

// Accepts a number or its text, so 1 and "1" both give 1. Anything else gives 0, which the paging
// in getMyIdollist takes as no further page.
int intOf(const platform::Value& value) {
  if (value.isNumber()) return static_cast<int>(value.asInteger().value_or(0));
  if (const std::string* text = value.stringPtr()) return platform::intValue(*text);
  return 0;
}

void showNoAnswer() {
  PenSdkBase::log(PenApi::kNoAnswerMessage);
  PenSdkBase::showMessageBox(PenApi::kNoAnswerMessage);
}

// Why a status-200 answer that `envelope` failed to read as a success is no post: a "ret" other
// than 0 is the platform's refusal, told with what its envelope said; without one the answer is
// no envelope at all (a failed parse leaves "ret" 0 only then).
platform::Error envelopeError(const PenSdkResponse& envelope) {
  const std::string domain(PenSdkRequest::kErrorDomain);
  if (envelope.ret() == 0)
    return platform::Error(domain, PenSdkRequest::kErrorCodeUnreadableAnswer);
  platform::Value::Dictionary details{{"ret", int64_t{envelope.ret()}},
                                      {"errcode", int64_t{envelope.errcode()}}};
  if (envelope.msg()) details["msg"] = *envelope.msg();
  return platform::Error(domain, PenSdkRequest::kErrorCodeRefused, std::move(details));
}

}  // namespace

// The type stored here is read again for each request: it selects the scheme in getApiBaseUrl and
// is passed on by send().
PenApi::PenApi(const openAuthBase::OptionalString& appKey,
               const openAuthBase::OptionalString& appSecret,
               const openAuthBase::OptionalString& accessToken,
               const openAuthBase::OptionalString& accessSecret,
               const openAuthBase::OptionalString& openid, uint16_t oauthType)
    : oauth_(PenSdkOauth::create()) {
  oauth_->setAppKey(appKey);
  oauth_->setAppSecret(appSecret);
  oauth_->setAccessToken(accessToken);
  oauth_->setAccessSecret(accessSecret);
  oauth_->setOpenid(openid);
  oauth_->setOauthType(oauthType);
}

// Trailing slashes of the root are dropped before "/api/" is added, so "p/add" ends in
// "/api/p/add" with or without them. Without a configured host the result is that path alone.
std::string PenApi::getApiBaseUrl(std::string_view path) const {
  std::string root =
      platform::HostRoles::shared().baseUrl(PenRegistration::kPlatformHostRole).value_or("");
  // OAuth 1 goes over plain HTTP; every other flavour over the platform's own scheme.
  if (oauth_->oauthType() == PenSdkRequest::kOauth1) {
    // The text from "://" onward is kept, so only the scheme changes and the host, port and path
    // stay.
    if (const size_t end = root.find("://"); end != std::string::npos) {
      root = "http" + root.substr(end);
    }
  }
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/api/" + std::string(path);
}

// The remainder lies between 0 and 9999998, so seqid lies between 123456 and 10123454. It is drawn
// anew on each call.
PennonParams PenApi::getPublicParams() {
  return {
      {"appfrom", kAppFrom},
      {"seqid", std::to_string(PenSdkBase::random32() % 9999999u + 123456u)},
      {"clientip", PenSdkBase::getClientIp()},
  };
}

void PenApi::setPublishParams(std::string_view content, std::string_view lngt,
                              std::string_view latt, std::string_view format,
                              std::string_view clientip, std::string_view syncflag) {
  publishParams_ = getPublicParams();
  publishParams_.set("content", content);
  publishParams_.set("format", format);
  // The public parameters already hold a clientip from getClientIp; the caller's value is set
  // after it.
  publishParams_.set("clientip", clientip);
  publishParams_.set("lngt", lngt);
  publishParams_.set("latt", latt);
  publishParams_.set("syncflag", syncflag);
}

void PenApi::setFriendListParams(std::string_view format, std::string_view reqnum,
                                 std::string_view startIndex,
                                 const std::optional<std::string>& mode,
                                 const std::optional<std::string>& install) {
  publishParams_ = getPublicParams();
  publishParams_.set("format", format);
  publishParams_.set("reqnum", reqnum);
  publishParams_.set("startindex", startIndex);
  // An unset mode or install leaves its name out of the request instead of sending it empty.
  if (mode) publishParams_.set("mode", *mode);
  if (install) publishParams_.set("install", *install);
}

// Sends whatever publishParams_ holds, so the parameters must be filled first. Callers test for a
// missing answer before they look at retCode_.
std::optional<std::string> PenApi::send(std::string_view path, std::string_view method,
                                        const PenFileParts& files) {
  return request_.sendApiRequest(getApiBaseUrl(path), method, *oauth_, publishParams_, files,
                                 oauth_->oauthType(), retCode_);
}

void PenApi::publishMicroblogWithImage(std::string_view imagePath, std::string_view content,
                                       std::string_view lngt, std::string_view latt,
                                       std::string_view format, std::string_view clientip,
                                       std::string_view syncflag) {
  setPublishParams(content, lngt, latt, format, clientip, syncflag);
  const std::optional<std::string> answer =
      send("p/add_pic", "POST", {{"pic", std::string(imagePath)}});
  // A missing answer and a status other than success are reported alike, with the request's last
  // error, and the body is not parsed.
  if (!answer || retCode_ != PenSdkRequest::kRetSuccess) {
    SDKUtility::sendMicroblogFailedWithError(nullptr, request_.lastError());
    return;
  }
  // A status-200 answer may still report an error: only its envelope says the post went out.
  const int parsed = response_.parseData(*answer);
  if (parsed != PenSdkResponse::kFailure) {
    SDKUtility::sendMicroblogSuccessWithData(nullptr, {});
    return;
  }
  const int32_t code = response_.errcode();
  // Only the listed codes drop the stored login; any other refusal leaves it in place and is just
  // reported.
  if (std::find(std::begin(kLostTokenCodes), std::end(kLostTokenCodes), code) !=
      std::end(kLostTokenCodes)) {
    tokenLost(envelopeError(response_));
    return;
  }
  SDKUtility::sendMicroblogFailedWithError(nullptr, envelopeError(response_));
}

// Removes token, open id and expiry together, so no part of the refused login stays in the
// defaults, and synchronizes before the user is told. The failure is reported as an access-token
// refusal wrapping the platform's error, unlike the plain envelope error of other refusals.
void PenApi::tokenLost(const platform::Error& refusal) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.remove(PenSdkOauth::kTokenKey);
  defaults.remove(PenSdkOauth::kOpenIdKey);
  defaults.remove(PenSdkOauth::kExpireDateKey);
  defaults.synchronize();
  PenSdkBase::showMessageBox(kLostTokenMessage);
  SDKUtility::sendMicroblogFailedWithError(nullptr, SDKUtility::accessTokenRefusedError(refusal));
}

// The envelope is not read here: with a success status the raw answer is shown, even if it reports
// a refusal.
void PenApi::publishMicroblog(std::string_view content, std::string_view lngt,
                              std::string_view latt, std::string_view format,
                              std::string_view clientip, std::string_view syncflag) {
  setPublishParams(content, lngt, latt, format, clientip, syncflag);
  const std::optional<std::string> answer = send("p/add", "POST");
  if (!answer) return showNoAnswer();
  PenSdkBase::showMessageBox(retCode_ == PenSdkRequest::kRetSuccess ? *answer
                                                                    : "调用t/add接口失败");
}

void PenApi::getUserInfo(std::string_view format) {
  publishParams_ = getPublicParams();
  publishParams_.set("format", format);
  const std::optional<std::string> answer = send("user/profile", "GET");
  if (!answer) return showNoAnswer();
  if (retCode_ != PenSdkRequest::kRetSuccess) {
    return PenSdkBase::showMessageBox("调用user/profile接口失败");
  }
  // The parse must run first, because ret and errcode are read from what it leaves in response_.
  // Only ret 3 together with errcode 1 brings the notice that authorization has lapsed.
  if (response_.parseData(*answer) == PenSdkResponse::kFailure && response_.ret() == 3 &&
      response_.errcode() == 1) {
    PenSdkBase::showMessageBox(*answer);
    PenSdkBase::showMessageBox("用户授权已失效，需要重新授权");
  }
  PenSdkBase::showMessageBox(*answer);
}

// Fetches the single page chosen by startIndex and shows its answer unparsed, without following
// further pages.
void PenApi::getMyFanslist(std::string_view format, std::string_view reqnum,
                           std::string_view startIndex, const std::optional<std::string>& mode,
                           const std::optional<std::string>& install) {
  setFriendListParams(format, reqnum, startIndex, mode, install);
  const std::optional<std::string> answer = send("friends/followerlist", "GET");
  if (!answer) return showNoAnswer();
  PenSdkBase::showMessageBox(
      retCode_ == PenSdkRequest::kRetSuccess ? *answer : "调用friends/followerlist接口失败");
}

// Joins the raw answers of successive pages. With reqnum "30", startIndex "0" and pageCount 3 the
// requests start at 0, 30 and 60. The page limit is tested after a request, so at least one is
// sent even for a pageCount of 0.
void PenApi::getMyIdollist(std::string_view format, std::string_view reqnum,
                           std::string_view startIndex, std::string_view install, int pageCount) {
  std::string collected;
  int pagesRead = 0;
  std::string start(startIndex);
  for (;;) {
    // Rebuilt for each page, which also draws a fresh seqid.
    setFriendListParams(format, reqnum, start, std::nullopt, std::string(install));
    const std::optional<std::string> answer = send("friends/followlist", "GET");
    if (!answer) return showNoAnswer();
    ++pagesRead;
    collected += *answer;
    const int hasNext = parseMyIdollist(*answer);
    // The answer was appended before this test, so a failed page's text still appears in the
    // message box.
    if (hasNext == -1) {
      PenSdkBase::log("call api failed or no more data");
      break;
    }
    if (hasNext != 1 || pagesRead >= pageCount) break;
    start = std::to_string(platform::intValue(reqnum) * pagesRead);
  }
  PenSdkBase::showMessageBox(pagesRead > 0 ? collected : "调用friends/followlist接口失败");
}

// Returns -1 for anything but a success with data, so a success without data also ends the paging.
// Otherwise the result is "hasnext", where 1 asks for another page; the entries themselves are
// only logged.
int PenApi::parseMyIdollist(std::string_view answer) {
  if (response_.parseData(answer) != PenSdkResponse::kSuccessWithData) {
    PenSdkBase::log("ret 不等于 0,call error or no data");
    return -1;
  }
  const platform::Value& data = response_.responseDict();
  PenSdkBase::log("curnum is " + textOf(data["curnum"]));
  if (const platform::Value::Array* info = data["info"].arrayPtr()) {
    for (const platform::Value& entry : *info) {
      // The open id is a credential of the user's friend: the log masks it.
      PenSdkBase::log("name is " + textOf(entry["name"]) +
                      ", openid=" + platform::maskSecret(textOf(entry["openid"])) + ", nick is " +
                      textOf(entry["nick"]));
    }
  }
  return intOf(data["hasnext"]);
}

}  // namespace tidora
