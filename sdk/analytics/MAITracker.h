// What callers hold a tracker by: one operation per kind of hit, the hit fields, and the
// tracker's properties. Each send answers true when the hit was built (whether or not sampling
// let it through to the dispatcher) and false when it was refused; each track... operation is a
// second name of the matching send. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"
#include "sdk/analytics/MAIError.h"
#include "sdk/analytics/MAITransaction.h"

namespace tidora {

using MAIText = std::optional<std::string>;

class MAITracker {
 public:
  virtual ~MAITracker() = default;

  // An "appview" hit of the current screen name.
  virtual bool sendView() = 0;
  // Sets the screen name, then sendView().
  virtual bool sendView(const MAIText& screen) = 0;
  virtual bool sendEvent(const MAIText& category, const MAIText& action, const MAIText& label,
                         const platform::Value& value) = 0;
  // One "item" hit per item, then the "tran" hit; nothing goes when one cannot be built.
  virtual bool sendTransaction(const std::shared_ptr<MAITransaction>& transaction) = 0;
  // An "exception" hit described by a printf format and its arguments (no description for a
  // null format).
  bool sendException(bool isFatal, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The same with the text made already.
  virtual bool sendExceptionDescription(bool isFatal, const MAIText& description) = 0;
  // The text of an exception or an error is used as it is, whatever "%" it holds.
  virtual bool sendException(bool isFatal, const platform::Exception& exception) = 0;
  virtual bool sendException(bool isFatal, const MAIError& error) = 0;
  virtual bool sendTiming(const MAIText& category, double seconds, const MAIText& name,
                          const MAIText& label) = 0;
  virtual bool sendSocial(const MAIText& network, const MAIText& action, const MAIText& target) = 0;
  // Any field of the model, by field key or "&" and a URL parameter.
  virtual bool set(const std::string& key, const platform::Value& value) = 0;
  virtual MAIText get(const std::string& key) = 0;
  // A hit of any type whose fields are the dictionary's, for this hit only.
  virtual bool send(const MAIText& hitType, const platform::Value::Dictionary& params) = 0;
  // "cd<index>" / "cm<index>" on the next hit only.
  virtual bool setCustomDimension(int32_t index, const platform::Value& dimension) = 0;
  virtual bool setCustomMetric(int32_t index, const platform::Value& metric) = 0;
  // Ends the tracker for good: later calls are refused.
  virtual void close() = 0;

  bool trackView() { return sendView(); }
  bool trackView(const MAIText& screen) { return sendView(screen); }
  bool trackEvent(const MAIText& category, const MAIText& action, const MAIText& label,
                  const platform::Value& value) {
    return sendEvent(category, action, label, value);
  }
  bool trackTransaction(const std::shared_ptr<MAITransaction>& transaction) {
    return sendTransaction(transaction);
  }
  bool trackException(bool isFatal, const platform::Exception& exception) {
    return sendException(isFatal, exception);
  }
  bool trackException(bool isFatal, const MAIError& error) { return sendException(isFatal, error); }
  bool trackTiming(const MAIText& category, double seconds, const MAIText& name,
                   const MAIText& label) {
    return sendTiming(category, seconds, name, label);
  }
  bool trackSocial(const MAIText& network, const MAIText& action, const MAIText& target) {
    return sendSocial(network, action, target);
  }

  virtual MAIText trackingId() = 0;
  virtual MAIText appName() = 0;
  virtual void setAppName(const MAIText& name) = 0;
  virtual MAIText appId() = 0;
  virtual void setAppId(const MAIText& appId) = 0;
  virtual MAIText appVersion() = 0;
  virtual void setAppVersion(const MAIText& version) = 0;
  virtual bool anonymize() = 0;
  virtual void setAnonymize(bool anonymize) = 0;
  virtual bool useHttps() = 0;
  virtual void setUseHttps(bool useHttps) = 0;
  virtual double sampleRate() = 0;
  virtual void setSampleRate(double rate) = 0;
  virtual MAIText clientId() = 0;
  virtual MAIText appScreen() = 0;
  virtual void setAppScreen(const MAIText& screen) = 0;
  virtual MAIText referrerUrl() = 0;
  virtual void setReferrerUrl(const MAIText& url) = 0;
  virtual MAIText campaignUrl() = 0;
  virtual void setCampaignUrl(const MAIText& url) = 0;
  virtual bool sessionStart() = 0;
  virtual void setSessionStart(bool start) = 0;
  virtual double sessionTimeout() = 0;
  virtual void setSessionTimeout(double seconds) = 0;
};

}  // namespace tidora
