/*
 * Merging works by overlaying: combining copies the first dictionary and lets the copy helper set
 * the second over it, which is why the second's values win. Joining walks the entries once and
 * builds the text as it goes.
 */
#include "publish/QVStat/NSDictionary+QVStat.h"

namespace tidora {

void qvStat_copyToDictionary(const platform::Value::Dictionary& dictionary,
                             platform::Value::Dictionary* target) {
  if (target == nullptr || target == &dictionary) return;
  for (const auto& [key, value] : dictionary) (*target)[key] = value;
}

platform::Value::Dictionary qvStat_combineDictionary(const platform::Value::Dictionary& dictionary,
                                                     const platform::Value::Dictionary& other) {
  if (other.empty()) return dictionary;
  if (dictionary.empty()) return other;
  platform::Value::Dictionary combined = dictionary;
  qvStat_copyToDictionary(other, &combined);
  return combined;
}

std::optional<std::string> qvStat_joinBy(const platform::Value::Dictionary& dictionary,
                                         std::string_view separator,
                                         const QVStatEntryConverter& converter, bool ignoreNull) {
  // Calling an empty std::function would throw, so this case returns before the loop.
  if (!converter) return std::nullopt;
  std::string joined;
  for (const auto& [key, value] : dictionary) {
    const std::optional<std::string> text = converter(key, value);
    if (!text) continue;
    // The test looks at the text so far, not at the entry's position: "", "b", "" joined with ","
    // gives "b,", with no separator in front of "b".
    if (!joined.empty()) joined += separator;
    joined += *text;
  }
  return joined;
}

}  // namespace tidora
