// What a banner asks the ad server for: a request, optionally carrying extras for one ad network
// (the VuDoz network's additional parameters, which set the colours of its text ads).
#pragma once

#include <map>
#include <memory>
#include <string>

namespace tidora {

// The VuDoz network's extras: strings sent with the request as they are.
class VZAVuDozExtras {
 public:
  using Parameters = std::map<std::string, std::string>;

  const Parameters& additionalParameters() const { return additionalParameters_; }
  void setAdditionalParameters(Parameters parameters) {
    additionalParameters_ = std::move(parameters);
  }

 private:
  Parameters additionalParameters_;
};

// One ad request. Main thread.
class VZARequest {
 public:
  // A new request without extras.
  static std::shared_ptr<VZARequest> request() { return std::make_shared<VZARequest>(); }

  // Attaches `extras` (replacing earlier ones; null removes them). The request keeps them.
  void registerAdNetworkExtras(std::shared_ptr<VZAVuDozExtras> extras) {
    extras_ = std::move(extras);
  }
  // The attached extras, or null.
  const std::shared_ptr<VZAVuDozExtras>& extras() const { return extras_; }
  // The extras' additional parameters; empty without extras.
  VZAVuDozExtras::Parameters additionalParameters() const {
    return extras_ ? extras_->additionalParameters() : VZAVuDozExtras::Parameters{};
  }

 private:
  std::shared_ptr<VZAVuDozExtras> extras_;
};

}  // namespace tidora
