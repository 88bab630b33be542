#include "sdk/ads/VZAWebAppViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "sdk/ads/VZAWebAppViewControllerPrivate.h"
#include "sdk/ads/VZAWebAppWebViewDelegate.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {

VZAWebAppViewControllerPrivate::~VZAWebAppViewControllerPrivate() {
  if (bannerScreenshot) bannerScreenshot->removeFromSuperview();
}

VZAWebAppViewController::VZAWebAppViewController(std::shared_ptr<VZAWebView> webView)
    : vars_(std::make_shared<VZAWebAppViewControllerPrivate>()) {
  vars_->isExpandable = webView != nullptr;
  vars_->webView = std::move(webView);
}

VZAWebAppViewController::~VZAWebAppViewController() = default;

std::shared_ptr<VZAWebView> VZAWebAppViewController::webView() const { return vars_->webView; }

void VZAWebAppViewController::load(const platform::Url& url) {
  vars_->urlToLoad = url;
  vars_->htmlToLoad.reset();
}

void VZAWebAppViewController::loadHTML(const std::string& html,
                                       const std::optional<platform::Url>& baseURL) {
  vars_->urlToLoad.reset();
  vars_->htmlToLoad = html;
  vars_->htmlBaseURLToLoad = baseURL;
}

bool VZAWebAppViewController::allowFileAccess() const { return vars_->allowFileAccess; }
void VZAWebAppViewController::setAllowFileAccess(bool allow) { vars_->allowFileAccess = allow; }
bool VZAWebAppViewController::useCustomClose() const { return vars_->useCustomClose; }
void VZAWebAppViewController::setUseCustomClose(bool useCustomClose) {
  vars_->useCustomClose = useCustomClose;
}

void VZAWebAppViewController::relinquishScreen() { VZAViewController::relinquishScreen(); }
bool VZAWebAppViewController::shouldDismissOnAppClose() { return true; }

void VZAWebAppViewController::viewWillAppear(bool animated) {
  VZAViewController::viewWillAppear(animated);
}
void VZAWebAppViewController::viewDidAppear(bool animated) {
  VZAViewController::viewDidAppear(animated);
}
void VZAWebAppViewController::viewDidDisappear(bool animated) {
  VZAViewController::viewDidDisappear(animated);
}
void VZAWebAppViewController::willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation,
                                                               double) {}
void VZAWebAppViewController::didRotateFromInterfaceOrientation(
    platform::ui::InterfaceOrientation) {}

std::shared_ptr<VZAWebAppViewControllerPrivate> VZAWebAppViewController::vars() const {
  return vars_;
}
std::shared_ptr<platform::ui::Button> VZAWebAppViewController::closeButton() const {
  return vars_->closeButton;
}
std::shared_ptr<VZAWebAppWebViewDelegate> VZAWebAppViewController::webViewDelegate() const {
  return vars_->webViewDelegate;
}
std::shared_ptr<platform::ui::ImageView> VZAWebAppViewController::bannerScreenshot() const {
  return vars_->bannerScreenshot;
}
bool VZAWebAppViewController::isExpandable() const { return vars_->isExpandable; }
bool VZAWebAppViewController::isCollapsing() const { return vars_->isCollapsing; }

}  // namespace tidora
