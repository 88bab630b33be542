// What a slot serves: a banner of some size, or an interstitial (whose size is the invalid
// one). The slot controller keeps one and compares it with the type a new load asks for.
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "sdk/ads/VZAAdSize.h"

namespace tidora {

class VZAAdType {
 public:
  // A banner type of `adSize`.
  explicit VZAAdType(VZAAdSize adSize) : adSize_(adSize) {}
  // An interstitial type.
  static VZAAdType forInterstitial() { return VZAAdType(); }

  static std::shared_ptr<VZAAdType> bannerAdTypeForSize(VZAAdSize adSize) {
    return std::make_shared<VZAAdType>(adSize);
  }
  static std::shared_ptr<VZAAdType> interstitialAdType() {
    return std::make_shared<VZAAdType>(forInterstitial());
  }

  bool isInterstitial() const { return interstitial_; }
  VZAAdSize adSize() const { return adSize_; }
  void setAdSize(VZAAdSize adSize) { adSize_ = adSize; }

  // Two interstitial types are equal; otherwise two types are when their sizes are (so a banner
  // of the invalid size equals an interstitial, whose size that is).
  bool isEqual(const VZAAdType& other) const {
    if (interstitial_ && other.interstitial_) return true;
    return VZAAdSizeEqualToSize(adSize_, other.adSize_);
  }
  friend bool operator==(const VZAAdType& a, const VZAAdType& b) { return a.isEqual(b); }

  // "VZAAdType is an interstitial type." or "VZAAdType is banner with size: <size name>".
  std::string description() const {
    if (interstitial_) return "VZAAdType is an interstitial type.";
    return "VZAAdType is banner with size: " + NSStringFromVZAAdSize(adSize_);
  }

 private:
  VZAAdType() : interstitial_(true), adSize_(kVZAAdSizeInvalid) {}

  bool interstitial_ = false;
  VZAAdSize adSize_;
};

}  // namespace tidora
