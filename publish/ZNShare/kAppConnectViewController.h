// The account-connect screen: a full-screen web view in which the user logs in to Lirra
// Microblog (type 1) or Pennon Microblog (type 2) on the network's own OAuth 2.0 page. The screen
// has its login client load the authorize page, watches every address the web view is about to
// open, and hands what the redirect carries to the client: the authorization code to the Lirra
// Microblog engine, which exchanges and stores it and reports the login itself; the access token,
// open id, open key and lifetime to the Pennon Microblog session, after which the screen closes
// itself and reports the login through SDKUtility. Type 3 (Tuno Zone) is accepted for a web
// login nobody starts: the Tuno client logs in through its own dialog.
//
// It is opened through SDKUtility's slot (connect2OpenPlatform) or by the share compose page,
// which keeps one of its own. Calling order: create(), setNType() and setAuthType() with the same
// network, then the view is put on screen (which loads it and starts the login page); the client
// must be chosen before the view loads.
//
// What the screen logs never carries a secret: the addresses, the token and the open id go
// through PennonRequest::maskSecrets, the Lirra code named as a secret too.
//
// Make it with create(); it lives in a std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/SDK/openAuthBase.h"

namespace tidora {

class kAppConnectViewController : public platform::ui::ViewController,
                                  public platform::ui::WebViewDelegate,
                                  public PennonSessionDelegate {
 public:
  // The networks, as the share compose page numbers its channels.
  static constexpr int kTypeLirraMicroblog = 1;
  static constexpr int kTypePennonMicroblog = 2;
  static constexpr int kTypeTunoZone = 3;

  // The layout's name, after the class.
  static constexpr std::string_view kNibName = "kAppConnectViewController";
  // The back button's pictures, normal and pressed.
  static constexpr std::string_view kBackImage = "backBtnImg.png";
  static constexpr std::string_view kBackImageDown = "backBtnImg_down.png";
  // Where the grey spinner stands.
  static constexpr platform::ui::Rect kSpinnerFrame = platform::ui::Rect::make(150, 220, 30, 30);
  // Back slides the screen this far right while it fades out over this long.
  static constexpr double kBackSlideDistance = 320;
  static constexpr double kBackSlideDuration = 0.3;
  // The name of the back animation.
  static constexpr std::string_view kBackAnimationName = "removeView";
  // Evaluated in the page when the screen leaves, so no field keeps the keyboard up.
  static constexpr std::string_view kBlurScript = "document.activeElement.blur()";
  // The load failure that is the screen's own refusal of a navigation, not the network's.
  static constexpr std::string_view kRefusedLoadDomain = "WebKitErrorDomain";
  static constexpr int kRefusedLoadCode = 102;
  // What the Pennon Microblog session is told when a grant or a page fails.
  static constexpr uint16_t kPennonFailureKind = 3;

  // A screen with no network and no client yet; its view is made when first asked for.
  static std::shared_ptr<kAppConnectViewController> create();
  // Clears the web view's delegate and the client's session delegate and lets the client go.
  ~kAppConnectViewController() override;

  // ---- ViewController ----
  // The layout in code: a 320-point-wide view as tall as the screen (white), the web view
  // filling it below a 44-point bar that holds the back button at its left.
  void loadView() override;
  // The back button gets its two pictures and takes touches; a hidden grey spinner stands at
  // kSpinnerFrame; the screen becomes the web view's delegate; the client loads its authorize
  // page into the web view (types 1 and 2; nothing for 3, whose client has no such page); the
  // spinner turns; the web view stretches with the screen.
  void viewDidLoad() override;
  // Clears the web view's delegate and blurs the page's active element (kBlurScript).
  void viewWillDisappear(bool animated) override;
  // Lets the outlets go.
  void viewDidUnload() override;
  // Portrait only.
  bool shouldAutorotateToInterfaceOrientation(
      platform::ui::InterfaceOrientation orientation) const override;

  // The back button's action: the web view ends editing and the view, from alpha 1, slides
  // kBackSlideDistance to the right while fading to alpha 0 over kBackSlideDuration (ease in and
  // out). Nothing is reported; the owner still holds the screen and closes it later.
  void backwordButtonAction();

  // Chooses the login client for network `type` (nType becomes `type`): 1 a Lirra Microblog
  // engine with the app's registration, the app's Lirra redirect address and the authorising
  // operation type; 2 a Pennon Microblog session with the built-in key and secret and the
  // maker's bare site as redirect; 3 a Tuno client for the app's id, telling this screen; any
  // other value, or a network whose registration the bundle lacks, no client. Before the view
  // loads.
  void setAuthType(int type);

  // ---- WebViewDelegate ----
  // Asked before each navigation; true lets it load. The spinner stops and the address is
  // logged, masked. Type 1: a redirect with a "code" parameter (read up to "&" and unescaped,
  // LMAuthorizeRedirect) sends that code to the engine and is refused; a refusal
  // ("error_code" 31730) is refused silently and the screen stays; any other "error_code", or a
  // code that cannot be used, reports a failed login and is refused. Types 2 and 3: an address
  // with "access_token=" is the grant (see readPennonGrant) and is refused; one without it but
  // with "code=" goes to the session's refuseOauth and loads. Every other address loads.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  // Does nothing.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override {}
  // Logs the error's code and domain. Unless it is the screen's own refusal (kRefusedLoadDomain,
  // kRefusedLoadCode), the client hears oauthDidFail(3, NO, YES) and the web view leaves the
  // screen, which stays with its back button.
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

  // The value after the first `needle` in `url` up to the next "&" (or the end), percent-
  // unescaped as UTF-8; nullopt when the needle does not occur (or the value does not unescape).
  // Pure.
  static std::optional<std::string> getStringFromUrl(std::string_view url, std::string_view needle);

  // ---- PennonSessionDelegate (type 3) ----
  // Stores the Tuno client's token, open id and expiry under "token_pennon_zone",
  // "open_id_pennon_zone" and "expire_date_pennon_zone", then reports a login success.
  void pennonDidLogin() override;
  // Reports a failed login.
  void pennonDidNotLogin(bool cancelled) override;
  // Reports a failed post without an error, as the Tuno share did.
  void pennonDidNotNetWork() override;
  // As the share compose page: ret 0 reports a post success, ret 1 a failed post with the
  // answer's error, anything else nothing.
  void addTopicResponse(const APIResponse& response) override;

  // ---- Properties ----
  int nType() const { return nType_; }
  void setNType(int type) { nType_ = type; }
  std::shared_ptr<platform::ui::Button> backwordButton() const { return backwordButton_; }
  void setBackwordButton(std::shared_ptr<platform::ui::Button> button);
  std::shared_ptr<platform::ui::WebView> webView() const { return webView_; }
  void setWebView(std::shared_ptr<platform::ui::WebView> webView);
  // The spinner, once the view has loaded.
  std::shared_ptr<platform::ui::ActivityIndicatorView> activityView() const {
    return activityView_;
  }
  // The login client of types 1 and 2 (a LMEngine or a PenSdkOauth); null otherwise.
  std::shared_ptr<openAuthBase> client() const { return client_; }
  // The login client of type 3; null otherwise.
  std::shared_ptr<PennonOAuth> pennonClient() const { return pennonClient_; }
  // Whether `result` (an SDKUtility report) may end this screen: every result except a login
  // that names a reporter other than this screen and its clients. Two screens may be up at once
  // (the settings' and a compose page's); each owner closes its own on its own login only.
  bool isResultFor(const platform::Notification& result) const;

 protected:
  kAppConnectViewController() = default;

 private:
  // Type 1: what the redirect says, told to the engine or reported.
  bool readLirraNavigation(const std::string& url);
  // Types 2 and 3: the grant's four values read from `url`; the session given the token or
  // told of the failure; the screen closed; type 2 reports the login (a grant without a token
  // as a failure with PenSdkRequest's kErrorCodeNoToken).
  void readPennonGrant(const std::string& url);
  // Takes the screen away after a grant: the web view's delegate cleared, the web view hidden,
  // the view out of its superview.
  void closeSelf();

  int nType_ = 0;
  std::shared_ptr<openAuthBase> client_;
  std::shared_ptr<PennonOAuth> pennonClient_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> activityView_;
  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::Button> backwordButton_;
};

}  // namespace tidora
