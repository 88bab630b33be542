#include "sdk/ads/VZAMacros.h"

#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

std::weak_ptr<VZALogChecker>& logChecker() {
  static std::weak_ptr<VZALogChecker> checker;
  return checker;
}

}  // namespace

void VZAMacros::pubLog(std::string_view message) {
  std::string text(message);
  if (std::shared_ptr<VZALogChecker> checker = logChecker().lock()) checker->message(text);
  platform::SystemLog::write("<Marquo> " + text);
}

void VZAMacros::setLogChecker(std::weak_ptr<VZALogChecker> checker) {
  logChecker() = std::move(checker);
}

std::string VZAMacros::jsonifyDictionary(const platform::Value::Dictionary& dictionary) {
  return platform::toJson(platform::Value(dictionary));
}

std::string VZAMacros::jsonifyArray(const platform::Value::Array& array) {
  return platform::toJson(platform::Value(array));
}

std::optional<platform::Value::Dictionary> VZAMacros::readJsonIntoDictionary(
    std::string_view text) {
  std::optional<platform::Value> value = platform::parseJson(text);
  if (!value || !value->isDictionary()) return std::nullopt;
  return *value->dictionaryPtr();
}

std::optional<platform::Value::Array> VZAMacros::readJsonIntoArray(std::string_view text) {
  std::optional<platform::Value> value = platform::parseJson(text);
  if (!value || !value->isArray()) return std::nullopt;
  return *value->arrayPtr();
}

}  // namespace tidora
