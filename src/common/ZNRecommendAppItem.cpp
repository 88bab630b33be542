/*
 * Answers questions about one recommended app straight from its property-list entry: each getter
 * looks its key up anew and turns a missing or mistyped value into 0, "" or null, so callers see
 * no errors.
 */
#include "src/common/ZNRecommendAppItem.h"

#include <span>

#include "platform/foundation/FileUtil.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::Value;

// Gives a reference, not a copy: it points into `entry`, or to the shared null value when the key
// is absent, so `entry` must outlive it.
const Value& lookup(const Value::Dictionary& entry, std::string_view key) {
  if (auto it = entry.find(key); it != entry.end()) return it->second;
  return Value::null();
}

}  // namespace

uint32_t ZNRecommendAppLocalItem::appId() const {
  const Value& id = lookup(entry_, "appid");
  if (!id.isNumber()) return 0;
  // A number that yields no integer also ends as 0.
  return static_cast<uint32_t>(id.asInteger().value_or(0));
}

std::string ZNRecommendAppLocalItem::name() const {
  const Value& names = lookup(entry_, "localizable_name");
  // Only a value that is not text falls through; an empty translation is still text and is
  // returned as "".
  if (auto local = names[ZNApp::currentLanguage()].asString()) return *local;
  if (auto fallback = names["default"].asString()) return *fallback;
  return lookup(entry_, "name").asString().value_or("");
}

std::shared_ptr<platform::ui::Image> ZNRecommendAppLocalItem::image() const {
  const auto path = lookup(entry_, "imagepath").asString();
  if (!path) return nullptr;
  // The rules cap the icon at 16 << 20 = 16,777,216 bytes and let the path be a link.
  const platform::StoredFile stored = platform::openStoredFile(*path, kImageFileRules);
  if (!stored.read()) return nullptr;
  return platform::ui::Image::withData(std::span<const uint8_t>(stored.bytes));
}

std::string ZNRecommendAppLocalItem::urlSchemes() const {
  return lookup(entry_, "urlschemes").asString().value_or("");
}

}  // namespace tidora
