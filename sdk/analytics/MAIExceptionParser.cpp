/*
 * Splits call-stack lines on white space to pick out the symbol column, then joins the symbols
 * under the exception's name until the text is long enough.
 */
#include "sdk/analytics/MAIExceptionParser.h"

#include <sstream>
#include <vector>

#include "platform/foundation/Strings.h"

namespace tidora {

std::optional<std::string> MAIExceptionParser::symbolFromStackFrame(std::string_view line) {
  std::vector<std::string> parts;
  std::istringstream words{std::string(line)};
  for (std::string word; words >> word;) parts.push_back(word);
  if (parts.size() < 4 || parts[3] == "+[NSException") return std::nullopt;
  if (parts.size() == 4 || parts[4] == "+") return parts[3];
  return parts[3] + " " + parts[4];
}

std::string MAIExceptionParser::exceptionDescription(const platform::Exception& exception,
                                                     size_t maxLength) {
  std::string text = exception.name;
  const auto& lines = exception.callStackSymbols;
  bool traced = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    // The length is tested before a symbol is added, so the last one may run past the limit; the
    // cut after the loop trims it.
    if (maxLength > 0 && platform::utf16Length(text) >= maxLength) break;
    std::optional<std::string> symbol = symbolFromStackFrame(lines[i]);
    if (!symbol) continue;
    // Written with the first usable symbol, so a stack that yields none leaves the bare name.
    if (!traced) text += "\nTrace:";
    traced = true;
    text += "\n" + *symbol;
  }
  if (maxLength > 0 && platform::utf16Length(text) > maxLength) {
    text = platform::utf16Substring(text, 0, maxLength);
  }
  return text;
}

}  // namespace tidora
