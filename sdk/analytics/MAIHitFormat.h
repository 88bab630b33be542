// The hit fields the SDK knows: for each field key (the name callers and the tracker use) the URL
// parameter it travels under in a hit, whether it is read-only, whether a value of it applies to
// the next hit only, and the value the collection service assumes when the parameter is absent.
// The table is made once and never changes, so it is read from any thread without a lock.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora {

class MAIModel;

// Takes over the writes of one field (read-only fields have one that refuses them).
class MAISetter {
 public:
  virtual ~MAISetter() = default;
  // Answers whether `value` was stored for `key` in `model`; `isTemporary` is the effective flag.
  virtual bool setValue(const std::optional<std::string>& value, const std::string& key,
                        MAIModel& model, bool isTemporary) = 0;
};

// Turns a field's stored value into the value reported for it.
class MAIGetter {
 public:
  virtual ~MAIGetter() = default;
  virtual std::optional<std::string> getForKey(const std::string& key, const MAIModel& model,
                                               const std::optional<std::string>& value) = 0;
};

// The setter of read-only fields: stores nothing, logs the refusal and answers false.
class MAIReadOnlySetter final : public MAISetter {
 public:
  bool setValue(const std::optional<std::string>& value, const std::string& key, MAIModel& model,
                bool isTemporary) override;
};

// The description of one field. Immutable.
class MAIMetaInfo {
 public:
  // A field with the given setter (null: plain writes); null after logging when `urlParameter`
  // is empty.
  static std::shared_ptr<const MAIMetaInfo> create(std::string urlParameter, bool isTemporary,
                                                   std::optional<std::string> assumedValue,
                                                   std::shared_ptr<MAIGetter> getter,
                                                   std::shared_ptr<MAISetter> setter);
  // A read-only field: its setter is a MAIReadOnlySetter.
  static std::shared_ptr<const MAIMetaInfo> createReadOnly(std::string urlParameter,
                                                           bool isTemporary,
                                                           std::optional<std::string> assumedValue,
                                                           std::shared_ptr<MAIGetter> getter);

  const std::string& urlParameter() const { return urlParameter_; }
  bool isTemporary() const { return isTemporary_; }
  const std::optional<std::string>& assumedValue() const { return assumedValue_; }
  const std::shared_ptr<MAIGetter>& getter() const { return getter_; }
  const std::shared_ptr<MAISetter>& setter() const { return setter_; }

 private:
  MAIMetaInfo(std::string urlParameter, bool isTemporary, std::optional<std::string> assumedValue,
              std::shared_ptr<MAIGetter> getter, std::shared_ptr<MAISetter> setter);

  const std::string urlParameter_;
  const bool isTemporary_;
  const std::optional<std::string> assumedValue_;
  const std::shared_ptr<MAIGetter> getter_;
  const std::shared_ptr<MAISetter> setter_;
};

using MAIMetaInfoPtr = std::shared_ptr<const MAIMetaInfo>;

// A set of field descriptions by key.
class MAIMetaModel {
 public:
  MAIMetaModel() = default;
  virtual ~MAIMetaModel() = default;
  MAIMetaModel(const MAIMetaModel&) = delete;
  MAIMetaModel& operator=(const MAIMetaModel&) = delete;

  std::vector<std::string> allKeys() const;
  std::vector<MAIMetaInfoPtr> allMetaInfos() const;
  // The description of `key`, or null.
  MAIMetaInfoPtr metaInfoForKey(std::string_view key) const;
  // Adds `info` under `key`; false, keeping the first, when the key is taken.
  bool addField(MAIMetaInfoPtr info, const std::string& key);
  // The key of the field whose URL parameter is `urlParameter`, or nullopt.
  std::optional<std::string> keyForUrlParameter(std::string_view urlParameter) const;

 private:
  std::map<std::string, MAIMetaInfoPtr, std::less<>> fields_;
};

// The shared set built from the field table.
class MAIHitMetaModel final : public MAIMetaModel {
 public:
  static const MAIHitMetaModel& sharedInstance();

 private:
  MAIHitMetaModel();
};

// The field table itself.
class MAIHitFormat {
 public:
  MAIHitFormat() = delete;
  static const std::map<std::string, MAIMetaInfoPtr, std::less<>>& hitMetaInfos();
  // The 58 field keys, in no particular order.
  static std::vector<std::string> allKeys();
  static MAIMetaInfoPtr metaInfoForKey(std::string_view key);
};

}  // namespace tidora
