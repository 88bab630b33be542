// What the SDK asks of an adapter: the object that turns the SDK's calls into one ad network's
// own calls and answers through its connector (VZAMAdNetworkConnector), passing itself first.
// A connector makes its adapter through the factory registered under the adapter's class name
// (VZAMClassRegistry) and owns it; the adapter keeps its connector by reference only, since the
// connector outlives it.
//
// Life of an adapter: made when the waterfall reaches its network; then getBannerWithSize (with
// a valid size) or getInterstitial; later possibly changeAdSizeTo and
// presentInterstitialFromRootViewController; stopBeingDelegate when the network times out, the
// slot cancels, or the connector goes away; then destroyed. Main thread.
#pragma once

#include <memory>

#include "sdk/ads/VZAAdSize.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAMAdNetworkConnector;

class VZAMAdNetworkAdapter {
 public:
  virtual ~VZAMAdNetworkAdapter() = default;

  virtual void getBannerWithSize(VZAAdSize size) = 0;
  virtual void getInterstitial() = 0;
  // From now on the adapter sends its connector nothing.
  virtual void stopBeingDelegate() = 0;
  virtual bool isBannerAnimationOK(int animationType) = 0;
  virtual void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) = 0;

  // A banner resize without a new request, for adapters that offer it.
  virtual bool respondsToChangeAdSizeTo() const { return false; }
  virtual void changeAdSizeTo(VZAAdSize /*size*/) {}
};

}  // namespace tidora
