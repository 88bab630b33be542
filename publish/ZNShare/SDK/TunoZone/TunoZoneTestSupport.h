// What the Tuno client's tests share: the three host roles pointed at a fake server for the
// life of a scope, and delegates that write down what the client and its dialog tell them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FakeServer.h"
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDKRolesTestSupport.h"

namespace tidora::testing {

// Points "tunooauth", "tunoapi" and "tunoportal" at `server` until destroyed, then takes the
// overrides away again.
class TunoRolesAtServer : public SDKRolesAtServer {
 public:
  explicit TunoRolesAtServer(const platform::FakeServer& server)
      : SDKRolesAtServer({PennonOAuth::kOAuthHostRole, PennonOAuth::kApiHostRole,
                          TunoRegistration::kPortalHostRole},
                         server.baseUrl()) {}
};

// A session delegate that writes down each message: "didLogin", "didNotLogin YES",
// "didNotLogin NO", "didNotNetWork", and "<answer method> <seq> <retCode>" for the answers.
class TunoRecordingSession : public PennonSessionDelegate {
 public:
  void pennonDidLogin() override { heard.push_back("didLogin"); }
  void pennonDidNotLogin(bool cancelled) override {
    heard.push_back(cancelled ? "didNotLogin YES" : "didNotLogin NO");
  }
  void pennonDidNotNetWork() override { heard.push_back("didNotNetWork"); }
  void pennonDidLogout() override { heard.push_back("didLogout"); }
  void getUserInfoResponse(const APIResponse& r) override { answer("getUserInfoResponse", r); }
  void getListAlbumResponse(const APIResponse& r) override { answer("getListAlbumResponse", r); }
  void getListPhotoResponse(const APIResponse& r) override { answer("getListPhotoResponse", r); }
  void checkPageFansResponse(const APIResponse& r) override { answer("checkPageFansResponse", r); }
  void addShareResponse(const APIResponse& r) override { answer("addShareResponse", r); }
  void addAlbumResponse(const APIResponse& r) override { answer("addAlbumResponse", r); }
  void uploadPicResponse(const APIResponse& r) override { answer("uploadPicResponse", r); }
  void addOneBlogResponse(const APIResponse& r) override { answer("addOneBlogResponse", r); }
  void addTopicResponse(const APIResponse& r) override { answer("addTopicResponse", r); }

  std::vector<std::string> heard;
  std::vector<APIResponse> responses;

 private:
  void answer(const char* method, const APIResponse& response) {
    heard.push_back(std::string(method) + " " + std::to_string(response.seq) + " " +
                    std::to_string(response.retCode));
    responses.push_back(response);
  }
};

// A dialog delegate that writes down each message: "didComplete", "didNotComplete",
// "completeWithUrl <url>", "didNotCompleteWithUrl <url or nil>", "didFail <domain> <code>",
// "login <token>" (with "nil date" or "a date"), "notLogin YES/NO", "didNotNetWork".
class TunoRecordingDialogDelegate : public PennonLoginViewDelegate {
 public:
  void dialogDidComplete(PennonLoginView&) override { heard.push_back("didComplete"); }
  void dialogDidNotComplete(PennonLoginView&) override { heard.push_back("didNotComplete"); }
  void dialogCompleteWithUrl(const std::string& url) override {
    heard.push_back("completeWithUrl " + url);
  }
  void dialogDidNotCompleteWithUrl(const std::optional<std::string>& url) override {
    heard.push_back("didNotCompleteWithUrl " + url.value_or("nil"));
  }
  void dialogDidFailWithError(PennonLoginView&, const platform::ui::WebError& error) override {
    heard.push_back("didFail " + error.domain + " " + std::to_string(error.code));
  }
  void pennonDialogLogin(const std::string& token, std::optional<platform::Date> date) override {
    heard.push_back("login " + token + (date ? " a date" : " nil date"));
  }
  void pennonDialogNotLogin(bool cancelled) override {
    heard.push_back(cancelled ? "notLogin YES" : "notLogin NO");
  }
  void pennonDidNotNetWork() override { heard.push_back("didNotNetWork"); }

  std::vector<std::string> heard;
};

}  // namespace tidora::testing
