/*
 * Builds a hit in one pass: hitWithType writes the hit's own fields into the model, reads the
 * parameters back out, and has check compare them with the list from requiredParametersForHitType.
 * Required fields are named by key but parameters by URL name, so check goes through the model's
 * meta model to match them.
 */
#include "sdk/analytics/MAIHitBuilder.h"

#include "sdk/analytics/MAIHitUtil.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {

std::vector<std::string> MAIHitBuilder::requiredParametersForHitType(const std::string& hitType) {
  std::vector<std::string> required;
  if (hitType == "appview") {
    required = {"description"};
  } else if (hitType == "social") {
    required = {"socialNetwork", "socialAction"};
  } else if (hitType == "tran") {
    required = {"transactionId"};
  } else if (hitType == "item") {
    required = {"transactionId", "itemName"};
  } else if (hitType != "event" && hitType != "exception" && hitType != "timing") {
    // An unknown type is not refused; it needs the common five alone.
    MAILog::debug("Unknown hit type: " + hitType);
  }
  for (const char* common : {"apiVersion", "trackingId", "clientId", "appName", "hitType"}) {
    required.push_back(common);
  }
  return required;
}

std::optional<std::vector<std::string>> MAIHitBuilder::check(
    const MAIParameters& params, const std::vector<std::string>& required, const MAIModel& model) {
  std::vector<std::string> missing;
  for (const std::string& key : required) {
    MAIMetaInfoPtr info = model.metaModel().metaInfoForKey(key);
    auto value = info ? params.find(info->urlParameter()) : params.end();
    // A key unknown to the meta model gives end() and counts as missing, which also keeps a null
    // info from being read here. A value equal to the field's assumed value counts as missing too.
    if (value == params.end() || info->assumedValue() == value->second) missing.push_back(key);
  }
  if (missing.empty()) return std::nullopt;
  return missing;
}

std::optional<MAIParameters> MAIHitBuilder::hitWithType(const std::string& hitType,
                                                        MAIModel& model) {
  model.setValue("hitType", hitType);
  model.setValue("screenResolution", MAIHitUtil::systemScreenResolution());
  model.setValue("language", MAIHitUtil::systemLanguage());
  MAIParameters params = model.paramsWithValues();
  std::optional<std::vector<std::string>> missing =
      check(params, requiredParametersForHitType(hitType), model);
  // Comes after the parameters are taken, since hitType itself is temporary, and before the early
  // return.
  model.clearTemporaryValues();
  if (missing) {
    std::string list;
    for (const std::string& key : *missing) list += (list.empty() ? "" : ", ") + key;
    MAILog::error("Missing parameter(s): " + list);
    return std::nullopt;
  }
  return params;
}

}  // namespace tidora
