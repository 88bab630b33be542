// The statistics of one ad slot, under its ad unit id: how long the ad took to arrive and to
// load, when and how often it was clicked, how long the landing page stayed open, and how the
// mediated networks went. The slot merges its parameters into every request, and asks it, for
// every click, which URL to ping: the ad server's click URLs get the click signal appended.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAStatistics.h"

namespace tidora {

class VZASlotStatistics : public VZAStatistics {
 public:
  // Empty, with no identifier: nothing is loaded or saved until the slot gets its ad unit id.
  VZASlotStatistics() = default;

  static std::vector<std::string> allTimingNamesList() {
    return {"prl", "pcl", "ppcl", "plpl", "plpd", "prnl"};
  }
  static std::vector<std::string> allCounterNamesList() {
    return {"pcbo", "pclb", "plpnc", "plpsnc", "pcc"};
  }
  std::optional<std::vector<std::string>> allTimingNames() const override {
    return allTimingNamesList();
  }
  std::optional<std::vector<std::string>> allCounterNames() const override {
    return allCounterNamesList();
  }

  // What the next request reports: each timing of the list that measured more than 0 ms as
  // "%d" text with its user data ("pit"), "ppcl" only when a click followed, "pcl" as the
  // click's age in milliseconds when a click left the app, and the non-zero counters and
  // flags. Afterwards the listed timings are gone and the listed counters are 0.
  std::optional<platform::Value::Dictionary> parameters() override;

  // Takes the ad unit id and gives it to both stores, which load the slot's saved records.
  void setIdentifier(std::string identifier);
  const std::optional<std::string>& identifier() const { return identifier_; }

  void setBreakOutToSafari() { setFlagWithParameterName("pcbo"); }
  void setClickBackgroundedApp() { setFlagWithParameterName("pclb"); }
  void incrementPageNavigationCount() { incrementParameterCount("plpnc"); }
  void incrementSSLPageNavigationCount() { incrementParameterCount("plpsnc"); }
  void incrementClickCount() { incrementParameterCount("pcc"); }
  // Kept with the slot's record, never reported.
  void setAppOpenInterstitialTimeOut() { setFlagWithParameterName("aoi_timedout"); }
  void setAppOpenInterstitialNoFill() { setFlagWithParameterName("aoi_nofill"); }

  // Counts a click on the ad and answers the URL to ping for it. Web commands and
  // "about:blank" are no clicks and come back unchanged. Otherwise the click is counted, "pcl"
  // restarts, "ppcl" ends and an impression ticket of the path is kept; a URL of the ad
  // server with a query and an "ai" that is not empty once decoded comes back with the click
  // signal keyed by the decoded "ai" appended to its query (before any "&adurl=" tail); any
  // other URL comes back unchanged.
  platform::Url updateStatsAndReturnSpamClickURL(const platform::Url& url);
  // Whether the URL's host is one of the ad server's: equal to an entry of "as_domains" in the
  // standard user defaults (comma-separated; when empty or missing, the hosts of the "ads",
  // "adsmedia" and "adsstatic" roles), or a sub-domain of one. A host that merely ends with
  // an entry's text ("badexample.com" for "example.com") is not one: the click signal carries
  // the hashed device id and must reach the ad server only.
  bool isMarquoAdUrl(const platform::Url& url) const;

  // Times one mediated network.
  void startTimingAdapter();
  // Ends that timing and records its milliseconds and `exitCode`, one entry each per network.
  void endTimingAdapterWithExitCode(int exitCode);
  void resetTimingAdapters();
  // The recorded entries joined with ","; nullopt when none were recorded.
  std::optional<std::string> adapterExitCodesParameter();
  std::optional<std::string> adapterDurationsParameter();

 private:
  std::optional<std::string> joined(const std::string& key);

  std::optional<std::string> identifier_;
};

}  // namespace tidora
