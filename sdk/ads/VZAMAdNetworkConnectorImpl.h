// The SDK's side of one mediated ad network: the waterfall (VZAMAdManager) makes one connector
// per network it asks, and the connector makes the network's adapter, hands it the network's
// credentials and the user's targeting data, and relays its events to the waterfall (answers,
// clicks, impressions) and to the slot's glue (full-screen and leave-application events). Only
// the connector's own adapter's answers count.
//
// The credentials' "vzroll_share_location" is the SDK's own switch, never shown to the adapter:
// the user's location reaches the network only when it is the text "1".
//
// The base class relays nothing; VZAMAdNetworkConnectorBanner and
// VZAMAdNetworkConnectorInterstitial give the events their meaning. A connector owns its
// adapter and lives as long as the waterfall keeps it as its requesting or received network;
// while one of its calls is under way it keeps itself (and so its adapter) alive, since the
// waterfall may let it go from inside that call. It holds the waterfall and the glue weakly.
//
// Main thread. Made by the subclasses' create functions (held by std::shared_ptr).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZAAdType.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"

namespace tidora {

class VZALocation;
class VZAMAdManager;
class VZAMAdNetworkConfig;
class VZAMConfig;
class VZAMDelegate;

class VZAMAdNetworkConnectorImpl : public VZAMAdNetworkConnector,
                                   public std::enable_shared_from_this<VZAMAdNetworkConnectorImpl> {
 public:
  // The credentials' key that says whether the network may learn the user's location.
  static constexpr const char* kShareLocationKey = "vzroll_share_location";

  // A copy of `credentials` without kShareLocationKey; `shareLocation` becomes true exactly when
  // that key held the text "1". No credentials give an empty dictionary and false.
  static platform::Value::Dictionary stripCredentials(
      const std::optional<platform::Value::Dictionary>& credentials, bool& shareLocation);

  // Clears the waterfall and the glue, tells the adapter to stop sending events, and lets it go.
  ~VZAMAdNetworkConnectorImpl() override;
  VZAMAdNetworkConnectorImpl(const VZAMAdNetworkConnectorImpl&) = delete;
  VZAMAdNetworkConnectorImpl& operator=(const VZAMAdNetworkConnectorImpl&) = delete;

  std::shared_ptr<VZAMDelegate> vzamDelegate() const { return vzamDelegate_.lock(); }
  void setVzamDelegate(std::weak_ptr<VZAMDelegate> delegate) { vzamDelegate_ = std::move(delegate); }
  std::shared_ptr<VZAMAdManager> adManager() const { return adManager_.lock(); }
  void setAdManager(std::weak_ptr<VZAMAdManager> manager) { adManager_ = std::move(manager); }
  const std::shared_ptr<VZAMConfig>& vzamConfig() const { return vzamConfig_; }
  const std::shared_ptr<VZAMAdNetworkConfig>& networkConfig() const { return networkConfig_; }
  // The adapter; null when the network's class made none.
  VZAMAdNetworkAdapter* adapter() const { return adapter_.get(); }
  // The event being relayed comes from the network's own refresh.
  bool didNetworkRefresh() const { return didNetworkRefresh_; }
  void setDidNetworkRefresh(bool refresh) { didNetworkRefresh_ = refresh; }
  bool shareLocation() const { return shareLocation_; }

  // Asks the adapter for an ad of `type`: an interstitial, or a banner of the type's size. A
  // banner size that is not valid never reaches the adapter; the waterfall's timer then ends
  // the network.
  void getAdFromAdapterWithType(const VZAAdType& type);
  void askAdapterToStopBeingDelegate();
  bool askAdapterIsBannerAnimationOK(int animationType);

  // ---- VZAMAdNetworkConnector: what the adapter may ask ----
  std::optional<std::string> publisherId() override;
  platform::Value::Dictionary credentials() override { return strippedCredentials_; }
  // The glue's test mode; false without a glue.
  bool testMode() override;
  // The request's extras of the class the adapter reads; null, after a word in the publisher
  // log, when the adapter does not name one.
  std::shared_ptr<VZAAdNetworkExtras> networkExtras() override;
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override;
  int userGender() override;
  std::optional<platform::Date> userBirthday() override;
  std::vector<std::string> userKeywords() override;
  // Shared and precise.
  bool userHasLocation() override;
  float userLatitude() override;
  float userLongitude() override;
  float userLocationAccuracyInMeters() override;
  // The location's description, when shared.
  std::optional<std::string> userLocationDescription() override;

  // ---- VZAMAdNetworkConnector: the events, which the base class ignores ----
  void adapterDidReceiveAdView(VZAMAdNetworkAdapter&,
                               const std::shared_ptr<platform::ui::View>&) override {}
  void adapterDidFailAd(VZAMAdNetworkAdapter&, const platform::Error&) override {}
  void adapterDidReceiveInterstitial(VZAMAdNetworkAdapter&, const std::shared_ptr<void>&) override {
  }
  void adapterDidFailInterstitial(VZAMAdNetworkAdapter&, const platform::Error&) override {}
  void adapterClickDidOccurInBanner(VZAMAdNetworkAdapter&,
                                    const std::shared_ptr<platform::ui::View>&) override {}
  void adapterWillPresentFullScreenModal(VZAMAdNetworkAdapter&) override {}
  void adapterWillDismissFullScreenModal(VZAMAdNetworkAdapter&) override {}
  void adapterDidDismissFullScreenModal(VZAMAdNetworkAdapter&) override {}
  void adapterWillPresentInterstitial(VZAMAdNetworkAdapter&) override {}
  void adapterWillDismissInterstitial(VZAMAdNetworkAdapter&) override {}
  void adapterDidDismissInterstitial(VZAMAdNetworkAdapter&) override {}
  void adapterWillLeaveApplication(VZAMAdNetworkAdapter&) override {}

 protected:
  // Keeps both configurations and strips the credentials; the adapter comes with makeAdapter.
  VZAMAdNetworkConnectorImpl(std::shared_ptr<VZAMConfig> config,
                             std::shared_ptr<VZAMAdNetworkConfig> networkConfig);
  // Makes the adapter through the network's class, once the connector is whole.
  void makeAdapter();
  // Whether `adapter` is this connector's own.
  bool isOwnAdapter(const VZAMAdNetworkAdapter& adapter) const {
    return adapter_ && &adapter == adapter_.get();
  }

 private:
  // The request's location when the network may learn it.
  std::shared_ptr<VZALocation> sharedLocation();

  platform::Value::Dictionary strippedCredentials_;
  bool shareLocation_ = false;
  std::weak_ptr<VZAMDelegate> vzamDelegate_;
  std::shared_ptr<VZAMConfig> vzamConfig_;
  std::shared_ptr<VZAMAdNetworkConfig> networkConfig_;
  std::unique_ptr<VZAMAdNetworkAdapter> adapter_;
  std::weak_ptr<VZAMAdManager> adManager_;
  bool didNetworkRefresh_ = false;
};

}  // namespace tidora
