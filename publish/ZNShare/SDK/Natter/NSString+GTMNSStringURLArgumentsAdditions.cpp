#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/Natter/NSString+GTMNSStringURLArgumentsAdditions.h"

namespace tidora {
namespace {

// What may stand in a URL as it is: the unreserved characters and the delimiters that do not
// end it, so not '#', '%', '[' or ']'.
platform::AsciiSet urlCharacters() {
  return platform::AsciiSet::urlQueryAllowed();
}

// Replaces each `from` (compared as `same` says) with `to`.
template <class Same>
std::string replaceAll(std::string_view text, std::string_view from, char to, Same same) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (i + from.size() <= text.size() && same(text.substr(i, from.size()))) {
      result += to;
      i += from.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

std::string plusAsSpace(std::string_view text) {
  return replaceAll(text, "+", ' ', [](std::string_view part) { return part == "+"; });
}

}  // namespace

std::string gtm_stringByEscapingForURLArgument(std::string_view text) {
  return platform::percentEncode(text, urlCharacters().without("!*'();:@&=+$,/?%#[]"));
}

std::string gtm_stringByEscapingForURLArgumentOnly(std::string_view text) {
  return platform::percentEncode(text, urlCharacters().with(";/?:@=&$-_.+!*'(),%"));
}

std::optional<std::string> gtm_stringByUnescapingFromURLArgument(std::string_view text) {
  return platform::percentDecode(plusAsSpace(text));
}

std::optional<std::string> gtm_stringByEncodeByJsonAndUrlEncode(std::string_view text) {
  const std::string escapes = replaceAll(plusAsSpace(text), "\\x", '%', [](std::string_view part) {
    return part[0] == '\\' && (part[1] == 'x' || part[1] == 'X');
  });
  return platform::percentDecode(escapes);
}

}  // namespace tidora
