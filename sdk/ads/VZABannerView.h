// The mobile ads SDK's banner view: a view of the banner size that loads one ad for an ad unit
// and tells its delegate whether one came.
//
// The ad server stands behind one process-wide seam, setAdSource. Until the SDK itself fills it
// there is no ad server, and every request fails on the next turn of the main loop; tests and the
// gallery install standInAnswer, which answers every request with a sample text ad drawn in the
// colours of the request's VuDoz extras.
//
// Main thread only. Identities held by std::shared_ptr: make them with std::make_shared.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "sdk/ads/VZARequest.h"

namespace platform::ui {
class Label;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZABannerView;

// A text ad as the server sends it.
struct VZABannerAd {
  std::string headline;
  std::string url;
};

// What the banner tells about its request. Both calls are optional.
class VZABannerViewDelegate {
 public:
  virtual ~VZABannerViewDelegate() = default;
  // An ad was loaded and is shown in `view`.
  virtual void adViewDidReceiveAd(VZABannerView& view) {}
  // No ad came for the request; `error` says why.
  virtual void adView(VZABannerView& view, const std::string& error) {}
};

class VZABannerView : public platform::ui::View {
 public:
  // The server's answer to one request: an ad, or no ad with the reason in `error`.
  struct Answer {
    std::optional<VZABannerAd> ad;
    std::string error;
  };
  using AdSource = std::function<Answer(const VZARequest& request)>;

  // Who answers the requests of every banner from now on; empty: no ad server. Main thread.
  static void setAdSource(AdSource source);
  // A sample ad for any request: what tests and the gallery install with setAdSource.
  static Answer standInAnswer(const VZARequest& request);

  explicit VZABannerView(const platform::ui::Rect& frame);
  ~VZABannerView() override;

  const std::string& adUnitID() const { return adUnitID_; }
  void setAdUnitID(std::string adUnitID) { adUnitID_ = std::move(adUnitID); }

  // The controller that would present the ad's full-screen views. Not retained.
  std::shared_ptr<platform::ui::ViewController> rootViewController() const {
    return rootViewController_.lock();
  }
  void setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    rootViewController_ = std::move(controller);
  }

  // Not retained: the delegate usually holds the banner.
  void setDelegate(std::weak_ptr<VZABannerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Keeps `request` and asks the ad source for it; the answer reaches the delegate on a later
  // turn of the main loop (never inline), and a received ad is drawn in the banner. A second
  // request replaces the first, whose answer is then dropped. A null request does nothing.
  void loadRequest(std::shared_ptr<VZARequest> request);

  // The last request loaded, or null.
  const std::shared_ptr<VZARequest>& request() const { return request_; }
  // The ad shown, once one was received.
  const std::optional<VZABannerAd>& ad() const { return ad_; }

 private:
  void deliver(uint64_t generation, Answer answer);
  void showAd(const VZABannerAd& ad, const VZARequest& request);

  std::string adUnitID_;
  std::weak_ptr<platform::ui::ViewController> rootViewController_;
  std::weak_ptr<VZABannerViewDelegate> delegate_;
  std::shared_ptr<VZARequest> request_;
  uint64_t generation_ = 0;  // bumped by each request; older answers are dropped
  std::optional<VZABannerAd> ad_;
  std::shared_ptr<platform::ui::Label> headlineLabel_;
  std::shared_ptr<platform::ui::Label> urlLabel_;
};

}  // namespace tidora
