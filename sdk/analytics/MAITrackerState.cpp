/*
 * Holds one tracker's fields in a model and turns typed values, such as events, items and timings,
 * into the text the hits carry. create() checks the identity fields and stores them for good,
 * while the parameter setters write temporary values that must be in place before the hit is
 * built. Collection URLs and the sampling decision are kept beside the model. There is no locking
 * here, so callers must arrange their own.
 */
#include "sdk/analytics/MAITrackerState.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/Strings.h"
#include "platform/net/HostRoles.h"
#include "sdk/analytics/MAIHitUtil.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/analytics/MAIStringUtil.h"

namespace tidora {
namespace {

// The campaign URL's parameters and the fields they fill.
constexpr std::pair<const char*, const char*> kCampaignFields[] = {
    {"mtm_source", "campaignSource"},
    {"mtm_medium", "campaignMedium"},
    {"mtm_campaign", "campaignName"},
    {"mtm_term", "campaignKeyword"},
    {"mtm_content", "campaignContent"},
    {"mclid", "mclid"},
    {"zclid", "zclid"},
    {"vdoz_t", "vdoz_t"},
};

// The URL `text` stands for when its scheme is `scheme`; the reason it is refused otherwise.
bool acceptUrl(const std::string& text, std::string_view scheme, std::string_view label) {
  std::optional<MAIUrlParts> parts = MAIStringUtil::parseUrl(text);
  if (!parts) {
    MAILog::error(fmt::format("Malformed {} URL {} rejected.", label, text));
    return false;
  }
  // The scheme is compared in lower case, so "HTTPS" is accepted as "https"; the URL itself is
  // stored as it was written.
  if (platform::toLower(parts->scheme) != scheme) {
    MAILog::error(fmt::format("Non-{} URL {} rejected.", label, text));
    return false;
  }
  return true;
}

// Turns an absent text into a null value, so the setters pass absence on to the model and do not
// skip the field.
platform::Value valueOf(const std::optional<std::string>& text) {
  return text ? platform::Value(*text) : platform::Value();
}

}  // namespace

// Derives the plain URL from the secure one by replacing what stands before "://", so both share
// host and path. If no URL is known for the role, the bare path serves as both.
MAITrackerState::MAITrackerState() : model_(MAIHitMetaModel::sharedInstance()) {
  const std::string https = platform::HostRoles::shared()
                                .url(platform::HostRoles::kMarquo, kCollectionPath)
                                .value_or(std::string(kCollectionPath));
  httpsDispatchUrl_ = https;
  const size_t colon = https.find("://");
  httpDispatchUrl_ = colon == std::string::npos ? https : "http" + https.substr(colon);
}

// Returns null after logging the first of the three required texts that is empty; the version is
// optional. The false flags mark these values as lasting, not temporary.
std::unique_ptr<MAITrackerState> MAITrackerState::create(
    const std::string& trackingId, const std::string& clientId, const std::string& appName,
    const std::optional<std::string>& appVersion) {
  if (trackingId.empty()) {
    MAILog::error("Tracking ID must not be nil or empty.");
    return nullptr;
  }
  if (appName.empty()) {
    MAILog::error("Application name must not be nil or empty.");
    return nullptr;
  }
  if (clientId.empty()) {
    MAILog::error("Client ID must not be nil or empty.");
    return nullptr;
  }
  std::unique_ptr<MAITrackerState> state(new MAITrackerState());
  MAIModel& model = state->model_;
  model.rawSetValue("trackingId", trackingId, false);
  model.rawSetValue("clientId", clientId, false);
  model.rawSetValue("appName", appName, false);
  model.rawSetValue("apiVersion", "1", false);
  model.rawSetValue("clientVersion", "mq3c7", false);
  model.rawSetValue("screenColors", MAIHitUtil::systemScreenColorDepth(), false);
  state->setAppVersion(appVersion);
  state->setAnonymize(false);
  // Comes after the client ID is stored, because rates below 100 are decided by hashing that ID.
  state->setSampleRate(100);
  return state;
}

uint32_t MAITrackerState::stableHash(std::string_view text) {
  return platform::stableHash32(text);
}

// Clamps the rate, then decides once for all hits whether this client is sampled. The hash depends
// on the client ID alone, so the answer is the same each time, and a client let in at 10 is also
// let in at 25.
void MAITrackerState::setSampleRate(double rate) {
  // NaN compares false both ways; it samples nobody, as the lowest rate does.
  double corrected = std::isnan(rate) ? 0 : std::clamp(rate, 0.0, 100.0);
  // NaN differs from every number, so it is logged here as well.
  if (corrected != rate) {
    MAILog::error(
        fmt::sprintf("Invalid sample rate %.2f supplied - truncated to %.2f.", rate, corrected));
  }
  sampleRate_ = corrected;
  model_.setValue("sampleRate", MAIStringUtil::decimalString(corrected, 2));
  // Full rate skips the hash: the threshold would be 1000000, while remainders run up to 1000002,
  // so a few clients would be left out.
  if (corrected >= 100) {
    sampled_ = true;
    return;
  }
  // A rate of 25 gives 250000, about a quarter of the possible remainders. A rate of 0 gives 0,
  // and no unsigned remainder is below that.
  const auto threshold = static_cast<uint32_t>(corrected * 10000);
  sampled_ = stableHash(clientId().value_or("")) % 1000003u < threshold;
}

// A refused URL leaves the previous one in use.
void MAITrackerState::setHttpDispatchUrl(const std::string& url) {
  if (acceptUrl(url, "http", "HTTP")) httpDispatchUrl_ = url;
}

void MAITrackerState::setHttpsDispatchUrl(const std::string& url) {
  if (acceptUrl(url, "https", "HTTPS")) httpsDispatchUrl_ = url;
}

void MAITrackerState::setReferrerUrl(const std::optional<std::string>& url) {
  // Kept apart from the model, where the referrer is only a temporary value.
  referrerUrl_ = url;
  setTemporary("referrer", url);
}

// Writes all eight campaign fields each time, with null for those the URL lacks, so two campaigns
// cannot mix. A URL with only "mtm_source=mail" sets campaignSource to "mail" and the other seven
// to null; no URL sets all eight to null.
void MAITrackerState::setCampaignUrl(const std::optional<std::string>& url) {
  campaignUrl_ = url;
  std::optional<std::map<std::string, std::string>> params;
  if (url) params = MAIStringUtil::decodeParametersFromUrl(*url);
  for (const auto& [parameter, field] : kCampaignFields) {
    std::optional<std::string> value;
    if (params) {
      if (auto it = params->find(parameter); it != params->end()) value = it->second;
    }
    setTemporary(field, value);
  }
}

bool MAITrackerState::anonymize() const {
  // The stored text read as a boolean: a leading digit other than 0, or "y"/"t" for yes/true.
  const std::string text =
      platform::toLower(platform::trimWhitespace(model_.get("anonymizeIp").value_or("")));
  if (text.empty()) return false;
  if (text[0] == 'y' || text[0] == 't') return true;
  // Skips one sign and any zeros before looking for a digit: "-05" reaches the 5 and is true,
  // while "000" runs out of text and is false.
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  while (i < text.size() && text[i] == '0') ++i;
  return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

void MAITrackerState::setEventParameters(const std::optional<std::string>& category,
                                         const std::optional<std::string>& action,
                                         const std::optional<std::string>& label,
                                         const platform::Value& value) {
  setTemporary("eventCategory", category);
  setTemporary("eventAction", action);
  setTemporary("eventLabel", label);
  // A value that is not a number becomes null, and the event keeps its other fields.
  model_.setValue("eventValue", value.isNumber() ? value : platform::Value(), true);
}

void MAITrackerState::setTransactionParameters(const MAITransaction& transaction) {
  setTemporary("transactionId", transaction.transactionId());
  setTemporary("transactionAffiliation", transaction.affiliation());
  setTemporary("transactionRevenue",
               MAIStringUtil::currencyMicrosString(transaction.revenueMicros()));
  setTemporary("transactionShipping",
               MAIStringUtil::currencyMicrosString(transaction.shippingMicros()));
  setTemporary("transactionTax", MAIStringUtil::currencyMicrosString(transaction.taxMicros()));
}

void MAITrackerState::setItemParameters(const MAITransactionItem& item,
                                        const MAITransaction& transaction) {
  // Repeated for each item, since the value is temporary and ties the item's hit to its
  // transaction.
  setTemporary("transactionId", transaction.transactionId());
  setTemporary("itemPrice", MAIStringUtil::currencyMicrosString(item.priceMicros()));
  setTemporary("itemQuantity", MAIStringUtil::intString(item.quantity()));
  setTemporary("itemName", item.productName());
  setTemporary("itemCode", item.productCode());
  setTemporary("itemCategory", item.productCategory());
}

void MAITrackerState::setExceptionParameters(const std::optional<std::string>& description,
                                             bool isFatal) {
  setTemporary("exDescription", description);
  // Written in both cases, so a non-fatal exception says "0" explicitly.
  setTemporary("exFatal", std::string(isFatal ? "1" : "0"));
}

void MAITrackerState::setTimingParameters(const std::optional<std::string>& name, double seconds,
                                          const std::optional<std::string>& category,
                                          const std::optional<std::string>& label) {
  setTemporary("timingVar", name);
  // Adds half a millisecond so that the cast below, which cuts off the fraction, rounds: 1.2346
  // seconds become 1235.1 and then 1235, while 1.2344 become 1234.9 and then 1234.
  const double ms = (seconds + 0.0005) * 1000;
  std::optional<std::string> value;
  // Beyond 64 bits, or not a number at all, there are no milliseconds to write.
  if (std::isfinite(ms) && ms > -9.2e18 && ms < 9.2e18) {
    // The cast is defined only within the range of int64_t, which ends near 9.22e18; the test
    // above keeps it inside. Otherwise the value stays absent and the other timing fields are
    // still set.
    value = MAIStringUtil::intString(static_cast<int64_t>(ms));
  }
  setTemporary("timingValue", value);
  setTemporary("timingCategory", category);
  setTemporary("timingLabel", label);
}

void MAITrackerState::setSocialParameters(const std::optional<std::string>& network,
                                          const std::optional<std::string>& action,
                                          const std::optional<std::string>& target) {
  setTemporary("socialNetwork", network);
  setTemporary("socialAction", action);
  setTemporary("socialTarget", target);
}

// Sets a lasting value, where setTemporary() passes the flag that marks it as temporary.
void MAITrackerState::set(const std::string& key, const std::optional<std::string>& value) {
  model_.setValue(key, valueOf(value));
}

void MAITrackerState::setTemporary(const std::string& key,
                                   const std::optional<std::string>& value) {
  model_.setValue(key, valueOf(value), true);
}

}  // namespace tidora
