// A full-screen ad, loaded ahead and shown when the app chooses. Only its identity exists in this
// build: a slot can point back at the interstitial that owns it, and the delegate manager hands
// it to the publisher's interstitial delegate.
//
// Main thread. Held by std::shared_ptr.
#pragma once

namespace tidora {

class VZAInterstitial {
 public:
  VZAInterstitial() = default;
  virtual ~VZAInterstitial() = default;
  VZAInterstitial(const VZAInterstitial&) = delete;
  VZAInterstitial& operator=(const VZAInterstitial&) = delete;
};

}  // namespace tidora
