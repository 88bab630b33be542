/*
 * Fills an ad strip with either the maker's web page or an SDK banner and turns the load's answer
 * into one outcome, shown or failed. InitViewWithStyle starts the load, and the web view or banner
 * then answers through the delegate methods further down. A success adds the close button and goes
 * through tellShown; a refusal or error goes through fail, and both mark the strip settled. For
 * the web page, jump_ divides its life: before it is set navigations load, afterwards they count
 * as clicks.
 */
#include "src/common/kADView.h"

#include <optional>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAWebView.h"
#include "src/common/CommomURL.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/OwnAdPage.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::ui::Rect;

constexpr double kOwnAdHeight = 40;
constexpr double kBannerHeight = 50;

// Records nothing when no QVStat instance exists, so callers need no check of their own.
void track(const std::string& funcName, const std::string& action) {
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing(funcName, std::optional<std::string>(action));
  }
}

// The banner's text ads in the strip's colours.
std::shared_ptr<VZARequest> bannerRequest() {
  auto extras = std::make_shared<VZAVuDozExtras>();
  extras->setAdditionalParameters(platform::Value::Dictionary{{"color_bg", "AAAAFF"},
                                   {"color_bg_top", "FFFFFF"},
                                   {"color_border", "FFFFFF"},
                                   {"color_link", "000080"},
                                   {"color_text", "808080"},
                                   {"color_url", "008000"}});
  auto request = VZARequest::request();
  request->registerAdNetworkExtras(std::move(extras));
  return request;
}

kADView::ShownObserver& shownObserver() {
  // The function-local static is built on first use, so an observer can be set at any time without
  // depending on the start order of other statics.
  static kADView::ShownObserver observer;
  return observer;
}

}  // namespace

void kADView::setShownObserver(ShownObserver observer) {
  shownObserver() = std::move(observer);
}

void kADView::tellShown() {
  // The observer runs before the screen is told, so it sees the strip before adViewWillShow has
  // acted on it.
  if (shownObserver()) shownObserver()(*this);
  if (auto screen = delegate()) screen->adViewWillShow(*this);
}

std::shared_ptr<kADView> kADView::create(const Rect& frame) {
  // The constructor is protected, which rules out std::make_shared here.
  return std::shared_ptr<kADView>(new kADView(frame));
}

kADView::~kADView() {
  if (bannerView_) bannerView_->setDelegate({});
}

std::shared_ptr<kADView> kADView::self() {
  // Needs an owning shared_ptr: called from the constructor or the destructor, shared_from_this
  // would throw.
  return std::static_pointer_cast<kADView>(shared_from_this());
}

void kADView::InitViewWithStyle(int64_t kind,
                                const std::shared_ptr<platform::ui::ViewController>& controller) {
  // With kind 0 the height stays 0, there is no close button and isSettled() stays false, so
  // nobody should wait for such a strip to settle.
  if (kind == 0) return;
  if (kind == kAdKindOwnPage) {
    adViewHeight_ = kOwnAdHeight;
    loadOwnAdPage();
  } else if (kind == kAdKindBanner) {
    adViewHeight_ = kBannerHeight;
    bannerView_ =
        VZABannerView::create(Rect{{0, -10}, CGSizeFromVZAAdSize(kVZAAdSizeBanner)});
    bannerView_->setAdUnitID(kBannerAdUnitID);
    bannerView_->setRootViewController(controller);
    addSubview(bannerView_);
    // The delegate is set before the request is loaded, so no answer can arrive while nobody
    // listens.
    bannerView_->setDelegate(self());
    bannerView_->loadRequest(bannerRequest());
  }
  makeCloseButton();
  strAdId_.clear();
  strURLScheme_.clear();
}

void kADView::loadOwnAdPage() {
  // The page is 320 points wide whatever the strip's frame; it stays out of the view tree until
  // webViewDidFinishLoad accepts the ad.
  adWebView_ = platform::ui::WebView::create(Rect::make(0, 0, 320, kOwnAdHeight));
  adWebView_->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(self()));
  adWebView_->scrollView().setScrollEnabled(false);
  request_.url = ownAdPageURL(CommomURL::sharedMyURL(), ZNApp::sharedInstance());
  request_.cachePolicy = platform::ui::WebRequestCachePolicy::ReloadIgnoringLocalCacheData;
  request_.timeoutSeconds = kPageTimeoutSeconds;
  adWebView_->loadRequest(request_);
}

std::shared_ptr<platform::ui::View> kADView::clickTarget() const {
  if (adWebView_) return adWebView_;
  if (!bannerView_) return nullptr;
  const std::shared_ptr<VZAObjectPrivate> slot = bannerView_->objectPrivate();
  return slot ? slot->webView() : nullptr;
}

// State is stored before the delegate is called, so a screen that asks isSettled() or failure()
// from its callback gets the final answer. With tell false the outcome can be read only from the
// strip.
void kADView::fail(std::string why, bool tell) {
  settled_ = true;
  failure_ = std::move(why);
  if (!tell) return;
  if (auto screen = delegate()) screen->adViewLoadingFail(*this);
}

void kADView::makeCloseButton() {
  closeButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  closeButton_->setAlpha(0.8);
  // Leaves a 5 point margin at the right and top: in a 320 point wide strip the button spans x 295
  // to 315 and y 5 to 25.
  closeButton_->setFrame(Rect::make(frame().size.width - 25, 5, 20, 20));
  closeButton_->setImage(platform::ui::Image::namedOrMissing(kCloseButtonImage),
                         platform::ui::kControlStateNormal);
  closeButton_->setAdjustsImageWhenDisabled(true);
  closeButton_->setAdjustsImageWhenHighlighted(true);
  // The strip owns the button and the button owns this action, so capturing a strong pointer would
  // form a cycle and neither would be released.
  std::weak_ptr<View> weak = weak_from_this();
  closeButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto strip = std::static_pointer_cast<kADView>(weak.lock())) {
          strip->closeButtonDidClicked();
        }
      },
      platform::ui::kControlEventTouchUpInside);
}

void kADView::showCloseButton() {
  // The superview check makes repeated calls harmless: a second adViewDidReceiveAd finds the
  // button already in place.
  if (closeButton_ && closeButton_->superview().get() != this) addSubview(closeButton_);
}

void kADView::closeButtonDidClicked() {
  // The superview may hold the last reference to the strip.
  const std::shared_ptr<kADView> keep = self();
  track("ADView", "closeButtonDidClicked");
  // Banners never set strAdId_, so closing one adds nothing to the close list.
  if (!strAdId_.empty()) KAdMgrHelper::Instance().smadAddAdidToCloseList(strAdId_);
  if (auto screen = delegate()) screen->adViewWillHide(*this);
  removeFromSuperview();
}

void kADView::adViewDidReceiveAd(VZABannerView&) {
  settled_ = true;
  showCloseButton();
  tellShown();
}

void kADView::adView(VZABannerView&, const VZARequestError& error) {
  // Stored before fail() tells the screen, so bannerError() is already filled when
  // adViewLoadingFail runs.
  bannerError_ = error;
  fail("no banner came: " + error.localizedDescription(), true);
}

bool kADView::shouldStartLoadWithRequest(platform::ui::WebView&,
                                         const platform::ui::WebRequest& request,
                                         platform::ui::WebViewNavigationType) {
  // Until the marker has been read, the page's own load, including any redirects on the way, must
  // pass or no ad would ever appear.
  if (!jump_) return true;
  track("ADView", "adViewDidClicked");
  if (auto stat = QVStat::sharedInstance()) {
    // A page whose marker gave no id is counted under "0".
    stat->trackAdViewClickWithID(strAdId_.empty() ? "0" : strAdId_, "adClick", "qx.ad");
  }
  ZNApp& app = ZNApp::sharedInstance();
  platform::ui::Application::shared().openURL(ownAdClickURL(request.url, app.pureWifiMacAddress(),
                                                            app.udid(), ZNApp::systemVersion(),
                                                            ZNApp::advertisingIdentifier()));
  return false;
}

void kADView::webViewDidFinishLoad(platform::ui::WebView& webView) {
  // Only the page's first finished load tells the ad: every later navigation is vetoed as a
  // click, and a frame of the page finishing later must not show the strip a second time.
  if (jump_) return;
  // The script turns the main loop, in which the screen may let the strip go.
  const std::shared_ptr<kADView> keep = self();
  strAdId_.clear();
  strURLScheme_.clear();
  const std::string answer =
      webView.stringByEvaluatingJavaScriptFromString(ownAdMetaScript(), kMarkerTimeLimitSeconds);
  // Set before the answer is judged, so a page that is refused below also stops navigating and a
  // later load error cannot overwrite its failure.
  jump_ = true;
  if (answer.empty()) {
    fail("the page has no ad marker, or reading it failed", true);
    return;
  }
  const std::optional<OwnAdMeta> meta = parseOwnAdMeta(answer);
  if (!meta) {
    fail("the page's ad marker is not a JSON object of strings", true);
    return;
  }
  // Both values are kept even when a check below refuses the ad, so adId() can name an ad that was
  // not shown. The close list is asked first: an ad that is both closed and installed reports the
  // closing.
  strAdId_ = meta->adId;
  strURLScheme_ = meta->urlScheme;
  KAdMgrHelper& ads = KAdMgrHelper::Instance();
  if (ads.smadIsAdidInCloseList(strAdId_)) {
    fail("the user closed this ad before", false);
    return;
  }
  if (!KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr(strURLScheme_)) {
    fail("the promoted app is installed", false);
    return;
  }
  settled_ = true;
  // The page is added first and the button after it, which keeps the button above the page and
  // within reach of a tap.
  addSubview(adWebView_);
  showCloseButton();
  tellShown();
}

void kADView::didFailLoadWithError(platform::ui::WebView&, const platform::ui::WebError& error) {
  // A refused click is no failure of the page.
  if (jump_) return;
  fail("the page did not load: " + error.description, true);
}

}  // namespace tidora
