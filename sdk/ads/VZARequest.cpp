/*
 * Collects ad targeting settings and turns them into the parameter dictionary of a load.
 * parameters() reads the stored settings afresh on each call and merges them with device, network,
 * statistics and signal data, so the order of its steps decides which source wins an equal key.
 * Extras sit in a map keyed by class name and held by shared pointer, so a request and its copies
 * read and write the same entries. Locations are validated when created, so a location is either
 * in-range coordinates or a non-empty description.
 */
#include "sdk/ads/VZARequest.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RuntimeClasses.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/ValueDescription.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

// The analytics SDK tells whether the ads SDK is in the program by this name.
[[maybe_unused]] const bool registeredWithTheRuntime =
    (platform::RuntimeClasses::add("VZARequest"), true);

// Single-precision epsilon: coordinates closer to zero than this are taken as unset.
constexpr float kFloatEpsilon = 1.1920928955078125e-7f;

platform::Value::Array arrayOf(const std::vector<std::string>& strings) {
  platform::Value::Array array;
  for (const std::string& text : strings) array.emplace_back(text);
  return array;
}

}  // namespace

// --- Extras -----------------------------------------------------------------------------------

void VZACustomEventExtras::setExtras(platform::Value extras, std::optional<std::string> label) {
  if (!label) {
    VZAMacros::pubLog("Must specify a label for extras.");
    return;
  }
  // A null value means removal, so this setter never stores a null under a label.
  if (extras.isNull()) {
    extras_.erase(*label);
  } else {
    extras_[*label] = std::move(extras);
  }
}

platform::Value VZACustomEventExtras::extrasForLabel(std::string_view label) const {
  const auto found = extras_.find(label);
  return found == extras_.end() ? platform::Value() : found->second;
}

// --- Location ---------------------------------------------------------------------------------

bool VZALocation::isPrecise(float latitude, float longitude) {
  // Comparisons with NaN are false, so NaN fails here without a test of its own. Both coordinates
  // must pass: (10, 0) is refused for its longitude alone. The upper bounds also keep the scaled
  // integers of dictionaryRepresentation within 32 bits.
  return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180 &&
         std::fabs(latitude) > kFloatEpsilon && std::fabs(longitude) > kFloatEpsilon;
}

std::shared_ptr<VZALocation> VZALocation::create(float latitude, float longitude, float accuracy) {
  if (!isPrecise(latitude, longitude)) return nullptr;
  std::shared_ptr<VZALocation> location(new VZALocation());
  location->latitude_ = latitude;
  location->longitude_ = longitude;
  location->accuracy_ = accuracy;
  location->timestamp_ = platform::Clock::now().secondsSince1970;
  return location;
}

std::shared_ptr<VZALocation> VZALocation::createWithDescription(std::string description) {
  if (description.empty()) return nullptr;
  // The coordinates stay at 0, which isPrecise refuses, so a described location never counts as
  // precise.
  std::shared_ptr<VZALocation> location(new VZALocation());
  location->description_ = std::move(description);
  location->timestamp_ = platform::Clock::now().secondsSince1970;
  return location;
}

bool VZALocation::isPreciseLocation() const {
  return isPrecise(latitude_, longitude_);
}

std::string VZALocation::description() const {
  if (description_) return *description_;
  // "%f" prints six decimals: 37.5 and -122.25 give "37.500000,-122.250000".
  if (isPreciseLocation()) return fmt::sprintf("%f,%f", latitude_, longitude_);
  return {};
}

std::optional<platform::Value::Dictionary> VZALocation::dictionaryRepresentation() const {
  if (!isPreciseLocation()) return std::nullopt;
  if (!dictionary_) {
    // Latitude 37.5 becomes 375000000, and the largest longitude, 180, becomes 1800000000, below
    // the int32_t limit of 2147483647. An accuracy of 65 gives a radius of 65000.
    dictionary_ = platform::Value::Dictionary{
        {"time", platform::Value(timestamp_ * 1000000.0)},
        // In double precision: a float cannot hold ten-millionths of a degree at 122 degrees.
        {"lat", platform::Value(static_cast<int32_t>(double{latitude_} * 10000000.0))},
        {"long", platform::Value(static_cast<int32_t>(double{longitude_} * 10000000.0))},
        {"radius", platform::Value(double{accuracy_} * 1000.0)},
    };
  }
  return dictionary_;
}

bool VZALocation::isEqual(const VZALocation& other) const {
  // With precision equal on both sides, one test of this object is enough to choose between
  // comparing words and comparing numbers.
  if (isPreciseLocation() != other.isPreciseLocation()) return false;
  if (!isPreciseLocation()) return description() == other.description();
  return std::fabs(latitude_ - other.latitude_) < kFloatEpsilon &&
         std::fabs(longitude_ - other.longitude_) < kFloatEpsilon &&
         std::fabs(accuracy_ - other.accuracy_) < kFloatEpsilon;
}

std::shared_ptr<VZALocation> VZALocation::copy() const {
  std::shared_ptr<VZALocation> copied = description_ ? createWithDescription(*description_)
                                                     : create(latitude_, longitude_, accuracy_);
  // The factory stamped the current time, so the original's is put back. The copy's dictionary is
  // still unbuilt at this point and will carry the restored time.
  if (copied) copied->timestamp_ = timestamp_;
  return copied;
}

// --- Request ----------------------------------------------------------------------------------

std::shared_ptr<VZARequest> VZARequest::request() {
  return std::make_shared<VZARequestPrivate>();
}

const std::string& VZARequest::sdkVersion() {
  static const std::string version = fmt::sprintf("zoza-kit-i-v%d.%d.%d", 3, 9, 1);
  return version;
}

std::string VZARequestPrivate::testDeviceNotice() {
  const std::string identifier = VZAIdentifierUtilities::sharedInstance().deviceIdentifier();
  if (identifier.empty()) return "Test ads are only available on iOS6+.";
  return "To get test ads on this device, call: request.testDevices = [NSArray "
         "arrayWithObjects:@\"" +
         identifier + "\", nil];";
}

VZARequestPrivate::VZARequestPrivate() : networkExtrasMap_(std::make_shared<ExtrasMap>()) {
  // The copying constructor delegates to this one, so copies pass through here too; the flag keeps
  // the notice to one per process.
  static std::once_flag noticeGiven;
  std::call_once(noticeGiven, [] { VZAMacros::pubLog(testDeviceNotice()); });
}

VZARequestPrivate::VZARequestPrivate(VZARequest& source) : VZARequestPrivate() {
  testDevices_ = source.testDevices();
  testing_ = source.isTesting();
  // The source's map replaces the empty one made by the delegated constructor. This has to come
  // before setAdditionalParameters below, which writes into whichever map is held at that moment.
  if (auto* other = dynamic_cast<VZARequestPrivate*>(&source)) {
    networkExtrasMap_ = other->networkExtrasMap_;
  }
  mediationExtras_ = source.mediationExtras();
  // Reads the source's effective parameters and files them as new VuDoz extras in the shared map,
  // so the source sees that entry as well. If the source has ZOD extras holding {a: 1}, the VuDoz
  // entry becomes {a: 1} too, and the ZOD entry stays and still takes precedence on reading.
  setAdditionalParameters(source.additionalParameters());
  gender_ = source.gender();
  birthday_ = source.birthday();
  location_ = source.location();
  // Shares the list itself. If it is still null here, source and copy each start their own list at
  // their first keyword.
  keywords_ = source.keywords();
}

int VZARequestPrivate::requestTypeFromString(std::string_view type) {
  if (type == "vudoz") return 2;
  if (type == "zdx") return 3;
  if (type == "zirozid") return 1;
  return 0;
}

bool VZARequestPrivate::deviceAtLeastMinimumOSMajorVersion(long major, long minor) {
  int runningMajor = 0;
  int runningMinor = 0;
  VZAIdentifierUtilities::getOSMajor(&runningMajor, &runningMinor, nullptr);
  // The minor number counts only when the majors are equal: 8.1 satisfies a minimum of 7.4, while
  // 7.3 does not.
  return runningMajor > major || (runningMajor == major && runningMinor >= minor);
}

std::optional<std::string> VZARequestPrivate::genderString() const {
  if (gender_ == 1) return "1";
  if (gender_ == 2) return "2";
  return std::nullopt;
}

std::optional<std::string> VZARequestPrivate::birthdayString() const {
  if (!birthday_) return std::nullopt;
  return platform::formatDate(*birthday_, "yyyyMMdd");
}

std::optional<platform::Value::Dictionary> VZARequestPrivate::additionalParameters() const {
  // The two sets are never merged. Once ZOD extras are registered they decide alone, even when
  // they hold no parameters and the VuDoz extras do.
  std::shared_ptr<VZAVuDozExtras> extras = adNetworkExtrasFor<ZODExtras>();
  if (!extras) extras = adNetworkExtrasFor<VZAVuDozExtras>();
  if (!extras) return std::nullopt;
  return extras->additionalParameters();
}

void VZARequestPrivate::setAdditionalParameters(
    std::optional<platform::Value::Dictionary> parameters) {
  auto extras = std::make_shared<VZAVuDozExtras>();
  extras->setAdditionalParameters(std::move(parameters));
  registerAdNetworkExtras(std::move(extras));
}

void VZARequestPrivate::setBirthdayWithMonth(int month, int day, int year) {
  platform::DateComponents components;
  components.year = year;
  components.month = month;
  components.day = day;
  birthday_ = platform::dateFromComponents(components);
}

void VZARequestPrivate::setLocationWithLatitude(float latitude, float longitude, float accuracy) {
  location_ = VZALocation::create(latitude, longitude, accuracy);
}

void VZARequestPrivate::setLocationWithDescription(std::string description) {
  location_ = VZALocation::createWithDescription(std::move(description));
}

void VZARequestPrivate::addKeyword(std::string keyword) {
  if (keyword.empty()) return;
  // Created on first use, so a null list means no keyword was ever added and parameters() leaves
  // "kw" out.
  if (!keywords_) keywords_ = std::make_shared<std::vector<std::string>>();
  keywords_->push_back(std::move(keyword));
}

void VZARequestPrivate::registerAdNetworkExtras(std::shared_ptr<VZAAdNetworkExtras> extras) {
  if (!extras) {
    VZAMacros::pubLog("Must specify extras for registerAdNetworkExtras:.");
    return;
  }
  (*networkExtrasMap_)[extras->extrasClassName()] = std::move(extras);
}

std::shared_ptr<VZAAdNetworkExtras> VZARequestPrivate::adNetworkExtrasFor(
    std::string_view className) const {
  // The map's std::less<> comparator lets a string_view be looked up without building a
  // std::string. The map pointer is set by every constructor, so it needs no null check.
  const auto found = networkExtrasMap_->find(className);
  return found == networkExtrasMap_->end() ? nullptr : found->second;
}

void VZARequestPrivate::removeAdNetworkExtrasFor(std::string_view className) {
  // Erases through the iterator because erasing by a string_view key would need a newer standard
  // library than finding by one. The entry disappears for all requests sharing the map.
  if (const auto found = networkExtrasMap_->find(className); found != networkExtrasMap_->end()) {
    networkExtrasMap_->erase(found);
  }
}

std::shared_ptr<VZARequest> VZARequestPrivate::copy() {
  // The cast selects the constructor taking a VZARequest&. Passing *this as it is would pick the
  // class's own copy constructor, which is deleted because the base class cannot be copied.
  return std::make_shared<VZARequestPrivate>(static_cast<VZARequest&>(*this));
}

platform::Value::Dictionary VZARequestPrivate::parameters() {
  // The device's dictionary is the starting point, and everything below is written over it.
  platform::Value::Dictionary parameters = VZAIdentifierUtilities::sharedInstance().parameters();
  parameters["js"] = sdkVersion();
  if (std::optional<std::string> network = VZANetworkChecker::sharedChecker().networkTypeString()) {
    parameters["net"] = *network;
  }
  if (testing_) parameters["testing"] = "1";
  if (isATestDevice()) parameters["adtest"] = "on";
  if (std::optional<platform::Value::Dictionary> extras = additionalParameters()) {
    parameters["extras"] = std::move(*extras);
  }
  if (mediationExtras_) parameters["mediation_extras"] = *mediationExtras_;
  if (std::optional<std::string> gender = genderString()) parameters["cust_gender"] = *gender;
  if (std::optional<std::string> birthday = birthdayString()) parameters["cust_age"] = *birthday;
  if (keywords_) parameters["kw"] = arrayOf(*keywords_);
  if (location_) {
    // A described location gives no dictionary, so its words are not sent; only coordinates
    // produce "uloc".
    if (std::optional<platform::Value::Dictionary> where = location_->dictionaryRepresentation()) {
      parameters["uloc"] = std::move(*where);
    }
  }
  if (std::optional<platform::Value::Dictionary> statistics =
          VZASharedStatistics::sharedInstance().parameters()) {
    // insert_or_assign replaces existing keys, so a statistic overrides a setting of the same name
    // written above. The signal below can in turn override a statistic.
    for (auto& [key, value] : *statistics) parameters.insert_or_assign(key, std::move(value));
  }
  if (std::optional<platform::Value::Dictionary> join = analyticsIds()) {
    parameters["analytics_join_id"] = std::move(*join);
  }
  for (auto& [key, value] : spamSignals()) {
    if (!value.isNull()) parameters.insert_or_assign(key, std::move(value));
  }
  // Runs last, so a publisher-provided id replaces any "ppid" that an earlier source put in.
  addZODParameters(parameters);
  return parameters;
}

bool VZARequestPrivate::isATestDevice() const {
  if (!testDevices_ || !VZAIdentifierUtilities::isOSAtLeastMajor(6, 0, 0)) return false;
  // Without an identifier no list can name this device, not even through an empty entry.
  const std::string identifier = VZAIdentifierUtilities::sharedInstance().deviceIdentifier();
  if (identifier.empty()) return false;
  // The match is exact, including letter case, so a listed identifier in upper case does not match
  // a lower-case one.
  return std::find(testDevices_->begin(), testDevices_->end(), identifier) != testDevices_->end();
}

platform::Value::Dictionary VZARequestPrivate::spamSignals() {
  // The library is started before every request for a signal, with the same version string that is
  // sent as "js".
  SignalLibraryStart(sdkVersion());
  std::string text;
  if (AppendRequestSignal(&text) != 1) return {};
  // The text is "key=value"; the value never holds "=" (web-safe Base64 has no padding).
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return {};
  // The value ends at a second "=" if there is one: "ms=abc=x" has its signs at 2 and 6, so 6 - 2
  // - 1 = 3 characters, "abc", are kept. "ms=abc" has no second sign and keeps everything after
  // the first.
  const size_t end = text.find('=', equals + 1);
  std::string value =
      text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
  // An empty value, as in "ms=", yields no entry at all, so the caller adds no blank key.
  if (value.empty()) return {};
  return {{text.substr(0, equals), platform::Value(std::move(value))}};
}

std::optional<platform::Value::Dictionary> VZARequestPrivate::analyticsIds() {
  std::optional<platform::Value> answer = platform::RuntimeClasses::valueOf("MAIVuDozInfo");
  // The type is checked before dictionaryPtr() is dereferenced below; the result is a copy of the
  // dictionary.
  if (!answer || !answer->isDictionary()) return std::nullopt;
  return *answer->dictionaryPtr();
}

void VZARequestPrivate::addZODParameters(platform::Value::Dictionary& parameters) const {
  // Looks only under the ZOD class name, so plain VuDoz extras never supply an id.
  const std::shared_ptr<ZODExtras> extras = adNetworkExtrasFor<ZODExtras>();
  if (!extras) return;
  std::string id = platform::trimWhitespace(extras->publisherProvidedID());
  if (!id.empty()) parameters["ppid"] = std::move(id);
}

std::string VZARequestPrivate::description() const {
  std::string text = fmt::sprintf("VZARequest<%p>: ", static_cast<const void*>(this));
  if (gender_ == 1) text += "\ngender:Male";
  if (gender_ == 2) text += "\ngender:Female";
  if (birthday_) text += "\nbirthday:" + platform::description(platform::Value(*birthday_));
  // Uses the location's own text, so a described place shows up here although parameters() does
  // not send it.
  if (location_) text += "\nlocation:" + location_->description();
  if (keywords_)
    text += "\nkeywords:" + platform::description(platform::Value(arrayOf(*keywords_)));
  // Shows the parameters a load would send as "extras", with the same precedence of ZOD over
  // VuDoz.
  if (std::optional<platform::Value::Dictionary> parameters = additionalParameters()) {
    text += "\nadditionalParameters:" + platform::description(platform::Value(*parameters));
  }
  return text;
}

}  // namespace tidora
