// The connector of a banner network. The network may refresh its banner on its own, so the
// connector stays in use after the first answer: every later answer is flagged as a refresh,
// which the waterfall pings with "nr" 1 and which, when it is a failure, does not move the
// waterfall on. Answers and clicks count only from the connector's own adapter; the
// full-screen and leave-application events go to the glue from any sender, and a tap (a click,
// a full-screen ad opening, the app left) reports a click, which the waterfall pings once.
//
// Main thread.
#pragma once

#include <memory>

#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"

namespace tidora {

class VZAMAdNetworkConnectorBanner final : public VZAMAdNetworkConnectorImpl {
 public:
  // A connector for `networkConfig` of `config`, with its adapter made.
  static std::shared_ptr<VZAMAdNetworkConnectorBanner> create(
      std::shared_ptr<VZAMConfig> config, std::shared_ptr<VZAMAdNetworkConfig> networkConfig);

  // The adapter has answered at least once.
  bool didNetworkReturn() const { return didNetworkReturn_; }

  void adapterDidReceiveAdView(VZAMAdNetworkAdapter& adapter,
                               const std::shared_ptr<platform::ui::View>& view) override;
  void adapterDidFailAd(VZAMAdNetworkAdapter& adapter, const platform::Error& error) override;
  void adapterClickDidOccurInBanner(VZAMAdNetworkAdapter& adapter,
                                    const std::shared_ptr<platform::ui::View>& view) override;
  void adapterWillPresentFullScreenModal(VZAMAdNetworkAdapter& adapter) override;
  void adapterWillDismissFullScreenModal(VZAMAdNetworkAdapter& adapter) override;
  void adapterDidDismissFullScreenModal(VZAMAdNetworkAdapter& adapter) override;
  void adapterWillLeaveApplication(VZAMAdNetworkAdapter& adapter) override;

 private:
  using VZAMAdNetworkConnectorImpl::VZAMAdNetworkConnectorImpl;

  // Flags the answer under way as a refresh when an earlier one came.
  void noteAnswer();
  void reportClick();

  bool didNetworkReturn_ = false;
};

}  // namespace tidora
