/*
 * Reads query texts into dictionaries and completes or refuses addresses by their scheme. Query
 * reading uses one splitter twice, first at "&" and then at "=", and the number of parts decides
 * whether a pair is kept. No state is held between calls.
 */
#include "platform/foundation/Exception.h"
#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSURL+PenAdditions.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"

namespace tidora::PenAdditions {
namespace {

// Empty pieces are kept: "a=" gives "a" and "", so a pair with an empty value survives, while an
// empty query gives one piece without "=" and adds nothing. The pieces are views into `text`,
// which must outlive them.
std::vector<std::string_view> splitAll(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// A missing text is a programming error of the caller: a debug build stops it loudly, as the
// phone's assertion did, and a release build carries on with no URL.
std::optional<std::string> missingText() {
#ifndef NDEBUG
  PenSdkBase::log("*** Assertion failure in generateUrlWithType, PenSdkBase");
  throw platform::Exception::make("NSInternalInconsistencyException",
                                  "Invalid parameter not satisfying: str != nil");
#else
  return std::nullopt;
#endif
}

}  // namespace

platform::Value::Dictionary getQueryDict(std::string_view query) {
  platform::Value::Dictionary pairs;
  for (std::string_view piece : splitAll(query, '&')) {
    const std::vector<std::string_view> parts = splitAll(piece, '=');
    if (parts.size() != 2) continue;
    std::optional<std::string> value = platform::percentDecode(parts[1]);
    if (!value) continue;
    pairs.insert_or_assign(std::string(parts[0]), platform::Value(std::move(*value)));
  }
  return pairs;
}

std::optional<std::string> generateUrlWithType(const std::optional<std::string>& str) {
  if (!str) return missingText();
  std::string text = platform::trimWhitespace(*str);
  if (text.empty()) return std::nullopt;
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) return "http://" + text;
  // Lower case serves the comparison only; the text is returned with its scheme as written.
  const std::string scheme = platform::toLower(std::string_view(text).substr(0, schemeEnd));
  if (scheme == "http" || scheme == "https") return text;
  PenSdkBase::log("error:this is not a url scheme");
  return std::nullopt;
}

}  // namespace tidora::PenAdditions
