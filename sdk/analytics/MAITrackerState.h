// Everything one tracker knows besides its counters: the model filled with the tracker's
// identity, the sample rate and this install's sampling decision, the two collection URLs, the
// referrer and campaign, and the writers that put each kind of hit's fields into the model for
// the next hit.
//
// No lock of its own: the owning tracker calls it only under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sdk/analytics/MAIModel.h"
#include "sdk/analytics/MAITransaction.h"

namespace tidora {

class MAITrackerState {
 public:
  // The collection path on either endpoint.
  static constexpr std::string_view kCollectionPath = "/harvest";

  // A new state, or null after logging when the tracking id, the app name or the client id is
  // empty (checked in that order). The collection URLs start as the "marquo" host role's URL
  // with the collection path (HTTPS: as configured; HTTP: the same with the http scheme).
  static std::unique_ptr<MAITrackerState> create(const std::string& trackingId,
                                                 const std::string& clientId,
                                                 const std::string& appName,
                                                 const std::optional<std::string>& appVersion);
  MAITrackerState(const MAITrackerState&) = delete;
  MAITrackerState& operator=(const MAITrackerState&) = delete;

  MAIModel& model() { return model_; }
  const MAIModel& model() const { return model_; }

  // Sets the percentage of installs whose hits are sent (outside 0..100 it is corrected after
  // logging) and decides whether this install is among them: by a stable hash of the client id,
  // so an install stays in or out at a given rate.
  void setSampleRate(double rate);
  double sampleRate() const { return sampleRate_; }
  bool sampled() const { return sampled_; }
  void setSampled(bool sampled) { sampled_ = sampled; }

  // Replace a collection URL; a text that is no URL, or one of another scheme (compared without
  // regard to case), is refused after logging and the old URL stays.
  void setHttpDispatchUrl(const std::string& url);
  void setHttpsDispatchUrl(const std::string& url);
  const std::string& httpDispatchUrl() const { return httpDispatchUrl_; }
  const std::string& httpsDispatchUrl() const { return httpsDispatchUrl_; }
  void setUseHttps(bool useHttps) { useHttps_ = useHttps; }
  bool useHttps() const { return useHttps_; }
  const std::string& dispatchUrl() const {
    return useHttps_ ? httpsDispatchUrl_ : httpDispatchUrl_;
  }

  // Stored, and written to "referrer" for the next hit.
  void setReferrerUrl(const std::optional<std::string>& url);
  const std::optional<std::string>& referrerUrl() const { return referrerUrl_; }
  // Stored, and its campaign parameters written for the next hit (none when it is no URL).
  void setCampaignUrl(const std::optional<std::string>& url);
  const std::optional<std::string>& campaignUrl() const { return campaignUrl_; }

  // Properties kept in the model.
  std::optional<std::string> trackingId() const { return model_.get("trackingId"); }
  std::optional<std::string> clientId() const { return model_.get("clientId"); }
  std::optional<std::string> appName() const { return model_.get("appName"); }
  void setAppName(const std::optional<std::string>& name) { set("appName", name); }
  std::optional<std::string> appVersion() const { return model_.get("appVersion"); }
  void setAppVersion(const std::optional<std::string>& version) { set("appVersion", version); }
  std::optional<std::string> appId() const { return model_.get("appId"); }
  void setAppId(const std::optional<std::string>& appId) { set("appId", appId); }
  std::optional<std::string> appScreen() const { return model_.get("description"); }
  void setAppScreen(const std::optional<std::string>& screen) { set("description", screen); }
  std::optional<std::string> sessionControl() const { return model_.get("sessionControl"); }
  void setSessionControl(const std::optional<std::string>& c) { set("sessionControl", c); }
  std::optional<std::string> adHitId() const { return model_.get("ziRozidVuDozHitId"); }
  void setAdHitId(const std::optional<std::string>& id) { set("ziRozidVuDozHitId", id); }
  bool anonymize() const;
  void setAnonymize(bool anonymize) { model_.setValue("anonymizeIp", anonymize ? "1" : "0"); }

  // The hit writers: temporary values for the next hit. A null argument removes a pending value.
  void setEventParameters(const std::optional<std::string>& category,
                          const std::optional<std::string>& action,
                          const std::optional<std::string>& label, const platform::Value& value);
  void setTransactionParameters(const MAITransaction& transaction);
  void setItemParameters(const MAITransactionItem& item, const MAITransaction& transaction);
  void setExceptionParameters(const std::optional<std::string>& description, bool isFatal);
  // `seconds` as whole milliseconds, rounded to the nearest; a time that is not a finite number
  // writes no value.
  void setTimingParameters(const std::optional<std::string>& name, double seconds,
                           const std::optional<std::string>& category,
                           const std::optional<std::string>& label);
  void setSocialParameters(const std::optional<std::string>& network,
                           const std::optional<std::string>& action,
                           const std::optional<std::string>& target);

  // The stable 32-bit hash the sampling decision is taken from (FNV-1a over the UTF-8 bytes).
  static uint32_t stableHash(std::string_view text);

 private:
  MAITrackerState();
  void set(const std::string& key, const std::optional<std::string>& value);
  void setTemporary(const std::string& key, const std::optional<std::string>& value);

  MAIModel model_;
  double sampleRate_ = 100;
  bool sampled_ = true;
  std::optional<std::string> referrerUrl_;
  std::optional<std::string> campaignUrl_;
  std::string httpDispatchUrl_;
  std::string httpsDispatchUrl_;
  bool useHttps_ = true;
};

}  // namespace tidora
