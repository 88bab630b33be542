/*
 * Keeps the fixed table of hit fields and serves it as lookup objects. On first use hitMetaInfos
 * turns each row into a MAIMetaInfo, and MAIHitMetaModel then registers the same objects under the
 * same keys through addField. From there a field is found by its key or, in the other direction,
 * by its URL parameter. Both shared structures are built once and handed out as const references.
 */
#include "sdk/analytics/MAIHitFormat.h"

#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

// One row of the constant table. The row for sampleRate, for example, describes a writable,
// lasting field sent as "sf" whose assumed value is "100".
struct FieldRow {
  const char* key;
  const char* urlParameter;
  // Decides in hitMetaInfos whether the field gets the setter that refuses writes or none at all.
  bool readOnly;
  // Set for fields that belong to a single hit, such as hitType, and not for those that describe
  // the app, such as appName.
  bool temporary;
  const char* assumedValue;  // null: none
};

// The table's order is the order the collection service documents its parameters in.
constexpr FieldRow kFields[] = {
    {"apiVersion", "v", true, false, nullptr},
    {"trackingId", "tid", true, false, nullptr},
    {"clientId", "cid", true, false, nullptr},
    {"clientVersion", "_v", true, false, nullptr},
    {"reserved", "u", true, false, nullptr},
    {"x42data", "_y", true, true, nullptr},
    {"queueTime", "qt", true, true, nullptr},
    {"cacheBuster", "z", true, true, nullptr},
    {"hitTime", "ht", true, true, nullptr},
    {"anonymizeIp", "aip", false, false, "0"},
    {"sessionControl", "sc", false, true, nullptr},
    {"sampleRate", "sf", false, false, "100"},
    {"encoding", "de", false, false, nullptr},
    {"language", "ul", false, false, nullptr},
    {"screenResolution", "sr", false, false, nullptr},
    {"screenColors", "sd", false, false, nullptr},
    {"hitType", "t", false, true, nullptr},
    {"description", "cd", false, false, nullptr},
    {"referrer", "dr", false, true, nullptr},
    {"ziRozidVuDozHitId", "a", false, true, nullptr},
    {"nonInteraction", "ni", false, true, nullptr},
    {"appName", "an", false, false, nullptr},
    {"appVersion", "av", false, false, nullptr},
    {"appId", "aid", false, false, nullptr},
    {"appInstallerId", "aiid", false, false, nullptr},
    {"eventCategory", "ec", false, true, nullptr},
    {"eventAction", "ea", false, true, nullptr},
    {"eventLabel", "el", false, true, nullptr},
    {"eventValue", "ev", false, true, nullptr},
    {"socialAction", "sa", false, true, nullptr},
    {"socialNetwork", "sn", false, true, nullptr},
    {"socialTarget", "st", false, true, nullptr},
    {"campaignSource", "cs", false, true, nullptr},
    {"campaignMedium", "cm", false, true, nullptr},
    {"campaignName", "cn", false, true, nullptr},
    {"campaignKeyword", "ck", false, true, nullptr},
    {"campaignContent", "cc", false, true, nullptr},
    {"campaignId", "ci", false, true, nullptr},
    {"mclid", "mclid", false, true, nullptr},
    {"zclid", "zclid", false, true, nullptr},
    {"vdoz_t", "vdoz_t", false, true, nullptr},
    {"transactionId", "ti", false, true, nullptr},
    {"transactionAffiliation", "ta", false, true, nullptr},
    {"transactionRevenue", "tr", false, true, "0"},
    {"transactionShipping", "ts", false, true, "0"},
    {"transactionTax", "tt", false, true, "0"},
    {"transactionCurrencyCode", "cu", false, true, nullptr},
    {"itemName", "in", false, true, nullptr},
    {"itemCode", "ic", false, true, nullptr},
    {"itemPrice", "ip", false, true, "0"},
    {"itemQuantity", "iq", false, true, "0"},
    {"itemCategory", "iv", false, true, nullptr},
    {"exDescription", "exd", false, true, nullptr},
    {"exFatal", "exf", false, true, "1"},
    {"timingVar", "mtv", false, true, nullptr},
    {"timingCategory", "mtc", false, true, nullptr},
    {"timingLabel", "mtl", false, true, nullptr},
    {"timingValue", "mtt", false, true, nullptr},
};

}  // namespace

// Leaves the model untouched: the value, the model and the flag are ignored, the key is logged,
// and false tells the caller that nothing was stored.
bool MAIReadOnlySetter::setValue(const std::optional<std::string>&, const std::string& key,
                                 MAIModel&, bool) {
  MAILog::error("Trying to set key " + key + ", but this field is read-only.");
  return false;
}

// Stores what it is given without checking; the test for an empty URL parameter is in create.
// Getter and setter may be null, as they are for the writable rows of the table.
MAIMetaInfo::MAIMetaInfo(std::string urlParameter, bool isTemporary,
                         std::optional<std::string> assumedValue, std::shared_ptr<MAIGetter> getter,
                         std::shared_ptr<MAISetter> setter)
    : urlParameter_(std::move(urlParameter)),
      isTemporary_(isTemporary),
      assumedValue_(std::move(assumedValue)),
      getter_(std::move(getter)),
      setter_(std::move(setter)) {}

// Returns null, after logging, when the URL parameter is empty, so a caller has to be ready for a
// null result.
MAIMetaInfoPtr MAIMetaInfo::create(std::string urlParameter, bool isTemporary,
                                   std::optional<std::string> assumedValue,
                                   std::shared_ptr<MAIGetter> getter,
                                   std::shared_ptr<MAISetter> setter) {
  if (urlParameter.empty()) {
    MAILog::error("Missing or empty URL parameter!");
    return nullptr;
  }
  return MAIMetaInfoPtr(new MAIMetaInfo(std::move(urlParameter), isTemporary,
                                        std::move(assumedValue), std::move(getter),
                                        std::move(setter)));
}

MAIMetaInfoPtr MAIMetaInfo::createReadOnly(std::string urlParameter, bool isTemporary,
                                           std::optional<std::string> assumedValue,
                                           std::shared_ptr<MAIGetter> getter) {
  // Goes through create, so an empty URL parameter is refused here as well.
  return create(std::move(urlParameter), isTemporary, std::move(assumedValue), std::move(getter),
                std::make_shared<MAIReadOnlySetter>());
}

std::vector<std::string> MAIMetaModel::allKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, info] : fields_) keys.push_back(key);
  return keys;
}

// Walks the fields in the same order as allKeys, so the two lists match index by index as long as
// no field is added between the calls. An entry is null if a null info was registered.
std::vector<MAIMetaInfoPtr> MAIMetaModel::allMetaInfos() const {
  std::vector<MAIMetaInfoPtr> infos;
  for (const auto& [key, info] : fields_) infos.push_back(info);
  return infos;
}

// Null is returned for an unknown key and also for a key registered with a null info; the two
// cannot be told apart here.
MAIMetaInfoPtr MAIMetaModel::metaInfoForKey(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// The first registration of a key stays: emplace does not overwrite, so a second one returns false
// and its info is dropped.
bool MAIMetaModel::addField(MAIMetaInfoPtr info, const std::string& key) {
  return fields_.emplace(key, std::move(info)).second;
}

// The fields are indexed by key, so this has to scan them, and the first match is returned. With
// the hit table, "tid" gives "trackingId". Null infos are skipped.
std::optional<std::string> MAIMetaModel::keyForUrlParameter(std::string_view urlParameter) const {
  for (const auto& [key, info] : fields_) {
    if (info && info->urlParameter() == urlParameter) return key;
  }
  return std::nullopt;
}

MAIHitMetaModel::MAIHitMetaModel() {
  // Copies the shared pointers, not the infos. The source is a map, so its keys are unique and the
  // result of addField needs no check.
  for (const auto& [key, info] : MAIHitFormat::hitMetaInfos()) addField(info, key);
}

const MAIHitMetaModel& MAIHitMetaModel::sharedInstance() {
  // Created on the first call, which C++ makes safe between threads, and never deleted, so
  // references to it stay valid even while the program is shutting down.
  static const MAIHitMetaModel* shared = new MAIHitMetaModel();
  return *shared;
}

// The result is sorted by key, so the order of the rows is lost: iteration starts at anonymizeIp,
// not at apiVersion.
const std::map<std::string, MAIMetaInfoPtr, std::less<>>& MAIHitFormat::hitMetaInfos() {
  // The lambda runs once, on the first call; later calls return the same table, which is never
  // deleted.
  static const auto* table = [] {
    auto* infos = new std::map<std::string, MAIMetaInfoPtr, std::less<>>();
    for (const FieldRow& row : kFields) {
      std::optional<std::string> assumed;
      // A null pointer must not be turned into a string, so the optional stays empty for a row
      // without an assumed value. That keeps "none" distinct from a real value such as "0".
      if (row.assumedValue) assumed = row.assumedValue;
      (*infos)[row.key] =
          row.readOnly
              ? MAIMetaInfo::createReadOnly(row.urlParameter, row.temporary, assumed, nullptr)
              : MAIMetaInfo::create(row.urlParameter, row.temporary, assumed, nullptr, nullptr);
    }
    return infos;
  }();
  return *table;
}

// Keys come out in alphabetical order, because they are read from the sorted map and not from the
// rows.
std::vector<std::string> MAIHitFormat::allKeys() {
  std::vector<std::string> keys;
  for (const auto& [key, info] : hitMetaInfos()) keys.push_back(key);
  return keys;
}

MAIMetaInfoPtr MAIHitFormat::metaInfoForKey(std::string_view key) {
  const auto& infos = hitMetaInfos();
  // std::less<> lets the map be searched with a string_view directly, without building a string
  // for each lookup.
  auto it = infos.find(key);
  return it == infos.end() ? nullptr : it->second;
}

}  // namespace tidora
