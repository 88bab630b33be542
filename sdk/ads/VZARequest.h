// What a publisher asks of an ad load: test settings, the user's gender, birthday, location and
// keywords, and extras for particular ad networks. The publisher makes one with request(), fills
// it and hands it to a banner's loadRequest; the slot keeps a copy and builds its request
// parameters from it on every load, and mediation adapters read their own network's extras.
//
// VZARequest is the interface; every request is a VZARequestPrivate, which holds the state.
// A copy shares the extras map and the keyword list with the request it was copied from, as the
// slot's copy is meant to follow what the publisher registers later.
//
// Main thread. Requests, extras and locations are held by std::shared_ptr.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

// Marks the extras of one ad network. A request holds at most one extras object per class,
// under the class's name.
class VZAAdNetworkExtras {
 public:
  virtual ~VZAAdNetworkExtras() = default;
  // The name the request files these extras under.
  virtual std::string extrasClassName() const = 0;
};

// The VuDoz network's extras: the additional parameters sent with the request as "extras".
class VZAVuDozExtras : public VZAAdNetworkExtras {
 public:
  static constexpr const char* kClassName = "VZAVuDozExtras";
  std::string extrasClassName() const override { return kClassName; }

  // The parameters; nullopt when none were set.
  const std::optional<platform::Value::Dictionary>& additionalParameters() const {
    return additionalParameters_;
  }
  void setAdditionalParameters(std::optional<platform::Value::Dictionary> parameters) {
    additionalParameters_ = std::move(parameters);
  }

 private:
  std::optional<platform::Value::Dictionary> additionalParameters_;
};

// The ZOD network's extras: its additional parameters (which, once registered, stand for the
// request's) and the publisher's own id for the user.
class ZODExtras : public VZAVuDozExtras {
 public:
  static constexpr const char* kClassName = "ZODExtras";
  std::string extrasClassName() const override { return kClassName; }

  const std::string& publisherProvidedID() const { return publisherProvidedID_; }
  void setPublisherProvidedID(std::string id) { publisherProvidedID_ = std::move(id); }

 private:
  std::string publisherProvidedID_;
};

// The extras of the publisher's custom events, each under the event's label.
class VZACustomEventExtras : public VZAAdNetworkExtras {
 public:
  static constexpr const char* kClassName = "VZACustomEventExtras";
  std::string extrasClassName() const override { return kClassName; }

  // Keeps `extras` under `label`; null extras remove the label. Without a label nothing changes
  // and the publisher log says "Must specify a label for extras.".
  void setExtras(platform::Value extras, std::optional<std::string> label);
  // The extras under `label`, or null.
  platform::Value extrasForLabel(std::string_view label) const;
  void removeAllExtras() { extras_.clear(); }
  const platform::Value::Dictionary& allExtras() const { return extras_; }
  const platform::Value::Dictionary& extras() const { return extras_; }
  void setExtras(platform::Value::Dictionary extras) { extras_ = std::move(extras); }

 private:
  platform::Value::Dictionary extras_;
};

// A place the user is at: coordinates with their accuracy, or a free-text description. Only
// coordinates away from the equator and the prime meridian, within range, count (a "precise"
// location); a location never holds anything else.
class VZALocation {
 public:
  // A location at the coordinates (degrees, metres), or null when they are not precise (NaN and
  // infinities included). The timestamp is now.
  static std::shared_ptr<VZALocation> create(float latitude, float longitude, float accuracy);
  // A location described in words, or null for an empty description.
  static std::shared_ptr<VZALocation> createWithDescription(std::string description);

  float latitude() const { return latitude_; }
  float longitude() const { return longitude_; }
  float accuracy() const { return accuracy_; }
  // The description given; else "latitude,longitude" ("%f,%f") for coordinates.
  std::string description() const;
  // Seconds since 1970 at creation.
  double timestamp() const { return timestamp_; }
  void setTimestamp(double timestamp) { timestamp_ = timestamp; }
  bool isPreciseLocation() const;
  // {"time": microseconds (real), "lat", "long": degrees times 10^7 (integers, truncated),
  // "radius": millimetres (real)}; nullopt for a location that is not precise. Worked out once.
  std::optional<platform::Value::Dictionary> dictionaryRepresentation() const;

  // Same precision, and then equal descriptions (imprecise) or coordinates and accuracy each
  // within single-precision epsilon (precise). Timestamps do not count.
  bool isEqual(const VZALocation& other) const;
  // A new location of the same values and timestamp.
  std::shared_ptr<VZALocation> copy() const;

 private:
  VZALocation() = default;
  static bool isPrecise(float latitude, float longitude);

  float latitude_ = 0;
  float longitude_ = 0;
  float accuracy_ = 0;
  std::optional<std::string> description_;
  double timestamp_ = 0;
  mutable std::optional<platform::Value::Dictionary> dictionary_;
};

class VZARequestPrivate;

// The publisher's interface to a request. Every object of it is a VZARequestPrivate.
class VZARequest {
 public:
  using ExtrasMap = std::map<std::string, std::shared_ptr<VZAAdNetworkExtras>, std::less<>>;

  virtual ~VZARequest() = default;
  VZARequest(const VZARequest&) = delete;
  VZARequest& operator=(const VZARequest&) = delete;

  // A new request: a VZARequestPrivate with an empty extras map.
  static std::shared_ptr<VZARequest> request();
  // "zoza-kit-i-v3.9.1".
  static const std::string& sdkVersion();

  // The additional parameters of the ZOD extras when registered, else of the VuDoz extras;
  // nullopt when neither holds any.
  virtual std::optional<platform::Value::Dictionary> additionalParameters() const = 0;
  // Registers new VuDoz extras holding `parameters`, replacing the earlier VuDoz extras.
  virtual void setAdditionalParameters(std::optional<platform::Value::Dictionary> parameters) = 0;

  // Identifiers of the devices that get test ads (32 lower-case hex digits each).
  virtual const std::optional<std::vector<std::string>>& testDevices() const = 0;
  virtual void setTestDevices(std::optional<std::vector<std::string>> devices) = 0;
  virtual bool isTesting() const = 0;
  virtual void setTesting(bool testing) = 0;
  // 1 male, 2 female; anything else (0 by default) unknown.
  virtual int gender() const = 0;
  virtual void setGender(int gender) = 0;
  virtual const std::optional<platform::Date>& birthday() const = 0;
  virtual void setBirthday(std::optional<platform::Date> birthday) = 0;
  // Midnight local time of that Gregorian day.
  virtual void setBirthdayWithMonth(int month, int day, int year) = 0;
  virtual const std::shared_ptr<VZALocation>& location() const = 0;
  // A location at the coordinates; none when they are not precise (an earlier one is dropped).
  virtual void setLocationWithLatitude(float latitude, float longitude, float accuracy) = 0;
  // A described location; none for an empty description.
  virtual void setLocationWithDescription(std::string description) = 0;
  // The keywords, null until the first one; copies share the list.
  virtual const std::shared_ptr<std::vector<std::string>>& keywords() const = 0;
  virtual void setKeywords(std::shared_ptr<std::vector<std::string>> keywords) = 0;
  // Appends `keyword` unless it is empty.
  virtual void addKeyword(std::string keyword) = 0;
  virtual const std::optional<platform::Value::Dictionary>& mediationExtras() const = 0;
  virtual void setMediationExtras(std::optional<platform::Value::Dictionary> extras) = 0;

  // Files `extras` under its class's name, replacing extras of that class. Null changes nothing
  // and the publisher log says "Must specify extras for registerAdNetworkExtras:.".
  virtual void registerAdNetworkExtras(std::shared_ptr<VZAAdNetworkExtras> extras) = 0;
  // The extras filed under `className`, or null.
  virtual std::shared_ptr<VZAAdNetworkExtras> adNetworkExtrasFor(
      std::string_view className) const = 0;
  template <typename Extras>
  std::shared_ptr<Extras> adNetworkExtrasFor() const {
    return std::dynamic_pointer_cast<Extras>(adNetworkExtrasFor(Extras::kClassName));
  }
  virtual void removeAdNetworkExtrasFor(std::string_view className) = 0;

  // A new request sharing this one's extras map and keyword list (see VZARequestPrivate).
  virtual std::shared_ptr<VZARequest> copy() = 0;

  // The request's parameter dictionary, which a load hands the ad server's core script: the
  // device keys, "js", the network, the request's own targeting, the process-wide statistics
  // (asking advances their sequence number), the analytics join id, the request signal and the
  // publisher-provided id. The slot adds its own keys on top.
  virtual platform::Value::Dictionary parameters() = 0;

  // "VZARequest<address>: " then a line for each of gender, birthday, location, keywords and
  // additional parameters that is present.
  virtual std::string description() const = 0;

 protected:
  VZARequest() = default;
};

class VZARequestPrivate final : public VZARequest {
 public:
  // An empty request. The first one of the process tells the publisher log how this device gets
  // test ads (testDeviceNotice).
  VZARequestPrivate();
  // A request taking `source`'s settings, in this order: test devices, testing, the very extras
  // map of `source`, mediation extras, its additional parameters (registered afresh as new VuDoz
  // extras in that shared map), gender, birthday, location and the very keyword list.
  explicit VZARequestPrivate(VZARequest& source);

  // "To get test ads on this device, call: request.testDevices = [NSArray arrayWithObjects:@"
  // "\"<id>\", nil];", or "Test ads are only available on iOS6+." without a device identifier.
  static std::string testDeviceNotice();

  // 2 for "vudoz", 3 for "zdx", 1 for "zirozid", else 0.
  static int requestTypeFromString(std::string_view type);
  // Whether the running system is newer than major, or of that major with at least `minor`.
  static bool deviceAtLeastMinimumOSMajorVersion(long major, long minor);

  // "1", "2", or nullopt for an unknown gender.
  std::optional<std::string> genderString() const;
  // The birthday as "yyyyMMdd" on the local clock; nullopt without one.
  std::optional<std::string> birthdayString() const;
  // The whole extras map, shared with copies.
  const std::shared_ptr<ExtrasMap>& networkExtrasMap() const { return networkExtrasMap_; }

  std::optional<platform::Value::Dictionary> additionalParameters() const override;
  void setAdditionalParameters(std::optional<platform::Value::Dictionary> parameters) override;
  const std::optional<std::vector<std::string>>& testDevices() const override {
    return testDevices_;
  }
  void setTestDevices(std::optional<std::vector<std::string>> devices) override {
    testDevices_ = std::move(devices);
  }
  bool isTesting() const override { return testing_; }
  void setTesting(bool testing) override { testing_ = testing; }
  int gender() const override { return gender_; }
  void setGender(int gender) override { gender_ = gender; }
  const std::optional<platform::Date>& birthday() const override { return birthday_; }
  void setBirthday(std::optional<platform::Date> birthday) override { birthday_ = birthday; }
  void setBirthdayWithMonth(int month, int day, int year) override;
  const std::shared_ptr<VZALocation>& location() const override { return location_; }
  void setLocation(std::shared_ptr<VZALocation> location) { location_ = std::move(location); }
  void setLocationWithLatitude(float latitude, float longitude, float accuracy) override;
  void setLocationWithDescription(std::string description) override;
  const std::shared_ptr<std::vector<std::string>>& keywords() const override { return keywords_; }
  void setKeywords(std::shared_ptr<std::vector<std::string>> keywords) override {
    keywords_ = std::move(keywords);
  }
  void addKeyword(std::string keyword) override;
  const std::optional<platform::Value::Dictionary>& mediationExtras() const override {
    return mediationExtras_;
  }
  void setMediationExtras(std::optional<platform::Value::Dictionary> extras) override {
    mediationExtras_ = std::move(extras);
  }
  void registerAdNetworkExtras(std::shared_ptr<VZAAdNetworkExtras> extras) override;
  std::shared_ptr<VZAAdNetworkExtras> adNetworkExtrasFor(std::string_view className) const override;
  using VZARequest::adNetworkExtrasFor;
  void removeAdNetworkExtrasFor(std::string_view className) override;
  std::shared_ptr<VZARequest> copy() override;
  platform::Value::Dictionary parameters() override;
  std::string description() const override;

  // Whether this device gets test ads: the request lists test devices, the system is at least
  // 6.0 and the list holds this device's identifier (a device without one is never a test
  // device).
  bool isATestDevice() const;
  // The request signal as one entry (its key, "ms", and its text); empty when the signal
  // library gives no text of the form key=value.
  static platform::Value::Dictionary spamSignals();
  // What the analytics library's ad-join hook ("MAIVuDozInfo") hands out when it is a
  // dictionary; nullopt when the hook is absent or hands out anything else.
  static std::optional<platform::Value::Dictionary> analyticsIds();
  // Adds "ppid": the ZOD extras' publisher-provided id trimmed of white space, unless the
  // extras are not registered or the trimmed id is empty.
  void addZODParameters(platform::Value::Dictionary& parameters) const;

 private:
  std::optional<std::vector<std::string>> testDevices_;
  bool testing_ = false;
  int gender_ = 0;
  std::optional<platform::Date> birthday_;
  std::shared_ptr<std::vector<std::string>> keywords_;
  std::optional<platform::Value::Dictionary> mediationExtras_;
  std::shared_ptr<VZALocation> location_;
  std::shared_ptr<ExtrasMap> networkExtrasMap_;
};

}  // namespace tidora
