/*
 * Writes publisher messages to the system log and turns dictionaries and arrays into JSON text and
 * back. A message is masked once, then shown to the log checker, then logged. The checker is the
 * only state kept here; the JSON routines work on their arguments alone. Writing passes through a
 * step that escapes two line separators, while reading needs no counterpart, because a JSON parser
 * decodes the escapes itself.
 */
#include "sdk/ads/VZAMacros.h"

#include <string_view>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

// Held weakly, so setting a checker does not keep it alive.
std::weak_ptr<VZALogChecker>& logChecker() {
  static std::weak_ptr<VZALogChecker> checker;
  return checker;
}

// JSON lets U+2028 and U+2029 stand raw in a string, but a script before ES2019 ends its line
// there, so JSON spliced into a script call would break it off. The text stays the same JSON.
std::string escapeLineSeparators(std::string json) {
  static constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
  static constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    const std::string_view rest = std::string_view(json).substr(i);
    // Working on the finished text is enough, since outside its strings JSON has no place for
    // these characters. Each is three bytes long: `i` moves on by 2 here and by 1 in the loop
    // header.
    if (rest.starts_with(kLineSeparator)) {
      out += "\\u2028";
      i += kLineSeparator.size() - 1;
    } else if (rest.starts_with(kParagraphSeparator)) {
      out += "\\u2029";
      i += kParagraphSeparator.size() - 1;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace

void VZAMacros::pubLog(std::string_view message) {
  // Masked before either receiver sees it, so the checker gets the same text as the log.
  const std::string text = platform::maskSecrets(message);
  // The locked pointer keeps the checker alive until its call returns.
  if (std::shared_ptr<VZALogChecker> checker = logChecker().lock()) checker->message(text);
  platform::SystemLog::write("<Marquo> " + text);
}

void VZAMacros::setLogChecker(std::weak_ptr<VZALogChecker> checker) {
  logChecker() = std::move(checker);
}

std::string VZAMacros::jsonifyDictionary(const platform::Value::Dictionary& dictionary) {
  return escapeLineSeparators(platform::toJson(platform::Value(dictionary)));
}

std::string VZAMacros::jsonifyArray(const platform::Value::Array& array) {
  return escapeLineSeparators(platform::toJson(platform::Value(array)));
}

std::optional<platform::Value::Dictionary> VZAMacros::readJsonIntoDictionary(
    std::string_view text) {
  std::optional<platform::Value> value = platform::parseJson(text);
  // A text that parses but has an array or a plain value at the top is refused here, before the
  // pointer is followed.
  if (!value || !value->isDictionary()) return std::nullopt;
  return *value->dictionaryPtr();
}

std::optional<platform::Value::Array> VZAMacros::readJsonIntoArray(std::string_view text) {
  std::optional<platform::Value> value = platform::parseJson(text);
  if (!value || !value->isArray()) return std::nullopt;
  return *value->arrayPtr();
}

}  // namespace tidora
