// Hears the app events an ad's page sends ("appEvent" with a name and its information), for a
// banner or an interstitial. Both methods are optional and run on the thread that reports the
// event, which is the main thread for every sender in the library.
#pragma once

#include <string>

namespace tidora {

class VZABannerView;
class VZAInterstitial;

class VZAAppEventDelegate {
 public:
  virtual ~VZAAppEventDelegate() = default;
  virtual void adView(VZABannerView& banner, const std::string& name, const std::string& info) {}
  virtual void interstitial(VZAInterstitial& interstitial, const std::string& name,
                            const std::string& info) {}
};

}  // namespace tidora
