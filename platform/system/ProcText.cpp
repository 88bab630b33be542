#include "platform/system/ProcText.h"

#include <charconv>

#include "platform/foundation/FileUtil.h"

namespace platform::proctext {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  // Read with plain read() calls until the end (/proc files claim a size of zero). A stream
  // would throw when a process exits while its files are read (ESRCH); that is just a process
  // that is gone.
  return platform::readFileString(path);
}

template <typename T>
static std::optional<T> parseWhole(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  return parseWhole<uint64_t>(text);
}

std::optional<int64_t> parseSigned(std::string_view text) {
  return parseWhole<int64_t>(text);
}

std::optional<double> parseReal(std::string_view text) {
  return parseWhole<double>(text);
}

static bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

}  // namespace platform::proctext
