// The full-screen page on which the user edits and sends a share to one of the three web
// channels: Lirra Microblog (1), Pennon Microblog (2) and Tuno Zone (3). The web share
// operations make it with a user-info dictionary, their callback and tag, and put its view on
// the key window. It shows a title, the editable text with a live character counter, a preview
// of the picture and a send button. Without a session it logs the user in first (its own
// account-connect screen for channels 1 and 2, the Tuno client's dialog for 3), posts through
// the channel's client, learns every login and post result from SDKUtility's notification,
// shows them as toasts, and reports one status to its caller when it goes away: 0 after a post
// that was sent, 2 after a post that failed, 1 when the user left with the back button.
//
// The picture is loaded on a thread of its own into the cache folder
// "<home>/Documents/localcache/"; a Pennon Microblog post sends this share's picture from a file
// of its own under the sandbox's tmp/, removed once the post returns. Everything else runs on
// the main thread. Whoever lets go of
// the page last, it is destroyed on the main thread (see create()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/ZNShareOperation.h"

namespace platform::ui {
class Image;
}  // namespace platform::ui

namespace tidora {

class LMEngine;
struct LMRegistration;
class kAppConnectViewController;
class PenApi;
class PenSdkOauth;
class PennonParams;

// What the page is asked to share. `values` holds the keys below (strings, the class as a
// number); a key missing or of another kind counts as absent.
struct kDailyAppSharePageUserInfo {
  static constexpr std::string_view kMicroblogClass =
      "kDailyAppSharePageUserInfoKeyForMicroblogClass";
  static constexpr std::string_view kTitle = "kDailyAppSharePageUserInfoKeyForTitle";
  static constexpr std::string_view kBodyText = "kDailyAppSharePageUserInfoKeyForBodyText";
  static constexpr std::string_view kImageName = "kDailyAppSharePageUserInfoKeyForImageName";
  static constexpr std::string_view kImageUrl = "kDailyAppSharePageUserInfoKeyForImageUrl";
  // A dictionary: "u" the picture's address, "n" a name text, "c" a count text.
  static constexpr std::string_view kImageData = "kDailyAppSharePageUserInfoKeyForImageData";
  static constexpr std::string_view kAppName = "kDailyAppSharePageUserInfoKeyForAppName";
  static constexpr std::string_view kSiteName = "kDailyAppSharePageUserInfoKeyForSiteName";
  static constexpr std::string_view kSiteFromUrl = "kDailyAppSharePageUserInfoKeyForSiteFromUrl";
  static constexpr std::string_view kUrl = "kDailyAppSharePageUserInfoKeyForUrl";
  // The image name that stands for the app's own picture.
  static constexpr std::string_view kAppSelfDefaultImage = "_AppSelfDefaultImage";

  platform::Value values = platform::Value::Dictionary{};
  // "kDailyAppSharePageUserInfoKeyForImage": a picture given directly.
  std::shared_ptr<platform::ui::Image> image;
  // "kDailyAppSahrePageParentViewController" with "kDailyAppSharePageParentRemoveChildSEL": the
  // parent's step run when the page disappears. Nothing in the app sets it.
  std::function<void()> parentRemoveChild;

  // The string under `key`, or nullopt when it is missing or no string.
  std::optional<std::string> string(std::string_view key) const;
};

// Told when the page leaves (the share operation drops its reference then).
class kDailyAppSharePageViewControllerDelegate {
 public:
  virtual ~kDailyAppSharePageViewControllerDelegate() = default;
  virtual void kDailyAppSharePageViewControllerRemoveSelfView() = 0;
};

class kDailyAppSharePageViewController : public platform::ui::ViewController,
                                         public platform::ui::TextViewDelegate,
                                         public PennonSessionDelegate {
 public:
  static constexpr int kChannelLirra = 1;
  static constexpr int kChannelPennonMicroblog = 2;
  static constexpr int kChannelTuno = 3;
  static constexpr int kStatusSent = 0;
  static constexpr int kStatusBack = 1;
  static constexpr int kStatusFailed = 2;
  static constexpr int kMaxLength = 140;
  // What one link counts for, whatever its length.
  static constexpr int kLinkLength = 11;
  // A link: "http:" or "https:" and everything up to the next white space.
  static constexpr std::string_view kLinkPattern = "https?:[^\\s]*";
  static constexpr std::string_view kCacheFolder = "Documents/localcache/";
  static constexpr std::string_view kDefaultImageName = "sharebattery.jpg";
  // The Tuno answers that mean the token was refused.
  static constexpr int64_t kTunoRefusedTokenCodes[] = {-9035, -9033, -9030};
  static constexpr std::string_view kTunoTokenKey = "token_pennon_zone";
  static constexpr std::string_view kTunoOpenIdKey = "open_id_pennon_zone";
  static constexpr std::string_view kTunoExpireDateKey = "expire_date_pennon_zone";
  // The largest picture the loader takes from an address.
  static constexpr uint64_t kMaxDownloadBytes = uint64_t{16} << 20;

  // A page for `userInfo`; `callback` (may be empty) receives the status and `tag` once. Observes
  // the keyboard and the results' notification. The page is destroyed on the main thread
  // whichever thread drops the last reference.
  static std::shared_ptr<kDailyAppSharePageViewController> create(
      kDailyAppSharePageUserInfo userInfo, ZNShareOperationCallback callback,
      std::shared_ptr<void> tag);
  // One page with nothing to share, kept for the process. Main thread.
  static std::shared_ptr<kDailyAppSharePageViewController> sharedInstance();
  ~kDailyAppSharePageViewController() override;

  // ---- Pure steps (the client commands use them too) ----

  // What remains of the 140 characters for `text` (negative when over): the text outside the
  // links in UTF-16 units, and 11 per link.
  static int remainingCount(std::string_view text);
  // The counter's text for `remaining`: "还可输入%d字" or "已经超过%d字".
  static std::string counterText(int remaining);
  // The Tuno share's pairs in order: title, url, comment (`text`), summary, images, format
  // "json", type "4", site, fromurl, nsmb "1"; a missing value skips its pair only.
  static PennonParams tunoShareParams(const kDailyAppSharePageUserInfo& userInfo,
                                      const std::string& text);
  // A Lirra Microblog engine as the page makes it: the registration's key and secret (none
  // without one), the redirect URI of the server-URL table, never exclusive. It reads the
  // stored login.
  static std::shared_ptr<LMEngine> makeLirraMicroblogEngine(
      const std::optional<LMRegistration>& registration);
  // Takes a stored Pennon Microblog login into `session`: a token that is not empty and an open
  // id (with the stored lifetime). False, leaving the session alone, when none is stored.
  static bool restorePennonMicroblogLogin(PenSdkOauth& session);
  // The same for a Tuno login ("token_pennon_zone", "open_id_pennon_zone", the expiry date).
  static bool restoreTunoLogin(PennonOAuth& session);
  // Stores a Tuno login under those keys: the token, expiry and open id of `session`, each one it
  // lacks (all three without a session) removed, so no older login is taken for it.
  static void storeTunoLogin(const PennonOAuth* session);
  // The cache file of `name` (the folder is made on first use); nullopt for a name that is no
  // plain file name, which is then never cached.
  static std::optional<std::string> getImageLocalCacheFilePath(std::string_view name);
  // The toast of a result: class 1 login, class 2 post; `tuno` picks the network word.
  static std::string resultToast(int resultClass, bool status, bool tokenRefused, bool tuno);

  // ---- Life cycle ----

  void loadView() override;
  // Channel and session, colours, buttons, the text and counter, the picture, the spinner.
  void viewDidLoad() override;
  // Slides in from the right.
  void viewWillAppear(bool animated) override;
  // Tells the parent, when the user info names one.
  void viewDidDisappear(bool animated) override;
  // Replaces the user info and sets the view up again.
  void refreshViewWithNewData(kDailyAppSharePageUserInfo userInfo);

  // ---- Sessions ----

  void initLirraMicroblogEngine();
  void initPennonMicroblog();
  void initPennonZone();
  void resetPennonMicroblog();
  void resetPennonZone();
  void resetLirraMicroblogEngine();

  // ---- Actions ----

  // Back: status 1, then leaving.
  void backwordButtonAction();
  // Send: without network a toast; without a session the login; else the post of the channel.
  void sendMicroblogging();
  // The preview button: enlarges the preview, or restores it.
  void wantToFullScrennDisplayPreview();
  void textViewDidChange(platform::ui::TextView& textView) override;

  // ---- Steps ----

  // Opens the login of `channel`: for 1 and 2 the screen this page still holds is taken off
  // screen and let go, and a connect screen of the page's own (never SDKUtility's slot, which
  // the share settings use) goes on the key window, or on the first window when none is key;
  // the Tuno dialog for 3.
  void connect2OpenPlatform(int channel);
  // Slides out, tells the delegate, reports statusCode() once.
  void removeSelfView();
  void updateConfirmButtonStatus();
  // The picture a post carries: the given one, else the cache file of the image name.
  std::shared_ptr<platform::ui::Image> _getShareImage() const;
  // Wider than 320 points: scaled down to 320; else unchanged.
  static std::shared_ptr<platform::ui::Image> resizeImage(
      const std::shared_ptr<platform::ui::Image>& image);
  // The 320 x 480 card: the bottom artwork, `qrImage` in (44, 22, 235, 235), the texts.
  static std::shared_ptr<platform::ui::Image> getMicroblogImageWithQRimage(
      const std::shared_ptr<platform::ui::Image>& qrImage, const std::optional<std::string>& name,
      const std::optional<std::string>& count);
  // Ends picture loading with `image` (may be null): turns a landscape shot, shows it.
  void imageIsLoaded(std::shared_ptr<platform::ui::Image> image);
  // The notification's result.
  void microblogNotify(const platform::Notification& notification);
  void keyboardWillShowOrChange(const platform::Notification& notification);
  void touchesEvent();

  // ---- PennonSessionDelegate ----

  void pennonDidLogin() override;
  // retCode 0 reports a sent post; a refused token (kTunoRefusedTokenCodes) forgets the stored
  // login and reports the failure with the token error (AccessToken 失效, 10101), the answer's
  // own error carried in it; any other failure is reported with the answer's own error.
  void addTopicResponse(const APIResponse& response) override;

  // ---- State ----

  int statusCode() const { return statusCode_; }
  int iShareToType() const { return iShareToType_; }
  bool textViewIsInCount() const { return textViewIsInCount_; }
  bool previewImageIsLoaded() const { return previewImageIsLoaded_; }
  const std::shared_ptr<platform::ui::Image>& previewImage() const { return previewImage_; }
  const kDailyAppSharePageUserInfo& userInfo() const { return userInfo_; }
  const std::shared_ptr<LMEngine>& lirraMicroblogEngine() const { return lirraMicroblogEngine_; }
  const std::shared_ptr<PenSdkOauth>& pennonMicroblogAuth() const { return pennonMicroblogAuth_; }
  const std::shared_ptr<PennonOAuth>& pennonZoneOAuth() const { return pennonZoneOAuth_; }
  const std::vector<std::string>& permissions() const { return permissions_; }
  // Whether the status has been delivered.
  bool hasReported() const { return reported_; }

  std::shared_ptr<kDailyAppSharePageViewControllerDelegate> delegate() const {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<kDailyAppSharePageViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // The account-connect screen this page opened, until its next login or its end; null before.
  const std::shared_ptr<kAppConnectViewController>& connectVC() const { return connectVC_; }
  // Opens the account-connect screen of a channel (1 or 2) and takes it off screen again, in
  // place of the page's own screen; tests watch them.
  void setConnectScreen(std::function<void(int channel)> open, std::function<void()> close) {
    connectOpener_ = std::move(open);
    connectCloser_ = std::move(close);
  }
  // Where toasts go; the shared kAppToastView by default.
  void setToastSink(std::function<void(const std::string&)> sink) { toastSink_ = std::move(sink); }

  // ---- Outlets ----

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& remainPromptLabel() const {
    return remainPromptLabel_;
  }
  const std::shared_ptr<platform::ui::Button>& backwordButton() const { return backwordButton_; }
  const std::shared_ptr<platform::ui::Button>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<platform::ui::Button>& previewImageControlButton() const {
    return previewImageControlButton_;
  }
  const std::shared_ptr<platform::ui::View>& bodyTextViewParent() const {
    return bodyTextViewParent_;
  }
  const std::shared_ptr<platform::ui::View>& previewImageParentView() const {
    return previewImageParentView_;
  }
  const std::shared_ptr<platform::ui::View>& lineView() const { return lineView_; }
  const std::shared_ptr<platform::ui::TextView>& bodyTextView() const { return bodyTextView_; }
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& imageLoading() const {
    return imageLoading_;
  }
  const std::shared_ptr<platform::ui::ImageView>& wantToFullScreenDisplay() const {
    return wantToFullScreenDisplay_;
  }
  const std::shared_ptr<platform::ui::ScrollView>& wantToFullScreenScrollView() const {
    return wantToFullScreenScrollView_;
  }
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& activityView() const {
    return activityView_;
  }

 protected:
  kDailyAppSharePageViewController(kDailyAppSharePageUserInfo userInfo,
                                   ZNShareOperationCallback callback, std::shared_ptr<void> tag);

 private:
  void _doCallbackWithStatusCode(int statusCode);
  // The page's connect screen, if any, leaves the screen and is let go.
  void takeConnectScreenAway();
  void asynLoadImage(std::string name, std::optional<std::string> url,
                     std::optional<platform::Value> imageData);
  void sendTuno();
  void sendPennonMicroblog();
  void sendLirra();
  bool hasSession();
  void toast(const std::string& text);

  kDailyAppSharePageUserInfo userInfo_;
  ZNShareOperationCallback callback_;
  std::shared_ptr<void> tag_;
  int statusCode_ = kStatusSent;
  bool postFailed_ = false;
  bool reported_ = false;
  bool sending_ = false;
  std::shared_ptr<platform::ui::Image> previewImage_;
  bool textViewIsInCount_ = false;
  bool previewImageIsLoaded_ = false;
  int iShareToType_ = 0;
  std::shared_ptr<LMEngine> lirraMicroblogEngine_;
  std::shared_ptr<PenSdkOauth> pennonMicroblogAuth_;
  std::shared_ptr<PenApi> pennonMicroblogOpenApi_;
  std::shared_ptr<PennonOAuth> pennonZoneOAuth_;
  std::vector<std::string> permissions_;
  platform::ui::Rect imageOriginFrame_;
  std::weak_ptr<kDailyAppSharePageViewControllerDelegate> delegate_;
  std::function<void(const std::string&)> toastSink_;
  std::shared_ptr<kAppConnectViewController> connectVC_;
  std::function<void(int)> connectOpener_;
  std::function<void()> connectCloser_;
  bool tallScreenMoved_ = false;
  std::vector<platform::ObserverToken> observers_;

  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> remainPromptLabel_;
  std::shared_ptr<platform::ui::Button> backwordButton_;
  std::shared_ptr<platform::ui::Button> confirmButton_;
  std::shared_ptr<platform::ui::Button> previewImageControlButton_;
  std::shared_ptr<platform::ui::View> bodyTextViewParent_;
  std::shared_ptr<platform::ui::View> previewImageParentView_;
  std::shared_ptr<platform::ui::View> lineView_;
  std::shared_ptr<platform::ui::TextView> bodyTextView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> imageLoading_;
  std::shared_ptr<platform::ui::ImageView> wantToFullScreenDisplay_;
  std::shared_ptr<platform::ui::ScrollView> wantToFullScreenScrollView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> activityView_;
};

}  // namespace tidora
