// The full-screen controller of a web app: an ad's page shown over the whole screen, from a URL,
// from HTML, or the ad's own web view expanded. Its page may draw its own close control, which
// the controller then leaves out of its own chrome ("customClose" from the page).
//
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include "sdk/ads/VZAViewController.h"

namespace tidora {

class VZAWebAppViewController : public VZAViewController {
 public:
  VZAWebAppViewController() = default;
  ~VZAWebAppViewController() override = default;

  // Whether the page draws its own close control; off until the ad or its page says so.
  bool useCustomClose() const { return useCustomClose_; }
  void setUseCustomClose(bool useCustomClose) { useCustomClose_ = useCustomClose; }

 private:
  bool useCustomClose_ = false;
};

}  // namespace tidora
