// The controller behind a search banner's slot: a slot like any banner's, whose ad URLs are
// built by the search ads' own core script, which lives on the ads' static host. The script
// controller keeps that script and its page apart from the standard one's, so search and
// standard slots load side by side in any order. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "sdk/ads/VZAObjectPrivate.h"

namespace tidora {

class VZASearchObjectPrivate : public VZAObjectPrivate {
 public:
  // The search core script's path on the "adsstatic" host.
  static constexpr const char* kSearchScriptPath = "/srch/vz-base-v17.js";

  // A search banner's slot, set up as VZAObjectPrivate::createWithView. The view is not
  // retained.
  static std::shared_ptr<VZASearchObjectPrivate> createWithView(
      const std::shared_ptr<VZABannerView>& view);

  // kSearchScriptPath on the "adsstatic" host; empty when that host has no address, which
  // fails the load as any script that cannot be had.
  std::string jsBuildAdURL() override;

 protected:
  VZASearchObjectPrivate() = default;
};

}  // namespace tidora
