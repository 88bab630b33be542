#include "sdk/ads/VZABannerView.h"

#include <cstdlib>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

VZABannerView::AdSource& adSource() {
  static VZABannerView::AdSource source;
  return source;
}

// A colour extra ("AAAAFF", six hex digits) as a colour; `fallback` when absent or malformed.
Color colorExtra(const std::optional<platform::Value::Dictionary>& parameters,
                 const std::string& key, Color fallback) {
  if (!parameters) return fallback;
  const auto found = parameters->find(key);
  if (found == parameters->end()) return fallback;
  const std::optional<std::string> text = found->second.asString();
  if (!text || text->size() != 6) return fallback;
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(text->c_str(), &end, 16);
  if (end != text->c_str() + 6) return fallback;
  return Color::hex(static_cast<unsigned>(rgb));
}

}  // namespace

void VZABannerView::setAdSource(AdSource source) {
  adSource() = std::move(source);
}

VZABannerView::Answer VZABannerView::standInAnswer(const VZARequest&) {
  return Answer{VZABannerAd{"Tidora keeps your phone light", "tidora.example"}, ""};
}

std::shared_ptr<VZABannerView> VZABannerView::create(const Rect& frame) {
  return makeWithFrame<VZABannerView>(frame);
}

std::shared_ptr<VZABannerView> VZABannerView::createWithAdSize(VZAAdSize adSize) {
  return makeWithAdSize<VZABannerView>(adSize, std::nullopt);
}

std::shared_ptr<VZABannerView> VZABannerView::createWithAdSize(VZAAdSize adSize,
                                                               platform::ui::Point origin) {
  return makeWithAdSize<VZABannerView>(adSize, origin);
}

std::shared_ptr<VZABannerView> VZABannerView::createForNib(const Rect& frame) {
  return makeForNib<VZABannerView>(frame);
}

VZABannerView::VZABannerView(const Rect& frame) : View(frame) {}

VZABannerView::~VZABannerView() {
  platform::cancelPerformRequests(this);
  // The slot may still be on the stack of whatever let go of the banner; the side table keeps it
  // until the next pass of the main loop, and from now on it does nothing more for anyone.
  if (auto slot = objectPrivate()) slot->cancelPendingAndFutureActions();
  VZAPrivateUtilities::removePrivateObjectForKey(this);
}

void VZABannerView::commonInitializer() {
  setBackgroundColor(Color::clear());
  auto self = std::static_pointer_cast<VZABannerView>(shared_from_this());
  VZAPrivateUtilities::setPrivateObject(VZAObjectPrivate::createWithView(self), this);
}

void VZABannerView::awakeFromNib() {
  commonInitializer();
  objectPrivate()->setAdType(VZAAdType(VZAAdSizeFromCGSize(frame().size)), false);
}

std::shared_ptr<VZAObjectPrivate> VZABannerView::objectPrivate() const {
  return VZAPrivateUtilities::privateObjectForKey<VZAObjectPrivate>(this);
}

std::shared_ptr<VZADelegateManager> VZABannerView::delegateManager() const {
  auto slot = objectPrivate();
  return slot ? slot->delegateManager() : nullptr;
}

bool VZABannerView::checkAdSize(VZAAdSize adSize) {
  if (IsVZAAdSizeValid(adSize)) return true;
  VZAMacros::pubLog("Unable to set adSize property with " + NSStringFromVZAAdSize(adSize) +
                    ". Please use one of the standard ad sizes or create a custom ad size using "
                    "VZAAdSizeFromCGSize.");
  return false;
}

void VZABannerView::moveTo(platform::ui::Point origin) {
  setFrame(Rect{origin, frame().size});
}

std::string VZABannerView::adUnitID() const {
  auto slot = objectPrivate();
  return slot ? slot->adUnitID() : std::string();
}

void VZABannerView::setAdUnitID(std::string adUnitID) {
  if (auto slot = objectPrivate()) slot->setAdUnitID(adUnitID);
}

std::shared_ptr<platform::ui::ViewController> VZABannerView::rootViewController() const {
  auto slot = objectPrivate();
  return slot ? slot->rootViewController() : nullptr;
}

void VZABannerView::setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
  if (auto slot = objectPrivate()) slot->setRootViewController(std::move(controller));
}

std::shared_ptr<VZABannerViewDelegate> VZABannerView::delegate() const {
  auto manager = delegateManager();
  return manager ? manager->bannerDelegate() : nullptr;
}

void VZABannerView::setDelegate(std::weak_ptr<VZABannerViewDelegate> delegate) {
  auto manager = delegateManager();
  if (!manager) return;
  manager->setBannerDelegate(std::move(delegate));
  manager->setAdView(std::static_pointer_cast<VZABannerView>(shared_from_this()));
}

bool VZABannerView::hasAutoRefreshed() const {
  auto slot = objectPrivate();
  return slot && slot->hasAutoRefreshed();
}

std::shared_ptr<platform::ui::View> VZABannerView::mediatedAdView() const {
  auto slot = objectPrivate();
  return slot ? slot->mediatedAdView() : nullptr;
}

std::shared_ptr<VZAWebView> VZABannerView::webView() const {
  auto slot = objectPrivate();
  return slot ? slot->webView() : nullptr;
}

VZAAdSize VZABannerView::adSize() const {
  auto slot = objectPrivate();
  // A slot made for an interstitial (the slot's own default) has no banner size yet.
  if (!slot || slot->adType().isInterstitial()) return VZAAdSize{{0, 0}, 0};
  return slot->adType().adSize();
}

void VZABannerView::setAdSize(VZAAdSize adSize) {
  // No constraints here, so there is no intrinsic size to invalidate.
  setAdSize(adSize, true);
}

void VZABannerView::setAdSize(VZAAdSize adSize, bool reload) {
  auto slot = objectPrivate();
  if (!slot) return;
  if (VZAAdSizeEqualToSize(adSize, this->adSize())) return;
  if (!checkAdSize(adSize)) return;
  {
    // The frame follows the size; the frame rule must not turn a smart or full-width size back
    // into the custom size of its points.
    const bool wasApplying = std::exchange(applyingSize_, true);
    setFrame(Rect{frame().origin, CGSizeFromVZAAdSize(adSize)});
    applyingSize_ = wasApplying;
  }
  slot->setAdType(VZAAdType(adSize), reload);
}

platform::ui::Size VZABannerView::intrinsicContentSize() const {
  return CGSizeFromVZAAdSize(adSize());
}

void VZABannerView::boundsSizeDidChange(platform::ui::Size oldSize) {
  if (applyingSize_ || !objectPrivate()) return;
  const platform::ui::Size size = bounds().size;
  const platform::ui::Size current = CGSizeFromVZAAdSize(adSize());
  if (size.width == current.width && size.height == current.height) return;
  setAdSize(VZAAdSizeFromCGSize(size));
}

void VZABannerView::loadRequest(std::shared_ptr<VZARequest> request) {
  auto slot = objectPrivate();
  if (!slot) return;
  if (!rootViewController()) {
    VZAMacros::pubLog(
        "Must set the rootViewController property of VZABannerView before calling "
        "loadRequest:");
    slot->delegateManager()->didFailToReceiveAdWithError(
        VZARequestError::errorWithCode(kVZAErrorInvalidRequest, request));
    return;
  }
  if (adSource()) {
    standInLoad(std::move(request));
    return;
  }
  slot->loadRequest(request);
}

void VZABannerView::standInLoad(std::shared_ptr<VZARequest> request) {
  if (!request) return;
  request_ = std::move(request);
  const uint64_t generation = ++generation_;
  Answer answer = adSource()(*request_);
  std::weak_ptr<View> weak = weak_from_this();
  platform::performAfterDelay(this, 0, [weak, generation, answer = std::move(answer)]() mutable {
    if (auto self = std::static_pointer_cast<VZABannerView>(weak.lock())) {
      self->deliver(generation, std::move(answer));
    }
  });
}

void VZABannerView::deliver(uint64_t generation, Answer answer) {
  if (generation != generation_) return;
  auto manager = delegateManager();
  if (!manager) return;
  if (!answer.ad) {
    manager->didFailToReceiveAdWithError(
        VZARequestError::errorWithCode(kVZAErrorNoFill, answer.error));
    return;
  }
  showAd(*answer.ad, *request_);
  manager->didReceiveAd();
}

void VZABannerView::showAd(const VZABannerAd& ad, const VZARequest& request) {
  ad_ = ad;
  const auto parameters = request.additionalParameters();
  const Rect area = bounds();
  setBackgroundColor(colorExtra(parameters, "color_bg", Color::white()));
  layer().setBorderWidth(1);
  layer().setBorderColor(colorExtra(parameters, "color_border", Color::lightGray()));
  if (!headlineLabel_) {
    headlineLabel_ = std::make_shared<platform::ui::Label>(
        Rect::make(8, 4, area.size.width - 16, area.size.height / 2 - 2));
    urlLabel_ = std::make_shared<platform::ui::Label>(
        Rect::make(8, area.size.height / 2, area.size.width - 16, area.size.height / 2 - 4));
    headlineLabel_->setFont(platform::ui::Font::boldSystemFontOfSize(14));
    urlLabel_->setFont(platform::ui::Font::systemFontOfSize(12));
    addSubview(headlineLabel_);
    addSubview(urlLabel_);
  }
  headlineLabel_->setText(ad.headline);
  headlineLabel_->setTextColor(colorExtra(parameters, "color_text", Color::darkGray()));
  urlLabel_->setText(ad.url);
  urlLabel_->setTextColor(colorExtra(parameters, "color_url", Color::blueColor()));
}

}  // namespace tidora
