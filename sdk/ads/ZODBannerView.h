// The banner with the server's size negotiation and the publisher's own impression count: the
// publisher lists the sizes the server may answer with, hears app events and size changes, may
// count impressions itself (recordImpression pings the ad's pending manual impression URLs) and
// may resize without a reload. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sdk/ads/VZAAdSizeDelegate.h"
#include "sdk/ads/VZAAppEventDelegate.h"
#include "sdk/ads/VZABannerView.h"

namespace tidora {

class ZODBannerView : public VZABannerView {
 public:
  static std::shared_ptr<ZODBannerView> create(const platform::ui::Rect& frame = {});
  static std::shared_ptr<ZODBannerView> createWithAdSize(VZAAdSize adSize);
  static std::shared_ptr<ZODBannerView> createWithAdSize(VZAAdSize adSize,
                                                         platform::ui::Point origin);
  static std::shared_ptr<ZODBannerView> createForNib(const platform::ui::Rect& frame);
  // Lets go of its ad-size and app-event delegates first.
  ~ZODBannerView() override;

  // The sizes the server may answer with; elements that hold no VZAAdSize are skipped.
  std::optional<std::vector<VZAAdSizeBox>> validAdSizes() const override { return validAdSizes_; }
  void setValidAdSizes(std::optional<std::vector<VZAAdSizeBox>> sizes) {
    validAdSizes_ = std::move(sizes);
  }
  // Kept (not retained) by the delegate manager.
  std::shared_ptr<VZAAppEventDelegate> appEventDelegate() const;
  void setAppEventDelegate(std::weak_ptr<VZAAppEventDelegate> delegate);
  // Kept (not retained) by the slot.
  std::shared_ptr<VZAAdSizeDelegate> adSizeDelegate() const;
  void setAdSizeDelegate(std::weak_ptr<VZAAdSizeDelegate> delegate);
  // The slot's switch: impressions are pinged when the publisher calls recordImpression.
  bool enableManualImpressions() const;
  void setEnableManualImpressions(bool enable);

  // setAdSize(adSize, false): the new size without a reload.
  void resize(VZAAdSize adSize);
  // Pings the slot's pending manual impression URLs.
  void recordImpression();

 protected:
  using VZABannerView::VZABannerView;
  friend class VZABannerView;

 private:
  std::optional<std::vector<VZAAdSizeBox>> validAdSizes_;
};

}  // namespace tidora
